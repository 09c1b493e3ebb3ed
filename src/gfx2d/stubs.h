// 2D services whose full forms are not built yet: each does the least its callers rely on.
#pragma once

#include <cstdint>

namespace orb::gfx2d {

// Loads an 8-bit BMP picture into a new tracked block, upright; 1 when loaded. Until the BMP reader is
// built nothing is loaded and the result is 0.
int load_bmp_sprite(const char* name, uint8_t** pixels, int32_t* width, int32_t* height);

} // namespace orb::gfx2d
