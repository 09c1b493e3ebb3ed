#include "gfx2d/stubs.h"

namespace orb::gfx2d {

void free_all_fonts() {}
void enable_sprites() {}
void enable_text_sprites() {}
void init_draw_lists() {}
uint8_t* decode_lbm(const uint8_t*, uint32_t, uint8_t*, int32_t* width, int32_t* height) {
    *width = 0;
    *height = 0;
    return nullptr;
}
void reset_draw_lists() {}

} // namespace orb::gfx2d
