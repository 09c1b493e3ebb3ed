/*
 * Answers the request for the initial flow with a trace line alone.
 */
#include "frontend/stubs.h"

#include "frontend/flow.h"
#include "host/process.h"

namespace orb::frontend {

void go_to_initial_flow() {
    host::trace("go_to_initial_flow");
}

} // namespace orb::frontend
