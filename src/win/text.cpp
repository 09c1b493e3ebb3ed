/*
 * Draws strings with a bitmap font into the active window and measures them. setfont checks a font
 * file and keeps pointers into it in one shared state; textcolour then prepares the colours of the
 * glyph levels; fortext reads codes through the state's reader, looks up each glyph and passes it
 * to the chosen blitter while moving the pen. The order matters: setfont clears the colours, so
 * textcolour has to follow it, and it maps them for the window active at that moment.
 */
#include "win/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cmn/abort.h"
#include "cmn/mem.h"
#include "win/convert.h"
#include "win/palette.h"
#include "win/shape.h"
#include "win/window.h"

namespace orb::win {
namespace {

constexpr const char* SOURCE = "text.cpp";
// The work buffer starts with 16 blend levels of 4 bytes; the map of 16 * 256 palette indices
// follows them.
constexpr int32_t BLEND_LEVELS_BYTES = 64;

TextState state;
int32_t tabcount = 0;
std::vector<int32_t> tabs; // a copy: the caller's list may not outlive the call
int32_t missingbox = 0;

uint16_t read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Assembles the record from bytes, so it works at any address. Bytes 8 to 10 are signed: 0xFF
// reads as -1.
GlyphRecord record_at(const uint8_t* glyphs, int32_t index) {
    const uint8_t* p = glyphs + static_cast<ptrdiff_t>(index) * GLYPH_RECORD_SIZE;
    return {read16(p),
            p[2],
            p[3],
            read16(p + 4),
            read16(p + 6),
            static_cast<int8_t>(p[8]),
            static_cast<int8_t>(p[9]),
            static_cast<int8_t>(p[10])};
}

FontFile current_file() {
    return {state.font,          state.glyphs,     state.sheet,       state.glyphcount, state.sheetbits,
            state.sheetrowbytes, state.sheetwidth, state.sheetheight, state.reader};
}

uint32_t sheet_pixel(int32_t x, int32_t y) {
    return fontsheetpixel(current_file(), x, y);
}

// Visits the glyph's pixels that lie in the sheet: f(window x, window y, sheet pixel).
template <typename F> void each_pixel(const GlyphRecord& g, int32_t x, int32_t y, F f) {
    // The glyph is cut at the sheet's right and bottom edges because fontsheetpixel checks no
    // range: a 16-wide glyph at x 120 of a 128-wide sheet yields 8 columns. Sheet pixels of value
    // 0 are skipped, so they leave the window as it is.
    const int32_t w = std::min<int32_t>(g.width, state.sheetwidth - g.x);
    const int32_t h = std::min<int32_t>(g.height, state.sheetheight - g.y);
    for (int32_t row = 0; row < h; ++row)
        for (int32_t col = 0; col < w; ++col)
            if (const uint32_t v = sheet_pixel(g.x + col, g.y + row))
                f(x + col, y + row, v);
}

// The maximum edges are exclusive: with maxx 320 the last column drawn is 319.
bool in_clip(int32_t x, int32_t y) {
    const WindowDesc& w = activewindow();
    return x >= w.minx && x < w.maxx && y >= w.miny && y < w.maxy;
}

void fortext1(const GlyphRecord& g, int32_t x, int32_t y) {
    const int32_t bpp = activewindow().bpp;
    if (bpp != 8 && bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32) {
        LIBABORT(SOURCE, "fortext1 - BLIT TO %d BPP NOT IMPLEMENTED.\n", bpp);
        return;
    }
    each_pixel(g, x, y, [](int32_t px, int32_t py, uint32_t) {
        if (in_clip(px, py))
            writepixel(px, py, state.foreground);
    });
}

// Writes the colours textcolour mixed from foreground and background, without reading the window.
// Level 0 is skipped by each_pixel, so the background shows up in the glyph's soft edges and not
// as a box behind it.
void level_blitter(const GlyphRecord& g, int32_t x, int32_t y) {
    each_pixel(g, x, y, [](int32_t px, int32_t py, uint32_t v) {
        if (in_clip(px, py))
            writepixel(px, py, state.levels[v]);
    });
}

uint32_t blend_level(uint32_t level) {
    uint32_t argb;
    std::memcpy(&argb, state.work + 4 * level, 4);
    return argb;
}

// A premultiplied level over a window pixel, as the window's pixel value.
uint32_t blend_over(uint32_t level, uint32_t pixel) {
    const int32_t bpp = activewindow().bpp;
    // The answer was worked out beforehand by make_blend_levels: level 3 over palette index 10 is
    // byte 64 + 3 * 256 + 10 = 842 of the work buffer.
    if (bpp <= 8)
        return state.work[BLEND_LEVELS_BYTES + level * 256 + (pixel & 0xFF)];
    const uint32_t c = blend_level(level);
    const uint32_t a = c >> 24;
    // Alpha is 17 times the level, so this catches level 0, and the 252 test below catches level
    // 15 (alpha 255); levels 1 to 14 are mixed.
    if (a < 16)
        return pixel;
    if (a >= 252)
        return mapcolour(0xFF000000u | c);
    const uint32_t w = getargb(pixel);
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        // The level is already multiplied by its alpha, so just the window's share is scaled here.
        // White at level 8 has alpha 136 and channels of 136; over a white pixel that gives 136 +
        // 255 * 119 / 256 = 254.
        const uint32_t ch = ((c >> shift) & 0xFF) + ((w >> shift) & 0xFF) * (255 - a) / 256;
        out |= std::min<uint32_t>(ch, 255) << shift;
    }
    return mapcolour(out);
}

void blend_blitter(const GlyphRecord& g, int32_t x, int32_t y) {
    const WindowDesc& w = activewindow();
    // Wholly inside the clip the pixels need no test; the result is the same either way.
    const bool inside = x >= w.minx && y >= w.miny && x + g.width <= w.maxx && y + g.height <= w.maxy;
    if (inside && (w.bpp == 15 || w.bpp == 16) && w.base != nullptr && w.rowtable != nullptr) {
        // 16-bit pixels straight in the rows: the same blend as blend_over, without the lookups.
        const bool fifteen = w.bpp == 15;
        each_pixel(g, x, y, [&w, fifteen](int32_t px, int32_t py, uint32_t v) {
            uint8_t* at = w.base + w.rowtable[py] + 2 * px;
            const uint32_t pixel = at[0] | at[1] << 8;
            const uint32_t c = blend_level(v);
            const uint32_t a = c >> 24;
            if (a < 16)
                return;
            uint32_t out;
            if (a >= 252) {
                out = fifteen ? argbto15(0xFF000000u | c) : argbto16(0xFF000000u | c);
            } else {
                // Widens the channels to 8 bits by shifting, leaving the low bits 0, so a full
                // 5-bit channel becomes 248. Green has 6 bits in 16-bit pixels and 5 in 15-bit
                // ones, hence the two sets of shifts.
                const uint32_t r = fifteen ? (pixel >> 10 & 31) << 3 : (pixel >> 11) << 3;
                const uint32_t gr = fifteen ? (pixel >> 5 & 31) << 3 : (pixel >> 5 & 63) << 2;
                const uint32_t b = (pixel & 31) << 3;
                const uint32_t under = r << 16 | gr << 8 | b;
                uint32_t argb = 0xFF000000u;
                for (int shift = 0; shift < 24; shift += 8)
                    argb |= std::min<uint32_t>(
                                ((c >> shift) & 0xFF) + ((under >> shift) & 0xFF) * (255 - a) / 256, 255)
                            << shift;
                out = fifteen ? argbto15(argb) : argbto16(argb);
            }
            at[0] = static_cast<uint8_t>(out);
            at[1] = static_cast<uint8_t>(out >> 8);
        });
        return;
    }
    each_pixel(g, x, y, [inside](int32_t px, int32_t py, uint32_t v) {
        if (inside || in_clip(px, py))
            writepixel(px, py, blend_over(v, readpixel(px, py)));
    });
}

// A 1-bit sheet has no levels to mix, so it takes fortext1 whatever the blend setting. The choice
// is stored, so it has to be made again after a change of sheetbits or blend.
void choose_blitter() {
    state.blitter = state.sheetbits == 1 ? fortext1 : state.blend != 0 ? blend_blitter : level_blitter;
}

// The blend levels (the foreground premultiplied by i / 15) and, for windows of at most 8 bits, the map
// of each level over each palette entry.
void make_blend_levels() {
    // Nothing is built for 1-bit sheets or with blending off, since blend_blitter is not chosen
    // then. textcolour, settextblend and restoretextstate call this again because each can change
    // what the levels depend on.
    if (state.work == nullptr || state.blend == 0 || state.sheetbits != 4)
        return;
    const uint32_t fg = getargb(state.foreground);
    for (uint32_t i = 0; i < 16; ++i) {
        uint32_t level = (i * 255 / 15) << 24;
        for (int shift = 0; shift < 24; shift += 8)
            level |= (((fg >> shift) & 0xFF) * i / 15) << shift;
        std::memcpy(state.work + 4 * i, &level, 4);
    }
    if (activewindow().bpp > 8)
        return;
    for (uint32_t l = 0; l < 16; ++l) {
        const uint32_t c = blend_level(l);
        const uint32_t a = c >> 24;
        for (uint32_t p = 0; p < 256; ++p) {
            uint8_t& entry = state.work[BLEND_LEVELS_BYTES + l * 256 + p];
            // Level 0 maps each index to itself, which leaves the window pixel unchanged and saves
            // 256 nearest-colour searches.
            if (l == 0) {
                entry = static_cast<uint8_t>(p);
                continue;
            }
            // The map is made from the palette as it stands now, so it holds for the palette and
            // foreground of this call.
            const uint32_t under = libpalettecolour(p);
            uint32_t out = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8)
                out |= std::min<uint32_t>(((c >> shift) & 0xFF) + ((under >> shift) & 0xFF) * (255 - a) / 255,
                                          255)
                       << shift;
            entry = static_cast<uint8_t>(findnearestcolour(out));
        }
    }
}

