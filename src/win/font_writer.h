// Writes "FNTx" font files: header, glyph records sorted by code and the glyph sheet (1-bit rows with the
// first pixel in the top bit, or 4-bit rows with the first pixel in the high nibble). For the tests, the
// fuzz seeds and the library's built-in fonts.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace orb::win {

struct GlyphSpec {
    uint16_t code = 0;
    uint8_t width = 0;
    uint8_t height = 0;
    uint16_t x = 0;
    uint16_t y = 0;
    int8_t advance = 0;
    int8_t xoffset = 0;
    int8_t yoffset = 0;
};

struct FontSpec {
    char fourth = 'x';
    uint32_t size_field = 0;
    uint32_t flags = 0;
    int8_t penx = 0;
    int8_t peny = 0;
    int8_t ascent = 0;
    int8_t descent = 0;
    std::vector<GlyphSpec> glyphs; // sorted by code
    uint8_t sheettype = 0x79;      // 0x79 1-bit or 0x7A 4-bit
    uint16_t sheetwidth = 0;
    uint16_t sheetheight = 0;
    // The sheet's pixel (0/1 or 0..15) at (x, y).
    std::function<uint32_t(int32_t, int32_t)> pixel;
};

std::vector<uint8_t> writefontfile(const FontSpec& font);

} // namespace orb::win
