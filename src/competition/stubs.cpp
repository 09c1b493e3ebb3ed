#include "competition/stubs.h"

#include "frontend/stubs.h"
#include "match/records.h"

namespace orb::competition {

LaunchCalls launch_calls{0, 0, {}, 0, 0, 1};

void reset_launch_calls() {
    launch_calls = LaunchCalls{};
    launch_calls.round_results_result = 1;
}

void launch_match(int more_human_matches) {
    LaunchCalls& calls = launch_calls;
    match::MatchTeam* teams = match::match_state.teams;
    if (calls.launches < calls.scripted_count && calls.launches < 8) {
        teams[0].score = calls.scripted_scores[calls.launches][0];
        teams[1].score = calls.scripted_scores[calls.launches][1];
    } else {
        teams[0].score = static_cast<int16_t>(teams[1].score + 1);
    }
    ++calls.launches;
    calls.last_argument = more_human_matches;
    frontend::screen_result = 1;
}

void run_round_results_screen() {
    ++launch_calls.round_results_screens;
    frontend::screen_result = launch_calls.round_results_result;
}

} // namespace orb::competition