const uint16_t fullwidth[96] = {
    0x8140, 0x8149, 0x8167, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166, 0x8169, 0x816A, 0x8196, 0x817B,
    0x8143, 0x817C, 0x8144, 0x815E, 0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256,
    0x8257, 0x8258, 0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148, 0x8197, 0x8260, 0x8261, 0x8262,
    0x8263, 0x8264, 0x8265, 0x8266, 0x8267, 0x8268, 0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E,
    0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276, 0x8277, 0x8278, 0x8279, 0x816D,
    0x815F, 0x816E, 0x81AA, 0x8151, 0x8165, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285, 0x8286, 0x8287,
    0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F, 0x8290, 0x8291, 0x8292, 0x8293,
    0x8294, 0x8295, 0x8296, 0x8297, 0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8160, 0x81A6,
};

// Looks through the pairs in order and takes the first match, so a duplicate further on has no
// effect. The codes compared are those the reader returns, which for the two-byte reader means
// full-width codes in place of ASCII. The adjustment is a signed byte, and 0 when the pair is not
// listed.
int32_t kerning_between(uint32_t left, uint32_t right) {
    for (int32_t i = 0; i < state.kerningcount; ++i) {
        const uint8_t* pair = state.kerning + static_cast<ptrdiff_t>(i) * KERNING_PAIR_SIZE;
        if (read16(pair) == left && read16(pair + 2) == right)
            return static_cast<int8_t>(pair[4]);
    }
    return 0;
}

