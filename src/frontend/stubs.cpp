#include "frontend/stubs.h"

#include "frontend/flow.h"
#include "host/process.h"

namespace orb::frontend {

void run_post_match_screens() {
    host::trace("run_post_match_screens");
}
void go_to_initial_flow() {
    host::trace("go_to_initial_flow");
}

} // namespace orb::frontend
