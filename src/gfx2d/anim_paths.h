// Animation paths: glyph functions that move the letters of a text into place or off the screen one
// after another. Each letter runs its own path `path_frame - glyph index` frames in, so each starts one
// frame after the one before; offsets are 640x480 design-space values scaled to the screen.
#pragma once

#include <array>
#include <cstdint>

#include "gfx2d/fonts.h"

namespace orb::gfx2d {

// A y that puts a glyph below any screen.
inline constexpr int32_t PATH_HIDDEN_Y = 32000;
inline constexpr int32_t TEXT_PATH_SLOTS = 15;
inline constexpr int32_t ZOOM_TABLE_SIZE = 75;

struct AnimPathState {
    // Set by the caller before each draw_string_with that passes a path.
    int32_t path_frame = 0;
};
extern AnimPathState anim_path_state;
void reset_anim_path_state();

// A count and that many offsets.
struct PathOffsets {
    int16_t count = 0;
    std::array<int16_t, 40> entries{};
};
// Tables 1..8 at indexes 0..7.
extern const std::array<PathOffsets, 8> path_offset_tables;
// Scales a glyph runs through when zooming in: from about seven times its size down to natural size.
extern const std::array<uint16_t, ZOOM_TABLE_SIZE> zoom_table;

void path_slide_in_from_left(const uint8_t** sprite, int32_t* x, int32_t* y, uint16_t* scale,
                             int32_t glyph_index, uint8_t* done);
void path_slide_in_from_right(const uint8_t** sprite, int32_t* x, int32_t* y, uint16_t* scale,
                              int32_t glyph_index, uint8_t* done);
void path_drop_in_from_top(const uint8_t** sprite, int32_t* x, int32_t* y, uint16_t* scale,
                           int32_t glyph_index, uint8_t* done);
void path_rise_in_from_bottom(const uint8_t** sprite, int32_t* x, int32_t* y, uint16_t* scale,
                              int32_t glyph_index, uint8_t* done);
void path_zoom_in(const uint8_t** sprite, int32_t* x, int32_t* y, uint16_t* scale, int32_t glyph_index,
                  uint8_t* done);
void path_diagonal_in(const uint8_t** sprite, int32_t* x, int32_t* y, uint16_t* scale, int32_t glyph_index,
                      uint8_t* done);
void path_slide_out_to_right(const uint8_t** sprite, int32_t* x, int32_t* y, uint16_t* scale,
                             int32_t glyph_index, uint8_t* done);
void path_slide_out_to_left(const uint8_t** sprite, int32_t* x, int32_t* y, uint16_t* scale,
                            int32_t glyph_index, uint8_t* done);
void path_fall_out_to_bottom(const uint8_t** sprite, int32_t* x, int32_t* y, uint16_t* scale,
                             int32_t glyph_index, uint8_t* done);
void path_rise_out_to_top(const uint8_t** sprite, int32_t* x, int32_t* y, uint16_t* scale,
                          int32_t glyph_index, uint8_t* done);

// By path number; 0 and 7..9 are empty.
extern const std::array<GlyphFunction, TEXT_PATH_SLOTS> text_path_table;

} // namespace orb::gfx2d