// Checks the string alone; fortext and textnpixels test the font or the reader themselves.
bool font_ready(const char* caller, const char* text) {
    if (text == nullptr) {
        LIBABORT(SOURCE, "%s - STRING IS NULL\n", caller);
        return false;
    }
    return true;
}

} // namespace

TextState& textstate() {
    return state;
}

// Carries the work buffer over the reset so that it is neither lost nor reserved a second time.
// Tab stops and the missing-glyph setting lie outside the state and keep their values.
void inittextstate() {
    uint8_t* work = state.work;
    const int32_t size = state.worksize;
    state = TextState{};
    state.work = work;
    state.worksize = size;
    state.reader = readsinglebyte;
}

void releasetextstate() {
    if (state.work != nullptr)
        cmn::memfree(state.work);
    // Replacing the state drops the pointer to the buffer just freed, along with the pointers into
    // the font file.
    state = TextState{};
    tabcount = 0;
    missingbox = 0;
}

// The table starts at 32, so 65 reads entry 33, 0x8260. Codes below 32 come back unchanged, which
// lets fortext still recognise tab and newline under the two-byte reader.
uint16_t fullwidthcode(uint8_t ascii) {
    return ascii >= 32 && ascii < 128 ? fullwidth[ascii - 32] : ascii;
}

