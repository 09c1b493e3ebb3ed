// The team AI's handlers of the set pieces, one a phase: the goal and centre-bounce line-ups, the kick-in
// after a behind with its set plays, marks and free kicks, ball-ups and boundary throw-ins. Each posts the
// orders both teams should follow this tick.
#pragma once

#include <cstdint>

#include "match/records.h"

namespace orb::players {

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

// Whether the kicker stands inside the goal square he kicks in from.
bool in_kickin_square(const match::MatchPlayer& kicker);
// The kick-in plan draw: 0..6, 0 twice as often as each other.
int draw_kickin_plan();
// The line-up of a centre bounce: picks two or three players for the team's plan index spots, matched so
// the farthest has the least way to go; returns how many, their handles in `picked`.
int assign_line_positions(int team, match::PlayerRef picked[3]);

} // namespace orb::players
