// Player services the match calls before they are built.
#pragma once

#include <cstdint>

#include "players/positioning.h"
#include "players/team_ai_phases.h"

namespace orb::match {
struct MatchPlayer;
}

namespace orb::players {

// The kicker's set-shot aim step, run when the kick-power gauge has filled (nothing yet).
void start_set_shot_aim(match::MatchPlayer& kicker);

// Whether the player can reach the ball in the air by a contest of `kind` (with `other` ahead of him,
// or none): 1 with a plan (none yet).
int plan_contest_leap(match::MatchPlayer& player, int32_t kind, match::MatchPlayer* other);

// Human control of the man on the mark (nothing yet).
void man_on_mark_control(match::MatchPlayer& player);

} // namespace orb::players
