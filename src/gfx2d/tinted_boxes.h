// Tinted boxes: a rectangle of an 8-bit screen buffer remapped in place through a colour table, and a
// bevelled box whose interior and four edges each take their own table so that a panel looks lit from
// the top left. Every pixel is replaced by its entry in a table, never drawn over.
#pragma once

#include <cstdint>

namespace orb::gfx2d {

// `buffer` holds screen-height rows of one screen width each, addressed through the packed row table.
// Pixels outside the screen are left alone.
void remap_rectangle(uint8_t* buffer, const uint8_t* table, int32_t x, int32_t y, int32_t width,
                     int32_t height);

// `tables` holds five 256-byte tables: interior, top, bottom, left and right edge. The interior is the
// rectangle; `edge_width` rings around it take the edge tables, each pixel remapped exactly once (the
// top edge owns the top-left corner, the right edge the top-right, the bottom edge the bottom-right and
// the left edge the bottom-left).
void draw_tinted_box(uint8_t* buffer, const uint8_t* tables, int32_t x, int32_t y, int32_t width,
                     int32_t height, int32_t edge_width);

// The edges of draw_tinted_box, as many rings as its last edge width. The bottom edge's `y` is the first
// row below the box.
void draw_box_top_edge(uint8_t* buffer, const uint8_t* tables, int32_t x, int32_t y, int32_t width);
void draw_box_bottom_edge(uint8_t* buffer, const uint8_t* tables, int32_t x, int32_t y, int32_t width);
void draw_box_left_edge(uint8_t* buffer, const uint8_t* tables, int32_t x, int32_t y, int32_t height);
void draw_box_right_edge(uint8_t* buffer, const uint8_t* tables, int32_t x, int32_t y, int32_t width,
                         int32_t height);

int32_t box_edge_width();
void reset_tinted_box_state();

} // namespace orb::gfx2d
