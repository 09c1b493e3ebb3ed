/*
 * Checks how a text script of input becomes timed events and how such events drive the virtual
 * clock. The first tests hand text to the parser and look at the events or the error that come
 * back, once through a whole program run. The later ones queue callbacks on a backend of their own
 * and let waits or page flips move the clock. That clock is shared with other tests, so the ones
 * that set it put it back to 0 at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "host/headless/input_script.h"
#include "support/support.h"

namespace {

using host::ScriptedInput;

TEST(InputScript, ReadsEveryKindAndRefusesWhatItCannotRead) {
    std::vector<ScriptedInput> events;
    std::string error;
    ASSERT_TRUE(host::parse_input_script("# a comment\n\n"
                                         "10 key 200 down\n"
                                         "20 pointer 320 -5\n"
                                         "30 button 1 up\n"
                                         "40 close\n"
                                         "50 dialog ok 1001:1 1002:0\n"
                                         "60 dialog cancel\n"
                                         "70 shot\n",
                                         &events, &error))
        << error;
    // Nine lines give seven events: the comment and the blank line leave nothing behind, so the
    // indices below count commands alone.
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[6].kind, ScriptedInput::Kind::shot);
    EXPECT_EQ(events[4].kind, ScriptedInput::Kind::dialog);
    EXPECT_TRUE(events[4].down);
    EXPECT_EQ(events[4].choices, (std::vector<std::pair<int32_t, int32_t>>{{1001, 1}, {1002, 0}}));
    EXPECT_FALSE(events[5].down);
    EXPECT_TRUE(events[5].choices.empty());
    EXPECT_EQ(events[0].kind, ScriptedInput::Kind::key);
    EXPECT_EQ(events[0].code, 200);
    EXPECT_TRUE(events[0].down);
    EXPECT_EQ(events[1].y, -5);
    EXPECT_EQ(events[2].code, 1);
    EXPECT_FALSE(events[2].down);
    EXPECT_EQ(events[3].time_ms, 40u);
    // Mostly near misses of lines that pass above: key code 200 is read but 300 is not, and
    // "close" is read but "close now" has a word too many.
    for (const char* bad : {"x key 1 down", "10 key 300 down", "10 key 5 pressed", "10 button 3 down",
                            "10 pointer 5", "10 close now", "10 jump", "10 dialog", "10 dialog yes",
                            "10 dialog ok 1001", "10 dialog ok 1001:-1", "10 dialog ok 1001:2x",
                            "10 shot now"}) {
        events.clear();
        error.clear();
        EXPECT_FALSE(host::parse_input_script(std::string("1 close\n") + bad + "\n", &events, &error)) << bad;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}

TEST(InputScript, TimesBeyondTheWrappingClockAreRefused) {
    // The 32-bit clock tells earlier from later only within 2^31 ms.
    std::vector<ScriptedInput> events;
    std::string error;
    // 2147483647 is 2^31 - 1, the last time accepted; one more is refused below.
    EXPECT_TRUE(host::parse_input_script("2147483647 key 1 down\n", &events, &error)) << error;
    for (const char* far : {"2147483648 key 1 down", "3000000000 close", "4294967295 key 1 up"}) {
        error.clear();
        EXPECT_FALSE(host::parse_input_script(std::string("10 close\n") + far + "\n", &events, &error))
            << far;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }

    // Such a script, once a program sat waiting for its first event for ever.
    orbtest::TempDir scratch;
    const std::string script =
        scratch.write("far.txt", "2147483648 key 1 down\n3000000000 key 1 up\n");
    // The time limit turns a hang into a failed check. A refused script ends the program with code
    // 1 and names the line.
    const auto result = orbtest::run_process(orbtest::built_program("orb99"), {},
                                             orbtest::headless_program_environment(scratch, script), 20000);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("line 1"), std::string::npos) << result.err;
}

TEST(InputScript, FarAndNearEventsRunInOrderAndEveryWaitGetsOn) {
    host::HeadlessBackend backend;
    host::use_virtual_clock(0);
    std::vector<int> ran;
    // Queued out of order, and straight on the backend, which takes delays that the parser
    // refuses.
    backend.script_event(3000000000u, [&] { ran.push_back(3); });
    backend.script_event(10, [&] { ran.push_back(1); });
    backend.script_event(2147483648u, [&] { ran.push_back(2); });
    std::vector<uint32_t> times;
    for (int wait = 0; wait < 3; ++wait) {
        // One wait moves the clock to the next due event and runs it, so the time read after it is
        // that event's due time.
        backend.wait_events();
        times.push_back(host::clock_ms());
    }
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(times, (std::vector<uint32_t>{10, 2147483648u, 3000000000u}));
    // Past the wrap of the 32-bit clock the order still holds.
    backend.script_event(2000000000u, [&] { ran.push_back(5); });
    // Delays count from the present 3000000000. This one falls due at 205032704 after the wrap and
    // the one before it at 705032704, so both look smaller than the clock.
    backend.script_event(1500000000u, [&] { ran.push_back(4); });
    backend.wait_events();
    backend.wait_events();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(host::clock_ms(), 3000000000u + 2000000000u);
    host::use_virtual_clock(0);
}

TEST(InputScript, AFlipMovesThePacedClockToTheNextBlank) {
    host::HeadlessBackend backend;
    host::use_virtual_clock(5);
    backend.page_flipped();
    EXPECT_EQ(host::clock_ms(), 5u); // pacing off
    backend.set_flip_pacing(true);
    // Sixty blanks a second, rounded up to whole milliseconds: 16.67 gives 17, 33.33 gives 34,
    // then 50, and 66.67 gives 67.
    for (uint32_t expected : {17u, 34u, 50u, 67u}) {
        backend.page_flipped();
        EXPECT_EQ(host::clock_ms(), expected);
    }
    host::use_virtual_clock(0);
}

} // namespace
