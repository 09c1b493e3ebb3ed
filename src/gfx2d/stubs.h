// 2D services the start-up, shutdown and match teardown call whose full forms are not built yet.
#pragma once

#include <cstdint>

namespace orb::gfx2d {

void free_all_fonts();
// Decodes an IFF ILBM picture into a new tracked buffer of width x height bytes, its colours into
// `palette` (6-bit entries) when given; null with a size of 0 when it cannot.
uint8_t* decode_lbm(const uint8_t* data, uint32_t size, uint8_t* palette, int32_t* width, int32_t* height);

// Sprite sets: the hardware sprite drawer and the end of the hardware sprites.
void draw_hw_sprite(const uint8_t* frame, int32_t x, int32_t y, uint32_t scale, uint32_t kind, uint32_t clip,
                    float angle, uint32_t extra);
void end_hw_sprites();

} // namespace orb::gfx2d
