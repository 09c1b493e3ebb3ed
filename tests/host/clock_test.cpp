#include <gtest/gtest.h>

#include "host/clock.h"

namespace {

TEST(Clock, VirtualClockMovesOnlyWhenAdvanced) {
    host::use_virtual_clock(0xFFFFFFF0u);
    EXPECT_EQ(host::clock_ms(), 0xFFFFFFF0u);
    host::advance_clock(10);
    host::sleep_ms(16);               // a sleep on the virtual clock advances it instead of waiting
    EXPECT_EQ(host::clock_ms(), 10u); // and wraps like the system's tick count
    host::use_real_clock();
    const uint32_t before = host::clock_ms();
    host::sleep_ms(5);
    EXPECT_GE(host::clock_ms() - before, 5u);
    host::use_virtual_clock(0);
}

} // namespace
