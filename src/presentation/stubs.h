// Presentation services the start-up, shutdown and match teardown call, until presentation is built.
#pragma once

#include <cstdint>

#include "presentation/commentary.h"
#include "presentation/crowd.h"
#include "presentation/hud.h"
#include "presentation/hw_scene.h"
#include "presentation/replay.h"
#include "presentation/sfx.h"

namespace orb::presentation {

void stop_cd_music();
// Runs when a CD track has finished; does nothing.
void empty_match_hook();

// How far the carrier has run with the ball along x since he took it; the commentary will read it.
extern int32_t carry_distance_total;

// The current entry of the cue table the start signal writes (10.0), and the camera hint of the set kick
// (2 while the kicker is in his kicking animation), until the presentation reads them.
extern double start_signal_cue;
extern int32_t set_piece_camera_hint;

// The viewer's marked-player mode: 1 shows the marked player's name too.
extern int32_t replay_marked_mode;
// The HUD's choice display, which a human's set-play choice starts (nothing draws it yet).
struct ChoiceDisplay {
    int32_t mode;
    int32_t phase;
    int32_t time;
};
extern ChoiceDisplay choice_display;
// The fight camera's distance and height behind the fighters (no camera reads them yet).
extern int32_t fight_camera_distance;
extern int32_t fight_camera_height;

} // namespace orb::presentation
