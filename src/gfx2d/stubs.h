// 2D services the start-up, shutdown and match teardown call whose full forms are not built yet.
#pragma once

#include <cstdint>

namespace orb::gfx2d {

void free_all_fonts();
void enable_sprites();
void enable_text_sprites();
// Clears the sprite draw lists for a new match.
void init_draw_lists();
// Decodes an IFF ILBM picture into a new tracked buffer of width x height bytes, its colours into
// `palette` (6-bit entries) when given; null with a size of 0 when it cannot.
uint8_t* decode_lbm(const uint8_t* data, uint32_t size, uint8_t* palette, int32_t* width, int32_t* height);
// The three draw-list sets start empty.
void reset_draw_lists();

} // namespace orb::gfx2d
