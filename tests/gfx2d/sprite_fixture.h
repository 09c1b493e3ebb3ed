// Sprites and pages for the 2D tests, drawn as text: each character is a pixel's palette index, and '.'
// is transparent in a sprite.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx2d/packed_sprite.h"

namespace orbtest {

inline constexpr uint8_t CLEAR = '.';

inline std::vector<uint8_t> sprite_from(const std::vector<std::string>& rows, int32_t x_offset = 0,
                                        int32_t y_offset = 0,
                                        orb::gfx2d::HeaderForm form = orb::gfx2d::HeaderForm::Automatic) {
    const int32_t width = static_cast<int32_t>(rows.at(0).size());
    std::string pixels;
    for (const std::string& row : rows)
        pixels += row;
    return orb::gfx2d::encode_packed_sprite(reinterpret_cast<const uint8_t*>(pixels.data()), width,
                                            static_cast<int32_t>(rows.size()), width, CLEAR, x_offset,
                                            y_offset, form);
}

// An 8-bit page filled with one value.
struct TestPage {
    TestPage(int32_t width, int32_t height, uint8_t fill = '-')
        : width(width), height(height), pixels(static_cast<size_t>(width * height), fill) {}
    uint8_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    std::string row(int32_t y) const {
        return std::string(pixels.begin() + y * width, pixels.begin() + (y + 1) * width);
    }
    // Columns first..first+count-1 of row y.
    std::string span(int32_t y, int32_t first, int32_t count) const { return row(y).substr(first, count); }
    int32_t width;
    int32_t height;
    std::vector<uint8_t> pixels;
};

} // namespace orbtest
