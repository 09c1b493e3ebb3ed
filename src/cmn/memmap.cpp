/*
 * Shows the blocks of one memory class as a scrolling table on a text device, lets the user sort
 * it, view or hex-dump a block, and write the table to a text file. What is on show lives in one
 * static viewer: build_list fills its workspace through walkmemclass, draw lays out header, titles
 * and rows from it, and the key handlers change the state and draw again. memmapopen has to run
 * first, since it sets the device the others draw on. memsizedisplay runs the key loop and saves
 * and restores the screen, window and text state around it.
 */
#include "cmn/memmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cmn/abort.h"
#include "cmn/console.h"
#include "cmn/loadfile.h"
#include "win/convert.h"
#include "win/ddraw.h"
#include "win/shape.h"
#include "win/text.h"
#include "win/window.h"

namespace orb::cmn {
namespace {

constexpr uint32_t KEY_ESC = 27, KEY_ENTER = 13, KEY_SPACE = 32, KEY_UP = 0x4800, KEY_DOWN = 0x5000,
                   KEY_PGUP = 0x4900, KEY_PGDN = 0x5100, KEY_LEFT = 0x4B00, KEY_RIGHT = 0x4D00;
// WIDTHS, TITLES and Column share one order, and the widths must agree with the printf formats in
// row_text and column_text, or the titles stop lining up with the cells below them.
constexpr int32_t COLUMN_COUNT = 9;
constexpr int32_t WIDTHS[COLUMN_COUNT] = {3, 12, 10, 8, 7, 12, 6, 4, 4};
constexpr const char* TITLES[COLUMN_COUNT] = {"IDX",  "NAME", "SIZE", "ADR", "FLAGS",
                                              "FILE", "LINE", "CRC",  "SNTL"};
enum Column { C_IDX, C_NAME, C_SIZE, C_ADR, C_FLAGS, C_FILE, C_LINE, C_CRC, C_SNTL };

struct MenuEntry {
    char name[16];
    void (*function)();
};

// The workspace is a snapshot: block pointers and checksums are taken during the walk, while
// sizes, flags and names are read again through those pointers at each draw. The rows therefore
// hold good only as long as the blocks stay where they are; build_list has to run again after a
// change.
struct Viewer {
    MemMapState shown;
    MemMapEntry workspace[MEMMAP_ENTRIES];
    MenuEntry menu[MEMMAP_MENU_ENTRIES];
    int32_t menucount = 0;
    uint32_t total = 0, used = 0, free = 0, largest = 0;
    win::WindowState windows{};
    win::TextState text{};
    char dumpname[32] = {};
};
Viewer viewer;

// Dereferences the pointer that memmapopen stores, so nothing here may draw or read a key before
// that.
const TextDevice& device() {
    return *viewer.shown.device;
}

// The data starts right behind the 16-byte header; the const is dropped so that one helper serves
// both the walk and the read-only callers.
uint8_t* data_of(const MemBlock* block) {
    return reinterpret_cast<uint8_t*>(const_cast<MemBlock*>(block)) + 16;
}
bool is_free(const MemBlock* block) {
    return (block->flags & MB_FREE) != 0;
}
bool is_sentinel(const MemBlock* block) {
    return (block->flags & MB_SENTINEL) != 0;
}

// Free blocks are not asked for a name, and a missing name becomes an empty string, so callers can
// pass the result straight to strcmp or printf.
const char* block_name(const MemBlock* block) {
    const char* name = is_free(block) ? nullptr : memblockname(data_of(block));
    return name != nullptr ? name : "";
}

const char* block_file(const MemBlock* block, int32_t* line) {
    *line = 0;
    const char* file = is_free(block) ? nullptr : memblockfile(data_of(block), line);
    return file != nullptr ? file : "";
}

// The last `count` characters of a string.
const char* tail(const char* text, size_t count) {
    const size_t length = std::strlen(text);
    return length > count ? text + length - count : text;
}

// State 2 shows as blank and 1 as ok; whatever else memguardstate returns counts as BAD.
const char* guard_text(const MemBlock* block) {
    const int32_t state = memguardstate(block);
    return state == 2 ? "" : state == 1 ? "ok" : "BAD";
}

// Called by walkmemclass for one block at a time; it returns 1 throughout, so the walk runs on to
// HIGH even when the workspace is full and the totals still cover the whole class.
int32_t visit(MemBlock* block, void*) {
    MemMapState& s = viewer.shown;
    const bool free = is_free(block);
    // Only blocks with one of these two signatures are counted, so the header's number can differ
    // from the number of rows.
    if (block->signature == 0x424D || block->signature == 0x4246)
        ++s.blocks;
    if (free) {
        viewer.free += block->size;
        // Sentinels are left out of both sums but still get a row further down.
        viewer.largest = std::max(viewer.largest, block->size);
    } else if (!is_sentinel(block)) {
        viewer.used += block->size;
    }
    // In odd-numbered classes free blocks add to the totals but get no row.
    if ((s.memclass & 1) != 0 && free)
        return 1;
    // The workspace holds 1024; the header still counts every block.
    if (s.count < MEMMAP_ENTRIES) {
        // The checksum is taken once, here, and rows and dump print this stored value; free and
        // empty blocks get 0 without their data being read.
        const uint16_t crc = free || block->size == 0 ? 0 : memcrc(data_of(block), block->size);
        viewer.workspace[s.count++] = {block, crc};
    }
    return 1;
}

// Starts again from nothing: the rows come back in address order, whatever sort was applied
// before, and the selection returns to the top. The totals must be zeroed before the walk because
// visit adds to them.
void build_list() {
    MemMapState& s = viewer.shown;
    s.count = s.blocks = 0;
    s.selected = s.first = 0;
    viewer.used = viewer.free = viewer.largest = viewer.total = 0;
    const uint8_t* base = nullptr;
    uint32_t size = 0, high = 0;
    if (memclassrange(s.memclass, &base, &size, &high))
        viewer.total = high;
    walkmemclass(s.memclass, visit, nullptr);
}

std::string header_text() {
    const MemMapState& s = viewer.shown;
    // The precision pads with zeros to eight digits: 4096 prints as 00001000 in hex and as
    // 00004096 in decimal.
    const char* number = s.hex != 0 ? "%8.8x" : "%-8.8u";
    std::string items[6];
    char item[64];
    std::snprintf(item, sizeof item, "Mem Blocks=%d", s.blocks);
    items[0] = item;
    std::snprintf(item, sizeof item, "Class=%s", memclassname(s.memclass));
    items[1] = item;
    const char* labels[4] = {"Total=", "Used=", "Free=", "Largest="};
    const uint32_t values[4] = {viewer.total, viewer.used, viewer.free, viewer.largest};
    for (int i = 0; i < 4; ++i) {
        char value[32];
        std::snprintf(value, sizeof value, number, values[i]);
        items[2 + i] = std::string(labels[i]) + value;
    }
    // Joined with blanks and wrapped to the device's width; '\n' ends each line.
    std::string text, line;
    for (const std::string& i : items) {
        // The 1 is the joining blank. With 40 columns, a line of 28 characters and the 13 of
        // \"Free=00001000\" would make 42, so the item starts a new line. An item longer than the
        // device is not split here; padded cuts it when it is drawn.
        if (!line.empty() && static_cast<int32_t>(line.size() + 1 + i.size()) > s.columns) {
            text += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + i;
    }
    return text + line + "\n";
}

// Gives one cell at its fixed width, so cells line up without further padding. IDX and NAME are
// not handled here, as row_text writes them itself.
std::string column_text(const MemMapEntry& entry, int32_t column) {
    const MemBlock* block = entry.block;
    char text[64];
    int32_t line = 0;
    switch (column) {
    case C_SIZE:
        std::snprintf(text, sizeof text, viewer.shown.hex != 0 ? "%10x" : "%10d", block->size);
        break;
    case C_ADR:
        std::snprintf(text, sizeof text, "%8x", memreportoffset(data_of(block)));
        break;
    case C_FLAGS: {
        char flags[16];
        memflagstext(block, flags);
        std::snprintf(text, sizeof text, "%7.7s", flags);
        break;
    }
    case C_FILE:
        // Keeps the end of the path, where the file name stands, rather than its start.
        std::snprintf(text, sizeof text, "%-12.12s", tail(block_file(block, &line), 12));
        break;
    case C_LINE:
        // Called for the line alone; the file name it returns is not needed here.
        block_file(block, &line);
        std::snprintf(text, sizeof text, "%6d", line);
        break;
    case C_CRC:
        std::snprintf(text, sizeof text, "%04x", entry.crc);
        break;
    default:
        std::snprintf(text, sizeof text, "%4s", is_free(block) ? "" : guard_text(block));
        break;
    }
    return text;
}

// The index and name stay at the left however far the table is scrolled sideways; the columns from
// firstcolumn on follow for as long as they fit whole.
std::string row_text(int32_t index) {
    const MemMapEntry& entry = viewer.workspace[index];
    char start[32];
    std::snprintf(start, sizeof start, "%3.3d %-12.12s", index,
                  is_free(entry.block) ? "     SPACE " : block_name(entry.block));
    std::string text = start;
    for (int32_t c = viewer.shown.firstcolumn; c < COLUMN_COUNT; ++c) {
        const std::string cell = column_text(entry, c);
        // The start takes 16 characters, SIZE brings the row to 27 and ADR to 36. FLAGS would make
        // 44, so a 40-column device stops after ADR, while 80 columns hold the full 74.
        if (static_cast<int32_t>(text.size() + 1 + cell.size()) > viewer.shown.columns)
            break;
        text += " " + cell;
    }
    return text;
}

// Cuts as well as fills: the text comes out exactly as wide as the device, so printing it
// overwrites whatever the row held before. The max keeps a negative width from turning into a huge
// size_t.
std::string padded(std::string text) {
    text.resize(static_cast<size_t>(std::max(viewer.shown.columns, 0)), ' ');
    return text;
}

// Leaves out the columns scrolled away and stops at the first that does not fit, the same choice
// row_text makes for the cells. Pass -1 to highlight none, as no column has that number.
void draw_titles(int32_t highlighted) {
    const MemMapState& s = viewer.shown;
    int32_t x = 0;
    device().colours(0, 1);
    device().printat(0, s.headerrows, "%s", padded("").c_str());
    for (int32_t c = 0; c < COLUMN_COUNT; ++c) {
        if (c >= 2 && c < s.firstcolumn)
            continue;
        if (x + WIDTHS[c] > s.columns)
            break;
        device().colours(c == highlighted ? 3 : 0, c == highlighted ? 5 : 1);
        const bool left = c == C_NAME || c == C_FLAGS || c == C_FILE;
        device().printat(x, s.headerrows, left ? "%-*s" : "%*s", WIDTHS[c], TITLES[c]);
        x += WIDTHS[c] + 1;
    }
}

// The 1 is the title row between header and list. The index must lie within the current page, or
// the row lands outside the list.
void draw_row(int32_t index) {
    const MemMapState& s = viewer.shown;
    const int32_t row = s.headerrows + 1 + index - s.first;
    const bool free = is_free(viewer.workspace[index].block);
    if (index == s.selected)
        device().colours(free ? 10 : 6, free ? 11 : 7);
    else
        device().colours(free ? 8 : 0, free ? 9 : 1);
    device().printat(0, row, "%s", padded(row_text(index)).c_str());
}

// Repaints the whole screen from the state. The order matters: the header is wrapped and printed
// first, because the number of rows it takes decides where titles and rows go and how many rows
// make a page.
void draw() {
    MemMapState& s = viewer.shown;
    device().clear();
    device().fillcells(0, 0, s.columns, s.rows + 1, 1);
    const std::string header = header_text();
    int32_t row = 0;
    device().colours(12, 1);
    for (size_t at = 0; at < header.size(); ++row) {
        // header_text ends its text with a newline, so the search finds one for the last line too.
        const size_t end = header.find('\n', at);
        device().printat(0, row, "%s", padded(header.substr(at, end - at)).c_str());
        at = end + 1;
    }
    s.headerrows = row;
    // One row goes to the titles: 25 rows with a 2-row header leave 22. At least 1 remains, so
    // that paging still moves on a very low device.
    s.pagerows = std::max(s.rows - s.headerrows - 1, 1);
    draw_titles(-1);
    for (int32_t i = s.first; i < s.count && i < s.first + s.pagerows; ++i)
        draw_row(i);
}

// Takes an index out of range and clamps it, so the key loop can add or subtract a page without
// checking. It relies on pagerows from the last draw.
void select(int32_t index) {
    MemMapState& s = viewer.shown;
    // Without entries the clamp's upper bound would be -1, below its lower bound, which std::clamp
    // does not allow.
    if (s.count == 0)
        return;
    s.selected = std::clamp(index, 0, s.count - 1);
    // Scrolls just far enough to bring the selection into view: with 22 page rows and first at 0,
    // selecting 22 sets first to 1.
    if (s.selected < s.first)
        s.first = s.selected;
    else if (s.selected >= s.first + s.pagerows)
        s.first = s.selected - s.pagerows + 1;
    draw();
}

// Sort keys.
bool less_by(int32_t column, const MemMapEntry& a, const MemMapEntry& b) {
    // Must stay a strict ordering, false for equal entries, because std::stable_sort depends on
    // it. Size and line fall back on the address when equal; equal names or files keep the order
    // they had.
    const MemBlock* x = a.block;
    const MemBlock* y = b.block;
    int32_t lx = 0, ly = 0;
    switch (column) {
    case C_NAME:
        // The leading blanks put free space ahead of names that begin with a letter or digit, but
        // behind blocks with an empty name.
        return std::strcmp(is_free(x) ? "    SPACE" : block_name(x),
                           is_free(y) ? "    SPACE" : block_name(y)) < 0;
    case C_SIZE:
        return x->size != y->size ? x->size < y->size : x < y;
    case C_FILE: {
        // Blocks without a recorded file have an empty string and come first, then free space,
        // then the files.
        const char* fx = is_free(x) ? "           z" : block_file(x, &lx);
        const char* fy = is_free(y) ? "           z" : block_file(y, &ly);
        return std::strcmp(fx, fy) < 0;
    }
    case C_LINE:
        block_file(x, &lx);
        block_file(y, &ly);
        return lx != ly ? lx < ly : x < y;
    default: // IDX and ADR: the address
        return x != y ? x < y : x->size < y->size;
    }
}

bool sortable(int32_t column) {
    return column != C_FLAGS && column != C_CRC && column != C_SNTL;
}

// Left and Right move the highlight over the titles, Down sorts ascending and Up descending, and
// Esc leaves the order alone. The selection stays at its row number, so after a sort it can rest
// on another block, and the printed indexes follow the new order.
void sort_mode() {
    MemMapState& s = viewer.shown;
    int32_t column = s.sortcolumn;
    for (;;) {
        draw_titles(column);
        const uint32_t key = device().readkey();
        if (key == KEY_LEFT || key == KEY_RIGHT) {
            // Adding COLUMN_COUNT - 1 steps back without going negative: from 0, Left gives 8. The
            // loop passes over columns scrolled off the left; with firstcolumn 5, Right goes from
            // 1 to 5.
            do
                column = (column + (key == KEY_LEFT ? COLUMN_COUNT - 1 : 1)) % COLUMN_COUNT;
            while (column >= 2 && column < s.firstcolumn);
        } else if (key == KEY_UP || key == KEY_DOWN) {
            // Remembered even for a column that cannot be sorted, so the next sort starts its
            // highlight there; the rows are then left as they are.
            s.sortcolumn = column;
            if (sortable(column)) {
                MemMapEntry* entries = viewer.workspace;
                std::stable_sort(entries, entries + s.count, [&](const MemMapEntry& a, const MemMapEntry& b) {
                    // Descending swaps the arguments instead of negating the result, since a
                    // negated comparison would be true for equal entries and break the ordering.
                    return key == KEY_DOWN ? less_by(column, a, b) : less_by(column, b, a);
                });
            }
            break;
        } else if (key == KEY_ESC) {
            break;
        }
    }
    draw();
}

// Tries the following class numbers in a circle. The last step comes back to the present class, so
// with no other class its list is simply built anew.
void next_class() {
    MemMapState& s = viewer.shown;
    for (int32_t step = 1; step <= MAX_MEM_CLASSES; ++step) {
        const int32_t n = (s.memclass + step) % MAX_MEM_CLASSES;
        if (memclassexists(n) != 0) {
            s.memclass = n;
            break;
        }
    }
    build_list();
    draw();
}

// Runs on the row below the list until an entry is chosen or the bar is left. The modulo needs at
// least one entry, which memmapopen sees to by filling an empty menu.
void menu_bar() {
    MemMapState& s = viewer.shown;
    int32_t chosen = 0;
    for (;;) {
        for (int32_t i = 0; i < viewer.menucount; ++i) {
            device().colours(i == chosen ? 18 : 16, i == chosen ? 17 : 15);
            // Names are cut to 8 characters and placed 9 apart, which leaves a blank between them.
            device().printat(i * 9, s.rows, "%-8.8s", viewer.menu[i].name);
        }
        const uint32_t key = device().readkey();
        if (key == KEY_LEFT)
            chosen = (chosen + viewer.menucount - 1) % viewer.menucount;
        else if (key == KEY_RIGHT)
            chosen = (chosen + 1) % viewer.menucount;
        else if (key == KEY_ENTER) {
            // The function may take over the screen, so the list is drawn again after the loop,
            // whichever way it ended.
            viewer.menu[chosen].function();
            break;
        } else if (key == KEY_ESC || key == KEY_UP || key == KEY_DOWN)
            break;
    }
    draw();
}

// With loose set, the top bit of each byte is ignored, so 0xD3 passes for 'S' (0x53). memmapview
// uses the loose test for its title and the strict one before stepping through the shapes.
bool shape_magic(const uint8_t* data, uint32_t size, bool loose) {
    if (size < 4)
        return false;
    char magic[4];
    for (int i = 0; i < 4; ++i)
        magic[i] = static_cast<char>(loose ? data[i] & 0x7F : data[i]);
    return std::memcmp(magic, "SHPI", 4) == 0 || std::memcmp(magic, "SHPF", 4) == 0;
}

bool is_image(uint8_t type) {
    return (type & win::SHAPE_PACKED) == 0 && win::converterclass(type) >= 0;
}
bool is_clut(uint8_t type) {
    return type >= win::CLUT_RGB6 && type <= win::CLUT_15A;
}

// An image whose rows lie within [data, end).
bool image_fits(const uint8_t* shape, const uint8_t* end) {
    // The length is tested before the header is read.
    if (end - shape < win::SHAPE_HEADER_SIZE)
        return false;
    const win::ShapeHeader h = win::readshapeheader(shape);
    // Type and dimensions are tested first, so shapedatasize is asked only about an image with a
    // positive width and height.
    return is_image(h.type) && h.width > 0 && h.height > 0 &&
           win::shapedatasize(shape) <= end - shape - win::SHAPE_HEADER_SIZE;
}

struct ShapeCounts {
    int32_t shapes = 0, packed = 0, plain = 0, others = 0;
};

// The header's count is shown as it stands; only the directory entries inside the block are looked at, so a
// damaged count of millions costs no more than the block holds.
ShapeCounts count_shapes(const uint8_t* file, const uint8_t* end) {
    ShapeCounts counts;
    counts.shapes = std::max(win::shapecount(file), 0);
    // How many directory entries have room behind the file header; the max turns a block shorter
    // than that header into 0 entries.
    const int64_t room =
        std::max<int64_t>((end - file - win::SHAPE_FILE_HEADER) / win::SHAPE_DIRECTORY_ENTRY, 0);
    const auto entries = static_cast<int32_t>(std::min<int64_t>(counts.shapes, room));
    for (int32_t i = 0; i < entries; ++i) {
        // Entries without a pointer are skipped, so the three kinds can add up to less than the
        // count shown.
        const uint8_t* shape = win::shapepointer(file, i);
        if (shape == nullptr)
            continue;
        const uint8_t type = shape[0];
        if ((type & win::SHAPE_PACKED) != 0)
            ++counts.packed;
        else if (is_image(type))
            ++counts.plain;
        else
            ++counts.others;
    }
    return counts;
}

// Below 80 columns the labels are shortened to fit the narrower line.
std::string counts_text(const uint8_t* file, const uint8_t* end) {
    const ShapeCounts c = count_shapes(file, end);
    char text[128];
    std::snprintf(text, sizeof text,
                  viewer.shown.columns < 80 ? "Shapes=%d Pckd=%d NotPckd=%d NonShps=%d"
                                            : "Number of: Shapes=%d Packed=%d Not Packed=%d Non-Shapes=%d",
                  c.shapes, c.packed, c.plain, c.others);
    return text;
}

// Empty second and third lines are not printed, so what is already on those rows stays. Callers
// show the picture first, which puts this text on top of it.
void show_lines(const std::string& first, const std::string& second, const std::string& third) {
    device().colours(2, 1);
    device().printat(0, 0, "%s", first.c_str());
    if (!second.empty())
        device().printat(0, 1, "%s", second.c_str());
    if (!third.empty())
        device().printat(0, 2, "%s", third.c_str());
}

// Steps through the shapes of a shape file with Left and Right.
void view_shape_file(const uint8_t* file, const uint8_t* end, const std::string& title) {
    const int32_t count = std::max(win::shapecount(file), 0);
    int32_t index = 0;
    const bool wide = viewer.shown.columns >= 80;
    for (;;) {
        // An empty file still shows its title and counts and waits for Esc; the pointer is left
        // null because there is no entry 0 to ask for.
        const uint8_t* shape = count > 0 ? win::shapepointer(file, index) : nullptr;
        // A directory entry that leads outside the block shows nothing of it.
        std::string info = shape != nullptr ? "Misc shape type. Not displayed."
                                            : "Block can not be viewed.  Invalid window or shape.";
        char name[8] = {};
        device().clear();
        device().fillcells(0, 0, viewer.shown.columns, viewer.shown.rows + 1, 1);
        if (shape != nullptr && end - shape >= win::SHAPE_HEADER_SIZE) {
            win::shapename(file, index, name);
            const win::ShapeHeader h = win::readshapeheader(shape);
            char line[160];
            if ((h.type & win::SHAPE_PACKED) != 0) {
                info = "Packed Shape. Not displayed.";
            } else if (is_image(h.type)) {
                std::snprintf(line, sizeof line,
                              wide ? "'%4.4s' %dx%dx%d type=%2.2x position=%d,%d center=%d,%d"
                                   : "'%4.4s' %dx%dx%d T=%2.2x @=%d,%d C=%d,%d",
                              name, h.width, h.height, win::shapebpp(h.type), h.type, win::shapexpos(shape),
                              win::shapeypos(shape), h.centrex, h.centrey);
                info = line;
                if (image_fits(shape, end))
                    device().showshape(shape, (device().metrics(2) - h.width) / 2,
                                       (device().metrics(3) - h.height) / 2);
                else
                    info += "  Block can not be viewed.  Invalid window or shape.";
            } else if (is_clut(h.type)) {
                // For these types the width is printed as the number of colours and the x position
                // as the first colour's index.
                std::snprintf(line, sizeof line,
                              wide ? "'%4.4s' %dx%d type=%2.2x #colours=%d 1st colour=%d"
                                   : "'%4.4s' %dx%d T=%2.2x #cols=%d col#1=%d",
                              name, h.width, h.height, h.type, h.width, win::shapexpos(shape));
                info = std::string(line) + "  Pallete entry. Not displayed.";
            } else {
                const char* kind = h.type == 0x7C   ? "Hot Spots"
                                   : h.type == 0x6E ? "Palette Animation"
                                   : h.type == 0x6F ? "Comment"
                                                    : nullptr;
                info = kind != nullptr ? std::string(kind) + ": Misc shape type. Not displayed."
                                       : "Misc shape type. Not displayed.";
            }
        }
        show_lines(title, counts_text(file, end), info);
        const uint32_t key = device().readkey();
        if (key == KEY_ESC)
            return;
        if (count > 0 && key == KEY_LEFT)
            index = (index + count - 1) % count;
        else if (count > 0 && key == KEY_RIGHT)
            index = (index + 1) % count;
    }
}

// A library window's block: its description, then its shape header and rows, all inside the block.
bool window_fits(const uint8_t* data, uint32_t size, const win::WindowDesc** window) {
    // The overhead is checked before the description is read, as a smaller block could not hold
    // one.
    if (size < static_cast<uint32_t>(win::WINDOW_BLOCK_OVERHEAD))
        return false;
    const auto* w = reinterpret_cast<const win::WindowDesc*>(data);
    // The base must point just behind the description in this same block, which tells a real
    // window from data that merely carries the signature. Width and height are bounded before the
    // pitch is worked out from them, and the total is compared in 64 bits so that the product
    // cannot overflow.
    if (w->signature != win::WINDOW_SIGNATURE || w->base != data + win::WINDOW_DESC_SIZE || w->width < 1 ||
        w->height < 1 || w->width > win::WINDOW_MAX_WIDTH || w->height > win::WINDOW_MAX_HEIGHT ||
        w->pitch != win::windowpitch(w->width, w->bpp) ||
        static_cast<int64_t>(w->pitch) * w->height + win::WINDOW_BLOCK_OVERHEAD > size)
        return false;
    *window = w;
    return true;
}

} // namespace

// Writes 10 characters and the terminator, so out needs room for 11. The five flags fall within
// the first 7, which is why callers print it with %7.7s.
void memflagstext(const MemBlock* block, char* out) {
    std::snprintf(out, 11, "%c%c%c  %c%c   ", (block->flags & MB_GUARD) != 0 ? 'e' : ' ',
                  (block->flags & 0x2000) != 0 ? 'b' : ' ', (block->flags & MB_TOP) != 0 ? 'h' : ' ',
                  (block->flags & 0x0040) != 0 ? 'a' : ' ', (block->flags & MB_SENTINEL) != 0 ? 's' : ' ');
}

// Returns the live state, not a copy; later keys and calls show through the reference.
const MemMapState& memmapstate() {
    return viewer.shown;
}

// Entries beyond the menu's capacity are dropped silently. The name is copied, so the caller's
// string need not last, but the function pointer must be valid, as the menu bar calls it untested.
void addmemmenu(const char* name, void (*function)()) {
    if (viewer.menucount >= MEMMAP_MENU_ENTRIES)
        return;
    MenuEntry& entry = viewer.menu[viewer.menucount++];
    std::snprintf(entry.name, sizeof entry.name, "%s", name);
    entry.function = function;
}

// Keeps the device's address, so the device must outlive the viewer's use of it. The state is
// reset in place, which keeps references to it good.
void memmapopen(const TextDevice& device_, int32_t memclass) {
    MemMapState& s = viewer.shown;
    s = MemMapState{};
    s.device = &device_;
    s.entries = viewer.workspace;
    s.memclass = memclass;
    s.columns = device_.metrics(0);
    s.rows = device_.metrics(1);
    // Filled only when empty, so opening the viewer again does not add the two entries twice.
    if (viewer.menucount == 0) {
        addmemmenu("VIEW", memmapview);
        addmemmenu("HEX DUMP", memmaphexdump);
    }
    build_list();
    draw();
}

void memmapselect(int32_t index) {
    select(index);
}

// Tries the block as a shape file, then as a single image, then as a library window, and otherwise
// says that it cannot be viewed. Apart from shape files, which have their own key loop, one key
// press returns to the list.
void memmapview() {
    const MemMapState& s = viewer.shown;
    if (s.count == 0)
        return;
    const MemBlock* block = viewer.workspace[s.selected].block;
    const uint8_t* data = data_of(block);
    // Free space counts as empty here, so none of its bytes are taken for contents.
    const uint32_t size = is_free(block) ? 0 : block->size;
    int32_t line = 0;
    const char* file = block_file(block, &line);
    // Free space and sentinels are settled by their flags before the size is looked at; a null
    // kind means the contents decide.
    const char* kind = is_free(block)       ? "FREE SPACE"
                       : is_sentinel(block) ? "SYSTEM BLOCK"
                       : block->size == 0   ? "UNKNOWN"
                                            : nullptr;
    std::string kind_text;
    if (kind == nullptr && shape_magic(data, size, true))
        kind_text = counts_text(data, data + size);
    else if (kind == nullptr)
        kind_text = (block->flags & MB_TOP) != 0 ? "UNKNOWN BLOCK TYPE - HIGH BLOCK"
                                                 : "UNKNOWN BLOCK TYPE - LOW BLOCK";
    else
        kind_text = kind;
    char title[200];
    std::snprintf(title, sizeof title, "BLOCK: %s  FILE: %s", kind_text.c_str(), file);
    const uint8_t* end = data + size;
    if (!is_free(block) && !is_sentinel(block) && shape_magic(data, size, false)) {
        view_shape_file(data, end, title);
        draw();
        return;
    }
    device().clear();
    device().fillcells(0, 0, s.columns, s.rows + 1, 1);
    std::string info = "Block can not be viewed.  Invalid window or shape.";
    const win::WindowDesc* window = nullptr;
    char line_text[200];
    if (is_free(block) || is_sentinel(block)) {
        // Nothing of the library's to show in these.
    } else if (size >= static_cast<uint32_t>(win::SHAPE_HEADER_SIZE) && image_fits(data, end) &&
               static_cast<int64_t>(win::readshapeheader(data).width) * win::readshapeheader(data).height *
                           (win::shapebpp(data[0]) / 8) +
                       win::SHAPE_HEADER_SIZE ==
                   size) {
        const win::ShapeHeader h = win::readshapeheader(data);
        std::snprintf(line_text, sizeof line_text, "'%s' Width=%d Height=%d bpp=%d", block_name(block),
                      h.width, h.height, win::shapebpp(h.type));
        info = line_text;
        device().showshape(data, (device().metrics(2) - h.width) / 2, (device().metrics(3) - h.height) / 2);
    } else if (window_fits(data, size, &window)) {
        const uint8_t* shape = data + win::WINDOW_DESC_SIZE;
        std::snprintf(line_text, sizeof line_text, "Width=%d Height=%d bpp=%d type=%x ram=%s", window->width,
                      window->height, window->bpp, window->type, window->video == 0xFF ? "VRAM" : "DRAM");
        info = line_text;
        const win::ShapeHeader h = win::readshapeheader(shape);
        // The shape behind the description has to fit and agree with the window's own width and
        // height before it is shown.
        if (!image_fits(shape, end) || h.width != window->width || h.height != window->height) {
            info = "Valid window but no valid shape found.";
        } else {
            device().showshape(shape, (device().metrics(2) - h.width) / 2,
                               (device().metrics(3) - h.height) / 2);
            if (*block_name(block) != 0) {
                std::snprintf(line_text, sizeof line_text, "'%s' Width=%d Height=%d bpp=%d",
                              block_name(block), window->width, window->height, window->bpp);
                info += std::string("  ") + line_text;
            }
        }
    }
    show_lines(title, info, "");
    device().readkey();
    draw();
}

// Starts at the selected block's data but is bounded by the class, not the block, so scrolling
// runs on through the neighbouring headers and blocks.
void memmaphexdump() {
    const MemMapState& s = viewer.shown;
    if (s.count == 0)
        return;
    const uint8_t* base = nullptr;
    uint32_t class_size = 0, high = 0;
    if (!memclassrange(s.memclass, &base, &class_size, &high))
        return;
    const uint8_t* end = base + class_size;
    const int32_t per = s.columns >= 80 ? 16 : 8;
    const int32_t lines = std::max(s.rows, 1);
    const uint8_t* start = data_of(viewer.workspace[s.selected].block);
    for (;;) {
        device().clear();
        device().fillcells(0, 0, s.columns, s.rows + 1, 1);
        device().colours(2, 1);
        for (int32_t l = 0; l < lines; ++l) {
            const uint8_t* at = start + static_cast<ptrdiff_t>(l) * per;
            if (at >= end)
                break;
            // The last line may be short; it takes just the bytes left before the end of the
            // class.
            const int32_t count = static_cast<int32_t>(std::min<ptrdiff_t>(per, end - at));
            char text[128];
            int32_t n =
                std::snprintf(text, sizeof text, per == 16 ? "%8.8x  " : "%7.7x  ", memreportoffset(at));
            for (int32_t i = 0; i < count; ++i)
                n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%2.2x ", at[i]);
            // With 16 bytes a line holds 10 + 48 + 16 = 74 characters, well inside the buffer.
            // Bytes outside 0x20 to 0x7E show as dots.
            for (int32_t i = 0; i < count; ++i)
                text[n++] = at[i] < 0x20 || at[i] > 0x7E ? '.' : static_cast<char>(at[i]);
            text[n] = 0;
            device().printat(0, l, "%s", text);
        }
        const uint32_t key = device().readkey();
        // Up and Down move by one line, the page keys by a screenful: 24 lines of 16 bytes make
        // 384. Other keys reach the break below, so their step is not used.
        const ptrdiff_t step = key == KEY_UP || key == KEY_DOWN ? per : static_cast<ptrdiff_t>(per) * lines;
        if (key == KEY_UP || key == KEY_PGUP)
            start = start - base >= step ? start - step : base;
        else if (key == KEY_DOWN || key == KEY_PGDN)
            start = end - start > step ? start + step : start;
        else
            break;
    }
    device().clear();
    draw();
}

namespace {

// The screen is let go while the dump's file is looked for and written, as the screen capture does: the
// first file call starts the file system's thread, which may not start while a surface is locked.
class DisplayLetGo {
public:
    // held remembers whether this object let the screen go, so the destructor restores only what
    // was saved; otherwise windows stays unset and must not be read.
    DisplayLetGo() : held(win::issurfacelockedbyme() != 0) {
        if (held) {
            win::savewindowstate(&windows);
            win::deactivatewindow();
        }
    }
    ~DisplayLetGo() {
        if (held)
            win::restorewindowstate(&windows);
    }
    // A copy would restore the same saved state a second time when destroyed.
    DisplayLetGo(const DisplayLetGo&) = delete;
    DisplayLetGo& operator=(const DisplayLetGo&) = delete;

private:
    bool held;
    win::WindowState windows;
};

} // namespace

// Writes the rows in the order now on show, to the first unused name from MEMMAP00.TXT to
// MEMMAP99.TXT. The result is null on failure, or else the viewer's own buffer, which the next
// dump overwrites.
const char* memmapdump() {
    const MemMapState& s = viewer.shown;
    // Lives until the function returns, so the screen is taken back after the file is closed.
    const DisplayLetGo let_go;
    // This name stands when all hundred numbers are taken; the \"w\" below then overwrites an
    // earlier file of that name.
    std::snprintf(viewer.dumpname, sizeof viewer.dumpname, "MEMMAPxx.TXT");
    for (int32_t n = 0; n < 100; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "MEMMAP%02d.TXT", n);
        if (fileexists(userfile(name).c_str()) == 0) {
            std::snprintf(viewer.dumpname, sizeof viewer.dumpname, "%s", name);
            break;
        }
    }
    FILE* file = std::fopen(userfile(viewer.dumpname).c_str(), "w");
    if (file == nullptr) {
        device().printat(0, 0, "memsizedisplay - FILE '%s' DID NOT DUMP.", viewer.dumpname);
        return nullptr;
    }
    if (s.hex != 0)
        std::fprintf(
            file,
            "Total memory = %8.8x\nUsed memory  = %8.8x\nFree memory  = %10.10x\nLargest free space = "
            "%10.10x\n\n",
            viewer.total, viewer.used, viewer.free, viewer.largest);
    else
        std::fprintf(
            file,
            "Total memory = %-8.8u\nUsed memory  = %-8.8u\nFree memory  = %-8.8u\nLargest free space = "
            "%-10.10u\n\n",
            viewer.total, viewer.used, viewer.free, viewer.largest);
    std::fprintf(file, "IDX NAME              SIZE  ADDRESS FLAGS   FILE               LINE CRC  SNTL\n%s\n",
                 std::string(77, '*').c_str());
    for (int32_t i = 0; i < s.count; ++i) {
        const MemMapEntry& entry = viewer.workspace[i];
        const MemBlock* block = entry.block;
        char flags[16];
        memflagstext(block, flags);
        int32_t line = 0;
        const char* source = block_file(block, &line);
        const int32_t guard = memguardstate(block);
        if (is_free(block))
            std::fprintf(file, "%3.3d %-12.12s", i, "     SPACE      ");
        else
            std::fprintf(file, "%3.3d %-12.12s", i, block_name(block));
        std::fprintf(file,
                     s.hex != 0 ? "%10x %8x %7.7s %-16.16s %6d %04x %4s\n"
                                : "%10d %8x %7.7s %-16.16s %6d %04x %4s\n",
                     block->size, memreportoffset(data_of(block)), flags, tail(source, 16), line, entry.crc,
                     is_free(block) || guard == 2 ? ""
                     : guard == 1                 ? " OK"
                                                  : "BAD");
    }
    std::fclose(file);
    return viewer.dumpname;
}

// Saves in the order screen area, window state, text state, and undoes it in reverse, with begin
// and end around the two inner ones. Anything added to the setup needs its counterpart at the same
// place at the end.
void memsizedisplay(const TextDevice& device_) {
    // The screen comes back as it was when the viewer leaves.
    void* kept =
        device_.metrics(4) == 1 ? keepscreenarea(0, 0, device_.metrics(2), device_.metrics(3)) : nullptr;
    device_.begin();
    win::savewindowstate(&viewer.windows);
    win::savetextstate(&viewer.text);
    // Comes after savetextstate, so the caller's font is part of what is restored.
    if (device_.metrics(4) == 1)
        selectdefaultfont();
    memmapopen(device_, 0);
    // Stays good through the loop because the state is changed in place; pagerows is thus the
    // value of the latest draw.
    MemMapState& s = viewer.shown;
    for (;;) {
        const uint32_t key = device().readkey();
        if (key == KEY_ESC)
            break;
        switch (key) {
        case KEY_UP:
            select(s.selected - 1);
            break;
        case KEY_DOWN:
            select(s.selected + 1);
            break;
        case KEY_PGUP:
            select(s.selected - s.pagerows);
            break;
        case KEY_PGDN:
            select(s.selected + s.pagerows);
            break;
        case KEY_LEFT:
            // The limits 2 and 8 are SIZE and the last column, so IDX and NAME are not scrolled
            // away and one further column remains.
            s.firstcolumn = std::max(s.firstcolumn - 1, 2);
            draw();
            break;
        case KEY_RIGHT:
            s.firstcolumn = std::min(s.firstcolumn + 1, 8);
            draw();
            break;
        case 'H':
            s.hex = !s.hex;
            draw();
            break;
        case 'C':
            next_class();
            break;
        case 'S':
            sort_mode();
            break;
        case 'P':
            memmapdump();
            break;
        case KEY_ENTER:
            menu_bar();
            break;
        case KEY_SPACE:
            memmapview();
            break;
        default:
            break;
        }
    }
    device().clear();
    win::restoretextstate(&viewer.text);
    win::restorewindowstate(&viewer.windows);
    device_.end();
    putbackscreenarea(kept, 0, 0);
}

// Empties the menu too, so added entries are gone and the next memmapopen puts its own two back.
// The device is dropped with the state, so the viewer has to be opened again before use.
void resetmemmap() {
    viewer.shown = MemMapState{};
    viewer.menucount = 0;
}

} // namespace orb::cmn
