// Competition services the round runners call, until the match launch and the competition screens are
// built: each traces its call.
#pragma once

namespace orb::competition {

// Plays the match in the match settings with the display (the argument is not read). For now the home
// team wins by a point, so a drawn knock-out match still ends.
void launch_match(int more_human_matches = 0);
// The round results screen with its tournament sprite set; ends as if the user had chosen OK.
void run_round_results_screen();

} // namespace orb::competition
