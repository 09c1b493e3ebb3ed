#include "hwdisplay/stubs.h"

#include "host/process.h"

namespace orb::hwdisplay {
namespace {
struct HwStubState {
    int compressed = 0;
    IdleCallback idle = nullptr;
    DisplayCallback display = nullptr;
    int sprite_option = 1;
    int camera_depth = 0;
};
HwStubState hw_state;
} // namespace

void set_compressed_textures(int on) {
    hw_state.compressed = on;
}
int compressed_textures() {
    return hw_state.compressed;
}
void load_hw_models() {}
void free_hw_models() {}
void free_match_scene() {}
void destroy_all_texture_anims() {}
void free_texture_anim_textures() {}
void set_hw_idle_callback(IdleCallback callback) {
    hw_state.idle = callback;
}

void destroy_main_window_and_exit() {
    if (hw_state.idle != nullptr)
        hw_state.idle();
    host::exit_process(0);
}

void setup_hw_display(int, int, int, int) {}
void allow_bilinear_filter(int) {}
uint32_t get_hw_window() {
    return 0;
}
void set_hw_display_callback(DisplayCallback callback) {
    hw_state.display = callback;
}
void setup_hw_camera_view(float) {}
int view_transition_active() {
    return 0;
}

uint32_t current_ground_texture = 0;
void choose_stadium_textures() {}
void load_sky_and_pitch() {}
void load_stadium() {}
void set_default_render_states() {}
void set_sprite_option(int option) {
    hw_state.sprite_option = option;
}
int get_sprite_option() {
    return hw_state.sprite_option;
}

void push_hw_camera() {
    ++hw_state.camera_depth;
}
void pop_hw_camera() {
    if (hw_state.camera_depth > 0)
        --hw_state.camera_depth;
}
uint32_t get_hw_text_flag() {
    return 1;
}
void draw_hw_text_list() {}
int hw_camera_depth() {
    return hw_state.camera_depth;
}
void release_sprite_set_textures(int) {}
void release_texture(uint32_t) {}
void add_texture_reference(uint32_t) {}
void get_sprite_set_frames(int, int* count, const uint32_t** textures) {
    *count = 0;
    *textures = nullptr;
}
void create_player_model_instance(uint32_t, int, int, const char*, const char* const*, int) {}
void restart_texture_anim(int, int, int, int) {}
void draw_texture_anims() {}
int get_texture_anim_flag() {
    return 1;
}
void destroy_texture_anim(int, int) {}
void hw_begin_scene() {}
void hw_end_scene() {}
void prime_match_frame() {}
void flip_hw_frame() {}
void reset_phase_object() {}
void clear_hw_screen() {}
void restore_hw_surfaces() {}
void restore_hw_textures() {}
uint32_t get_viewport_width() {
    return 0;
}
uint32_t get_viewport_height() {
    return 0;
}
uint32_t get_hw_screen_width() {
    return 0;
}
uint32_t get_hw_screen_height() {
    return 0;
}

} // namespace orb::hwdisplay
