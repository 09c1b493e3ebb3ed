// The program on the headless host: a key pressed in the match is taken once, by what shows when it comes,
// whatever screen or view the player left just before (a press taken or ignored there is not kept for
// the match, nor a press of the match for the replay viewer).
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "support/input_script.h"
#include "support/support.h"

namespace {

constexpr int ESCAPE = 1;
constexpr int RETURN = 28;
constexpr int LEFT = 203;
constexpr int R = 19;
constexpr int P = 25;
constexpr int PAUSE = 197;
constexpr int Z = 44;
constexpr int X = 45;
constexpr int C = 46;
constexpr int V = 47;

// Keys and clicks at the times given, written in the order of their times; a click presses 100 ms after
// the pointer came.
using Script = orbtest::InputScript;
constexpr int CLICK_PRESS_MS = 100;

// The lines of a run's trace that tell what the keys did, from the match's start: the viewer, the frame
// hold, the screens, the match taken up and the coin tossed. (No frame is taken as a mark of time: a
// picture made costs more than the rest of the run.)
std::vector<std::string> key_road(const std::vector<std::string>& trace) {
    std::vector<std::string> road;
    for (const std::string& line : trace) {
        if (line.find("replay_view") != std::string::npos || line.rfind("hold frame", 0) == 0 ||
            line.rfind("screen ", 0) == 0 || line == "match phase 20")
            road.push_back(line);
        else if (line.rfind("match on", 0) == 0)
            road.push_back(line.substr(0, line.find(", clock")));
    }
    road.erase(road.begin(), std::find(road.begin(), road.end(), "match on, start kind 0"));
    return road;
}

std::vector<std::string> run_road(const std::string& script_text, const char* switches = "/nm") {
    orbtest::TempDir scratch;
    const std::string script = scratch.write("keys.txt", script_text);
    const std::string trace = scratch.path() + "/trace";
    const auto result =
        orbtest::run_process(orbtest::built_program("orb99"), {switches},
                             orbtest::headless_road_environment(scratch, script, trace), 550000);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return orbtest::lines_of(orbtest::read_file(trace));
}

// Menus, Escape back to the controller screen, Return, then R in the match: the viewer opens and stays
// open, so the Escape that leaves it is not the match's; R inside it does nothing, there or after.
TEST(KeyPressRoad, RAfterTheWelcomeScreensEscapeOpensTheViewerOnceOnBothDisplays) {
    for (const char* switches : {"/nm", "/3d /nm"}) {
        Script s;
        s.click_at(3000, 180, 458, CLICK_PRESS_MS); // Menus
        s.key_at(6000, ESCAPE);
        s.key_at(9000, RETURN);
        s.key_at(27500, R);
        s.key_at(30000, R);
        s.key_at(33000, ESCAPE);
        s.event_at(39000, "close");
        const std::vector<std::string> expected = {"match on, start kind 0", "begin_replay_view",
                                                   "end_replay_view"};
        EXPECT_EQ(key_road(run_road(s.text_by_time(), switches)), expected) << switches;
    }
}

// What the player left just before the match's keys are pressed, and what leaving it traces in the match.
struct Leaving {
    const char* name;
    void (*walk)(Script&);
    std::vector<std::string> road;
    int button; // the one of the four buttons pressed after this leaving
};

const std::vector<std::string>& menu_road() {
    static const std::vector<std::string> road = {"screen In game menu", "match on, start kind 3"};
    return road;
}

const Leaving LEAVINGS[] = {
    {"the controller screen after the welcome screen",
     [](Script& s) {
         s.click_at(1000, 180, 458, CLICK_PRESS_MS); // Menus
         s.key_at(3000, ESCAPE);
     },
     {},
     Z},
    {"the in-game menu",
     [](Script& s) {
         s.key_at(26000, ESCAPE);
         s.click_at(29000, 305, 100, CLICK_PRESS_MS); // Resume Game
     },
     menu_road(), X},
    {"a screen of the in-game menu",
     [](Script& s) {
         s.key_at(24000, ESCAPE);
         s.click_at(26000, 305, 262, CLICK_PRESS_MS); // a club's statistics
         s.key_at(28000, ESCAPE);
         s.click_at(30000, 305, 100, CLICK_PRESS_MS);
     },
     {"screen In game menu", "screen match statistics", "screen In game menu", "match on, start kind 3"},
     C},
    {"the replay viewer",
     [](Script& s) {
         s.key_at(26000, R);
         s.key_at(28000, R);
         s.key_at(30000, ESCAPE);
     },
     {"begin_replay_view", "end_replay_view"},
     V},
    {"the frame hold",
     [](Script& s) {
         s.key_at(26000, P);
         s.key_at(28000, P);
     },
     {"hold frame", "hold frame ends"},
     Z},
    {"the Pause key", [](Script& s) { s.key_at(26000, PAUSE); }, {}, X},
};

// Each of the match's keys pressed once in the toss's wait for the keyboard's button, after the player
// has left one screen or view that reads keys: R opens the viewer until Escape, P holds the frame until P
// again, Escape opens the in-game menu until Resume Game, a button tosses the coin. The four runs go side
// by side; each screen left is a test of its own, so that they can run apart.
void expect_each_key_acts_once_after(const Leaving& leaving) {
    struct Press {
        int key;
        int leave_key; // what takes its effect away: a key, or 0 for a click on Resume Game
        std::vector<std::string> road;
    };
    const Press presses[] = {
        {R, ESCAPE, {"begin_replay_view", "end_replay_view"}},
        {P, P, {"hold frame", "hold frame ends"}},
        {ESCAPE, 0, menu_road()},
    };

    struct Case {
        std::string name;
        std::string script;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases;
    const auto start = [&](Script& s) {
        // The keyboard on the home side, the match started from the controller screen.
        s.key_at(5000, LEFT);
        s.click_at(6000, 135, 461, CLICK_PRESS_MS);
        leaving.walk(s);
    };
    const auto expect = [&](const std::vector<std::string>& key_road) {
        std::vector<std::string> road = {"match on, start kind 0"};
        road.insert(road.end(), leaving.road.begin(), leaving.road.end());
        road.insert(road.end(), key_road.begin(), key_road.end());
        return road;
    };
    for (const Press& press : presses) {
        Script s;
        start(s);
        s.key_at(34000, press.key);
        if (press.leave_key != 0)
            s.key_at(38000, press.leave_key);
        else
            s.click_at(38000, 305, 100, CLICK_PRESS_MS);
        s.event_at(41000, "close");
        cases.push_back({std::string(leaving.name) + ", key " + std::to_string(press.key), s.text_by_time(),
                         expect(press.road)});
    }
    // A match taken up again walks the captains back for the toss, so the button comes once the toss
    // waits for it.
    Script s;
    start(s);
    s.key_at(42000, leaving.button);
    s.event_at(45000, "close");
    cases.push_back({std::string(leaving.name) + ", button key " + std::to_string(leaving.button),
                     s.text_by_time(), expect({"match phase 20"})});

    std::vector<std::vector<std::string>> roads(cases.size());
    std::vector<std::future<void>> runs;
    for (size_t i = 0; i < cases.size(); ++i)
        runs.push_back(
            std::async(std::launch::async, [&, i] { roads[i] = key_road(run_road(cases[i].script)); }));
    for (std::future<void>& run : runs)
        run.get();
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(roads[i], cases[i].expected) << cases[i].name;
}

TEST(KeyPressRoad, EachMatchKeyActsOnceAfterTheControllerScreen) {
    expect_each_key_acts_once_after(LEAVINGS[0]);
}

TEST(KeyPressRoad, EachMatchKeyActsOnceAfterTheInGameMenu) {
    expect_each_key_acts_once_after(LEAVINGS[1]);
}

TEST(KeyPressRoad, EachMatchKeyActsOnceAfterAScreenOfTheInGameMenu) {
    expect_each_key_acts_once_after(LEAVINGS[2]);
}

TEST(KeyPressRoad, EachMatchKeyActsOnceAfterTheReplayViewer) {
    expect_each_key_acts_once_after(LEAVINGS[3]);
}

TEST(KeyPressRoad, EachMatchKeyActsOnceAfterTheFrameHold) {
    expect_each_key_acts_once_after(LEAVINGS[4]);
}

TEST(KeyPressRoad, EachMatchKeyActsOnceAfterThePauseKey) {
    expect_each_key_acts_once_after(LEAVINGS[5]);
}

} // namespace
