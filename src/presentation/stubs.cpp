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
#include "presentation/commentary_queue.h"

namespace orb::presentation {
namespace {
uint32_t replay_size = 0;
}

uint32_t commentary_enabled = 1;
uint32_t sfx_enabled = 1;
uint32_t crowd_enabled = 1;
uint8_t match_palette[768] = {};
uint32_t replay_viewing = 0;
uint32_t replay_panel_up = 0;
int32_t vcr_mode = 0;
int32_t replay_target_kind = 0;
uint32_t replay_target = 0;
uint32_t mouse_on_replay_panel = 0;
uint8_t commentary_volume = 127;
uint8_t sfx_volume = 127;
uint8_t crowd_volume = 127;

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
void free_crowd_sounds() {}
void free_commentary() {}
void free_sfx() {}
void stop_cd_music() {
    platform::clear_cd_playing();
}

uint32_t replay_playing = 0;
void step_replay() {}
void record_replay_frame(int32_t) {}
void enter_replay() {}
void update_commentary() {}
void update_delayed_sfx() {}
void update_crowd_noise(int32_t) {}
void start_quit_transition(int32_t, int32_t, int32_t) {}
void silence_commentary() {
    clear_pending_commentary();
}
void reset_commentary_state() {}
void allow_commentary() {}
void clear_replay_buffer() {}
void load_power_bars() {}
void load_crowd_sounds() {}
void load_commentary() {}
void load_sfx() {}

uint32_t kick_off_target = 0;
CallLog call_log{};

void reset_call_log() {
    call_log = CallLog{};
}

void play_commentary(int32_t event, int32_t team_a, int32_t player_a, int32_t team_b, int32_t player_b,
                     int32_t urgency) {
    call_log.recent_events[call_log.commentary_calls % 16] = event;
    ++call_log.commentary_calls;
    if (event >= 0)
        last_spoken_event = event;
    const int32_t call[6] = {event, team_a, player_a, team_b, player_b, urgency};
    for (int i = 0; i < 6; ++i)
        call_log.last_commentary[i] = call[i];
}

int32_t last_spoken_event = -1;
int commentary_is_speaking() {
    return 0;
}
void say_if_quiet(int32_t) {}
void say_listed_filler() {}
void stamp_commentary_time() {}
void comment_on_match_state() {}
int32_t find_name_sample_slot(int32_t, int32_t) {
    return -1;
}
void schedule_sfx(int32_t, int32_t, int32_t, int32_t) {}
void crowd_react(int32_t, int32_t) {}
int32_t commentary_time_left() {
    return 0;
}
void start_kick_power_stage2(int32_t) {}
int32_t period_word = 0;
uint32_t hud_latch_word = 0;

void swap_name_sample_slots(int32_t team, int32_t position_a, int32_t position_b) {
    ++call_log.name_swap_calls;
    call_log.last_name_swap[0] = team;
    call_log.last_name_swap[1] = position_a;
    call_log.last_name_swap[2] = position_b;
}

void play_sfx(int32_t index, int32_t rate, int32_t volume) {
    ++call_log.sfx_calls;
    call_log.last_sfx[0] = index;
    call_log.last_sfx[1] = rate;
    call_log.last_sfx[2] = volume;
}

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

int32_t carry_distance_total = 0;

} // namespace orb::presentation
