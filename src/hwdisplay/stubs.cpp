#include "hwdisplay/stubs.h"

namespace orb::hwdisplay {

void destroy_all_texture_anims() {}
void free_texture_anim_textures() {}

uint32_t get_hw_text_flag() {
    return 1;
}
void draw_hw_text_list() {}
void restart_texture_anim(int, int, int, int) {}
void draw_texture_anims() {}
int get_texture_anim_flag() {
    return 1;
}
void destroy_texture_anim(int, int) {}

int32_t add_hw_font(const char*, int32_t) {
    return 0;
}
void set_hw_font_colour(int32_t, uint32_t) {}
void free_hw_font(int32_t) {}
void draw_hw_string_at(const char*, float*, uint32_t, int32_t) {}
int32_t get_hw_glyph_width(int32_t, int32_t) {
    return 0;
}
int32_t get_hw_font_height(int32_t) {
    return 0;
}

} // namespace orb::hwdisplay
