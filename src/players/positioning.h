// Where the team AI puts players off the ball: guarding the man they mark, running to open space inside
// their zone lines, the contest spots, the followers behind the play, charge-downs, and the marking code.
#pragma once

#include <cstdint>

#include "match/records.h"

namespace orb::players {

// Posts a guard order on the opponent the player marks; 1 when it posted in a restart phase.
int ai_mark_opponent(match::MatchPlayer& player, int force);
// Moves (x, y) a quarter of the way to the ball and inside the player's zone line.
void find_open_space(match::MatchPlayer& player, int32_t& x, int32_t& y);
void formation_position_from_ball(match::MatchPlayer& player);
void order_support_position(match::MatchPlayer& player);
void open_play_positioning(match::MatchPlayer& player);
// groups: 1 back spots, 2 forward spots, 3 both, round (x, y).
void position_for_contest(match::MatchPlayer& player, int32_t x, int32_t y, int groups);
void order_contest_forwards(match::MatchPlayer& player);
void ai_charge_down(match::MatchPlayer& player);
// Order 20 to the mark point moved `distance` toward the goal the player defends.
void order_to_point_ahead(match::MatchPlayer& player, int32_t distance);
// His spot of `table`, moved to open space; kept `reach` from the mark point.
void order_run_to_space(match::MatchPlayer& player, uint32_t table, int32_t reach);
// The ball-up place of the team's k-th chosen player (1..3).
void apply_team_plan_position(match::MatchPlayer& player, int k);
// The smallest octagonal distance from (x, y) to the team's players on the field; 25600 for none.
int32_t nearest_player_distance(int team, int32_t x, int32_t y);
// The active player of `side` nearest (x, y), skipping players off the field, held (0x800) or in a
// pending interchange; 0 for none.
uint32_t find_nearest_team_player(int side, int32_t x, int32_t y);

// The marking code: the opponent, not yet marked by a team-mate, whose formation spot lies nearest the
// player's (a handle, 0 for none).
uint32_t choose_marking_opponent(uint32_t player);
// Gives every field player of both teams an opponent by the marking code.
void assign_direct_opponents();
// Point k (0..3) of the centre-bounce set-up, for side 2.
void centre_bounce_point(int k, int32_t& x, int32_t& y);
// A team's marking offset for a player number, for side 2.
void marking_offset(int team, int number, int32_t& x, int32_t& y);
// While a re-pick is asked for and the ball is high, each controller whose man lost his link picks
// again, save the ball's last man on a team of several controllers; the request is then cleared.
void repick_controlled_players();
// A team's zone line (2..7), in field units.
int32_t zone_line(const match::MatchTeam& team, int line);

} // namespace orb::players
