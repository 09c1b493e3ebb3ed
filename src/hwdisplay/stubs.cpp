#include "hwdisplay/stubs.h"

#include "host/process.h"

namespace orb::hwdisplay {
namespace {
struct HwStubState {
    int compressed = 0;
    IdleCallback idle = nullptr;
    DisplayCallback display = nullptr;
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

} // namespace orb::hwdisplay
