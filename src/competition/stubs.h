// Competition services the round runners call, until the match launch and the competition screens are
// built: each traces its call.
#pragma once

#include <cstdint>

namespace orb::competition {

// The round results screen with its tournament sprite set; ends as if the user had chosen OK.
void run_round_results_screen();
// The front end's calls: the default game, a team's stored tactics, the interchange limit of the coming
// match.
void default_game();
void apply_stored_tactics(int side);
void set_interchange_limit(int limit);
extern int32_t interchange_limit;

} // namespace orb::competition
