// Competition services the round runners call, until the match launch and the competition screens are
// built: each call is counted, and the launch leaves scripted scores in the two match teams.
#pragma once

#include <cstdint>

namespace orb::competition {

// Plays the match in the match settings with the display. Takes the next scripted score pair; once they
// run out the home team wins by a point, so a drawn knock-out match still ends.
void launch_match(int more_human_matches);
// The round results screen with its tournament sprite set; leaves `screen_result` at the scripted value.
void run_round_results_screen();

struct LaunchCalls {
    int launches;
    int last_argument;
    int16_t scripted_scores[8][2];
    int scripted_count;
    int round_results_screens;
    int32_t round_results_result;
};
extern LaunchCalls launch_calls;
void reset_launch_calls();

} // namespace orb::competition
