// Match-core services of modules not built yet, doing the least their callers need: the start-up, the
// match teardown and the match tick call them.
#pragma once

#include <cstdint>

#include "match/records.h"

namespace orb::match {

void free_hardware_textures();
void reset_interchange();

// Each team's four option bytes.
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

// Places the five officials on their start points.
void init_officials();
// Moves the match into a phase (entry actions come later).
void set_match_phase(uint8_t phase);
// Queues an interchange of a field player and a bench player; 1 when queued.
int queue_swap(MatchPlayer& field_player, MatchPlayer& bench_player);

} // namespace orb::match
