/*
 * Draws debugging text, fills and shapes on the display window or the mono console through two
 * function tables of one layout, and builds a modal prompt, a timed status line and a TGA capture
 * on the same drawing helpers. The devices, the prompt and the capture reach the display through
 * on_screen, which activates it only when the caller does not hold it already; fillclip and the
 * boxed text functions draw on whatever window is active. Code that covers part of the display
 * first copies it to a spare window with copy_area and copies it back afterwards. The clip is kept
 * in the display window's descriptor and mirrored in the active window when that is the display.
 */
#include "cmn/textdev.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cmn/abort.h"
#include "cmn/console.h"
#include "cmn/cpu.h"
#include "cmn/keyboard.h"
#include "cmn/loadfile.h"
#include "cmn/mem.h"
#include "host/paths.h"
#include "win/builtin_fonts.h"
#include "win/convert.h"
#include "win/ddraw.h"
#include "win/grafinit.h"
#include "win/palette.h"
#include "win/shape.h"
#include "win/text.h"
#include "win/threads.h"
#include "win/timer.h"
#include "win/window.h"

namespace orb::cmn {
namespace {

constexpr const char* SOURCE = "cmn\\textdev";
constexpr uint32_t WHITE = 0xFFFFFFFF, BLACK = 0xFF000000, RED = 0xFFAA0000;
constexpr int32_t TGA_HEADER = 18, TGA_PALETTE = 768;

// The descriptor is fetched anew on each call, so a change of display mode is seen at once. The
// pointer is dereferenced unchecked: a display window must exist.
win::WindowDesc& screen() {
    return *win::displaywindowdesc();
}

// Rounds up to whole bytes, so 15 bits per pixel gives (15 + 7) / 8 = 2.
int32_t pixelbytes(const win::WindowDesc& window) {
    return (window.bpp + 7) / 8;
}

// True only when this caller holds the surface lock and the active window lies on the display's
// surface. The null test matters when neither window has a surface: two null pointers would
// compare equal.
bool screen_active() {
    return win::issurfacelockedbyme() != 0 && win::activewindow().surface == screen().surface &&
           win::activewindow().surface != nullptr;
}

// Draws on the screen: at once between the graphics device's begin and end, else holding the lock only
// while it draws, so the waits between draws may read keys.
template <typename Draw> void on_screen(Draw draw) {
    // Drawing directly here keeps a nested call from deactivating a window that its caller still
    // needs. A call that activates the display itself also gives it up, and when activation fails
    // the draw is skipped silently, so nothing that must happen regardless belongs inside the
    // callback.
    if (screen_active()) {
        draw();
        return;
    }
    if (win::activatedisplaywindow() == 0)
        return;
    draw();
    win::deactivatewindow();
}

// Returns true when the current text reader is the two-byte one, so the caller can leave before
// measuring or drawing such text. LIBABORT reports it first.
bool refuse_jis() {
    if (win::textstate().reader == win::readtwobyte) {
        LIBABORT(SOURCE, "text function - THIS FUNCTION DOES NOT SUPPORT JIS STRINGS.\n");
        return true;
    }
    return false;
}

// Copies a rectangle between the active window and a saved window of the same depth.
void copy_area(win::WindowDesc* saved, int32_t x, int32_t y, bool restore) {
    // x and y place the saved window's top left corner on the active window, and may lie outside
    // it. The rectangle is cut to the active window first; what falls outside is neither saved nor
    // restored. The caller must have activated the display, since pixel addresses come from the
    // active window.
    const win::WindowDesc& active = win::activewindow();
    const int32_t bytes = pixelbytes(active);
    // With x = -4 and a saved width of 160, x0 is 0 and x1 is 156, and the saved rows are then
    // read or written from column x0 - x = 4 on.
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = std::min(x + saved->width, active.width),
                  y1 = std::min(y + saved->height, active.height);
    if (x1 <= x0 || y1 <= y0)
        return;
    if (saved->bpp != active.bpp) {
        // A new display mode may come in another depth (a window takes the desktop's): what was kept is
        // put back converted where one step converts it.
        const int32_t from = win::converterclass(saved->type), to = win::converterclass(active.type);
        // A saving copy between different depths is not done at all, and a restoring one only if a
        // single converter yields exactly the active type. Otherwise the function returns and
        // leaves the screen as it is.
        const win::RowConverter convert =
            restore && from > 1 && to > 1 && win::converteryield(from, to) == active.type
                ? win::rowconverter(from, to, false)
                : nullptr;
        if (convert == nullptr)
            return;
        for (int32_t row = y0; row < y1; ++row)
            convert(saved->base + static_cast<ptrdiff_t>(row - y) * saved->pitch, x0 - x,
                    win::pixeladdress(0, row), x0, x1 - x0);
        return;
    }
    for (int32_t row = y0; row < y1; ++row) {
        uint8_t* on_screen_row = win::pixeladdress(x0, row);
        // The two windows have their own row lengths, so the saved row is found by its pitch and
        // the screen row by pixeladdress. One memcpy over the whole area would mix up the rows.
        uint8_t* saved_row = saved->base + static_cast<ptrdiff_t>(row - y) * saved->pitch + (x0 - x) * bytes;
        if (restore)
            std::memcpy(on_screen_row, saved_row, static_cast<size_t>((x1 - x0) * bytes));
        else
            std::memcpy(saved_row, on_screen_row, static_cast<size_t>((x1 - x0) * bytes));
    }
}

void vprint_boxed(int32_t x, int32_t y, const char* format, va_list arguments) {
    // Text beyond 511 characters is cut off by vsnprintf, which still ends the line with a zero.
    char line[512];
    std::vsnprintf(line, sizeof line, format, arguments);
    printboxedat(line, x, y);
}

// The graphics screen in 8x8 cells.
void g_begin() {
    // Opens the clip to the whole display before activating it. Until g_end the device's other
    // functions find the display active and draw without taking it again, so begin and end must be
    // paired.
    win::resetwindowclip(&screen());
    win::activatedisplaywindow();
}
void g_end() {
    win::deactivatewindow();
}
int32_t g_metrics(int32_t query) {
    switch (query) {
    case 0:
        return screen().width / 8;
    case 1:
        // One row fewer than fits: a display 480 pixels high has 480 / 8 - 1 = 59. The console's
        // metrics hold back a row in the same way.
        return screen().height / 8 - 1;
    case 2:
        return screen().width;
    case 3:
        return screen().height;
    case 4:
        return 1;
    default:
        return 0;
    }
}
void g_printat(int32_t column, int32_t row, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // The lambda takes the argument list by reference, which works because on_screen runs it at
    // most once and before va_end. A va_list cannot be walked a second time without va_copy.
    on_screen([&] { vprint_boxed(column * 8, row * 8, format, arguments); });
    va_end(arguments);
}
// Blackens the whole clip first, so a shape smaller than the last one leaves no remains around it.
void g_showshape(const uint8_t* shape, int32_t x, int32_t y) {
    on_screen([&] {
        fillclip(BLACK);
        win::blitshape(shape, x, y);
    });
}
uint32_t d_readkey() {
    // Both devices use this function. It selects readkey as the key reader before the first call
    // of inkey.
    setkeyreader(readkey);
    // The wait lets the screen go, so what was drawn shows and other threads may draw.
    win::WindowState windows;
    const bool held = screen_active();
    if (held) {
        // The state must be saved before the window is deactivated, for the caller goes on drawing
        // in it after the key arrives. A caller that did not hold the display gets no state
        // restored.
        win::savewindowstate(&windows);
        win::deactivatewindow();
    }
    uint32_t key = 0;
    while (key == 0)
        key = inkey();
    if (held)
        win::restorewindowstate(&windows);
    // Only codes below 256 go through toupper, which is defined just for unsigned char values and
    // EOF. Larger key codes are returned unchanged.
    return key < 256 ? static_cast<uint32_t>(std::toupper(static_cast<int>(key))) : key;
}
void g_clear() {}
void g_fillcells(int32_t column, int32_t row, int32_t width, int32_t height, int32_t colour) {
    on_screen([&] {
        win::fillrect(column * 8, row * 8, width * 8, height * 8, win::mapcolour(devicecolour(colour)));
    });
}
void g_colours(int32_t foreground, int32_t background) {
    on_screen([&] {
        win::textcolour(win::mapcolour(devicecolour(foreground)), win::mapcolour(devicecolour(background)));
    });
}

// The mono console.
void m_nothing() {}
// Query 4 falls to the default and gives 0, which is how a caller tells this device from the
// graphics one. The pixel sizes are still those of the display, where showshape and printother
// draw.
int32_t m_metrics(int32_t query) {
    switch (query) {
    case 0:
        return MONO_COLUMNS;
    case 1:
        return MONO_ROWS - 1;
    case 2:
        return screen().width;
    case 3:
        return screen().height;
    default:
        return 0;
    }
}
// Printing at a cell of the console: the mono device's own and the graphics device's other.
void mono_printat(int32_t column, int32_t row, const char* format, ...) {
    // Formats first and hands the result on as an argument of "%s", so a percent sign in the
    // finished text is not taken for a format.
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    monoprintat(column, row, "%s", line);
}
void m_printother(int32_t column, int32_t row, const char* format, ...) {
    if (refuse_jis())
        return;
    va_list arguments;
    va_start(arguments, format);
    on_screen([&] { vprint_boxed(column * 8, row * 8, format, arguments); });
    va_end(arguments);
}
// The position is ignored: the shape is centred on the display. The console is cleared and the
// clip opened first, so the black fill covers the whole screen whatever clip was set before.
void m_showshape(const uint8_t* shape, int32_t, int32_t) {
    resetclip();
    clearmono();
    on_screen([&] {
        fillclip(BLACK);
        win::blitshapecentre(shape, screen().width / 2, screen().height / 2);
    });
}
void m_clear() {
    clearmono();
}
void m_fillcells(int32_t column, int32_t row, int32_t width, int32_t height, int32_t colour) {
    char blanks[MONO_COLUMNS + 1];
    // The clamp keeps the count within the buffer, whose one extra byte holds the closing zero. A
    // negative width gives an empty string.
    const int32_t count = std::clamp(width, 0, MONO_COLUMNS);
    std::memset(blanks, ' ', static_cast<size_t>(count));
    blanks[count] = 0;
    // The attribute goes into the text as a character; monoattribute returns 7 or 112, so it
    // cannot be a zero that would end the string early.
    for (int32_t r = row; r < row + height; ++r)
        monoprintat(column, r, "\x0e%c%s", monoattribute(colour), blanks);
}
// The background is ignored, because monoattribute derives the whole attribute from one index.
void m_colours(int32_t foreground, int32_t) {
    setmonoattr(monoattribute(foreground));
}

// The entries must stay in the order of TextDevice's fields. printat and printother are crossed:
// each device's "other" prints on the opposite screen, so a program can write to both through one
// table.
const TextDevice GRAPHICS_DEVICE = {g_begin,     g_end,     g_metrics, g_printat,   mono_printat,
                                    g_showshape, d_readkey, g_clear,   g_fillcells, g_colours};
const TextDevice MONO_DEVICE = {m_nothing,   m_nothing, m_metrics, mono_printat, m_printother,
                                m_showshape, d_readkey, m_clear,   m_fillcells,  m_colours};

// Waits until the buttons of the mask are up.
void wait_buttons_up(int32_t mask) {
    // getmouse is asked again after each pass, and libwaitpass gives time away between the looks.
    // A mask of 0 returns after the first look.
    int32_t buttons = 0;
    for (getmouse(&buttons, nullptr, nullptr); (buttons & mask) != 0; getmouse(&buttons, nullptr, nullptr))
        libwaitpass();
}

void wait_ticks(int32_t ticks) {
    // Measures from its own start with elapsedtime; zero or negative ticks return without waiting.
    const int32_t start = win::gettime();
    while (win::elapsedtime(start) < ticks)
        libwaitpass();
}

} // namespace

const TextDevice& graphicsdevice() {
    return GRAPHICS_DEVICE;
}

const TextDevice& monodevice() {
    return MONO_DEVICE;
}

// Several indices share a colour, so the mapping cannot be reversed. Indices outside the list, 0
// and 6 among them, get the default 0xFF00AAAA rather than an error.
uint32_t devicecolour(int32_t index) {
    switch (index) {
    case 1:
    case 4:
    case 8:
        return 0xFF000000;
    case 2:
    case 5:
    case 7:
    case 10:
    case 13:
    case 16:
    case 17:
        return 0xFFFFFFFF;
    case 3:
    case 14:
        return 0xFF0000AA;
    case 9:
    case 11:
    case 15:
    case 18:
        return 0xFFAA0000;
    case 12:
        return 0xFFFFFF50;
    default:
        return 0xFF00AAAA;
    }
}

// Only two attributes exist here, so indices that differ on the graphics screen may look alike on
// the console: 2 and 9 are white and red there but both give 7.
uint8_t monoattribute(int32_t index) {
    switch (index) {
    case 3:
    case 5:
    case 6:
    case 7:
    case 10:
    case 11:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
        return 112;
    default:
        return 7;
    }
}

void selectdefaultfont() {
    const std::vector<uint8_t>& font = win::builtintextfont();
    win::setfontsized(font.data(), static_cast<int32_t>(font.size()));
}

void setclip(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Activating a window makes a descriptor apart from the display's own, so both must be set:
    // the first for later activations, the second for drawing already under way. Comparing base
    // and surface keeps the clip of some other active window untouched.
    win::setwindowclip(&screen(), x0, y0, x1, y1);
    if (win::activewindow().base == screen().base && win::activewindow().surface == screen().surface)
        win::setwindowclip(nullptr, x0, y0, x1, y1);
}

void resetclip() {
    setclip(0, 0, screen().width, screen().height);
}

void getclip(int32_t* out) {
    out[0] = screen().minx;
    out[1] = screen().miny;
    out[2] = screen().maxx;
    out[3] = screen().maxy;
}

void fillclip(uint32_t colour) {
    const win::WindowDesc& active = win::activewindow();
    // The maximum edges are exclusive, so width and height are plain differences. The colour is
    // given as ARGB and mapped to the pixel format here.
    win::fillrect(active.minx, active.miny, active.maxx - active.minx, active.maxy - active.miny,
                  win::mapcolour(colour));
}

void textextent(const char* text, int32_t max, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    const win::TextState& state = win::textstate();
    // At most 256 characters are looked at, and fewer if the text ends sooner. A negative limit
    // becomes 0 and measures as an empty line.
    const int32_t count = std::clamp(max, 0, 256);
    int32_t widest = 0, lines = 1, start = 0, i = 0;
    for (; i < count && text[i] != 0; ++i) {
        if (text[i] == '\n') {
            widest = std::max(widest, win::textnpixels(text + start, i - start));
            start = i + 1;
            ++lines;
        }
    }
    // The last line has no newline after it to trigger the measuring in the loop. For text ending
    // in a newline start equals i, so this line is empty and takes the full line height below. As
    // an example, two lines with a line height of 10 and last glyphs reaching 8 give 10 + 8 = 18.
    widest = std::max(widest, win::textnpixels(text + start, i - start));
    // The last line is as tall as its glyphs reach, so 8x8 cells do not cover the row below.
    int32_t tallest = 0;
    for (int32_t k = start; k < i; ++k) {
        win::GlyphRecord glyph{};
        if (win::findglyph(static_cast<uint8_t>(text[k]), &glyph) != nullptr)
            tallest = std::max(tallest, glyph.height + glyph.yoffset);
    }
    *x = state.textx;
    *y = state.texty;
    *width = std::max(widest, 8);
    *height = (lines - 1) * state.lineheight + (tallest > 0 ? tallest : state.lineheight);
}

void printboxedat(const char* text, int32_t x, int32_t y) {
    win::settextpos(x, y);
    printboxed(text);
}

void printboxed(const char* text) {
    int32_t x, y, width, height;
    textextent(text, 256, &x, &y, &width, &height);
    // The box must come before the text or it would cover the glyphs. The background is passed
    // without mapcolour because textcolour was already given mapped values.
    win::fillrect(x, y, width, height, win::textstate().background);
    win::fortext(text);
}

void* keepscreenarea(int32_t x, int32_t y, int32_t width, int32_t height) {
    // The window has the full size asked for, even if part of the rectangle lies off the screen.
    // The caller owns it and must pass it to putbackscreenarea, which frees it.
    win::WindowDesc* kept = win::createwindow(width, height, screen().bpp, getdefaultmemclass());
    if (kept != nullptr) {
        win::WindowState windows;
        // Activating and releasing the display changes which window is active; saving the state
        // around it gives the caller back the one it was drawing in.
        win::savewindowstate(&windows);
        on_screen([&] { copy_area(kept, x, y, false); });
        win::restorewindowstate(&windows);
    }
    return kept;
}

void putbackscreenarea(void* kept, int32_t x, int32_t y) {
    if (kept == nullptr)
        return;
    win::WindowState windows;
    win::savewindowstate(&windows);
    on_screen([&] { copy_area(static_cast<win::WindowDesc*>(kept), x, y, true); });
    win::restorewindowstate(&windows);
    // Freed even when nothing could be copied back, so the pointer must not be used again.
    win::disposewindow(static_cast<win::WindowDesc*>(kept));
}

int32_t prompt(const char* text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t buttons) {
    // Without memory for the saved area the prompt does not appear and the answer is 0, the same
    // as a "no".
    win::WindowDesc* saved = win::createwindow(width, height, screen().bpp, getdefaultmemclass());
    if (saved == nullptr)
        return 0;
    win::WindowState windows;
    win::savewindowstate(&windows);
    win::TextState text_state;
    win::savetextstate(&text_state);
    selectdefaultfont();
    on_screen([&] {
        // The area must be copied before the box is painted, since this copy is what goes back at
        // the end.
        copy_area(saved, x, y, false);
        hidemouse();
        win::fillrect(x, y, width, height, win::mapcolour(BLACK));
        win::drawbox(x + 4, y + 4, x + width - 5, y + height - 4, win::mapcolour(RED));
        win::textcolour(win::mapcolour(WHITE), win::mapcolour(BLACK));
        // Centres the text: 80 pixels of text in a box 160 wide start 40 pixels from its left
        // edge. The default font is selected before this so that the measuring and the drawing use
        // the same glyphs.
        win::fortextat(text, x + (width - win::textpixels(text)) / 2, y + 9);
        showmouse();
    });
    // A press from before the prompt opened is no answer to it; one held as it opens counts once let go.
    takemousepresses();
    wait_buttons_up(buttons);
    int32_t answer = 0;
    for (;;) {
        const uint32_t key = readkeycode();
        int32_t pressed = 0;
        getmouse(&pressed, nullptr, nullptr);
        // A click that came and went between two looks still answers: the wait has no end but an answer.
        pressed |= takemousepresses();
        if ((pressed & buttons) != 0) {
            // Any button of the mask ends the wait, but only bit 0 means yes. Buttons are tested
            // before the key, so a click wins when both arrive in one pass.
            answer = (pressed & 1) != 0;
            break;
        }
        if (key != 0) {
            // Any key other than y or Y is a no. Only the low byte is compared, so higher bits in
            // the key code do not matter.
            answer = (key & 0xFF) == 'y' || (key & 0xFF) == 'Y';
            break;
        }
        libwaitpass();
    }
    // The display was free during the wait, so it is taken again here. States are restored in the
    // reverse order of saving, and the window is freed only after its last use.
    on_screen([&] { copy_area(saved, x, y, true); });
    win::restoretextstate(&text_state);
    win::restorewindowstate(&windows);
    win::disposewindow(saved);
    return answer;
}

void statusline(const char* text, int32_t ticks) {
    const int32_t width = screen().width, height = screen().height;
    // Covers the lowest 10 pixel rows over the full width. If they cannot be kept, the text is not
    // shown and the function returns without the delay.
    win::WindowDesc* saved = win::createwindow(width, 10, screen().bpp, getdefaultmemclass());
    if (saved == nullptr)
        return;
    win::TextState text_state;
    win::savetextstate(&text_state);
    selectdefaultfont();
    on_screen([&] {
        copy_area(saved, 0, height - 10, false);
        win::fillrect(0, height - 10, width, 10, win::mapcolour(BLACK));
        win::textcolour(win::mapcolour(WHITE), win::mapcolour(BLACK));
        win::fortextat(text, 8, height - 9);
    });
    // Blocks the caller while the line is on view. The wait lies outside on_screen, so it does not
    // itself hold the display locked.
    wait_ticks(ticks);
    on_screen([&] { copy_area(saved, 0, height - 10, true); });
    win::restoretextstate(&text_state);
    win::disposewindow(saved);
}

int32_t savescreen(const char* name) {
    const win::WindowDesc& display = screen();
    const int32_t left = display.minx, top = display.miny, right = display.maxx, bottom = display.maxy;
    const int32_t width = right - left, height = bottom - top;
    // Rounds the depth up to whole bytes, as a 15-bit display stores 16 bits per pixel.
    const int32_t bits = (display.bpp + 7) / 8 * 8;
    const bool mapped = display.bpp <= 8;
    // A clip of 640 by 480 takes 614400 + 18 = 614418 bytes at 16 bits, and 307200 + 18 + 768 =
    // 307986 at 8 bits, where the palette is stored too.
    const int32_t size = width * height * bits / 8 + TGA_HEADER + (mapped ? TGA_PALETTE : 0);
    auto* file = static_cast<uint8_t*>(memalloc(size));
    if (file == nullptr)
        return 0;
    std::memset(file, 0, TGA_HEADER);
    file[1] = mapped ? 1 : 0;
    // Image type 1 is colour-mapped and 2 true colour, both uncompressed. The multi-byte fields of
    // a TGA header are little-endian, whatever the machine.
    file[2] = mapped ? 1 : 2;
    putlittleendian(file + 5, mapped ? 256 : 0, 2);
    file[7] = mapped ? 24 : 0;
    putlittleendian(file + 8, static_cast<uint32_t>(left), 2);
    // TGA counts the vertical origin from the bottom of the screen, hence the distance from the
    // clip's lower edge.
    putlittleendian(file + 10, static_cast<uint32_t>(display.height - bottom), 2);
    putlittleendian(file + 12, static_cast<uint32_t>(width), 2);
    putlittleendian(file + 14, static_cast<uint32_t>(height), 2);
    file[16] = static_cast<uint8_t>(bits);
    // Bit 5 marks the first row as the top one, so the rows can be written in screen order;
    // without it the picture would appear upside down.
    file[17] = 0x20;
    uint8_t* pixels = file + TGA_HEADER;
    if (mapped) {
        uint8_t rgb[768];
        win::getpalette(0, 256, rgb);
        for (int32_t i = 0; i < 256; ++i) {
            // TGA stores palette entries blue first, so red and blue change places.
            pixels[i * 3] = rgb[i * 3 + 2];
            pixels[i * 3 + 1] = rgb[i * 3 + 1];
            pixels[i * 3 + 2] = rgb[i * 3];
        }
        pixels += TGA_PALETTE;
    }
    const size_t row_bytes = static_cast<size_t>(width * bits / 8);
    win::WindowState windows;
    win::savewindowstate(&windows);
    on_screen([&] {
        // A 16-bit TGA pixel has five bits for each colour, so rows of the 16-bit type are
        // converted after copying. The conversion works in place: source and target are the same
        // row.
        const bool convert = win::activewindow().type == win::SHAPE_16BIT;
        const win::RowConverter to15 = win::rowconverter(3, 2, false);
        for (int32_t row = 0; row < height; ++row) {
            uint8_t* out = pixels + row_bytes * static_cast<size_t>(row);
            std::memcpy(out, win::pixeladdress(left, top + row), row_bytes);
            if (convert && to15 != nullptr)
                to15(out, 0, out, 0, width);
        }
    });
    const int32_t result = savefileadr(name, file, static_cast<uint32_t>(size));
    win::restorewindowstate(&windows);
    memfree(file);
    return result;
}

std::string userfile(const char* name) {
    return host::user_file_path(name);
}

void capturescreen() {
    win::WindowState windows;
    win::savewindowstate(&windows);
    // The picture is taken before the status line is drawn, so the message is not part of it.
    savescreen(userfile("snap.tga").c_str());
    statusline("saved snap.tga", 4);
    win::restorewindowstate(&windows);
}

void exitprompt() {
    if (win::graphicsstate() == win::GRAPHICS_UP) {
        if (win::isthread(nullptr) == 0) {
            // Nothing is done inside the section: entering it only waits until another thread that
            // holds it has left.
            win::entercritsec(win::displaycritsec());
            win::leavecritsec(win::displaycritsec());
        } else if (win::issurfacelockedbyme() != 0) {
            // The prompt waits for an answer and takes the display itself for each draw, so a lock
            // held on entry is let go first.
            win::unlocksurface(&win::displaystate());
        }
    }
    // The mask 7 accepts any of three buttons, of which only the one in bit 0 confirms.
    // Subtracting 80, half the box width, centres it horizontally.
    if (prompt("Exit (Y/N)", screen().width / 2 - 80, screen().height / 2 - 8, 160, 24, 7) != 0)
        libexit();
}

void pauseprompt() {
    // The answer is dropped, since any key or the button in bit 0 just ends the pause.
    prompt("PAUSE - PRESS ANY KEY TO RESUME", screen().width / 2 - 144, screen().height / 2 - 8, 288, 24, 1);
}

void resettextdev() {
    // Changes only the display's own descriptor, where resetclip also updates an active window
    // that shows the display.
    win::resetwindowclip(&screen());
}

} // namespace orb::cmn
