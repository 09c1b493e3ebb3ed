// Match-core services of modules not built yet, doing the least their callers need: the start-up, the
// match teardown and the match tick call them.
#pragma once

#include <cstdint>

#include "match/records.h"

namespace orb::match {

extern uint32_t match_paused;
// Tracked buffers of the match set-up, freed by the teardown.
extern void* sprite_scaling_buffer;
extern void* arrow_alpha_table;

void free_marker_textures();
void free_hardware_textures();
void reset_interchange();

// The 16-entry order table (entries numbered 1 to 16) and each team's four option bytes.
extern uint8_t match_order_table[16];
extern uint8_t team_option_bytes[2][4];

// Steps of the match tick.
void ball_update(MatchBall& ball, int32_t mode);
void update_ball_events();
void update_ball_out_flags();
void update_ball_holders();
// The AI tick: for now only the pitch grids and the player bookkeeping.
void run_ai_tick();
void update_interchange();
void update_officials();
void run_umpire_rules();
// Shows the score caption when forced or requested, unless the kick meter is up (its text comes later).
void update_score_caption(int32_t force);
// 1 when the user leaves the match: Escape outside the quarter breaks (demo controllers come later).
int should_leave_match();
void load_formation_positions();

} // namespace orb::match
