#include "competition/stubs.h"

#include "frontend/stubs.h"
#include "host/process.h"
#include "match/records.h"

namespace orb::competition {

void launch_match(int) {
    host::trace("launch_match");
    match::MatchTeam* teams = match::match_state.teams;
    teams[0].score = static_cast<int16_t>(teams[1].score + 1);
    frontend::screen_result = 1;
}

void run_round_results_screen() {
    host::trace("run_round_results_screen");
    frontend::screen_result = 1;
}

} // namespace orb::competition
