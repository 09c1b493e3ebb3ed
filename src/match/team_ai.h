// The team AI's dispatch: one handler a tick by the match phase, posting the orders both teams should
// follow; open play's handler with the pressure on the ball, the boundary, the scuffle's pairing and
// fight, the mark played on and the coin toss.
#pragma once

#include <cstdint>

#include "match/records.h"

namespace orb::match {

void dispatch_team_ai();
void team_ai_open_play();
void carrier_kick_directions(MatchPlayer& player);
// Sends opponents of the target (the carrier or the ball's designated player) after him; `nearest` is the
// carrier's nearest opponent, may be null.
void pressure_ball(MatchPlayer& target, MatchPlayer* nearest);
void scan_opponents(MatchPlayer& player);
void team_ai_boundary();
void team_ai_pair_up();
void team_ai_pair_scuffle();
void team_ai_mark_play_on();
void team_ai_toss_wait();
void team_ai_toss();
void team_ai_toss_call();
void team_ai_toss_return();

// The players' start spots by number, for the side that is not mirrored.
extern const int32_t start_table[24][2];

} // namespace orb::match
