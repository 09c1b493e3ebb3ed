// The hardware display's fonts: a description of glyph rectangles and white glyph pages (the font colour
// tints them), drawn from the same type designs as the software fonts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hwdisplay/hw_fonts.h"

namespace assetgen {

inline constexpr int32_t HW_FONT_PAGE_SIDE = 256;

struct HwFontFace {
    const char* name; // the game's name of the description file
    bool tiny;        // the tiny design, else the regular one
    int32_t scale;
    bool shadow;
};

struct BuiltHwFont {
    orb::hwdisplay::HwFontDescription description;
    // Pages of HW_FONT_PAGE_SIDE squared pixels 0xAARRGGBB, row 0 at the top.
    std::vector<std::vector<uint32_t>> pages;
};

const std::vector<HwFontFace>& hw_font_faces();
BuiltHwFont build_hw_font(const HwFontFace& face);

// The `hwfonts` family: descriptions and their pages "<stem>_%i" as ".tga" and ".tfz".
bool write_hw_fonts(const std::string& root);

} // namespace assetgen
