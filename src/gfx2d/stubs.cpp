#include "gfx2d/stubs.h"

namespace orb::gfx2d {

void set_screen_format(int, int) {}
void free_all_fonts() {}
void enable_sprites() {}
void enable_text_sprites() {}
void fade_palette(int32_t, int32_t, const uint8_t*, int32_t) {}

} // namespace orb::gfx2d
