// Each test starts with none of the input an earlier test scripted: a movie ended by the first key of a
// scripted press left the press's sync and key-up to come due in whatever test ran next.
#include <gtest/gtest.h>

#include "host/clock.h"
#include "host/headless/headless_backend.h"

namespace {

bool stale_input_ran = false;

// Declared first, so run first: its press outlives it.
TEST(TestIsolation, APressOutlivingItsTest) {
    host::headless_backend()->script_event(100, [] {});
    host::headless_backend()->script_event(150, [] { stale_input_ran = true; });
    EXPECT_EQ(host::headless_backend()->scripted_events(), 2u);
}

TEST(TestIsolation, TheNextTestMeetsNoneOfItsInput) {
    EXPECT_EQ(host::headless_backend()->scripted_events(), 0u);
    host::use_virtual_clock(1000);
    host::advance_clock(300);
    host::headless_backend()->poll_input();
    EXPECT_FALSE(stale_input_ran);
    host::use_virtual_clock(0);
}

} // namespace
