#include "gfx2d/stubs.h"

#include "gfx2d/draw_lists.h"

namespace orb::gfx2d {

// Text sprites point at glyphs: releasing the fonts empties their sets first.
void free_all_fonts() {
    forget_text_sprites();
}
uint8_t* decode_lbm(const uint8_t*, uint32_t, uint8_t*, int32_t* width, int32_t* height) {
    *width = 0;
    *height = 0;
    return nullptr;
}
void draw_hw_sprite(const uint8_t*, int32_t, int32_t, uint32_t, uint32_t, uint32_t, float, uint32_t) {}
void end_hw_sprites() {}

} // namespace orb::gfx2d
