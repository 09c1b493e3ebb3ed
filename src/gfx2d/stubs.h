// 2D services the start-up, shutdown and match teardown call whose full forms are not built yet.
#pragma once

namespace orb::gfx2d {

void set_screen_format(int format, int mode);
void free_all_fonts();
void enable_sprites();
void enable_text_sprites();

} // namespace orb::gfx2d
