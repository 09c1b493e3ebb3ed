// 2D services the start-up, shutdown and match teardown call whose full forms are not built yet.
#pragma once

#include <cstdint>

namespace orb::gfx2d {

void set_screen_format(int format, int mode);
void free_all_fonts();
void enable_sprites();
void enable_text_sprites();
// Fades the current palette to black (no palette given) or toward `palette`, step/256 at a time.
void fade_palette(int32_t unused_a, int32_t unused_b, const uint8_t* palette, int32_t step);

} // namespace orb::gfx2d
