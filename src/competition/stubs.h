// Competition services the start-up calls, until competitions and squads are built.
#pragma once

namespace orb::competition {

void use_builtin_teams();

} // namespace orb::competition
