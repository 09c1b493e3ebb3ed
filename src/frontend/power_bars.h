// The bar pictures that bar-mode sliders are drawn with (the rating panels' bars): six styles over five
// 8-bit pictures, loaded once per style and drawn straight into the locked back surface; on the hardware
// display each style is a pair of the scene's bar objects, one drawn whole and one at the value.
#pragma once

#include <cstdint>

#include "frontend/controls.h"

namespace host {
class Surface;
}

namespace orb::frontend {

inline constexpr int32_t BAR_STYLES = 6;
inline constexpr uint8_t BAR_EMPTY_COLOUR = 254;

// One loaded picture: a surface of its size and its pixels' rows.
struct BarPicture {
    host::Surface* surface = nullptr;
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
};

// The picture files of a style: the base picture, and for styles 4 and 5 the one laid over it.
const char* bar_picture_file(int32_t style, int32_t layer);

// Loads the style's pictures unless they are loaded; false when one cannot be read.
bool load_bar_style(int32_t style);
void free_bar_styles();
const BarPicture* bar_picture(int32_t style, int32_t layer);

// Draws `width` x `height` of a picture at (x, y) into rows of `pitch` bytes: the first
// percent / 100 x width columns copy the picture where it is not 0 (past its width its last column
// repeats); with `fill_rest` the columns after them take colour 254.
void draw_bar_rows(uint8_t* target, int32_t pitch, int32_t target_height, const BarPicture& picture,
                   int32_t x, int32_t y, int32_t width, int32_t height, int32_t percent, bool fill_rest);
// The depth of a bar on the hardware display's lists: just beneath the icons.
inline constexpr uint32_t HW_BAR_DEPTH = 99;

// The bar draw callback: the control's bar style into the back surface; on the hardware display the
// style's bar objects, queued for the frame's lists.
void draw_power_bar(A_CONTROL* control, int32_t x, int32_t y, int32_t width, int32_t height, int32_t percent);

} // namespace orb::frontend
