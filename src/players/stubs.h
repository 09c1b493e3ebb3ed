// Player services the start-up, shutdown and the match tick call, until the players subsystem is built.
#pragma once

#include <cstdint>

namespace orb::match {
struct MatchPlayer;
}

namespace orb::players {

// Steps of the match tick.
void update_shot_chances();
void run_player_ai();
// Picks the human-controlled player of that player's controller again (nothing yet).
void pick_controlled_player(match::MatchPlayer& player);
void update_player_decisions();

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

// What the ball asks of the players until they are built.
// An official's contest of the ball (nothing yet).
void ai_contest_ball(match::MatchPlayer& official);

// What the orders and the interchange call of the players' positioning, carrier choices and movement,
// posting and moving nothing until they are built.
// Posts a guard order on the opponent the player marks; 1 when it posted.
int ai_mark_opponent(match::MatchPlayer& player, int force);
// Moves (x, y) to open space near it (leaves it as it is for now).
void find_open_space(match::MatchPlayer& player, int32_t& x, int32_t& y);
void formation_position_from_ball(match::MatchPlayer& player);
// The order of a carrier whose queue gave him none.
void ai_carrier_kick_default(match::MatchPlayer& player);
// 1 when the goal is within `range` of (x, y) for the player (no for now).
int is_in_scoring_range(match::MatchPlayer& player, int32_t range, int32_t x, int32_t y);
// The direction with the player's kicking error added (none for now).
uint8_t add_kick_direction_error(match::MatchPlayer& player, uint8_t direction, int mode, int set_shot);

// What the phases and the awards call of human control, morale and the animations (nothing yet).
// The player's controller drives him alone; the first controller of his team does.
void reassign_controller_from_player(match::MatchPlayer& player);
void reset_team_controllers(match::MatchPlayer& player);
// Opens the kick meter for a human kicker at a kick type, first or second stage; for now it only records
// the kick type.
void start_kick_aim(match::MatchPlayer& kicker, int32_t kind, int32_t second_stage);
// The human control actions a button pressed during a bounce replays: the handball and the kick of a
// control mode's action slot (nothing yet).
void ctl_handball(match::MatchPlayer& player, int mode, int slot);
void ctl_kick(match::MatchPlayer& player, int mode, int slot);
// Hands a controller from one player to another (nothing yet).
void assign_controller_to_player(match::MatchPlayer& from, match::MatchPlayer& to, int keep, int mode);
// The active player of `side` nearest (x, y), skipping players off the field, held out (0x800) or in a
// pending interchange; 0 for none.
uint32_t find_nearest_team_player(int side, int32_t x, int32_t y);

} // namespace orb::players
