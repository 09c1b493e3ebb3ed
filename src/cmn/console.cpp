/*
 * Keeps a paged text screen in memory, two bytes per cell: the character, then its attribute. The
 * print functions hand their text to write_locked, which carries out control codes, stores cells
 * and moves the cursor, and redraw then sends the current page to stderr if the console is
 * visible. One mutex guards the shared state, and the helpers that touch it expect the caller to
 * hold it; the output level is atomic so that it can be tested before locking.
 */
#include "cmn/console.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace orb::cmn {
namespace {

constexpr int32_t ROW_BYTES = MONO_COLUMNS * 2;
constexpr int32_t START_CURSOR = 12 * ROW_BYTES;

struct ConsoleState {
    std::recursive_mutex mutex;
    std::array<uint8_t, MONO_BYTES * MONO_PAGES> cells{};
    std::atomic<int32_t> level{2};
    int32_t page = 0;
    // A byte offset into the page, not a cell number, so it moves in steps of 2. The pages share
    // this one cursor.
    int32_t cursor = START_CURSOR;
    uint8_t attribute = 7;
    int32_t tab = 8;
    // First row that scrolls; rows above it stay in place.
    int32_t top = 0;
    bool visible = false;
};
ConsoleState console;

uint8_t* page_bytes() {
    return console.cells.data() + console.page * MONO_BYTES;
}

// Blanks get attribute 7, whatever attribute is current.
void clear_row(uint8_t* row) {
    for (int32_t i = 0; i < MONO_COLUMNS; ++i) {
        row[i * 2] = ' ';
        row[i * 2 + 1] = 7;
    }
}

void clear_page() {
    for (int32_t row = 0; row < MONO_ROWS; ++row)
        clear_row(page_bytes() + row * ROW_BYTES);
}

void scroll() {
    uint8_t* bytes = page_bytes();
    // Goes from the top down so that each row is copied up before it is overwritten. With top at
    // 2, row 3 moves to row 2 while rows 0 and 1 stay.
    for (int32_t row = console.top; row < MONO_ROWS - 1; ++row)
        std::copy_n(bytes + (row + 1) * ROW_BYTES, ROW_BYTES, bytes + row * ROW_BYTES);
    clear_row(bytes + (MONO_ROWS - 1) * ROW_BYTES);
    console.cursor = (MONO_ROWS - 1) * ROW_BYTES;
}

std::string row_text(int32_t row) {
    std::string text;
    for (int32_t column = 0; column < MONO_COLUMNS; ++column) {
        const uint8_t c = page_bytes()[row * ROW_BYTES + column * 2];
        text += c >= 32 && c < 127 ? static_cast<char>(c) : ' ';
    }
    // For a row of blanks the search gives npos, and npos + 1 is 0, so the whole text is erased.
    return text.erase(text.find_last_not_of(' ') + 1);
}

void redraw() {
    if (!console.visible)
        return;
    // Homes the cursor and clears the terminal, then sends the rows in the same write. Attributes
    // are not shown.
    std::string screen = "\x1b[H\x1b[2J";
    for (int32_t row = 0; row < MONO_ROWS; ++row)
        screen += row_text(row) + "\n";
    std::fwrite(screen.data(), 1, screen.size(), stderr);
}

void write_locked(const char* text) {
    // Local to one call: code 14 and its attribute byte must arrive in the same text.
    bool attribute_next = false;
    for (const char* p = text; *p != 0; ++p) {
        const auto c = static_cast<uint8_t>(*p);
        // Tested before the control codes, because an attribute may be below 32 and would
        // otherwise be carried out as one.
        if (attribute_next) {
            console.attribute = c;
            attribute_next = false;
            continue;
        }
        const int32_t column = console.cursor % ROW_BYTES / 2;
        const int32_t row_start = console.cursor - console.cursor % ROW_BYTES;
        if (c < 32) {
            switch (c) {
            case 8:
                // Steps back without erasing; from column 0 it goes to the last cell of the row
                // above.
                if (console.cursor > 0)
                    console.cursor -= 2;
                break;
            case 9:
                // Moves to the next stop: with width 8, column 5 goes to 8 and column 8 to 16. A
                // stop beyond the row is cut to its end, which is the start of the next row. Width
                // 1 makes the tab do nothing.
                if (console.tab > 1)
                    console.cursor =
                        row_start + std::min((column / console.tab + 1) * console.tab, MONO_COLUMNS) * 2;
                break;
            case 10:
                console.cursor = row_start + ROW_BYTES;
                if (console.cursor >= MONO_BYTES)
                    scroll();
                break;
            case 11:
                // Homes to the first scrolling row without clearing; code 12 clears the whole
                // page, fixed rows included, before doing the same.
                console.cursor = console.top * ROW_BYTES;
                break;
            case 12:
                clear_page();
                console.cursor = console.top * ROW_BYTES;
                break;
            case 14:
                attribute_next = true;
                break;
            default:
                break;
            }
            continue;
        }
        // Scrolling waits until a character needs the room, so filling the last cell does not push
        // the top row out yet.
        if (console.cursor >= MONO_BYTES)
            scroll();
        page_bytes()[console.cursor] = c;
        page_bytes()[console.cursor + 1] = console.attribute;
        console.cursor += 2;
    }
}

// Formats before taking the lock and cuts the text to 1023 bytes.
void print(const char* format, va_list arguments) {
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    std::lock_guard lock(console.mutex);
    write_locked(buffer);
    redraw();
}

// Must stand after `console`: objects in one source file are constructed in order of definition,
// and this one fills the zeroed cells with blanks.
struct Initialise {
    Initialise() { resetmono(); }
} initialise;

} // namespace

