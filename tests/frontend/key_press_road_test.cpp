// The program on the headless host: a key pressed in the match is taken once, by what shows when it comes,
// whatever screen or view the player left just before (a press taken or ignored there is not kept for
// the match, nor a press of the match for the replay viewer).
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <utility>
#include <vector>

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

// Keys and clicks held as a person does, written in the order of their times.
class Script {
public:
    void key(int at, int code) {
        add(at, "key " + std::to_string(code) + " down");
        add(at + 150, "key " + std::to_string(code) + " up");
    }
    void click(int at, int x, int y) {
        add(at, "pointer " + std::to_string(x) + " " + std::to_string(y));
        add(at + 100, "button 0 down");
        add(at + 250, "button 0 up");
    }
    void shot(int at) { add(at, "shot"); }
    void close(int at) { add(at, "close"); }
    std::string text() const {
        std::vector<std::pair<int, std::string>> sorted = events;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string out;
        for (const auto& [at, event] : sorted)
            out += std::to_string(at) + " " + event + "\n";
        return out;
    }

private:
    void add(int at, const std::string& event) { events.emplace_back(at, event); }
    std::vector<std::pair<int, std::string>> events;
};

// The lines of a run's trace that tell what the keys did: the viewer, the frame hold, the screens, the
// match taken up and the coin tossed; each frame taken as a mark of time.
std::vector<std::string> key_road(const std::vector<std::string>& trace) {
    std::vector<std::string> road;
    for (const std::string& line : trace) {
        if (line.find("replay_view") != std::string::npos || line.rfind("hold frame", 0) == 0 ||
            line.rfind("screen ", 0) == 0 || line == "match phase 20")
            road.push_back(line);
        else if (line.rfind("match on", 0) == 0)
            road.push_back(line.substr(0, line.find(", clock")));
        else if (line.rfind("frame at ", 0) == 0)
            road.push_back(line.substr(0, line.find(' ', 9)));
    }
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

// The review's road: Menus, Escape back to the controller screen, Return, then R in the match: the viewer
// opens and stays open; R inside it does nothing, and Escape leaves it for the match, for good.
TEST(KeyPressRoad, RAfterTheWelcomeScreensEscapeOpensTheViewerOnceOnBothDisplays) {
    for (const char* switches : {"/nm", "/3d /nm"}) {
        Script s;
        s.click(3000, 180, 458); // Menus
        s.key(6000, ESCAPE);
        s.key(9000, RETURN);
        s.key(27500, R);
        s.shot(29000);
        s.key(30000, R);
        s.shot(31000);
        s.key(33000, ESCAPE);
        s.shot(35000);
        s.shot(38000);
        s.close(39000);
        std::vector<std::string> road = key_road(run_road(s.text(), switches));
        road.erase(road.begin(), std::find(road.begin(), road.end(), "match on, start kind 0"));
        const std::vector<std::string> expected = {
            "match on, start kind 0", "begin_replay_view", "frame at 29000", "frame at 31000",
            "end_replay_view",        "frame at 35000",    "frame at 38000"};
        EXPECT_EQ(road, expected) << switches;
    }
}

// Each of the match's keys pressed once in the toss's wait for the keyboard's button, after the player
// has left one of the screens or views that read keys: R opens the viewer until Escape, P holds the frame
// until P again, Escape opens the in-game menu until Resume Game, a button tosses the coin.
TEST(KeyPressRoad, EachMatchKeyActsOnItsFirstPressOnceAfterLeavingAScreenThatReadsKeys) {
    struct Leaving {
        const char* name;
        void (*walk)(Script&);
    };
    const Leaving leavings[] = {
        {"the controller screen after the welcome screen",
         [](Script& s) {
             s.click(1000, 180, 458); // Menus
             s.key(3000, ESCAPE);
         }},
        {"the in-game menu",
         [](Script& s) {
             s.key(26000, ESCAPE);
             s.click(29000, 305, 100); // Resume Game
         }},
        {"a screen of the in-game menu",
         [](Script& s) {
             s.key(24000, ESCAPE);
             s.click(26000, 305, 262); // a club's statistics
             s.key(28000, ESCAPE);
             s.click(30000, 305, 100);
         }},
        {"the replay viewer",
         [](Script& s) {
             s.key(26000, R);
             s.key(28000, R);
             s.key(30000, ESCAPE);
         }},
        {"the frame hold",
         [](Script& s) {
             s.key(26000, P);
             s.key(28000, P);
         }},
        {"the Pause key", [](Script& s) { s.key(26000, PAUSE); }},
    };
    struct Press {
        int key;
        const char* opened; // what the press shows
        int leave_key;      // and what takes it away, by key or by click on Resume Game
        const char* left;
    };
    const Press presses[] = {
        {R, "begin_replay_view", ESCAPE, "end_replay_view"},
        {P, "hold frame", P, "hold frame ends"},
        {ESCAPE, "screen In game menu", 0, "match on, start kind 3"},
    };
    const int buttons[] = {Z, X, C, V};

    struct Case {
        std::string name;
        std::string script;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases;
    int leaving_index = 0;
    for (const Leaving& leaving : leavings) {
        const auto start = [&](Script& s) {
            // The keyboard on the home side, the match started from the controller screen.
            s.key(5000, LEFT);
            s.click(6000, 135, 461);
            leaving.walk(s);
            s.shot(33000);
        };
        for (const Press& press : presses) {
            Script s;
            start(s);
            s.key(34000, press.key);
            s.shot(36000);
            if (press.leave_key != 0)
                s.key(38000, press.leave_key);
            else
                s.click(38000, 305, 100);
            s.shot(40000);
            s.close(41000);
            cases.push_back(
                {std::string(leaving.name) + ", key " + std::to_string(press.key),
                 s.text(),
                 {"frame at 33000", press.opened, "frame at 36000", press.left, "frame at 40000"}});
        }
        // Every button of the four after some leaving, each leaving with one of them. A match taken up
        // again walks the captains back for the toss, so the button comes once the toss waits for it.
        const int button = buttons[leaving_index++ % 4];
        Script s;
        start(s);
        s.shot(41000);
        s.key(42000, button);
        s.shot(44000);
        s.close(45000);
        cases.push_back({std::string(leaving.name) + ", button key " + std::to_string(button),
                         s.text(),
                         {"frame at 41000", "match phase 20", "frame at 44000"}});
    }
    // A few runs side by side.
    std::vector<std::vector<std::string>> roads(cases.size());
    constexpr size_t SIDE_BY_SIDE = 4;
    for (size_t first = 0; first < cases.size(); first += SIDE_BY_SIDE) {
        std::vector<std::future<void>> runs;
        for (size_t i = first; i < std::min(cases.size(), first + SIDE_BY_SIDE); ++i)
            runs.push_back(
                std::async(std::launch::async, [&, i] { roads[i] = key_road(run_road(cases[i].script)); }));
        for (std::future<void>& run : runs)
            run.get();
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        std::vector<std::string>& road = roads[i];
        ASSERT_EQ(std::count(road.begin(), road.end(), "match on, start kind 0"), 1) << cases[i].name;
        // Nothing of the key's before its press: the coin waits for it too.
        EXPECT_EQ(std::count(road.begin(), road.end(), "match phase 20"),
                  cases[i].expected[1] == "match phase 20" ? 1 : 0)
            << cases[i].name;
        road.erase(road.begin(), std::find(road.begin(), road.end(), cases[i].expected.front()));
        EXPECT_EQ(road, cases[i].expected) << cases[i].name;
    }
}

} // namespace
