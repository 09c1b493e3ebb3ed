/*
 * Every request reports failure, with a null block and zero size.
 */
#include "gfx2d/stubs.h"

namespace orb::gfx2d {

int load_bmp_sprite(const char*, uint8_t** pixels, int32_t* width, int32_t* height) {
    *pixels = nullptr;
    *width = 0;
    *height = 0;
    return 0;
}

} // namespace orb::gfx2d