void monowrite(const char* text) {
    std::lock_guard lock(console.mutex);
    // A level below 2 silences printing only; clearing and the setters still work.
    if (console.level < 2 || text == nullptr)
        return;
    write_locked(text);
    redraw();
}

void monoprintf(const char* format, ...) {
    if (console.level < 2)
        return;
    va_list arguments;
    va_start(arguments, format);
    print(format, arguments);
    va_end(arguments);
}

void monoprintat(int32_t column, int32_t row, const char* format, ...) {
    if (console.level < 2)
        return;
    {
        std::lock_guard lock(console.mutex);
        // A position off the screen is ignored and the text goes to the current cursor.
        if (column >= 0 && column < MONO_COLUMNS && row >= 0 && row < MONO_ROWS)
            console.cursor = row * ROW_BYTES + column * 2;
    }
    va_list arguments;
    va_start(arguments, format);
    print(format, arguments);
    va_end(arguments);
}

void clearmono() {
    std::lock_guard lock(console.mutex);
    clear_page();
    redraw();
}

// Moves no cursor; the new row takes effect at the next scroll or at codes 11 and 12.
void setmonotop(int32_t row) {
    std::lock_guard lock(console.mutex);
    if (row >= 0 && row < MONO_ROWS)
        console.top = row;
}

void setmonoattr(int32_t attribute) {
    std::lock_guard lock(console.mutex);
    console.attribute = static_cast<uint8_t>(attribute);
}

void setmonotab(int32_t width) {
    std::lock_guard lock(console.mutex);
    if (width >= 1)
        console.tab = width;
}

void setmonopage(int32_t page) {
    std::lock_guard lock(console.mutex);
    if (page >= 0 && page < MONO_PAGES)
        console.page = page;
}

void getmonocursor(int32_t* column, int32_t* row) {
    std::lock_guard lock(console.mutex);
    if (column != nullptr)
        *column = console.cursor % ROW_BYTES / 2;
    if (row != nullptr)
        *row = console.cursor / ROW_BYTES;
}

void setmonolevel(int32_t level) {
    console.level = level;
}

int32_t getmonolevel() {
    return console.level;
}

void setmonovisible(int32_t on) {
    std::lock_guard lock(console.mutex);
    console.visible = on != 0;
    // Shows what was written while hidden; when switching off, this does nothing.
    redraw();
}

uint16_t monocell(int32_t column, int32_t row) {
    std::lock_guard lock(console.mutex);
    if (column < 0 || column >= MONO_COLUMNS || row < 0 || row >= MONO_ROWS)
        return 0;
    const uint8_t* cell = page_bytes() + row * ROW_BYTES + column * 2;
    // The attribute is the high byte: 'A' with attribute 7 gives 0x0741, a cleared cell 0x0720.
    // The 0 for a position off the screen differs from both.
    return static_cast<uint16_t>(cell[1] << 8 | cell[0]);
}

std::string monotext() {
    std::lock_guard lock(console.mutex);
    std::string text;
    for (int32_t row = 0; row < MONO_ROWS; ++row)
        text += row_text(row) + "\n";
    return text;
}

void resetmono() {
    std::lock_guard lock(console.mutex);
    console.level = 2;
    console.cursor = START_CURSOR;
    console.attribute = 7;
    console.tab = 8;
    console.top = 0;
    console.visible = false;
    // Counts with console.page itself because clear_page works on the current page. The loop
    // leaves it at -1, so it must be set to 0 afterwards.
    for (console.page = MONO_PAGES - 1; console.page >= 0; --console.page)
        clear_page();
    console.page = 0;
}

} // namespace orb::cmn
