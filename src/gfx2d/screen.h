// The description of the screen every 2D routine reads: the pixel format, the 640x480 geometry, the
// row offset tables, the clip rectangle in force, the eight clip rectangles that draw-list entries
// select by index, and the mapping of the 640x480 design space onto the screen.
#pragma once

#include <cstdint>

#include "host/display.h"

namespace orb::gfx2d {

// The pixel layout record a screen format fills: the display's own record (size, flags, FourCC, bit
// count, masks).
using PixelFormatRecord = host::PixelFormat;

// Left and top are the first column and row inside; right and bottom the first outside.
struct ClipBounds {
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
};

struct ClipRect {
    uint16_t left = 0;
    uint16_t right = 0;
    uint16_t top = 0;
    uint16_t bottom = 0;
};

inline constexpr int ROW_TABLE_SIZE = 1024;
inline constexpr int CLIP_RECT_COUNT = 8;

struct ScreenInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pixel_count = 0;
    uint32_t centre_row = 0;
    uint32_t height_fixed = 0; // 16.16
    uint32_t row_pitch = 0;
    // Every software flip exclusive-ors it with 3, so it alternates 2, 1, 2 ...
    uint8_t page_number = 0;
    uint32_t display_mode_index = 0;
    PixelFormatRecord pixel_format;
    ClipBounds current_clip;
    // Byte offset of row y in a buffer of rows exactly one screen wide, and in the locked page.
    uint32_t packed_row_table[ROW_TABLE_SIZE] = {};
    uint32_t pitch_row_table[ROW_TABLE_SIZE] = {};
    ClipRect clip_rects[CLIP_RECT_COUNT] = {};
};
extern ScreenInfo screen_info;
void reset_screen_info();

// Format codes: 0 8-bit palettised, 1 and 3 16-bit 5-5-5, 2 16-bit 5-6-5, 4 24-bit, 5 32-bit. A code
// above 5 is fatal 237. Returns 1.
int set_screen_format(uint32_t code, uint32_t unused);
void set_row_pitch(uint32_t pitch);
int32_t scale_x_to_screen(int32_t x);
int32_t scale_y_to_screen(int32_t y);
// The argument order is not the field order.
void set_clip_rect(uint32_t n, uint32_t top, uint32_t left, uint32_t bottom, uint32_t right);
void get_clip_rect(uint32_t n, uint32_t* top, uint32_t* left, uint32_t* bottom, uint32_t* right);

} // namespace orb::gfx2d
