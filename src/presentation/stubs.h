// Presentation services the start-up, shutdown and match teardown call, until presentation is built.
#pragma once

#include <cstdint>

#include "presentation/commentary.h"
#include "presentation/crowd.h"
#include "presentation/hud.h"
#include "presentation/replay.h"
#include "presentation/sfx.h"

namespace orb::presentation {

void stop_cd_music();
// Runs when a CD track has finished; does nothing.
void empty_match_hook();

// The match tick's calls into the presentation.
void start_quit_transition(int32_t kind, int32_t milliseconds, int32_t value);

// How far the carrier has run with the ball along x since he took it; the commentary will read it.
extern int32_t carry_distance_total;

// The current entry of the cue table the start signal writes (10.0), and the camera hint of the set kick
// (2 while the kicker is in his kicking animation), until the presentation reads them.
extern double start_signal_cue;
extern int32_t set_piece_camera_hint;

// The viewer's marked-player mode: 1 shows the marked player's name too.
extern int32_t replay_marked_mode;

} // namespace orb::presentation
