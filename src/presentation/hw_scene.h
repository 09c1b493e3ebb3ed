// The match presentation on the hardware display: the frame (view transitions ended, panels, the 3D
// scene, the flip), the quit and end transitions, and the per-frame parts the scene calls back: the
// players posed into their models, their passes drawn, the ball handed over with its shadow.
#pragma once

#include <cstdint>

#include "hwdisplay/match_scene.h"
#include "match/records.h"

namespace orb::presentation {

// Leaves the match (word 0) or ends a period (the clock's hold bits) through a closing view transition.
void start_quit_transition(int32_t kind, int32_t milliseconds, int32_t word);
// Closes the view (kind 0, a second) for a phase skip; it stays closed until the skip's end opens it.
void close_view_for_phase_skip();
// Opens the view again after a phase skip; the HUD comes back once it is whole.
void start_end_transition(int32_t kind);
void render_match_frame_hw();

// The scene's record of an actor: officials 0 to 4, then each team's 24.
int32_t scene_record_of(const match::MatchPlayer& actor);

void clear_player_model_channels();
void hw_player_pass();
void hw_marker_pass();
void hw_overlay_pass(int32_t pass);
void ball_render_setup();
hwdisplay::SceneHooks presentation_scene_hooks();

struct HwTransitions {
    uint32_t running = 0; // a quit or end transition of ours
    uint32_t ending = 0;  // it opens the view (the end of a phase skip)
    uint32_t skip = 0;    // it closes the view for a phase skip, and its end leaves the view closed
    int32_t word = 0;     // the quit's end word
};
extern HwTransitions hw_transitions;
void reset_hw_transitions();

} // namespace orb::presentation
