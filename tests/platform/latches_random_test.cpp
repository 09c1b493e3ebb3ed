#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/random.h"
#include "platform/window.h"

using namespace orb::platform;

namespace {

// One press is reported by the window's message and by the keyboard device, in either order: it is taken
// once, even when a reader took the first report before the second came.
TEST(KeyLatches, APressLatchesOnceWhicheverSourceReportsItFirst) {
    for (const KeySource first : {KeySource::window, KeySource::device}) {
        const KeySource second = first == KeySource::window ? KeySource::device : KeySource::window;
        reset_window_state();
        press_key(0x3B, first);
        EXPECT_EQ(key_latch_table[0x3B], 1);
        EXPECT_EQ(key_state_table[0x3B], 128);
        key_latch_table[0x3B] = 0; // read
        key_state_table[0x3B] = 0; // taken
        press_key(0x3B, second);
        EXPECT_EQ(key_latch_table[0x3B], 0) << "the same press again";
        EXPECT_EQ(key_state_table[0x3B], 0) << "the same press again";
        // The next press, whoever reports it first.
        press_key(0x3B, second);
        EXPECT_EQ(key_latch_table[0x3B], 1);
        EXPECT_EQ(key_state_table[0x3B], 128);
        key_latch_table[0x3B] = 0;
        press_key(0x3B, first);
        EXPECT_EQ(key_latch_table[0x3B], 0);
    }
    // Without a keyboard device every message press counts.
    reset_window_state();
    for (int press = 0; press < 3; ++press) {
        key_latch_table[0x3B] = 0;
        press_key(0x3B, KeySource::window);
        EXPECT_EQ(key_latch_table[0x3B], 1) << press;
    }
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
