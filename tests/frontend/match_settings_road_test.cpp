// The program on the headless host: the match settings screen, from a paused match and from the menus,
// against the settings store (two-minute quarters and random weather kept there).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/input_script.h"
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

// Before a friendly match (Menus, Play, Exhibition: its match settings come first), against a store of
// Wet weather and Turbo speed. The screen shows its own Clear and Normal, but those rows are stored only
// when the player changes them: Back, OK, or OK with only another row changed keep the store's Wet and
// Turbo; the weather moved on to Random is stored. The replay size shown is the one stored (8 MB,
// Massive), and OK keeps it.
TEST(MatchSettingsRoad, BeforeAMatchOnlyOkWritesTheStore) {
    const struct {
        const char* road;
        std::vector<std::pair<int, int>> clicks;
        const char* weather;
    } roads[] = {
        {"Back", {{50, 450}}, "00000002"},
        {"OK", {{110, 450}}, "00000002"},
        {"Fights On, OK", {{421, 324}, {110, 450}}, "00000002"},
        {"Weather on to Random, OK", {{249, 184}, {110, 450}}, "00000004"},
    };
    for (const auto& road : roads) {
        orbtest::TempDir scratch;
        const std::string store = two_minute_store(scratch);
        ASSERT_TRUE(orbtest::set_store_dword(store, "replay_buffer_size", "00800000"));
        ASSERT_TRUE(orbtest::set_store_dword(store, "weather_selection", "00000002"));
        ASSERT_TRUE(orbtest::set_store_dword(store, "turbo_mode", "00000001"));
        orbtest::InputScript s({3000, 3000, 3000});
        s.click(180, 458); // the title's Menus
        s.click(320, 170); // Play
        s.click(320, 190); // Exhibition: its match settings
        for (const auto& [x, y] : road.clicks)
            s.click(x, y);
        s.close();
        const std::string trace = scratch.path() + "/trace";
        const auto result = orbtest::run_process(
            orbtest::built_program("orb99"), {"/nm"},
            orbtest::headless_road_environment(scratch, scratch.write("menus.txt", s.text()), trace));
        EXPECT_EQ(result.exit_code, 0) << road.road << result.err;
        const std::vector<std::string> trace_lines = orbtest::lines_of(orbtest::read_file(trace));
        ASSERT_NE(std::find(trace_lines.begin(), trace_lines.end(), "screen match settings"),
                  trace_lines.end())
            << road.road;
        EXPECT_TRUE(stores(store, "quarter_length", "00000002")) << road.road;
        EXPECT_TRUE(stores(store, "weather_selection", road.weather)) << road.road;
        EXPECT_TRUE(stores(store, "turbo_mode", "00000001")) << road.road;
        EXPECT_TRUE(stores(store, "replay_buffer_size", "00800000")) << road.road;
    }
}

// The next match plays what the player chose or what is stored, never what a screen he only looked at
// shows on entry.
constexpr int RETURN = 28;
constexpr int ESCAPE = 1;
// The title's match at two-minute quarters has its final siren between 740 s and 750 s (its last Return)
// and shows its results by 770 s. The course of play sets these: a change to it may move them.
constexpr int64_t SIREN_BY = 750000;
constexpr int64_t RESULTS_BY = 770000;

struct Played {
    std::vector<std::string> trace;
    std::string store;
};

// `road` walked from the start of a program run on a store of two-minute quarters; the window closed at
// its end.
Played play(orbtest::InputScript& road, const std::vector<std::pair<const char*, const char*>>& stored = {}) {
    orbtest::TempDir scratch;
    Played played;
    played.store = two_minute_store(scratch);
    for (const auto& [name, hex] : stored)
        EXPECT_TRUE(orbtest::set_store_dword(played.store, name, hex)) << name;
    road.close();
    const std::string trace = scratch.path() + "/trace";
    const auto result = orbtest::run_process(
        orbtest::built_program("orb99"), {"/nm"},
        orbtest::headless_road_environment(scratch, scratch.write("road.txt", road.text()), trace));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    played.trace = orbtest::lines_of(orbtest::read_file(trace));
    played.store = orbtest::read_file(played.store);
    return played;
}

std::vector<std::string> starting_with(const std::vector<std::string>& lines, const std::string& head) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(head, 0) == 0)
            found.push_back(line);
    return found;
}

