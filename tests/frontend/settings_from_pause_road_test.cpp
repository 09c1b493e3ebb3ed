// The program on the headless host: the settings screens reached from the in-game menu of a running match,
// against the settings store (two-minute quarters, random weather and 8 MB of replay memory kept there).
// The running match keeps what it was launched with; the store changes only on OK, and only with what
// the screen showed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/input_script.h"
#include "support/support.h"

namespace {

// The store's numbers, by name.
std::map<std::string, std::string> store_words(const std::string& store) {
    std::map<std::string, std::string> words;
    for (const std::string& line : orbtest::lines_of(orbtest::read_file(store))) {
        const size_t value = line.find("\"=dword:");
        if (line.rfind('"', 0) == 0 && value != std::string::npos)
            words[line.substr(1, value - 1)] = line.substr(value + 8);
    }
    return words;
}

// The numbers that differ between two stores, as "name before -> after".
std::vector<std::string> store_changes(const std::map<std::string, std::string>& before,
                                       const std::map<std::string, std::string>& after) {
    std::vector<std::string> changes;
    for (const auto& [name, value] : after) {
        const auto was = before.find(name);
        const std::string old_value = was == before.end() ? "none" : was->second;
        if (old_value != value)
            changes.push_back(name + " " + old_value + " -> " + value);
    }
    for (const auto& [name, value] : before)
        if (after.count(name) == 0)
            changes.push_back(name + " " + value + " -> none");
    return changes;
}

struct Point {
    int x;
    int y;
};

// Where the screens take their clicks.
constexpr Point MENU_MATCH_SETTINGS{305, 200};
constexpr Point MENU_CONFIGURATION{305, 308};
constexpr Point MENU_RESUME{305, 100};
constexpr Point CONFIGURATION_MATCH_OPTIONS{318, 231};
constexpr Point OPTIONS_QUARTER_NEXT{439, 145};
constexpr Point OPTIONS_WEATHER_NEXT{439, 221};
constexpr Point OPTIONS_PUSH_NEXT{439, 297};
constexpr Point OPTIONS_SPEED_NEXT{439, 373};
constexpr Point SETTINGS_REPLAY_NEXT{421, 114};
constexpr Point SETTINGS_PUSH_NEXT{421, 114 + 70};
constexpr Point SETTINGS_FIGHTS_NEXT{421, 324};
constexpr Point SETTINGS_DRAWS_NEXT{421, 324 + 70};
constexpr Point BACK{50, 450};
constexpr Point OK{110, 450};

// A store of two-minute quarters and 8 MB of replay memory (as Configuration, Replay Memory writes it),
// made by a first run of the program; `replay` overrides the replay memory.
std::string prepared_store(const orbtest::TempDir& scratch, const char* replay = "00800000") {
    const std::string store = scratch.path() + "/orb99/registry.txt";
    const std::string start = scratch.write("start.txt", "2000 close\n");
    EXPECT_EQ(orbtest::run_process(orbtest::built_program("orb99"), {"/nm"},
                                   orbtest::headless_road_environment(scratch, start, ""))
                  .exit_code,
              0);
    EXPECT_TRUE(orbtest::set_store_dword(store, "quarter_length", "00000002"));
    EXPECT_TRUE(orbtest::set_store_dword(store, "replay_buffer_size", replay));
    return store;
}

// The match the title starts (the computer on both sides, launched from the store's two-minute quarters,
// random weather and push in the back) as it goes on from the menu.
constexpr const char* AS_LAUNCHED =
    "resume game quarter 2 weather 4 speed 0 push in back 1 fights 0 draws go on 0 automatic toss 0";

// A road through the in-game menu's screens: the clicks made between Escape in a running match and Resume
// Game, with the store's replay memory before it, and the numbers of the store it should change.
struct Row {
    const char* road;
    std::vector<Point> clicks;
    const char* replay_stored;
    std::vector<std::string> changes;
};

// Return on the title starts the match, Escape pauses it, and the clicks follow 3 s apart, the last of
// them Resume Game; the window closes at `close_at`, or 3 s after the last click when it is 0. Answers
// the trace of the run.
std::vector<std::string> play_from_the_pause(orbtest::TempDir& scratch, const std::vector<Point>& clicks,
                                             int64_t close_at = 0) {
    orbtest::InputScript script({28000, 3000, 3000});
    script.key_at(1500, 28);
    script.key_at(25500, 1);
    for (const Point& point : clicks) {
        script.click_at(script.now(), point.x, point.y, 100);
        script.wait(3000);
    }
    script.event_at(close_at != 0 ? close_at : script.now(), "close");
    const std::string trace = scratch.path() + "/trace";
    const auto result = orbtest::run_process(
        orbtest::built_program("orb99"), {"/nm"},
        orbtest::headless_road_environment(scratch, scratch.write("road.txt", script.text()), trace));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return orbtest::lines_of(orbtest::read_file(trace));
}

void walk(const Row& row) {
    SCOPED_TRACE(row.road);
    orbtest::TempDir scratch;
    const std::string store = prepared_store(scratch, row.replay_stored);
    const auto before = store_words(store);
    std::vector<Point> clicks = row.clicks;
    clicks.push_back(MENU_RESUME);
    std::vector<std::string> resumes;
    for (const std::string& line : play_from_the_pause(scratch, clicks))
        if (line.rfind("resume game", 0) == 0)
            resumes.push_back(line);
    EXPECT_EQ(resumes, std::vector<std::string>{AS_LAUNCHED}) << row.road;
    EXPECT_EQ(store_changes(before, store_words(store)), row.changes) << row.road;
}

// Only the replay size and the rules show there. The replay size shown is the one stored, and OK writes
// it only when the player changed it; the rules chosen are the next match's.
TEST(SettingsFromPauseRoad, MatchSettings) {
    const Row rows[] = {
        {"Fights On, OK", {MENU_MATCH_SETTINGS, SETTINGS_FIGHTS_NEXT, OK}, "00800000", {}},
        {"Push In Back Off, Draws Go On, OK",
         {MENU_MATCH_SETTINGS, SETTINGS_PUSH_NEXT, SETTINGS_DRAWS_NEXT, OK},
         "00800000",
         {"push_in_back_infringements 00000001 -> 00000000"}},
        {"Replay Size on from Massive, OK",
         {MENU_MATCH_SETTINGS, SETTINGS_REPLAY_NEXT, OK},
         "00800000",
         {"replay_buffer_size 00800000 -> 00100000"}},
        {"Fights On, OK, a replay memory between the screen's sizes",
         {MENU_MATCH_SETTINGS, SETTINGS_FIGHTS_NEXT, OK},
         "003cc000",
         {}},
    };
    for (const Row& row : rows)
        walk(row);
}

// Configuration, Match Options: all four rows are the next match's.
TEST(SettingsFromPauseRoad, MatchOptions) {
    const Row rows[] = {
        {"4 minutes, Dry, OK",
         {MENU_CONFIGURATION, CONFIGURATION_MATCH_OPTIONS, OPTIONS_QUARTER_NEXT, OPTIONS_WEATHER_NEXT, OK,
          BACK},
         "00800000",
         {"quarter_length 00000002 -> 00000004", "weather_selection 00000004 -> 00000000"}},
        {"Push in the Back Off, Turbo, OK",
         {MENU_CONFIGURATION, CONFIGURATION_MATCH_OPTIONS, OPTIONS_PUSH_NEXT, OPTIONS_SPEED_NEXT, OK, BACK},
         "00800000",
         {"push_in_back_infringements 00000001 -> 00000000", "turbo_mode 00000000 -> 00000001"}},
        {"4 minutes, Dry, Back",
         {MENU_CONFIGURATION, CONFIGURATION_MATCH_OPTIONS, OPTIONS_QUARTER_NEXT, OPTIONS_WEATHER_NEXT, BACK,
          BACK},
         "00800000",
         {}},
    };
    for (const Row& row : rows)
        walk(row);
}

// Match Options from the pause of a two-minute match, 4 minutes and Dry, OK. The
// match plays on in two-minute quarters (its second at most 7440 ticks); the store keeps the choice.
TEST(SettingsFromPauseRoad, MatchOptionsFromThePauseLeaveTheQuartersAsLaunched) {
    orbtest::TempDir scratch;
    const std::string store = prepared_store(scratch);
    std::vector<std::string> road;
    for (const std::string& line :
         play_from_the_pause(scratch,
                             {MENU_CONFIGURATION, CONFIGURATION_MATCH_OPTIONS, OPTIONS_QUARTER_NEXT,
                              OPTIONS_WEATHER_NEXT, OK, BACK, MENU_RESUME},
                             300000))
        if (line.rfind("match o", 0) == 0 || line.rfind("screen match options", 0) == 0 ||
            line == "match phase 21")
            road.push_back(line);
    ASSERT_EQ(road.size(), 6u);
    EXPECT_EQ(road[2], "screen match options");
    EXPECT_EQ(road[3].substr(0, road[3].find(", scores")), "match on, start kind 3, clock 7440");
    EXPECT_EQ(road[4], "match phase 21") << "the quarter-time break";
    const std::string closing = "match off, exit code 0, clock ";
    ASSERT_EQ(road[5].rfind(closing, 0), 0u) << road[5];
    const long clock = std::stol(road[5].substr(closing.size()));
    EXPECT_GT(clock, 0);
    EXPECT_LE(clock, 7440) << "the second quarter runs longer than the first";
    const auto words = store_words(store);
    EXPECT_EQ(words.at("quarter_length"), "00000004");
    EXPECT_EQ(words.at("weather_selection"), "00000000");
}

} // namespace
