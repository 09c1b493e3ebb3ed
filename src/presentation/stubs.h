// Presentation services the start-up, shutdown and match teardown call, until presentation is built.
#pragma once

#include <cstdint>

namespace orb::presentation {

void free_replay_buffer();
void resize_replay_buffer(uint32_t size);
void free_player_draw_buffers();
void free_power_bars();
void free_crowd_sounds();
void free_commentary();
void free_sfx();
void stop_cd_music();
// Runs when a CD track has finished; does nothing.
void empty_match_hook();

// The sound switches: commentary, effects and crowd on or off.
extern uint32_t commentary_enabled;
extern uint32_t sfx_enabled;
extern uint32_t crowd_enabled;
// The match palette that the match display set-up loads: 256 entries of 6-bit red, green and blue.
extern uint8_t match_palette[768];
// The three volumes, 0 to 127.
extern uint8_t commentary_volume;
extern uint8_t sfx_volume;
extern uint8_t crowd_volume;
uint32_t replay_buffer_size();

// The match tick's calls into the presentation.
extern uint32_t replay_playing; // replay playback replaces the tick while set
void step_replay();
void record_replay_frame(int32_t tick_number);
void enter_replay();
void update_commentary();
void update_delayed_sfx();
void update_crowd_noise(int32_t event);
void start_quit_transition(int32_t kind, int32_t milliseconds, int32_t value);
void silence_commentary();
// The match set-up's calls.
void reset_commentary_state();
void allow_commentary();
void clear_replay_buffer();
void load_power_bars();
void load_crowd_sounds();
void load_commentary();
void load_sfx();
// Loads the match palette from a picture and prepares the display.
void setup_match_display(const char* palette_name);

void play_commentary(int32_t event, int32_t team_a, int32_t player_a, int32_t team_b, int32_t player_b,
                     int32_t urgency);
// Match sound effect `index` (0..46) at a playback rate (0: the sample's own) and a volume (0..127).
void play_sfx(int32_t index, int32_t rate, int32_t volume);
// The commentary's and camera's services the umpire calls. The event last spoken and the commentary's
// speaking state are read back; the others do nothing yet.
extern int32_t last_spoken_event;
int commentary_is_speaking();
void say_if_quiet(int32_t event);
void say_listed_filler();
void stamp_commentary_time();
void comment_on_match_state();
// Index -1 for the players' name samples: none are loaded yet.
int32_t find_name_sample_slot(int32_t team_id, int32_t number);
void schedule_sfx(int32_t index, int32_t rate, int32_t volume, int32_t delay);
void crowd_react(int32_t kind, int32_t team);
// The ticks of the phrase or stream still to be spoken: none while no commentary is loaded.
int32_t commentary_time_left();
// The kick meter's second stage, timed by the kick-in lead.
void start_kick_power_stage2(int32_t ticks);
// The presentation's period word and the heads-up display's latch word, which the time-keeper reads.
extern int32_t period_word;
extern uint32_t hud_latch_word;
// Exchanges two players' commentary name samples, so that names follow the players after a swap.
void swap_name_sample_slots(int32_t team, int32_t position_a, int32_t position_b);
// How far the carrier has run with the ball along x since he took it; the commentary reads it.
extern int32_t carry_distance_total;
// Raised when an aimed kick goes astray at the top of its flight; the commentary reads it.
extern uint32_t kick_off_target;

// What the match asked of the sounds and the commentary, kept until they are built so tests can see it.
struct CallLog {
    uint32_t sfx_calls;
    int32_t last_sfx[3]; // index, rate, volume
    uint32_t commentary_calls;
    int32_t last_commentary[6];
    int32_t recent_events[16]; // the events of the last 16 calls, by call number modulo 16
    uint32_t name_swap_calls;
    int32_t last_name_swap[3]; // team, two positions
};
extern CallLog call_log;
void reset_call_log();
// The replay viewer's state that the cameras read: viewing, its playback mode (6 and 8 fast), the kind
// of its target (1 a player or official, 2 the ball) with the player, and whether the mouse is on its
// panel.
extern uint32_t replay_viewing;
extern int32_t vcr_mode;
extern int32_t replay_target_kind;
extern uint32_t replay_target;
extern uint32_t mouse_on_replay_panel;
extern uint32_t replay_panel_up;

// The frame's calls into the HUD, the player drawing, the markers, the radar and the replay viewer,
// until they are built; each notes its call (matchdisplay::note_stand_in).
void update_hud_frame();
void draw_hud();
void refresh_actor_render_state();
void draw_carrier_arrows();
void draw_ground_markers();
void draw_players();
void draw_replay_panel();
void draw_radar();
void draw_kick_power_bar();

} // namespace orb::presentation
