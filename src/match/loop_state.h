// The match loop's state as far as the tick and the players read and set it: the frame hold, the kick
// meter of the loop, the controlled players' re-pick, whether a replay plays in place of the tick, and the
// start signal's cue.
#pragma once

#include <cstdint>

namespace orb::match {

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

// Replay playback replaces the tick while set.
extern uint32_t replay_playing;
// The current entry of the cue table the start signal writes (10.0).
extern double start_signal_cue;

} // namespace orb::match
