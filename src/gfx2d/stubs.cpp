#include "gfx2d/stubs.h"

#include "gfx2d/draw_lists.h"

namespace orb::gfx2d {

// Text sprites point at glyphs: releasing the fonts empties their sets first.
void free_all_fonts() {
    forget_text_sprites();
}

} // namespace orb::gfx2d
