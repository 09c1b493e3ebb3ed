#include "hwdisplay/stubs.h"

namespace orb::hwdisplay {

void load_hw_models() {}
void free_hw_models() {}
void free_match_scene() {}
void destroy_all_texture_anims() {}
void free_texture_anim_textures() {}

TextureHandle current_ground_texture = -1;
void choose_stadium_textures() {}
void load_sky_and_pitch() {}
void load_stadium() {}
void set_default_render_states() {}

uint32_t get_hw_text_flag() {
    return 1;
}
void draw_hw_text_list() {}
void create_player_model_instance(uint32_t, int, int, const char*, const char* const*, int) {}
void restart_texture_anim(int, int, int, int) {}
void draw_texture_anims() {}
int get_texture_anim_flag() {
    return 1;
}
void destroy_texture_anim(int, int) {}
void prime_match_frame() {}
void reset_phase_object() {}
void drop_last_texture_pass() {}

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

void cast_object_shadow(ModelInstance&, int32_t, int32_t) {}

} // namespace orb::hwdisplay
