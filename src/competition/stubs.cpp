/*
 * Stands in for the round results screen by tracing the call and setting its answer.
 */
#include "competition/stubs.h"

#include "frontend/screens.h"
#include "host/process.h"
#include "match/records.h"

namespace orb::competition {

void run_round_results_screen() {
    host::trace("run_round_results_screen");
    frontend::runner.screen_result = 1;
}

} // namespace orb::competition
