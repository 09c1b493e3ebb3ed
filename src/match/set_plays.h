// The set plays of kick-outs and set shots: each team's row of eight choices, the option in force turning
// through four, the kicker's aim zone on the ground and the wheel. The team AI, the umpire's restarts and
// the human control step them once a call.
#pragma once

#include <cstdint>

#include "match/records.h"

namespace orb::match {

inline constexpr int PLAN_OPTIONS = 4;
inline constexpr int WHEEL_POSITIONS = 11;

// Clears the plan in force and its turn, then sets up the row, circle or wheel of `kind` (6, 7, 13, 14).
void set_play_reset(int team, int kind, int count);
// One step of kind 0..14 (2, 3, 8 and 9 do nothing).
void set_play_positions(int team, int kind, int count);
// Lays `count` entries round the choice circle from entry `first`; nothing when `skip` is set or the count
// is 0.
void lay_out_plan_circle(int team, int skip, int first, int count);

// An option's aim zone: half-extents across and along the kick.
struct AimZone {
    int32_t x;
    int32_t y;
};
AimZone option_aim_zone(int option);

// Writes the shared pattern table: pattern k holds option k's points (lateral, back), ended by (0, 0).
// The throw-in line-ups place their players by it and the ground markers show it.
void fill_set_play_patterns();

} // namespace orb::match
