#include "gfx2d/stubs.h"

namespace orb::gfx2d {

void set_screen_format(int, int) {}
void free_all_fonts() {}
void enable_sprites() {}
void enable_text_sprites() {}

} // namespace orb::gfx2d
