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

// Hands the ball to a player or an official, or releases it (null). For now only the roles and the ball's
// held and free state follow; the possession rules come later.
void set_ball_carrier(MatchPlayer* player);
// Every player on the field gets cannot_take_ball.
void block_ball_for_players();
// Whether an animation is one of the kicks: none until the kick animations are named.
int is_kicking_anim(uint32_t anim);

// What the phase code will keep that the ball reads.
struct PhaseFlags {
    PlayerRef designated_player; // the current phase's, set with the phase
    uint32_t bounces_before_open_play;
    uint32_t stoppage_flag; // phases 6 and 36: the ball may be picked up
    uint32_t ball_kicked;   // set at a kick; the hand-over tests it
    uint16_t status_code;
    uint16_t pad_status;
};
extern PhaseFlags phase_flags;
void reset_phase_flags();

// The options each team record holds that the settings set.
struct TeamOptions {
    uint8_t auto_offload = 0;
    uint8_t auto_bounce = 0;
    uint32_t displayed_player_name_state = 0;
    uint8_t can_intercept_circle = 0;
};
extern TeamOptions team_options[2];

} // namespace orb::match
