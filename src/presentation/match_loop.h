// The match loop: one stretch of a match from the front end's hand-over until the match is left (set-up,
// a warm-up of the software renderer in the dark, then frame, flip, input and the due ticks), and the
// render frame that draws one display frame of the match. Also the per-tick hooks of the loop: the phase
// skip, the frame hold and the controlled players' re-pick.
#pragma once

#include <cstdint>

namespace host {
class Surface;
}

namespace orb::presentation {

// Keys of the frame (key-table codes the tick does not read); either Ctrl is the modifier.
inline constexpr int KEY_RADAR = 0x32; // M, with Ctrl
inline constexpr int KEY_LOGOS = 0x26; // L, with Ctrl
inline constexpr int KEY_HOLD = 0x19;  // P, alone

inline constexpr int32_t WARM_UP_ROUNDS = 4;
inline constexpr int32_t WARM_UP_YAWS = 8;
inline constexpr int32_t PHASE_SKIP_SPEED = 10000;

struct MatchLoopState {
    uint32_t leaving_match;
    uint32_t ending_transition;
    uint32_t quit_pending;
    uint32_t hold_frame;
    uint32_t radar_fade;
    int32_t saved_timer_speed;
    uint32_t kick_meter_active;
    float kick_meter_value;
    // Set by the players' control when the controlled players are to be picked again.
    uint32_t repick_requested;
    // A radar or logo key held with a modifier; the switch turns when a later frame sees it let go.
    uint32_t radar_key_armed;
    uint32_t logo_key_armed;
    // Frames whose back surface could not be locked, and so drew nothing of the software scene.
    uint32_t lock_failures;
};
extern MatchLoopState match_loop;
// Tests: the loop's state back to the start.
void reset_match_loop();

// Plays the match until the flags word has 0x40, 0x80 or 0x4000 set, or the window is closed.
void play_match(int start_kind);
// Frees what a match took (its display, sounds, panels and fonts) and gives the menus back their sprites.
void free_match_resources();
void render_match_frame();
void draw_scene_pass();
void draw_kick_meter_strip(uint8_t* screen, int32_t pitch, int32_t value);
void draw_kick_aim_panel();
void draw_player_markers();
// The shadows of every player, official and the loose ball, into the locked page.
void draw_actor_shadows(uint8_t* screen);

// Per-tick hooks of the match tick.
void hold_frame_loop();
void fade_for_phase_change();
void fade_in_after_phase_change();
void update_phase_crowd_hooks();

// The steps the render frame and the scene pass took, in order, so tests can see the frame's order.
inline constexpr uint32_t FRAME_STEP_LOG_SIZE = 256;
struct FrameStepLog {
    const char* names[FRAME_STEP_LOG_SIZE];
    uint32_t count; // every step, also those beyond the log
};
extern FrameStepLog frame_steps;
void note_frame_step(const char* name);
void reset_frame_steps();

// The back page locked for drawing into, or null (the frame then leaves that layer out); and its unlock.
uint8_t* lock_back_page(int32_t* pitch);
void unlock_back_page(uint8_t* pixels);

// Zero-fills every row of the surface; a failed lock is fatal 222, a failed unlock fatal 221.
void clear_back_surface(host::Surface* surface);

// Shutdown: the CD-playing flag cleared, so the pump no longer resumes CD audio.
void stop_cd_music();
// Runs when a CD track has finished; does nothing.
void empty_match_hook();
// The viewer's marked-player mode: 1 shows the marked player's name too.
extern int32_t replay_marked_mode;
// The current entry of the cue table the start signal writes (10.0).
extern double start_signal_cue;

} // namespace orb::presentation
