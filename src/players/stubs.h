// Player services the match calls before they are built.
#pragma once

#include <cstdint>

#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/team_ai_phases.h"

namespace orb::match {
struct MatchPlayer;
}

namespace orb::players {

// Whether the player can reach the ball in the air by a contest of `kind` (with `other` ahead of him,
// or none): 1 with a plan (none yet).
int plan_contest_leap(match::MatchPlayer& player, int32_t kind, match::MatchPlayer* other);

} // namespace orb::players
