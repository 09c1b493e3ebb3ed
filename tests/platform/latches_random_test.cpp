#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/random.h"
#include "platform/window.h"

using namespace orb::platform;

namespace {

TEST(KeyLatches, SetOnlyWhenAKeyGoesDown) {
    reset_window_state();
    press_key(0x3B);
    EXPECT_EQ(key_latch_table[0x3B], 1);
    EXPECT_EQ(key_state_table[0x3B], 128);
    key_latch_table[0x3B] = 0; // read
    press_key(0x3B);           // still held: no new press
    EXPECT_EQ(key_latch_table[0x3B], 0);
    key_state_table[0x3B] = 0;
    press_key(0x3B);
    EXPECT_EQ(key_latch_table[0x3B], 1);
    reset_window_state();
    EXPECT_EQ(key_latch_table[0x3B], 0);
}

TEST(ProgramRandom, SeededSequencesRepeatWithinRange) {
    const auto draw = [](uint32_t seed) {
        seed_random(seed);
        std::vector<int32_t> values;
        for (int i = 0; i < 1000; ++i)
            values.push_back(random_number());
        return values;
    };
    const std::vector<int32_t> first = draw(42);
    EXPECT_EQ(first, draw(42));
    EXPECT_NE(first, draw(43));
    int32_t high = 0;
    for (int32_t value : first) {
        ASSERT_GE(value, 0);
        ASSERT_LE(value, RANDOM_MAX);
        high = std::max(high, value);
    }
    EXPECT_GT(high, 30000);
}

} // namespace
