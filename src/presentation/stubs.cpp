#include "presentation/stubs.h"

#include "app/heap.h"
#include "app/startup.h"
#include "gfx2d/ilbm.h"
#include "gfx2d/palette.h"
#include "host/display.h"
#include "matchdisplay/stubs.h"
#include "platform/cdaudio.h"
#include "platform/display.h"
#include "platform/files.h"

namespace orb::presentation {
namespace {
uint32_t replay_size = 0;
}

uint8_t match_palette[768] = {};
uint32_t replay_viewing = 0;
uint32_t replay_panel_up = 0;
int32_t vcr_mode = 0;
int32_t replay_target_kind = 0;
uint32_t replay_target = 0;
uint32_t mouse_on_replay_panel = 0;

void free_replay_buffer() {
    replay_size = 0;
}
void resize_replay_buffer(uint32_t size) {
    replay_size = size;
}
uint32_t replay_buffer_size() {
    return replay_size;
}
void free_player_draw_buffers() {}
void free_power_bars() {}
void stop_cd_music() {
    platform::clear_cd_playing();
}

uint32_t replay_playing = 0;
void step_replay() {}
void record_replay_frame(int32_t) {}
void enter_replay() {}
void start_quit_transition(int32_t, int32_t, int32_t) {}
void clear_replay_buffer() {}
void reset_player_poses() {}
void load_power_bars() {}

void start_kick_power_stage2(int32_t) {}
int32_t period_word = 0;
uint32_t hud_latch_word = 0;

void empty_match_hook() {}

void update_hud_frame() {
    matchdisplay::note_stand_in("update_hud_frame");
}
void draw_hud() {
    matchdisplay::note_stand_in("draw_hud");
}
void refresh_actor_render_state() {
    matchdisplay::note_stand_in("refresh_actor_render_state");
}
void draw_carrier_arrows() {
    matchdisplay::note_stand_in("draw_carrier_arrows");
}
void draw_ground_markers() {
    matchdisplay::note_stand_in("draw_ground_markers");
}
void draw_players() {
    matchdisplay::note_stand_in("draw_players");
}
void draw_replay_panel() {
    matchdisplay::note_stand_in("draw_replay_panel");
}
void draw_radar() {
    matchdisplay::note_stand_in("draw_radar");
}
void draw_kick_power_bar() {
    matchdisplay::note_stand_in("draw_kick_power_bar");
}

// The weather's palette with entry 0 black, and the page in colour 1, until the kit colours come.
void setup_match_display(const char* palette_name) {
    uint32_t size = 0;
    void* file = platform::load_file(palette_name, &size);
    gfx2d::LbmSize picture;
    uint8_t* pixels = gfx2d::decode_lbm(file, size, match_palette, palette_name, &picture);
    app::free_memory(pixels);
    app::free_memory(file);
    match_palette[0] = match_palette[1] = match_palette[2] = 0;
    host::Surface* page = platform::display_state.back_surface;
    if (app::switches.hardware_mode == 0 && page != nullptr) {
        int32_t pitch = 0;
        uint8_t* pixels_of_page = platform::lock_any_surface(page, &pitch, nullptr);
        matchdisplay::draw_pitch_ground(pixels_of_page, pitch);
        platform::unlock_any_surface(page, pixels_of_page);
    }
    gfx2d::set_palette_range_6bit(match_palette, 0, 256);
}

} // namespace orb::presentation
