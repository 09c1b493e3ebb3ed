// Every test runs on the headless host with a virtual clock, and fatal errors become exceptions.
#include <gtest/gtest.h>

#include "app/fatal.h"
#include "host/backend.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "presentation/match_events.h"

namespace {

[[noreturn]] void throw_fatal(const orb::app::FatalError& error) {
    throw error;
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    host::install_backend(std::make_unique<host::HeadlessBackend>());
    host::use_virtual_clock(0);
    orb::app::set_fatal_hook(throw_fatal);
    // The rules run with the presentation answering them, as in the program.
    orb::presentation::install_match_events();
    return RUN_ALL_TESTS();
}
