// The software font files: a bank of short-header packed glyphs (".SPR"), the u32 offset of each glyph
// of codes 33..127 in it (".DWD"), and the metrics (".WTH": height, line advance, fixed advance, then
// the advances of codes 32..127 as signed bytes).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

inline constexpr int32_t FONT_FIRST_GLYPH = 33;
inline constexpr int32_t FONT_LAST_GLYPH = 127;
inline constexpr int32_t FONT_GLYPH_COUNT = FONT_LAST_GLYPH - FONT_FIRST_GLYPH + 1;
inline constexpr int32_t FONT_ADVANCE_COUNT = FONT_LAST_GLYPH - 32 + 1;

struct FontMetrics {
    int8_t height = 0;
    int8_t line_advance = 0;
    int8_t fixed_advance = 0;
    std::array<int8_t, FONT_ADVANCE_COUNT> advances{}; // codes 32..127
};

struct FontFiles {
    std::vector<uint8_t> glyphs;
    std::vector<uint8_t> offsets;
    std::vector<uint8_t> metrics;
};

// `glyphs` holds the packed sprites of codes 33..127 in order; a glyph equal to an earlier one is
// stored once and both offsets point at it. Empty files when the count is not 95.
FontFiles encode_font(const std::vector<std::vector<uint8_t>>& glyphs, const FontMetrics& metrics);

// Writes `base` + ".SPR", ".DWD" and ".WTH" under `root`; `base` is the game's name with backslashes.
bool write_font(const std::string& root, const std::string& base, const FontFiles& files);

} // namespace assetgen
