// Presentation services the start-up, shutdown and match teardown call, until presentation is built.
#pragma once

#include <cstdint>

#include "presentation/commentary.h"
#include "presentation/crowd.h"
#include "presentation/hud.h"
#include "presentation/sfx.h"

namespace orb::presentation {

void free_replay_buffer();
void resize_replay_buffer(uint32_t size);
void stop_cd_music();
// Runs when a CD track has finished; does nothing.
void empty_match_hook();

uint32_t replay_buffer_size();

// The match tick's calls into the presentation.
extern uint32_t replay_playing; // replay playback replaces the tick while set
void step_replay();
void record_replay_frame(int32_t tick_number);
void enter_replay();
void start_quit_transition(int32_t kind, int32_t milliseconds, int32_t value);
// The match set-up's calls.
void clear_replay_buffer();

// How far the carrier has run with the ball along x since he took it; the commentary will read it.
extern int32_t carry_distance_total;

// The replay viewer's state that the cameras read: viewing, its playback mode (6 and 8 fast), the kind
// of its target (1 a player or official, 2 the ball) with the player, and whether the mouse is on its
// panel.
extern uint32_t replay_viewing;
extern int32_t vcr_mode;
extern int32_t replay_target_kind;
extern uint32_t replay_target;
// The viewer's marked-player mode: 1 shows the marked player's name too.
extern int32_t replay_marked_mode;
extern uint32_t mouse_on_replay_panel;
extern uint32_t replay_panel_up;

// The frame's calls into the HUD, the markers, the radar and the replay viewer, until they are built.
void draw_replay_panel();

} // namespace orb::presentation
