// The library's direct text path: "FNTx" font files (a header, glyph records sorted by code and one
// glyph sheet shape), one current font in the text state, the text position and colours, and the glyph
// blitters that copy glyph pixels from the sheet into the active window.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orb::win {

inline constexpr int32_t FONT_HEADER_SIZE = 32;
inline constexpr int32_t GLYPH_RECORD_SIZE = 11;
inline constexpr int32_t KERNING_PAIR_SIZE = 8;
inline constexpr int32_t FONT_VERSION = 100;
inline constexpr int32_t FONT_WORK_SIZE = 4160;
inline constexpr uint32_t FONT_TWO_BYTE_CODES = 0x20000;

struct GlyphRecord {
    uint16_t code;
    uint8_t width;
    uint8_t height;
    uint16_t x;
    uint16_t y;
    int8_t advance;
    int8_t xoffset;
    int8_t yoffset;
};

using GlyphBlitter = void (*)(const GlyphRecord& glyph, int32_t x, int32_t y);
using TextHook = void (*)(int32_t penx, int32_t peny);
using GlyphHook = void (*)(const GlyphRecord& glyph, int32_t* penx, int32_t* peny);
// Reads the next character code and moves past it; 0 ends the string.
using CharReader = uint32_t (*)(const uint8_t** text);

struct TextState {
    int32_t textx, texty;
    int32_t penoffsetx, penoffsety;
    int32_t sheetbits;
    int32_t blend;
    int32_t ascent, descent, lineheight;
    uint32_t foreground, background;
    uint32_t levels[16];
    int32_t glyphcount;
    int32_t sheetrowbytes;
    int32_t version;
    const uint8_t* font;
    const uint8_t* glyphs;
    const uint8_t* sheet;
    uint8_t* work;
    int32_t worksize;
    GlyphBlitter blitter;
    TextHook before, after;
    CharReader reader;
    GlyphHook perglyph;
    int32_t kerningcount;
    const uint8_t* kerning;
    uint32_t levelsgiven, colourset;
    // The sheet's size, for glyphs whose rectangle leaves it.
    int32_t sheetwidth, sheetheight;
};
// Our record: the state as savetextstate keeps it.
inline constexpr size_t TEXT_STATE_SIZE = sizeof(TextState);

// A font file's parts, checked against its size.
struct FontFile {
    const uint8_t* file;
    const uint8_t* glyphs;
    const uint8_t* sheet;
    int32_t glyphcount;
    int32_t sheetbits;
    int32_t sheetrowbytes;
    int32_t sheetwidth, sheetheight;
    CharReader reader;
};
// Reads a font file's header; a bad one is reported with `caller`'s messages and gives false.
bool readfontfile(const uint8_t* file, int32_t size, const char* caller, FontFile* out);
// The size of the library block from `file` to its end, or a very large size outside the classes.
int32_t fontfilesize(const uint8_t* file);
// The glyph of a code in a font file, or null.
const GlyphRecord* findfontglyph(const FontFile& font, uint32_t code, GlyphRecord* out);
// The sheet's pixel at (x, y): 1-bit rows with the first pixel in the top bit, 4-bit rows with the
// first pixel in the high nibble.
uint32_t fontsheetpixel(const FontFile& font, int32_t x, int32_t y);

TextState& textstate();
void inittextstate();
// Frees the work area and clears the state (the library's exit does this).
void releasetextstate();

// Sets the current font: the size from the library block holding the file, or given. A file whose
// glyph table or sheet lies outside it is refused. 1 when set.
int32_t setfont(const uint8_t* file);
int32_t setfontsized(const uint8_t* file, int32_t size);

void textcolour(uint32_t foreground, uint32_t background);
void settextpos(int32_t x, int32_t y);
int32_t textlineheight();
void settextblend(int32_t blend);
int32_t gettextblend();
void savetextstate(TextState* out);
void restoretextstate(const TextState* in);
// Tab stops and the box drawn for codes without a glyph.
void settabstops(int32_t count, const int32_t* stops);
void setmissingglyphbox(int32_t on);
// Kerning pairs: u16 left code, u16 right code, i8 adjustment, 3 spare bytes.
void settextkerning(const uint8_t* pairs, int32_t count);

void fortext(const char* text);
void fortextat(const char* text, int32_t x, int32_t y);
int32_t textnpixels(const char* text, int32_t count);
int32_t textpixels(const char* text);
void centretext(const char* text, int32_t y);
void centretextf(int32_t y, const char* format, ...);

// The glyph of a code, or null.
const GlyphRecord* findglyph(uint32_t code, GlyphRecord* out);
// The readers and the full-width table of the two-byte reader.
uint32_t readsinglebyte(const uint8_t** text);
uint32_t readtwobyte(const uint8_t** text);
uint16_t fullwidthcode(uint8_t ascii);

} // namespace orb::win
