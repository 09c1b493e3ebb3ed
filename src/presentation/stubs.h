// Presentation services the start-up, shutdown and match teardown call, until presentation is built.
#pragma once

#include <cstdint>

#include "presentation/commentary.h"
#include "presentation/crowd.h"
#include "presentation/replay.h"
#include "presentation/sfx.h"

namespace orb::presentation {

void free_power_bars();
void stop_cd_music();
// Runs when a CD track has finished; does nothing.
void empty_match_hook();

// The match tick's calls into the presentation.
void start_quit_transition(int32_t kind, int32_t milliseconds, int32_t value);
// The match set-up's calls.
void load_power_bars();

// The kick meter's second stage, timed by the kick-in lead.
void start_kick_power_stage2(int32_t ticks);
// The presentation's period word and the heads-up display's latch word, which the time-keeper reads.
extern int32_t period_word;
extern uint32_t hud_latch_word;
// How far the carrier has run with the ball along x since he took it; the commentary will read it.
extern int32_t carry_distance_total;

// The viewer's marked-player mode: 1 shows the marked player's name too.
extern int32_t replay_marked_mode;

// The frame's calls into the HUD, the markers, the radar and the replay viewer, until they are built.
void update_hud_frame();
void draw_hud();
void draw_carrier_arrows();
void draw_ground_markers();
void draw_radar();
void draw_kick_power_bar();

} // namespace orb::presentation
