/*
 * Remaps pixels of an 8-bit buffer in place through lookup tables, working in runs of one row or
 * one column that are cut to the screen. A box has its interior remapped first and then its four
 * edges, each built up as one-pixel rings going outwards. The number of rings is not passed to the
 * edge routines: they read it from shared state, which draw_tinted_box sets just before calling
 * them. An edge routine called by itself therefore uses the last width stored, and draws nothing
 * after a reset.
 */
#include "gfx2d/tinted_boxes.h"

#include <algorithm>

#include "gfx2d/palette.h"
#include "gfx2d/screen.h"

namespace orb::gfx2d {
namespace {

struct TintedBoxState {
    int32_t edge_width = 0;
};
TintedBoxState tinted_box_state;

// The tables lie end to end: n is 0 for the interior, then 1 top, 2 bottom, 3 left and 4 right.
const uint8_t* edge_table(const uint8_t* tables, int32_t n) {
    return tables + n * TINT_TABLE_SIZE;
}

int32_t screen_width() {
    return static_cast<int32_t>(screen_info.width);
}
// The height is capped at the size of the row table, so a row that passes the clip is a valid
// index into it.
int32_t screen_height() {
    return static_cast<int32_t>(std::min<uint32_t>(screen_info.height, ROW_TABLE_SIZE));
}

// Columns first..last of one row, cut to the screen.
void remap_row(uint8_t* buffer, const uint8_t* table, int32_t row, int32_t first, int32_t last) {
    if (row < 0 || row >= screen_height())
        return;
    // A run wholly off one side ends up with first greater than last, and the loop does not run.
    first = std::max(first, 0);
    last = std::min(last, screen_width() - 1);
    uint8_t* pixels = buffer + screen_info.packed_row_table[row];
    for (int32_t x = first; x <= last; ++x)
        pixels[x] = table[pixels[x]];
}

// Rows first..last of one column, cut to the screen.
void remap_column(uint8_t* buffer, const uint8_t* table, int32_t column, int32_t first, int32_t last) {
    if (column < 0 || column >= screen_width())
        return;
    first = std::max(first, 0);
    last = std::min(last, screen_height() - 1);
    for (int32_t y = first; y <= last; ++y) {
        uint8_t& pixel = buffer[screen_info.packed_row_table[y] + static_cast<uint32_t>(column)];
        pixel = table[pixel];
    }
}

} // namespace

void remap_rectangle(uint8_t* buffer, const uint8_t* table, int32_t x, int32_t y, int32_t width,
                     int32_t height) {
    for (int32_t row = y; row < y + height; ++row)
        remap_row(buffer, table, row, x, x + width - 1);
}

void draw_tinted_box(uint8_t* buffer, const uint8_t* tables, int32_t x, int32_t y, int32_t width,
                     int32_t height, int32_t edge_width) {
    remap_rectangle(buffer, edge_table(tables, 0), x, y, width, height);
    // Must come before the edge calls, which take their loop count from here.
    tinted_box_state.edge_width = edge_width;
    draw_box_top_edge(buffer, tables, x, y, width);
    draw_box_bottom_edge(buffer, tables, x, y + height, width);
    draw_box_left_edge(buffer, tables, x, y, height);
    draw_box_right_edge(buffer, tables, x, y, width, height);
}

// Each ring runs one pixel past the box on the left only, leaving the right corner to the right
// edge. With x = 10, y = 10 and width 4, ring 0 is row 9, columns 9 to 13, and ring 1 is row 8,
// columns 8 to 14.
void draw_box_top_edge(uint8_t* buffer, const uint8_t* tables, int32_t x, int32_t y, int32_t width) {
    for (int32_t k = 0; k < tinted_box_state.edge_width; ++k)
        remap_row(buffer, edge_table(tables, 1), y - 1 - k, x - 1 - k, x + width - 1 + k);
}

void draw_box_bottom_edge(uint8_t* buffer, const uint8_t* tables, int32_t x, int32_t y, int32_t width) {
    for (int32_t k = 0; k < tinted_box_state.edge_width; ++k)
        remap_row(buffer, edge_table(tables, 2), y + k, x - k, x + width + k);
}

// For a box at 10, 10 of 4 by 4, ring 0 is column 9, rows 10 to 14: it starts below the top edge's
// corner and takes the bottom-left one.
void draw_box_left_edge(uint8_t* buffer, const uint8_t* tables, int32_t x, int32_t y, int32_t height) {
    for (int32_t k = 0; k < tinted_box_state.edge_width; ++k)
        remap_column(buffer, edge_table(tables, 3), x - 1 - k, y - k, y + height + k);
}

void draw_box_right_edge(uint8_t* buffer, const uint8_t* tables, int32_t x, int32_t y, int32_t width,
                         int32_t height) {
    for (int32_t k = 0; k < tinted_box_state.edge_width; ++k)
        remap_column(buffer, edge_table(tables, 4), x + width + k, y - 1 - k, y + height - 1 + k);
}

int32_t box_edge_width() {
    return tinted_box_state.edge_width;
}

void reset_tinted_box_state() {
    tinted_box_state = TintedBoxState{};
}

} // namespace orb::gfx2d
