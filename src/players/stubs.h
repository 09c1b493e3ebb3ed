// Player services the start-up, shutdown and the match tick call, until the players subsystem is built.
#pragma once

#include <cstdint>

namespace orb::match {
struct MatchPlayer;
}

namespace orb::players {

// The kicker's set-shot aim step, run when the kick-power gauge has filled (nothing yet).
void start_set_shot_aim(match::MatchPlayer& kicker);

// Whether the player can reach the ball in the air by a contest of `kind` (with `other` ahead of him,
// or none): 1 with a plan (none yet).
int plan_contest_leap(match::MatchPlayer& player, int32_t kind, match::MatchPlayer* other);

// The marking code: the opponent a man-marker takes (a player handle, 0 for none).
uint32_t choose_marking_opponent(uint32_t player);
// Point k (0..3) of the centre-bounce set-up the team AI chose, for side 2.
void centre_bounce_point(int k, int32_t& x, int32_t& y);
// A team's marking offset for a player number: where he stands off the player he marks, for side 2.
void marking_offset(int team, int number, int32_t& x, int32_t& y);

// What the orders and the interchange call of the players' positioning, carrier choices and movement,
// posting and moving nothing until they are built.
// Posts a guard order on the opponent the player marks; 1 when it posted.
int ai_mark_opponent(match::MatchPlayer& player, int force);
// Moves (x, y) to open space near it (leaves it as it is for now).
void find_open_space(match::MatchPlayer& player, int32_t& x, int32_t& y);
void formation_position_from_ball(match::MatchPlayer& player);
// The team AI's positioning: support runs, contest places, charge-downs, runs ahead and into space, and the
// set-play plan's places (nothing yet).
void order_support_position(match::MatchPlayer& player);
void open_play_positioning(match::MatchPlayer& player);
void position_for_contest(match::MatchPlayer& player, int32_t x, int32_t y, int kind);
void ai_charge_down(match::MatchPlayer& player);
void order_to_point_ahead(match::MatchPlayer& player, int32_t distance);
void order_run_to_space(match::MatchPlayer& player, uint32_t table, int32_t radius);
void apply_team_plan_position(match::MatchPlayer& player, int index);
// Human control of the man on the mark (nothing yet).
void man_on_mark_control(match::MatchPlayer& player);

// The team AI's phase handlers of the set pieces (nothing yet).
void team_ai_phases_4_10();
void team_ai_phase_6();
void team_ai_phase_8();
void team_ai_phase_9();
void team_ai_phase_11();
void team_ai_phase_13();
void team_ai_phases_25_40_46();
void team_ai_phase_36();
void team_ai_phases_37_38();
void team_ai_phase_39();
void team_ai_phase_41();
void team_ai_phases_42_45();
void team_ai_phase_47();
void team_ai_phase_49();
void team_ai_phase_52();
void team_ai_phase_53();
void team_ai_phase_54();
void team_ai_phase_57();
void team_ai_phase_58();
void team_ai_phase_59();
void team_ai_phase_60();
void team_ai_phase_61();
void team_ai_phase_62();
void team_ai_phase_63();
void team_ai_phase_64();
void team_ai_phase_65();
void team_ai_phase_66();
void team_ai_phase_67();
void team_ai_phase_68();
void team_ai_phase_69();
void team_ai_phase_70();
void team_ai_phase_71();
void team_ai_phase_72();
void team_ai_phase_73();

// The fifth ball-option table's best option, until it lands (nothing).
void start_best_option_e(match::MatchPlayer& player);

// The carrier's kick aim: 0 at goal, 1 and 2 the next team-mate clockwise or anticlockwise (nothing yet).
void choose_kick_aim(match::MatchPlayer& player, int mode);

// The active player of `side` nearest (x, y), skipping players off the field, held out (0x800) or in a
// pending interchange; 0 for none.
uint32_t find_nearest_team_player(int side, int32_t x, int32_t y);

} // namespace orb::players
