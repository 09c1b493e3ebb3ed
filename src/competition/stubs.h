// Competition services the start-up calls, until competitions and squads are built.
#pragma once

#include <cstdint>

namespace orb::competition {

void use_builtin_teams();
// The current game type: 0 is the attract-mode demo, 7 training.
extern uint8_t game_type;

} // namespace orb::competition
