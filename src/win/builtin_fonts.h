// The library's two built-in fonts, made once from one set of 8x8 letter designs (codes 32 to 142):
// the text font (a 1-bit sheet of the glyphs side by side) and the font-object font (a 4-bit sheet of
// 13 glyphs a row, each with a soft edge).
#pragma once

#include <cstdint>
#include <vector>

namespace orb::win {

inline constexpr int32_t BUILTIN_GLYPHS = 111;

const std::vector<uint8_t>& builtintextfont();
const std::vector<uint8_t>& builtinobjectfont();
// Whether the design of a code inks (x, y) of its 8x8 cell.
bool builtinglyphink(int32_t code, int32_t x, int32_t y);

} // namespace orb::win
