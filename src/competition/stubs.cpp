#include "competition/stubs.h"

#include "frontend/screens.h"
#include "host/process.h"
#include "match/records.h"

namespace orb::competition {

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
