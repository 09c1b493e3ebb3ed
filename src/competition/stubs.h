// Competition services the round runners call, until the match launch and the competition screens are
// built: each traces its call.
#pragma once

namespace orb::competition {

// The round results screen with its tournament sprite set; ends as if the user had chosen OK.
void run_round_results_screen();
} // namespace orb::competition
