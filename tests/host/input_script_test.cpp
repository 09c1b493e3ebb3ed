#include <gtest/gtest.h>

#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "host/headless/input_script.h"

namespace {

using host::ScriptedInput;

TEST(InputScript, ReadsEveryKindAndRefusesWhatItCannotRead) {
    std::vector<ScriptedInput> events;
    std::string error;
    ASSERT_TRUE(host::parse_input_script("# a comment\n\n"
                                         "10 key 200 down\n"
                                         "20 pointer 320 -5\n"
                                         "30 button 1 up\n"
                                         "40 close\n",
                                         &events, &error))
        << error;
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, ScriptedInput::Kind::key);
    EXPECT_EQ(events[0].code, 200);
    EXPECT_TRUE(events[0].down);
    EXPECT_EQ(events[1].y, -5);
    EXPECT_EQ(events[2].code, 1);
    EXPECT_FALSE(events[2].down);
    EXPECT_EQ(events[3].time_ms, 40u);
    for (const char* bad : {"x key 1 down", "10 key 300 down", "10 key 5 pressed", "10 button 3 down",
                            "10 pointer 5", "10 close now", "10 jump"}) {
        events.clear();
        error.clear();
        EXPECT_FALSE(host::parse_input_script(std::string("1 close\n") + bad + "\n", &events, &error)) << bad;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}

TEST(InputScript, AFlipMovesThePacedClockToTheNextBlank) {
    host::HeadlessBackend backend;
    host::use_virtual_clock(5);
    backend.page_flipped();
    EXPECT_EQ(host::clock_ms(), 5u); // pacing off
    backend.set_flip_pacing(true);
    for (uint32_t expected : {17u, 34u, 50u, 67u}) {
        backend.page_flipped();
        EXPECT_EQ(host::clock_ms(), expected);
    }
    host::use_virtual_clock(0);
}

} // namespace
