// Player services the start-up, shutdown and the match tick call, until the players subsystem is built.
#pragma once

#include <cstdint>

namespace orb::players {

void load_player_model();
void load_player_anims();
void build_action_anim_tables();
void free_player_model();
void free_player_anims();

// Steps of the match tick.
void update_players_motion();
void update_officials_motion();
void update_shot_chances();
void set_wanted_speeds();
void run_player_ai();
void repick_controlled_players();
void update_player_decisions();
void update_heading_to_targets();

// Timers the match counts down every tick: the player AI's delay and the human toss call's (which the
// hardware arrow marker also reads).
extern int32_t player_ai_delay_timer;
extern int32_t toss_call_timer;

// The marking code: the opponent a man-marker takes (a player handle, 0 for none).
uint32_t choose_marking_opponent(uint32_t player);
// Point k (0..3) of the centre-bounce set-up the team AI chose, for side 2.
void centre_bounce_point(int k, int32_t& x, int32_t& y);
// A team's marking offset for a player number: where he stands off the player he marks, for side 2.
void marking_offset(int team, int number, int32_t& x, int32_t& y);

} // namespace orb::players