// Does not step past the terminator, so a further call at the end of the string returns 0 again.
uint32_t readsinglebyte(const uint8_t** text) {
    const uint8_t c = **text;
    if (c != 0)
        ++*text;
    return c;
}

// A byte with the top bit set is joined with the next one: 0x82, 0x60 becomes 0x8260. Other bytes
// go through fullwidthcode, so both forms of a letter find the same glyph.
uint32_t readtwobyte(const uint8_t** text) {
    const uint8_t c = **text;
    if (c == 0)
        return 0;
    ++*text;
    if ((c & 0x80) != 0) {
        // A lead byte at the end of the string ends it.
        const uint8_t next = **text;
        if (next == 0)
            return 0;
        ++*text;
        return static_cast<uint32_t>(c) << 8 | next;
    }
    return fullwidthcode(c);
}

// Counts from the file's start, not the block's, to the end of the block. Outside a library block
// the size is unknown and INT32_MAX is returned, which leaves the size checks of readfontfile with
// no real bound; setfontsized takes the true size instead.
int32_t fontfilesize(const uint8_t* file) {
    const auto* block = static_cast<const uint8_t*>(cmn::findmemblock(file));
    return block != nullptr ? static_cast<int32_t>(block + cmn::memblocksize(block) - file) : INT32_MAX;
}

// Fills the description in one step after the last check, so on failure the caller's FontFile is
// untouched. The result points into the file and copies none of it.
bool readfontfile(const uint8_t* file, int32_t size, const char* caller, FontFile* out) {
    if (file[0] != 'F' || file[1] != 'N' || file[2] != 'T') {
        LIBABORT(SOURCE, "%s - UNRECOGNIZED FONT SIGNATURE.\nFOUND %4.4s. SIGNATURE SHOULD BE FNTx\n", caller,
                 reinterpret_cast<const char*>(file));
        return false;
    }
    auto bad = [caller] {
        LIBABORT(SOURCE, "%s - BAD FONT FILE.\n", caller);
        return false;
    };
    if (size < FONT_HEADER_SIZE + 2)
        return bad();
    const int32_t count = read16(file + 10);
    // Both offsets are unsigned, so one with its top bit set is a huge number and fails the
    // comparison instead of pointing before the file. The table offset is compared first, which
    // keeps the room left after it from going negative.
    const uint32_t table = read32(file + 20), sheet = read32(file + 28);
    if (table > static_cast<uint32_t>(size) ||
        int64_t{count} * GLYPH_RECORD_SIZE > static_cast<int64_t>(size) - table ||
        sheet > static_cast<uint32_t>(size) - 16)
        return bad();
    const uint8_t* sheetshape = file + sheet;
    const ShapeHeader sh = readshapeheader(sheetshape);
    const int32_t bits = shapebpp(sh.type);
    if (bits != 1 && bits != 4)
        return bad();
    // Rows are rounded up to whole bytes: 5 pixels of 4 bits are 20 bits, so (20 + 7) / 8 = 3
    // bytes.
    const int64_t rowbytes = (int64_t{sh.width} * bits + 7) / 8;
    if (rowbytes * sh.height > static_cast<int64_t>(size) - sheet - 16)
        return bad();
    // Two-byte reading is chosen when bits 16 and 17 of the flags hold 2, when there are 256 or
    // more glyphs, or when the 16-bit value at offset 32 is 256 or more.
    const uint32_t flags = read32(file + 12);
    *out = {file,
            file + table,
            sheetshape,
            count,
            bits,
            static_cast<int32_t>(rowbytes),
            sh.width,
            sh.height,
            ((flags >> 16) & 3) == 2 || count >= 256 ? readtwobyte
            : read16(file + 32) < 256                ? readsinglebyte
                                                     : readtwobyte};
    return true;
}