// Fights On chosen from the pause waits for the next match. Between the two matches the Exhibition's
// Match Settings is only looked at and left by Back: the next match from the title still plays Fights
// On, and the store's random weather, not the screen's Clear.
TEST(MatchSettingsRoad, ARuleChosenInAPauseOutlivesALookAtTheExhibitionsSettings) {
    orbtest::InputScript s({1500, 3000, 3000});
    s.key(RETURN, 24000); // the title's match, the computer on both sides
    s.key(ESCAPE);
    s.click(305, 208);   // Match Settings
    s.click(421, 324);   // Fights: On
    s.click(110, 450);   // OK
    s.click(305, 343);   // Exit Game
    s.key(RETURN, 5000); // yes: the title
    s.click(180, 458);   // Menus
    s.click(320, 170);   // Play
    s.click(320, 190);   // Exhibition: its match settings
    s.click(50, 450);    // Back
    s.key(ESCAPE);
    s.key(ESCAPE);        // the title
    s.key(RETURN, 24000); // the next match
    s.key(ESCAPE);
    s.click(305, 100, 5000); // Resume Game
    const Played played = play(s);
    EXPECT_EQ(starting_with(played.trace, "screen match settings").size(), 2u);
    EXPECT_EQ(starting_with(played.trace, "launch settings"),
              (std::vector<std::string>{"launch settings quarter 2 weather 4 difficulty 50",
                                        "launch settings quarter 2 weather 4 difficulty 50"}));
    EXPECT_EQ(
        starting_with(played.trace, "resume game"),
        std::vector<std::string>{"resume game quarter 2 weather 4 speed 0 push in back 1 fights 100 draws go "
                                 "on 0 automatic toss 0"});
}

// Random weather chosen for an afternoon exhibition: the match draws its weather, the store keeps Random
// for the matches to come.
TEST(MatchSettingsRoad, ADaylightMatchKeepsTheStoredRandomWeather) {
    orbtest::InputScript s({3000, 3000, 3000});
    s.click(180, 458);    // the title's Menus
    s.click(320, 170);    // Play
    s.click(320, 190);    // Exhibition: its match settings
    s.click(249, 394);    // Match Time: Afternoon
    s.click(249, 184);    // Weather: Random
    s.click(110, 450);    // OK
    s.click(130, 460);    // the clubs' OK
    s.key(RETURN, 20000); // the controller screen's OK: the match
    const Played played = play(s, {{"weather_selection", "00000002"}});
    EXPECT_EQ(starting_with(played.trace, "friendly match type").size(), 1u);
    ASSERT_EQ(starting_with(played.trace, "launch settings"),
              std::vector<std::string>{"launch settings quarter 4 weather 4 difficulty 50"});
    EXPECT_NE(played.store.find("\"weather_selection\"=dword:00000004"), std::string::npos);
}

// The title's match at two-minute quarters; from its pause Configuration, Match Options: 4 minutes, OK,
// for the matches to come. Return every ten seconds takes the match on from its half-time break; after
// the final siren the results, then the Locker Room Debrief's Match Statistics. They describe the match
// played: two-minute quarters.
TEST(MatchSettingsRoad, StatisticsAfterTheMatchGiveTheQuartersItWasPlayedAt) {
#ifdef ORB99_SANITIZED
    // A whole match takes ten seconds of processor in a plain build, several times that under the
    // sanitizers; there MatchStatistics.TheHeaderDescribesTheMatchPlayed checks where the header looks.
    GTEST_SKIP() << "a whole match is too long under the sanitizers";
#endif
    orbtest::InputScript s({1500, 3000, 3000});
    s.key(RETURN, 24000); // the title's match, the computer on both sides
    s.key(ESCAPE);
    s.click(305, 316); // Configuration
    s.click(318, 231); // Match Options
    s.click(439, 145); // Quarter Length: 4 minutes
    s.click(110, 450); // OK
    s.click(50, 450);  // Back
    s.click(305, 100); // Resume Game
    while (s.now() < SIREN_BY)
        s.key(RETURN, 10000);
    s.wait(RESULTS_BY - s.now());
    s.key(RETURN, 5000); // the results: the debrief
    s.click(305, 165);   // Match Statistics
    const Played played = play(s);
    EXPECT_EQ(starting_with(played.trace, "match phase 16").size(), 1u) << "the final siren";
    EXPECT_EQ(starting_with(played.trace, "in-game menu debrief").size(), 1u);
    const std::vector<std::string> statistics = starting_with(played.trace, "statistics ");
    ASSERT_EQ(statistics.size(), 1u);
    EXPECT_NE(statistics[0].find("Quarter Length: 2 mins"), std::string::npos) << statistics[0];
}

} // namespace
