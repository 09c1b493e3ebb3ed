// Who can cut off a kick: the time a runner needs to meet a ball leaving the kicker, and the opponent
// best placed to do it.
#pragma once

#include <cstdint>

#include "match/records.h"

namespace orb::players {

// The distance along the ball's path (+y from the kicker) at which a runner at (x, y) meets a ball of speed
// v when he runs at speed u; -1 when he cannot.
double intercept_distance(double x, double y, double v, double u);

// Interception distances of the opposing team, by player slot; 2147483647 for none.
extern int32_t intercept_table[match::TEAM_SLOTS];

// The opponent best placed to intercept the kicker's ball along his facing, filling intercept_table;
// null when nobody can.
match::MatchPlayer* compute_kick_aim(match::MatchPlayer& kicker);

} // namespace orb::players
