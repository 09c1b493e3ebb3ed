// The program on the headless host: the match settings screen, from a paused match and from the menus,
// against the settings store (two-minute quarters and random weather kept there).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

// A store of two-minute quarters, made by a first run of the program.
std::string two_minute_store(const orbtest::TempDir& scratch) {
    const std::string store = orbtest::store_made_with(scratch, "quarter_length", "00000002");
    EXPECT_FALSE(store.empty());
    return store;
}

bool stores(const std::string& store, const std::string& name, const std::string& hex) {
    return orbtest::read_file(store).find("\"" + name + "\"=dword:" + hex) != std::string::npos;
}

// A computer match paused in its first quarter; Match Settings, left by Back or by OK at once; Resume
// Game; the match played into its second quarter. That quarter is as long as the match's first (two
// minutes: at most 7440 ticks on the clock), and the store holds what it held.
TEST(MatchSettingsRoad, LookingInAPausedMatchChangesNeitherTheMatchNorTheStore) {
    const struct {
        const char* leave;
        int x;
    } leavings[] = {{"Back", 50}, {"OK", 110}};
    for (const auto& leaving : leavings) {
        orbtest::TempDir scratch;
        const std::string store = two_minute_store(scratch);
        const std::string script =
            scratch.write("pause.txt", "1500 key 28 down\n1650 key 28 up\n"
                                       "25500 key 1 down\n25650 key 1 up\n"
                                       // Match Settings, then Back or OK
                                       "28000 pointer 305 208\n28100 button 0 down\n28250 button 0 up\n"
                                       "31000 pointer " +
                                           std::to_string(leaving.x) +
                                           " 450\n31100 button 0 down\n31250 button 0 up\n"
                                           // Resume Game
                                           "34000 pointer 305 100\n34100 button 0 down\n34250 button 0 up\n"
                                           "300000 close\n");
        const std::string trace = scratch.path() + "/trace";
        const auto result = orbtest::run_process(orbtest::built_program("orb99"), {"/nm"},
                                                 orbtest::headless_road_environment(scratch, script, trace));
        EXPECT_EQ(result.exit_code, 0) << leaving.leave << result.err;
        std::vector<std::string> road;
        for (const std::string& line : orbtest::lines_of(orbtest::read_file(trace)))
            if (line.rfind("match o", 0) == 0 || line.rfind("screen match settings", 0) == 0 ||
                line == "match phase 21")
                road.push_back(line);
        ASSERT_EQ(road.size(), 6u) << leaving.leave;
        EXPECT_EQ(road[0], "match on, start kind 0, clock 7440, scores 0 0") << leaving.leave;
        EXPECT_EQ(road[2], "screen match settings") << leaving.leave;
        EXPECT_EQ(road[3].substr(0, road[3].find(", scores")), "match on, start kind 3, clock 7440")
            << leaving.leave;
        EXPECT_EQ(road[4], "match phase 21") << "the quarter-time break" << leaving.leave;
        const std::string& last = road[5];
        ASSERT_EQ(last.rfind("match off, exit code 0, clock ", 0), 0u) << last;
        const long clock = std::stol(last.substr(std::string("match off, exit code 0, clock ").size()));
        EXPECT_GT(clock, 0) << leaving.leave;
        EXPECT_LE(clock, 7440) << leaving.leave << ": the second quarter runs longer than the first";
        EXPECT_TRUE(stores(store, "quarter_length", "00000002")) << leaving.leave;
        EXPECT_TRUE(stores(store, "weather_selection", "00000004")) << leaving.leave;
    }
}

// Before a friendly match (Menus, Play, Exhibition: its match settings come first): Back leaves the store
// as it was; OK keeps the weather shown, the screen's own Clear, for the matches to come. The replay size
// shown is the one stored (8 MB, Massive), and OK keeps it.
TEST(MatchSettingsRoad, BeforeAMatchOnlyOkWritesTheStore) {
    const struct {
        const char* leave;
        int x;
        const char* weather;
    } leavings[] = {{"Back", 50, "00000004"}, {"OK", 110, "00000003"}};
    for (const auto& leaving : leavings) {
        orbtest::TempDir scratch;
        const std::string store = two_minute_store(scratch);
        ASSERT_TRUE(orbtest::set_store_dword(store, "replay_buffer_size", "00800000"));
        const std::string script =
            scratch.write("menus.txt", "3000 pointer 180 458\n3100 button 0 down\n3250 button 0 up\n"
                                       "6000 pointer 320 170\n6100 button 0 down\n6250 button 0 up\n"
                                       "9000 pointer 320 190\n9100 button 0 down\n9250 button 0 up\n"
                                       "12000 pointer " +
                                           std::to_string(leaving.x) +
                                           " 450\n12100 button 0 down\n12250 button 0 up\n"
                                           "15000 close\n");
        const std::string trace = scratch.path() + "/trace";
        const auto result = orbtest::run_process(orbtest::built_program("orb99"), {"/nm"},
                                                 orbtest::headless_road_environment(scratch, script, trace));
        EXPECT_EQ(result.exit_code, 0) << leaving.leave << result.err;
        const std::vector<std::string> trace_lines = orbtest::lines_of(orbtest::read_file(trace));
        ASSERT_NE(std::find(trace_lines.begin(), trace_lines.end(), "screen match settings"),
                  trace_lines.end())
            << leaving.leave;
        EXPECT_TRUE(stores(store, "quarter_length", "00000002")) << leaving.leave;
        EXPECT_TRUE(stores(store, "weather_selection", leaving.weather)) << leaving.leave;
        EXPECT_TRUE(stores(store, "replay_buffer_size", "00800000")) << leaving.leave;
    }
}

} // namespace