// Tries the place the code has in a table that runs on from 32 without gaps, so 65 looks at record
// 33, and otherwise searches by halves, which needs the records sorted by code. On a miss null is
// returned, but the caller's record may hold the last one looked at.
const GlyphRecord* findfontglyph(const FontFile& font, uint32_t code, GlyphRecord* out) {
    if (font.glyphs == nullptr || font.glyphcount <= 0)
        return nullptr;
    // The 64-bit subtraction makes codes below 32 negative instead of wrapping to a large index.
    const int64_t direct = int64_t{code} - 32;
    if (direct >= 0 && direct < font.glyphcount) {
        *out = record_at(font.glyphs, static_cast<int32_t>(direct));
        if (out->code == code)
            return out;
    }
    int32_t low = 0, high = font.glyphcount - 1;
    while (low <= high) {
        const int32_t mid = (low + high) / 2;
        *out = record_at(font.glyphs, mid);
        if (out->code == code)
            return out;
        if (out->code < code)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return nullptr;
}

// Skips the sheet's 16-byte header. The leftmost pixel sits in the high bits: at 1 bit, x 10 is
// bit 5 of byte 1; at 4 bits, x 3 is the low half of byte 1. The caller keeps x and y inside the
// sheet.
uint32_t fontsheetpixel(const FontFile& font, int32_t x, int32_t y) {
    const uint8_t* row = font.sheet + 16 + static_cast<ptrdiff_t>(y) * font.sheetrowbytes;
    if (font.sheetbits == 1)
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    return (row[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 15;
}

int32_t setfont(const uint8_t* file) {
    return setfontsized(file, fontfilesize(file));
}

// A file that fails the checks leaves the previous font in place and returns 0. On success the
// state points into the file, so the file has to stay in memory while the font is in use.
int32_t setfontsized(const uint8_t* file, int32_t size) {
    FontFile f;
    if (!readfontfile(file, size, "setfont", &f))
        return 0;
    // The buffer is reserved with the first font and shared by those after it.
    if (state.work == nullptr) {
        state.work = static_cast<uint8_t*>(cmn::reservememadr("fontdraw", FONT_WORK_SIZE, 0));
        state.worksize = state.work != nullptr ? FONT_WORK_SIZE : 0;
    }
    state.font = file;
    state.glyphs = f.glyphs;
    state.sheet = f.sheet;
    state.glyphcount = f.glyphcount;
    state.sheetbits = f.sheetbits;
    state.sheetrowbytes = f.sheetrowbytes;
    state.sheetwidth = f.sheetwidth;
    state.sheetheight = f.sheetheight;
    state.reader = f.reader;
    state.penoffsetx = static_cast<int8_t>(file[16]);
    state.penoffsety = static_cast<int8_t>(file[17]);
    state.ascent = static_cast<int8_t>(file[18]);
    state.descent = static_cast<int8_t>(file[19]);
    state.lineheight = state.ascent + state.descent;
    state.version = FONT_VERSION;
    state.blend = 1;
    state.foreground = state.background = 0;
    std::fill(std::begin(state.levels), std::end(state.levels), 0u);
    // Clearing colourset makes the next textcolour do its work even when asked for 0 and 0, the
    // values just stored.
    state.levelsgiven = state.colourset = 0;
    choose_blitter();
    return 1;
}

void textcolour(uint32_t foreground, uint32_t background) {
    // Repeating the current colours returns early, which saves mapping 16 levels and, in windows
    // of at most 8 bits with blending on, 15 * 256 nearest-colour searches.
    if (state.colourset != 0 && foreground == state.foreground && background == state.background)
        return;
    const int32_t bpp = activewindow().bpp;
    if (bpp == 8 && foreground >= 256) {
        LIBABORT(
            SOURCE,
            "textcolour - INVALID COLOUR INDEX.\nCURRENT WINDOW BPP %d. REQUESTED TEXTCOLOUR(0x%x,0x%x).\n",
            bpp, foreground, background);
        return;
    }
    state.foreground = foreground;
    state.background = background;
    state.colourset = 1;
    const uint32_t fg = getargb(foreground), bg = getargb(background);
    // Each level mixes the two colours by its number: white on black at level 8 gives 255 * 8 / 16
    // = 127 in each channel.
    for (uint32_t i = 0; i < 16; ++i) {
        uint32_t level = (i * 16) << 24;
        for (int shift = 0; shift < 24; shift += 8)
            level |= ((((bg >> shift) & 0xFF) * (15 - i) + ((fg >> shift) & 0xFF) * i) / 16) << shift;
        state.levels[i] = mapcolour(level);
    }
    make_blend_levels();
}

void settextpos(int32_t x, int32_t y) {
    state.textx = x;
    state.texty = y;
}

int32_t textlineheight() {
    return state.lineheight;
}

void settextblend(int32_t blend) {
    state.blend = blend;
    choose_blitter();
    make_blend_levels();
}

int32_t gettextblend() {
    return state.blend;
}

void savetextstate(TextState* out) {
    *out = state;
}

// Keeps the current work buffer, because the one named in the saved copy may have been freed or
// not yet reserved at that time. Its contents belong to the state being replaced, so the blend
// levels are built again from the restored colours.
void restoretextstate(const TextState* in) {
    uint8_t* work = state.work;
    const int32_t size = state.worksize;
    state = *in;
    state.work = work;
    state.worksize = size;
    make_blend_levels();
}

void settabstops(int32_t count, const int32_t* stops) {
    // A null list or a negative count becomes 0 stops, after which fortext treats a tab like a
    // space.
    tabcount = stops != nullptr ? std::max(count, 0) : 0;
    tabs.assign(stops, stops + tabcount);
}

void setmissingglyphbox(int32_t on) {
    missingbox = on;
}

// Keeps the caller's pointer, unlike settabstops, so the pairs have to outlive their use. A null
// pointer or a negative count turns kerning off.
void settextkerning(const uint8_t* pairs, int32_t count) {
    state.kerning = pairs;
    state.kerningcount = pairs != nullptr ? std::max(count, 0) : 0;
}

const GlyphRecord* findglyph(uint32_t code, GlyphRecord* out) {
    return findfontglyph(current_file(), code, out);
}

void fortext(const char* text) {
    if (!font_ready("fortext", text))
        return;
    if (state.font == nullptr || state.version < FONT_VERSION) {
        LIBABORT(SOURCE, "fortext - font not set or font version incorrect\n");
        return;
    }
    // Newlines return to this x, the position where the call began, and not to the window's edge.
    const int32_t startx = state.textx + state.penoffsetx;
    int32_t penx = startx, peny = state.texty + state.penoffsety;
    GlyphRecord g{};
    // The width is taken once, before the loop reuses the record for other glyphs. A font without
    // code 32 gives spaces no width.
    const int32_t space = findglyph(32, &g) != nullptr ? g.advance : 0;
    if (state.before != nullptr)
        state.before(penx, peny);
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    uint32_t previous = 0;
    for (uint32_t code = state.reader(&p); code != 0; code = state.reader(&p)) {
        if (code == 10) {
            penx = startx;
            peny += state.lineheight;
        } else if (code == 9 && tabcount > 0) {
            // Stops are window positions and the first one beyond the pen wins, so the list should
            // ascend: with stops 50 and 100 a pen at 50 moves to 100. Past the last stop the pen
            // stays where it is.
            for (int32_t i = 0; i < tabcount; ++i)
                if (tabs[i] > penx) {
                    penx = tabs[i];
                    break;
                }
        } else if (code < 33) {
            penx += space;
        } else if (findglyph(code, &g) == nullptr) {
            if (missingbox != 0) {
                // A line height of 16 gives a box 2 wide and 8 high and moves the pen by 4.
                const int32_t width = state.lineheight / 4 - 2;
                // Small line heights give no box, only the space it would take.
                if (width > 0)
                    fillrect(penx, peny, width, state.lineheight / 2, mapcolour(0xFFAA0000));
                penx += state.lineheight / 4;
            }
        } else {
            if (state.kerningcount > 0)
                penx += kerning_between(previous, code);
            // The hook gets the pen by address after kerning and before drawing, so it can move
            // this glyph and what follows it.
            if (state.perglyph != nullptr)
                state.perglyph(g, &penx, &peny);
            // The glyph's offsets shift the drawing alone; the pen moves by the advance.
            state.blitter(g, penx + g.xoffset, peny + g.yoffset);
            penx += g.advance;
        }
        previous = code;
    }
    if (state.after != nullptr)
        state.after(penx, peny);
    // Takes the pen offsets off again, so a following fortext continues exactly where this one
    // stopped instead of adding them twice.
    state.textx = penx - state.penoffsetx;
    state.texty = peny - state.penoffsety;
}

void fortextat(const char* text, int32_t x, int32_t y) {
    settextpos(x, y);
    fortext(text);
}

// Counts codes, not bytes, so a two-byte character is one of the count. Codes without a glyph add
// nothing, and a newline does not start a new measure: lines of one string are added together.
int32_t textnpixels(const char* text, int32_t count) {
    if (!font_ready("textnpixels", text))
        return 0;
    if (state.reader == nullptr)
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    int32_t total = 0;
    uint32_t previous = 0;
    GlyphRecord g{};
    for (int32_t n = 0; n < count; ++n) {
        const uint32_t code = state.reader(&p);
        if (code == 0)
            break;
        if (findglyph(code, &g) != nullptr)
            total += g.advance + (state.kerningcount > 0 ? kerning_between(previous, code) : 0);
        previous = code;
    }
    return total;
}

int32_t textpixels(const char* text) {
    return textnpixels(text, 256);
}

// Text 100 wide in a window of 320 starts at 110; text wider than the window gets a negative x and
// is clipped on the left. The caller's text position is put back afterwards.
void centretext(const char* text, int32_t y) {
    const int32_t savedx = state.textx, savedy = state.texty;
    fortextat(text, (activewindow().width - textpixels(text)) / 2, y);
    state.textx = savedx;
    state.texty = savedy;
}

void centretextf(int32_t y, const char* format, ...) {
    if (state.reader == readtwobyte) {
        LIBABORT(SOURCE, "text function - THIS FUNCTION DOES NOT SUPPORT JIS STRINGS.\n");
        return;
    }
    char line[512];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts the line to 511 bytes and a terminator, so longer output is shortened and
    // cannot overrun the buffer.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    centretext(line, y);
}

} // namespace orb::win
