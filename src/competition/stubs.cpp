#include "competition/stubs.h"

#include "frontend/screens.h"
#include "host/process.h"
#include "match/records.h"

namespace orb::competition {

void launch_match(int) {
    host::trace("launch_match");
    match::MatchTeam* teams = match::match_state.teams;
    teams[0].score = static_cast<int16_t>(teams[1].score + 1);
    frontend::runner.screen_result = 1;
}

void default_game() {}
void apply_stored_tactics(int) {}
int32_t interchange_limit = 4;
void set_interchange_limit(int limit) {
    interchange_limit = limit;
}

void run_round_results_screen() {
    host::trace("run_round_results_screen");
    frontend::runner.screen_result = 1;
}

} // namespace orb::competition
