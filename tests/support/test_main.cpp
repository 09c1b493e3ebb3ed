// Every test runs on the headless host with a virtual clock, and fatal errors become exceptions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/layers.h"
#include "base/fatal.h"
#include "host/backend.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "support/support.h"

namespace {

[[noreturn]] void throw_fatal(const orb::base::FatalError& error) {
    throw error;
}

// A test that ends before all its scripted input came due (a movie ended by the first key of a press, say)
// leaves none of it to come due in the next test.
class DropLeftoverInput : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        if (host::HeadlessBackend* headless = host::headless_backend())
            headless->drop_scripted_events();
    }
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
#ifdef ORB99_SANITIZED
    // The programs the tests start take the leak check's list of what the system's libraries keep.
    const char* options = std::getenv("LSAN_OPTIONS");
    const std::string suppressed =
        (options != nullptr && options[0] != '\0' ? std::string(options) + ":" : "") +
        "suppressions=" + orbtest::fixture_dir() + "/system_libraries.supp";
    setenv("LSAN_OPTIONS", suppressed.c_str(), 1);
#endif
    host::install_backend(std::make_unique<host::HeadlessBackend>());
    testing::UnitTest::GetInstance()->listeners().Append(new DropLeftoverInput);
    orb::app::connect_layers();
    host::use_virtual_clock(0);
    orb::base::set_fatal_hook(throw_fatal);
    return RUN_ALL_TESTS();
}
