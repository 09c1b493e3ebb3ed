// Who takes which spot at a restart: the kick-out and restart role points handed to the players whose
// formation spots lie nearest, and the small questions about the squads and the score that the rules,
// the commentary and the set-up ask.
#pragma once

#include <cstdint>

#include "match/records.h"

namespace orb::match {

// Point tables named by a DataRef: 1 and 2 are the teams' formation tables, which are already the right
// way round for their team; KICKOUT_TABLE_REF + kind is kick-out kind's list, written for side 2.
inline constexpr DataRef FORMATION_TABLE_REF = 1;
inline constexpr DataRef KICKOUT_TABLE_REF = 16;
inline constexpr int KICKOUT_POINTS = 23;
// The bounces' role tables (default, first bounce, plans 1 to 3) and the kick-in defenders' spot tables of
// team 0 and team 1, for side 2.
inline constexpr DataRef ROLE_TABLE_REF = 40;
inline constexpr DataRef KICKIN_SPOT_TABLE_REF = 48;
// Where the players without a role stand once a centre bounce has come down, by plan 0..3, for side 2.
inline constexpr DataRef CENTRE_BALL_UP_TABLE_REF = 52;
// Where the side defending a kick-out stands by number, by its set play 0..7, for side 2.
inline constexpr DataRef DEFENDING_LAYOUT_TABLE_REF = 56;
// A team's formation table: its points are on the field already turned for the team's end, where every
// other table is written for side 2.
bool is_formation_table(DataRef table);
// Entry `index` of a table; false (and nothing written) for an unknown table or an index past its end.
bool table_point(DataRef table, int index, int32_t& x, int32_t& y);
// The team's kick-out table as its formation_points names it.
inline DataRef kickout_table_of(const MatchTeam& team) {
    return team.formation_points;
}

// Eligible players' slot index nearest a role point (for side 2; mirrored for a side-1 team), -1 for none.
int nearest_to_kickout_point(int team, int32_t x, int32_t y);
int nearest_to_restart_point(int team, int32_t x, int32_t y);
void place_kickout_roles(int team, int kind);
void place_restart_roles(int team, int kind);

// The team's field player nearest the kick-out spot at the goal he defends; none when nobody can go.
PlayerRef nearest_player_to_kickout(int team);
// The nearest free opponent by formation spots, and by the teams' current plan points.
PlayerRef pick_opponent_to_mark(const MatchPlayer& player);
PlayerRef pick_opponent_to_mark_by_plan(const MatchPlayer& player);
// The position of the team's player wearing `number`, 255 when nobody does.
uint8_t player_position_by_number(int team, uint8_t number);
// Every player on the field gets cannot_take_ball.
void block_ball_for_players();
// 0 a close game, 1 a clear lead (of the human team when one team is human), -1 a clear deficit of the
// human team.
int close_game_margin(int32_t with_kick);
// The kick-in set plays: role player n (from 0) of kick-out kind `kind` is the n-th player its groups
// took, in the order of its point list; NO_SLOT past the last one.
uint8_t kickin_role_slot(int kind, int n);
// Point `index` the leads of a kick-in set play run to, by the kicking phase (60, 66, 68, 70), for side 2;
// false past the phase's list.
bool kickin_lead_point(uint8_t kick_phase, int index, int32_t& x, int32_t& y);

// The restart rotation: counter + 1, 4 wrapping to 0.
void advance_restart_rotation();

} // namespace orb::match
