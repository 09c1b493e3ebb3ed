#include "frontend/stubs.h"

namespace orb::frontend {
namespace {
bool quit = false;
}

void run_front_end() {
    // No screen to run yet: the flow has nothing to offer and quits at once.
    request_quit();
}

void request_quit() {
    quit = true;
}
bool quit_requested() {
    return quit;
}
void reset_quit_request() {
    quit = false;
}
void load_language_file() {}
void set_language(int) {}
void select_front_end_fonts() {}

} // namespace orb::frontend
