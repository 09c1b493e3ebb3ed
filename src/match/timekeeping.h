// The umpire's time-keeper and scorer: the siren with time on for stoppages, the ends of periods, goals
// and behinds from the ball's goal test, and the kick-in after a behind with its set plays and leads.
#pragma once

#include <cstdint>

#include "match/records.h"

namespace orb::match {

void keep_match_time();
void end_period();
void check_score();
void handle_goal();
// True once the behind is settled (the ball down or held) and the kick-in mark is set.
bool handle_behind();
void prepare_kickin();
// Phase 58: the kick-in set play the kicking team chose.
void kickin_set_up();
// The kick-in plan whose set play a phase of 59..70 runs (1..6); -1 for any other phase.
int kickin_plan_of_phase(uint8_t phase);
// Phases 59, 65, 67, 69: the lead's timing.
void kickin_lead_timing();
int32_t kickin_lead_delay(const MatchPlayer& lead, int32_t x, int32_t y);

} // namespace orb::match
