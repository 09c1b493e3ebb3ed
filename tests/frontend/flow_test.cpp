#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/program.h"
#include "frontend/flow.h"
#include "support/input_script.h"
#include "support/png.h"
#include "support/support.h"

using namespace orb::frontend;
using namespace orb::base;

namespace {

using orbtest::lines_of;

// The steps of a program run's trace that `keep` picks, and the frame count it closed with.
struct Road {
    std::vector<std::string> steps;
    uint32_t frames = 0;
};
template <typename Keep> Road road_of(const std::string& trace, Keep keep) {
    Road road;
    for (const std::string& line : lines_of(orbtest::read_file(trace))) {
        if (keep(line))
            road.steps.push_back(line);
        if (line.rfind("frames ", 0) == 0)
            road.frames = static_cast<uint32_t>(std::stoul(line.substr(7)));
    }
    return road;
}

std::vector<char> calls;
void flow_a() {
    calls.push_back('a');
    if (calls.size() == 2)
        next_flow = nullptr; // leaves no next flow
    if (calls.size() >= 4)
        quit_flag = 1;
}
void flow_b() {
    calls.push_back('b');
    next_flow = flow_a;
}

TEST(FlowLoop, AFlowRunsAgainUntilAnotherIsChosenAndAnEmptyChoiceStartsOver) {
    reset_flow_state();
    calls.clear();
    next_flow = flow_a;
    run_flow_loop(flow_b);
    EXPECT_EQ(std::string(calls.begin(), calls.end()), "aaba");
    EXPECT_EQ(current_flow, flow_a);
    reset_flow_state();
}

// The program on the headless host: the controller screen, OK, the loading screen and the match, Escape
// into the in-game menu, Return on its first item resumes the match, and the closed window ends the
// program with the settings written, the same way every run.
TEST(TitleRoad, AScriptedSessionRunsTheSameEveryTime) {
    orbtest::TempDir scratch;
    const std::string script = scratch.write("road.txt", "1500 key 28 down\n"
                                                         "1650 key 28 up\n"
                                                         "9000 key 1 down\n"
                                                         "9150 key 1 up\n"
                                                         "14000 key 28 down\n"
                                                         "14150 key 28 up\n"
                                                         "30000 close\n");
    std::vector<std::vector<std::string>> traces;
    for (int run = 0; run < 2; ++run) {
        const std::string trace = scratch.path() + "/trace" + std::to_string(run);
        const auto result =
            orbtest::run_process(orbtest::built_program("orb99"), {"/nm"},
                                 orbtest::headless_program_environment(scratch, script, trace));
        EXPECT_EQ(result.exit_code, 0) << result.err;
        traces.push_back(lines_of(orbtest::read_file(trace)));
    }
    EXPECT_EQ(traces[0], traces[1]);
    std::vector<std::string> road;
    for (const std::string& line : traces[0])
        if (line.rfind("flow ", 0) == 0 || line.rfind("screen ", 0) == 0 || line == "launch_match" ||
            line == "show_sw_loading_screen" || line.rfind("setup_match_display", 0) == 0 ||
            line == "shutdown_game")
            road.push_back(line);
    const std::vector<std::string> expected = {"flow initial_flow",
                                               "flow title_flow",
                                               "flow run_controller_setup",
                                               "screen controller_setup",
                                               "flow restart_flow",
                                               "launch_match",
                                               "show_sw_loading_screen",
                                               "setup_match_display palette\\PAL_orb_w.lbm",
                                               "screen In game menu",
                                               "show_sw_loading_screen",
                                               "setup_match_display palette\\PAL_orb_w.lbm",
                                               "shutdown_game"};
    EXPECT_EQ(road, expected);
    EXPECT_EQ(traces[0].back().rfind("frames ", 0), 0u);
    EXPECT_NE(orbtest::read_file(scratch.path() + "/orb99/registry.txt").find("quarter_length"),
              std::string::npos);
}

// Escape on the title's controller screen asks the quit question; Yes goes through the demo splash, whose
// Quit ends the program long before the script would close the window.
TEST(TitleRoad, EscapeAsksToQuitAndYesEndsThroughTheDemoSplash) {
    orbtest::TempDir scratch;
    const std::string script = scratch.write("quit.txt", "1500 key 1 down\n"
                                                         "1650 key 1 up\n"
                                                         "3500 key 28 down\n"
                                                         "3650 key 28 up\n"
                                                         "7000 key 28 down\n"
                                                         "7150 key 28 up\n"
                                                         "60000 close\n");
    const std::string trace = scratch.path() + "/trace";
    const auto result = orbtest::run_process(orbtest::built_program("orb99"), {"/nm"},
                                             orbtest::headless_program_environment(scratch, script, trace));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const auto [road, frames] = road_of(trace, [](const std::string& line) {
        return line.rfind("screen ", 0) == 0 || line == "launch_match";
    });
    const std::vector<std::string> expected = {"screen controller_setup", "screen report_error",
                                               "screen demosplash"};
    EXPECT_EQ(road, expected);
    EXPECT_LT(frames, 60u * 20) << "the Quit choice, not the closed window, ended the program";
}

// Escape held 300 ms opens the quit question once, and the keyboard answers it: Right and Return choose
// No, back to the controller screen; Escape again with Yes leaves through the demo splash and its Quit.
TEST(TitleRoad, AHeldEscapeAsksOnceAndTheKeyboardAnswers) {
    orbtest::TempDir scratch;
    const std::string script = scratch.write("no_then_yes.txt", "1500 key 1 down\n"
                                                                "1800 key 1 up\n"
                                                                "3000 key 205 down\n"
                                                                "3150 key 205 up\n"
                                                                "4000 key 28 down\n"
                                                                "4150 key 28 up\n"
                                                                "6000 key 1 down\n"
                                                                "6150 key 1 up\n"
                                                                "8000 key 28 down\n"
                                                                "8150 key 28 up\n"
                                                                "11000 key 28 down\n"
                                                                "11150 key 28 up\n"
                                                                "60000 close\n");
    const std::string trace = scratch.path() + "/trace";
    const auto result = orbtest::run_process(orbtest::built_program("orb99"), {"/nm"},
                                             orbtest::headless_program_environment(scratch, script, trace));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const auto [road, frames] = road_of(trace, [](const std::string& line) {
        return line.rfind("screen ", 0) == 0 || line == "launch_match";
    });
    // No keeps the controller screen running (it is not run afresh), so its next Escape asks again.
    const std::vector<std::string> expected = {"screen controller_setup", "screen report_error",
                                               "screen report_error", "screen demosplash"};
    EXPECT_EQ(road, expected);
    EXPECT_LT(frames, 60u * 30) << "the Quit choice, not the closed window, ended the program";
}

// Escape in a match opens the Runner's Report; the clubs' statistics pages and the totals are reached
// from it, Resume plays on, and Exit Game with Yes goes back to the title with the program running.
TEST(InGameMenuRoad, PauseStatisticsResumeAndExitToTheTitle) {
    orbtest::TempDir scratch;
    // Menu items are 27 pixels apart from y 92, centred on x 305.
    const std::string script = scratch.write("menu.txt", "1500 key 28 down\n1650 key 28 up\n"
                                                         "9000 key 1 down\n9150 key 1 up\n"
                                                         "12000 pointer 305 262\n12100 button 0 down\n"
                                                         "12250 button 0 up\n"
                                                         "16000 key 1 down\n16150 key 1 up\n"
                                                         "19000 pointer 305 289\n19100 button 0 down\n"
                                                         "19250 button 0 up\n"
                                                         "22000 key 1 down\n22150 key 1 up\n"
                                                         "25000 pointer 305 235\n25100 button 0 down\n"
                                                         "25250 button 0 up\n"
                                                         "28000 key 1 down\n28150 key 1 up\n"
                                                         "31000 pointer 305 100\n31100 button 0 down\n"
                                                         "31250 button 0 up\n"
                                                         "38000 key 1 down\n38150 key 1 up\n"
                                                         "41000 pointer 305 343\n41100 button 0 down\n"
                                                         "41250 button 0 up\n"
                                                         "43000 key 28 down\n43150 key 28 up\n"
                                                         "50000 close\n");
    const std::string trace = scratch.path() + "/trace";
    const auto result = orbtest::run_process(orbtest::built_program("orb99"), {"/nm"},
                                             orbtest::headless_program_environment(scratch, script, trace));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const auto [road, frames] = road_of(trace, [](const std::string& line) {
        return line.rfind("screen ", 0) == 0 || line == "launch_match" ||
               line.rfind("in-game menu", 0) == 0 || line == "flow initial_flow" ||
               line == "show_sw_loading_screen";
    });
    const std::vector<std::string> expected = {
        "flow initial_flow",       "screen controller_setup", "launch_match",
        "show_sw_loading_screen",  "in-game menu paused",     "screen In game menu",
        "screen match statistics", "screen In game menu",     "screen match statistics",
        "screen In game menu",     "screen match statistics", "screen In game menu",
        "show_sw_loading_screen",  "in-game menu paused",     "screen In game menu",
        "screen report_error",     "flow initial_flow",       "screen controller_setup"};
    EXPECT_EQ(road, expected);
    EXPECT_GE(frames, 60u * 45) << "the program ran on after leaving the match, until the window closed";
}

// A match left for good is over: Return on the title then starts a new match from its first bounce, not
// the left one taken up where it stood, and the new one plays on until the window closes. Two roads leave
// a match: Exit Game in the paused match, and a key in the attract mode's match (a minute after the title).
TEST(InGameMenuRoad, TheMatchAfterAnExitedOneStartsAfresh) {
    struct Road {
        const char* name;
        const char* script;
    };
    const Road roads[] = {
        {"exit game", "1500 key 28 down\n1650 key 28 up\n"
                      "20000 key 1 down\n20150 key 1 up\n"
                      // Exit Game, yes
                      "23000 pointer 305 343\n23100 button 0 down\n23250 button 0 up\n"
                      "25000 key 28 down\n25150 key 28 up\n"
                      // the title's OK
                      "29000 key 28 down\n29150 key 28 up\n"
                      "45000 close\n"},
        {"attract mode", "80000 key 57 down\n80150 key 57 up\n"
                         "86000 key 28 down\n86150 key 28 up\n"
                         "100000 close\n"},
    };
    for (const Road& r : roads) {
        orbtest::TempDir scratch;
        const std::string script = scratch.write("again.txt", r.script);
        const std::string trace = scratch.path() + "/trace";
        const auto result = orbtest::run_process(orbtest::built_program("orb99"), {"/nm"},
                                                 orbtest::headless_road_environment(scratch, script, trace));
        EXPECT_EQ(result.exit_code, 0) << r.name << result.err;
        const std::vector<std::string> road =
            road_of(trace, [](const std::string& line) { return line.rfind("match o", 0) == 0; }).steps;
        const auto what = [](const std::string& line) { return line.substr(0, line.find(", clock")); };
        std::vector<std::string> kinds;
        for (const std::string& line : road)
            kinds.push_back(what(line));
        const std::vector<std::string> expected = {"match on, start kind 0", "match off, exit code 3",
                                                   "match on, start kind 0", "match off, exit code 0"};
        ASSERT_EQ(kinds, expected) << r.name;
    }
}

// The displays a long road is walked on.
std::vector<const char*> road_displays() {
    return {"/nm", "/3d /nm"};
}

// Escape once the clock runs, then Resume Game, on the software display and on the 3D one: the match
// goes on where it was left, its clock and scores as they stood, and does not start afresh.
TEST(InGameMenuRoad, ResumeGoesOnWithTheSameMatchOnBothDisplays) {
    for (const char* switches : road_displays()) {
        orbtest::TempDir scratch;
        const std::string script = scratch.write("resume.txt", "1500 key 28 down\n1650 key 28 up\n"
                                                               "70000 key 1 down\n70150 key 1 up\n"
                                                               // Resume Game
                                                               "73000 pointer 305 100\n73100 button 0 down\n"
                                                               "73250 button 0 up\n"
                                                               "80000 close\n");
        const std::string trace = scratch.path() + "/trace";
        const auto result =
            orbtest::run_process(orbtest::built_program("orb99"), {switches},
                                 orbtest::headless_road_environment(scratch, script, trace), 550000);
        EXPECT_EQ(result.exit_code, 0) << switches << result.err;
        const std::vector<std::string> road =
            road_of(trace, [](const std::string& line) {
                return line.rfind("match o", 0) == 0 || line.rfind("screen In game", 0) == 0;
            }).steps;
        const auto what = [](const std::string& line) { return line.substr(0, line.find(", clock")); };
        const auto standing = [](const std::string& line) { return line.substr(line.find(", clock")); };
        // Left by the menu with its own exit code and taken up again by the same kind of start, until the
        // closed window abandons it.
        const std::vector<std::string> expected = {"match on, start kind 0", "match off, exit code 3",
                                                   "screen In game menu", "match on, start kind 3",
                                                   "match off, exit code 0"};
        std::vector<std::string> kinds;
        for (const std::string& line : road)
            kinds.push_back(what(line));
        ASSERT_EQ(kinds, expected) << switches;
        EXPECT_EQ(standing(road[3]), standing(road[1])) << switches;
        EXPECT_NE(standing(road[4]), standing(road[3])) << switches << ": the clock ran on after the resume";
    }
}

// The keyboard on the home club: the match waits for it at the toss, before the toss until its button
// and, the coin won, until it calls an end; each time a caption says what to press, until it does.
TEST(MatchRoad, TheTossTellsTheWaitingHumanWhatToPress) {
    orbtest::TempDir scratch;
    const std::string script = scratch.write("toss.txt", "1000 key 203 down\n1150 key 203 up\n"
                                                         // OK
                                                         "2000 pointer 135 461\n2100 button 0 down\n"
                                                         "2250 button 0 up\n"
                                                         // the button, then the call: left and a button
                                                         "36000 key 44 down\n36150 key 44 up\n"
                                                         "52000 key 203 down\n52150 key 203 up\n"
                                                         "53000 key 44 down\n53150 key 44 up\n"
                                                         "57000 close\n");
    const std::string trace = scratch.path() + "/trace";
    const auto result = orbtest::run_process(orbtest::built_program("orb99"), {"/nm"},
                                             orbtest::headless_road_environment(scratch, script, trace));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::vector<std::string> road =
        road_of(trace, [](const std::string& line) {
            return line.rfind("caption ", 0) == 0 || line.rfind("match phase 2", 0) == 0;
        }).steps;
    const auto between = [&](const std::string& from, const std::string& to, const std::string& line) {
        const auto start = std::find(road.begin(), road.end(), from);
        const auto end = std::find(start, road.end(), to);
        return std::count(start, end, line);
    };
    const std::string press = "caption Press a button to toss the coin.";
    const std::string call = "caption Left or right chooses the end to kick to, then press a button.";
    ASSERT_NE(std::find(road.begin(), road.end(), "match phase 24"), road.end()) << "the toss was taken";
    EXPECT_GE(between("match phase 22", "match phase 20", press), 2) << "while waiting for the button";
    // Pressed, the button's prompt goes at once: the captions hold while the captains meet.
    const auto meet = std::find(road.begin(), road.end(), "match phase 20");
    const auto last_press = std::find(std::make_reverse_iterator(meet), road.rend(), press);
    ASSERT_NE(last_press, road.rend());
    EXPECT_NE(std::find(last_press.base(), meet, "caption off"), meet) << "the prompt stood after the press";
    EXPECT_GE(between("match phase 23", "match phase 24", call), 1) << "while waiting for the call";
    // The toss's first prompt comes with its phase, traced just after it.
    EXPECT_EQ(std::count(road.begin(), road.end(), call), between("match phase 20", "match phase 24", call))
        << "the call's prompt only while the call is waited for";
    EXPECT_EQ(between("match phase 20", "match phase 23", call), 1) << "the toss's own prompt, once";
    const auto after_call = std::find(road.begin(), road.end(), "match phase 23");
    EXPECT_NE(std::find_if(
                  after_call, road.end(),
                  [](const std::string& line) { return line.find(" won the toss ") != std::string::npos; }),
              road.end())
        << "the toss's outcome follows the call";
}

// A match of two-minute quarters (kept so in the settings store) from the title, played by the computer
// on the 3D display past the first quarter's siren: its caption reads whole. The siren comes a little
// under five minutes in.
TEST(MatchRoad, TheFirstQuartersSirenIsToldWhole) {
    orbtest::TempDir scratch;
    ASSERT_FALSE(orbtest::store_made_with(scratch, "quarter_length", "00000002").empty());
    const std::string script =
        scratch.write("quarter.txt", "1500 key 28 down\n1650 key 28 up\n340000 close\n");
    const std::string trace = scratch.path() + "/trace";
    const auto result = orbtest::run_process(orbtest::built_program("orb99"), {"/nm", "/3d"},
                                             orbtest::headless_road_environment(scratch, script, trace));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::vector<std::string> sirens =
        road_of(trace, [](const std::string& line) { return line.rfind("caption The siren", 0) == 0; }).steps;
    ASSERT_FALSE(sirens.empty()) << "the quarter did not end";
    EXPECT_EQ(sirens.front(), "caption The siren sounds for quarter time.");
}

// A minute into the match (the bench seated), the home Interchange of the paused match opens the formation
// screen; a bench player dropped on a field player and OK, then Resume: the resumed match takes the change
// as an interchange, the field player off.
TEST(InGameMenuRoad, ALineupChangedInThePauseBecomesAnInterchange) {
    orbtest::TempDir scratch;
    const std::string script = scratch.write("swap.txt", "1500 key 28 down\n1650 key 28 up\n"
                                                         "60000 key 1 down\n60150 key 1 up\n"
                                                         // home Interchange
                                                         "63000 pointer 305 127\n63100 button 0 down\n"
                                                         "63250 button 0 up\n"
                                                         // the first on the bench onto a forward
                                                         "67000 pointer 525 415\n67200 button 0 down\n"
                                                         "67260 pointer 508 411\n67320 pointer 492 408\n"
                                                         "67380 pointer 475 404\n67440 pointer 459 401\n"
                                                         "67500 pointer 442 398\n67700 button 0 up\n"
                                                         // OK, then Resume Game
                                                         "69000 pointer 130 460\n69100 button 0 down\n"
                                                         "69250 button 0 up\n"
                                                         "72000 pointer 305 100\n72100 button 0 down\n"
                                                         "72250 button 0 up\n"
                                                         "80000 close\n");
    const std::string trace = scratch.path() + "/trace";
    const auto result = orbtest::run_process(orbtest::built_program("orb99"), {"/nm"},
                                             orbtest::headless_road_environment(scratch, script, trace));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::vector<std::string> road =
        road_of(trace, [](const std::string& line) {
            return line.rfind("screen ", 0) == 0 || line.rfind("formation s", 0) == 0 ||
                   line.rfind("interchange ", 0) == 0 || line == "show_sw_loading_screen";
        }).steps;
    const std::vector<std::string> expected = {
        "screen controller_setup",      "show_sw_loading_screen", "screen In game menu",
        "formation side 0 game type 3", "screen team formation",  "formation stored",
        "screen In game menu",          "show_sw_loading_screen", "interchange team 0 off 16 on 18"};
    EXPECT_EQ(road, expected);
}

// A script of timed presses, held as a person holds them.
struct PressScript : orbtest::InputScript {
    // Escape, then Resume Game in the Runner's Report.
    void pause_and_resume(uint32_t at) {
        key_at(at, 1);
        click_at(at + 2500, 305, 100);
    }
    // Left takes the keyboard to the home club and Return starts; Z tosses the coin, Left and Z call an end.
    void start_with_the_keyboard() {
        key_at(1500, 203);
        key_at(2500, 28);
        for (uint32_t at = 5500; at <= 34000; at += 1500)
            key_at(at, 44);
        key_at(35500, 203);
        key_at(36300, 44);
    }
};

// Plays the script through the program on the software display with two-minute quarters (kept so in the
// settings store); returns where its trace was written.
std::string run_two_minute_road(const orbtest::TempDir& scratch, const std::string& script) {
    EXPECT_FALSE(orbtest::store_made_with(scratch, "quarter_length", "00000002").empty());
    const std::string trace = scratch.path() + "/trace";
    const auto result = orbtest::run_process(
        orbtest::built_program("orb99"), {"/nm"},
        orbtest::headless_road_environment(scratch, scratch.write("road.txt", script), trace));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return trace;
}

// The keyboard takes the home side and presses Z every 3 s; the away side kicks a behind (73 s in) and the
// home side waits to kick in, the clock held for it. Escape there, then Resume Game; Z every 3 s after.
PressScript kick_in_left_for_the_pause() {
    PressScript script;
    script.start_with_the_keyboard();
    for (uint32_t at = 39050; at <= 72050; at += 3000)
        script.key_at(at, 44);
    script.pause_and_resume(75550);
    for (uint32_t at = 84550; at <= 102550; at += 3000)
        script.key_at(at, 44);
    script.event_at(105550, "close");
    return script;
}

// The keyboard's side (its option of automatic disposals on) presses Z every half second: each press of
// its man with the ball decides his disposal. A press while his kick was under way, the ball not yet off
// his boot, started the kick over: two kicks in the figures, and the trace named it twice from one spot.
TEST(MatchRoad, APersonsKickIsKickedAndTracedOnce) {
    PressScript script;
    script.start_with_the_keyboard();
    for (uint32_t at = 39050; at <= 138000; at += 500)
        script.key_at(at, 44);
    script.event_at(142000, "close");
    orbtest::TempDir scratch;
    const std::string trace = run_two_minute_road(scratch, script.text());
    ASSERT_FALSE(::testing::Test::HasFailure());
    const std::vector<std::string> road =
        road_of(trace, [](const std::string& line) {
            return line.rfind("human ", 0) == 0 || line.rfind("match ", 0) == 0;
        }).steps;
    std::set<std::string> kickers;
    for (size_t i = 0; i < road.size(); ++i) {
        if (road[i].rfind("human kick ", 0) != 0)
            continue;
        kickers.insert(road[i].substr(0, road[i].find(" at ")));
        // He cannot have the ball back at the very spot he kicked it from with nothing between.
        EXPECT_FALSE(i > 0 && road[i - 1] == road[i]) << "one kick twice: " << road[i];
    }
    EXPECT_GE(kickers.size(), 3u) << "too few of the keyboard's men kicked for the road to show anything";
}

// Plays the script on the software display with two-minute quarters and checks that once the match was left
// for the menu while it waited in `phase`, it moved on after Resume Game: another phase came and the clock
// ran before the window closed.
void expect_left_stoppage_goes_on(const std::string& script, const std::string& phase) {
    orbtest::TempDir scratch;
    const std::string trace = run_two_minute_road(scratch, script);
    const std::vector<std::string> road =
        road_of(trace, [](const std::string& line) { return line.rfind("match ", 0) == 0; }).steps;
    const auto clock_of = [](const std::string& line) {
        const size_t at = line.find("clock ");
        return at == std::string::npos ? -1 : std::stoi(line.substr(at + 6));
    };
    const std::string waiting = "match phase " + phase;
    auto left = road.begin();
    for (; left != road.end(); ++left)
        if (left->rfind("match off, exit code 3", 0) == 0 && left != road.begin() &&
            *std::prev(left) == waiting)
            break;
    ASSERT_NE(left, road.end()) << "the match was not left for the menu in phase " << phase;
    ASSERT_LT(std::next(left), road.end());
    const std::string resumed = *std::next(left);
    ASSERT_EQ(resumed.rfind("match on, start kind 3", 0), 0u) << resumed;
    EXPECT_TRUE(std::any_of(std::next(left, 2), road.end(),
                            [&waiting](const std::string& line) {
                                return line.rfind("match phase ", 0) == 0 && line != waiting;
                            }))
        << "the match stood in phase " << phase << " where it was left";
    ASSERT_EQ(road.back().rfind("match off, exit code 0", 0), 0u) << road.back();
    EXPECT_NE(clock_of(road.back()), clock_of(resumed)) << "the clock stood from the resume to the close";
}

// The away side kicks a behind and the home side, the keyboard's, waits to kick in, the clock held for it.
// Escape there, then Resume Game: the kick-in goes on when the button confirms the play.
TEST(InGameMenuRoad, AKickInLeftForThePauseGoesOnAfterResume) {
    expect_left_stoppage_goes_on(kick_in_left_for_the_pause().text(), "58");
}

// Left for the menu while the behind's caption stood over the kick-in, the match comes back saying it
// again, and its time runs out as it did: the kick-in goes on.
TEST(InGameMenuRoad, TheKickInsCaptionIsUpAgainAfterResume) {
    const PressScript script = kick_in_left_for_the_pause();
    orbtest::TempDir scratch;
    const std::string trace = run_two_minute_road(scratch, script.text());
    ASSERT_FALSE(::testing::Test::HasFailure());
    const std::vector<std::string> road =
        road_of(trace, [](const std::string& line) {
            return line.rfind("match ", 0) == 0 || line.rfind("caption ", 0) == 0;
        }).steps;
    const auto left = std::find_if(road.begin(), road.end(), [](const std::string& line) {
        return line.rfind("match off, exit code 3", 0) == 0;
    });
    ASSERT_NE(left, road.end()) << "the match was not left for the menu";
    ASSERT_GE(std::distance(road.begin(), left), 2);
    EXPECT_EQ(*std::prev(left), "match phase 58") << "not left while the kick-in waited";
    const std::string caption = *std::prev(left, 2);
    ASSERT_EQ(caption.rfind("caption Behind.", 0), 0u) << caption;
    const auto resumed = std::find_if(left, road.end(), [](const std::string& line) {
        return line.rfind("match on, start kind 3", 0) == 0;
    });
    ASSERT_NE(resumed, road.end()) << "the match did not go on";
    // Put up again as the match is taken up, before its first tick.
    const auto shown = std::find(left, road.end(), caption);
    ASSERT_NE(shown, road.end()) << "the caption was not up again after Resume";
    const auto next_phase = std::find_if(
        resumed, road.end(), [](const std::string& line) { return line.rfind("match phase ", 0) == 0; });
    EXPECT_LT(shown, next_phase) << "the caption came back only after the kick-in moved on";
    // Its time ran out: it went, and the kick-in's play came.
    const auto off = std::find(shown, road.end(), "caption off");
    ASSERT_NE(off, road.end()) << "the caption stood for good";
    EXPECT_NE(std::find(off, road.end(), "match phase 71"), road.end());
}

// The keyboard's side kicks in after a behind: its kicker's meter stands empty until his first press, then
// rises. Left for the menu while it rises and taken up again, the meter is drawn again and goes on from
// where it stood: the menu takes none of his presses while his kick deadline waits for him, and his kick
// follows. (It went back to its start once, the deadline running on.) On the 3D display the road runs
// otherwise: the keyboard takes the away side, whose kick-in comes about 80 s in.
TEST(InGameMenuRoad, AKickMeterLeftForThePauseGoesOnFromWhereItStood) {
    struct Case {
        const char* display;
        int side_key;     // the controller screen's arrow that takes the keyboard to its side
        uint32_t play_on; // Z every 3 s up to here, for the toss's side, the bounces and the play
        uint32_t confirm; // Z for the kick-in's play: his meter opens
        uint32_t rise;    // his first press: the meter rises
        const char* kicker;
    };
    const Case cases[] = {Case{"", 203, 81050, 84050, 87050, "human kick 0:"},
                          Case{"/3d", 205, 84050, 87050, 90050, "human kick 1:"}};
    // The two roads run side by side, each from a folder of its own, and are checked once both are done.
    orbtest::TempDir scratches[std::size(cases)];
    std::vector<std::future<orbtest::ProcessResult>> runs;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const orbtest::TempDir& scratch = scratches[i];
        PressScript script;
        script.key_at(1500, c.side_key);
        script.key_at(2500, 28);
        for (uint32_t at = 5500; at <= 34000; at += 1500)
            script.key_at(at, 44);
        script.key_at(35500, 203);
        script.key_at(36300, 44);
        for (uint32_t at = 39050; at <= c.play_on; at += 3000)
            script.key_at(at, 44);
        script.key_at(c.confirm, 44);
        script.key_at(c.rise, 44);
        script.event_at(c.rise + 550, "shot");
        script.pause_and_resume(c.rise + 750);
        script.event_at(c.rise + 5450, "shot"); // the meter as the match goes on
        script.key_at(c.rise + 6000, 44);
        script.event_at(c.rise + 16000, "close");
        ASSERT_FALSE(orbtest::store_made_with(scratch, "quarter_length", "00000002").empty());
        auto environment = orbtest::headless_road_environment(
            scratch, scratch.write("road.txt", script.text()), scratch.path() + "/trace");
        std::filesystem::create_directories(scratch.path() + "/shots");
        environment["ORB99_SHOTS"] = scratch.path() + "/shots";
        std::vector<std::string> arguments = {"/nm"};
        if (c.display[0] != '\0')
            arguments.push_back(c.display);
        runs.push_back(std::async(std::launch::async, [environment, arguments] {
            return orbtest::run_process(orbtest::built_program("orb99"), arguments, environment);
        }));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const orbtest::TempDir& scratch = scratches[i];
        SCOPED_TRACE(c.display[0] == '\0' ? "software display" : c.display);
        const auto result = runs[i].get();
        ASSERT_EQ(result.exit_code, 0) << result.err;
        const std::string trace = scratch.path() + "/trace";

        const std::string kicker = c.kicker;
        const std::vector<std::string> road =
            road_of(trace, [&kicker](const std::string& line) {
                return line.rfind("match ", 0) == 0 || line.rfind(kicker, 0) == 0;
            }).steps;
        const auto left = std::find_if(road.begin(), road.end(), [](const std::string& line) {
            return line.rfind("match off, exit code 3", 0) == 0;
        });
        ASSERT_NE(left, road.end()) << "the match was not left for the menu";
        ASSERT_NE(left, road.begin());
        EXPECT_EQ(*std::prev(left), "match phase 71") << "not left while the kick-in's meter ran";
        ASSERT_LT(std::next(left), road.end());
        EXPECT_EQ(std::next(left)->rfind("match on, start kind 3", 0), 0u) << *std::next(left);
        const auto kicked = [&kicker](const std::string& line) { return line.rfind(kicker, 0) == 0; };
        // His side may have kicked in open play before; the kick-in's kick waits from the kick-in's start.
        const auto kick_in = std::find(std::make_reverse_iterator(left), road.rend(), "match phase 58");
        ASSERT_NE(kick_in, road.rend()) << "no kick-in before the menu";
        EXPECT_TRUE(std::none_of(kick_in.base(), left, kicked)) << "kicked before the menu";
        EXPECT_TRUE(std::any_of(left, road.end(), kicked)) << "no kick after the press";

        // The meter at the foot of the screen, rising and after the menu.
        std::map<uint32_t, orbtest::Picture> shots;
        for (const auto& entry : std::filesystem::directory_iterator(scratch.path() + "/shots")) {
            uint32_t at = 0;
            if (std::sscanf(entry.path().filename().string().c_str(), "%*d-frame_at_%u.png", &at) == 1)
                shots[at] = orbtest::read_png(orbtest::read_file(entry.path().string()));
        }
        const orbtest::Picture &rising = shots[c.rise + 550], &resumed = shots[c.rise + 5450];
        ASSERT_EQ(rising.width, 640u);
        ASSERT_EQ(resumed.width, 640u);
        // The gauge's panel, where the ground shows through nowhere: on show again, only its needles
        // moved on.
        uint32_t differing = 0;
        for (uint32_t y = 449; y < 459; ++y)
            for (uint32_t x = 160; x < 480; ++x)
                differing += rising.at(x, y) != resumed.at(x, y) ? 1 : 0;
        EXPECT_LT(differing, 320u) << "the meter's panel is not drawn after the menu";
        // Its bar above the panel: filling while it rose, and not back at its start after the menu.
        std::set<uint32_t> filling;
        for (uint32_t y = 431; y < 437; ++y)
            filling.insert(rising.at(200, y));
        const auto filled = [&filling](const orbtest::Picture& shot) {
            uint32_t count = 0;
            for (uint32_t y = 431; y < 437; ++y)
                for (uint32_t x = 186; x < 236; ++x)
                    count += filling.contains(shot.at(x, y)) ? 1 : 0;
            return count;
        };
        EXPECT_GT(filled(rising), 40u) << "the meter was not rising when the menu was opened";
        EXPECT_GT(filled(resumed), 0u) << "the meter went back to its start after the menu";
    }
}

// A player who pauses every ten seconds and presses Z in between: after a goal the sides line up for the
// centre bounce, and the pause comes before the keyboard's side has chosen its side of the bounce. Back from
// the menu, Z chooses it and the bounce goes ahead.
TEST(InGameMenuRoad, ACentreBounceLeftForThePauseGoesOnAfterResume) {
    PressScript script;
    script.start_with_the_keyboard();
    for (uint32_t at = 40000; at < 250000; at += 10000) {
        script.pause_and_resume(at);
        for (uint32_t z = at + 4500; z < at + 9300; z += 1500)
            script.key_at(z, 44);
    }
    script.event_at(252000, "close");
    expect_left_stoppage_goes_on(script.text(), "11");
}

// The keyboard's side presses Z every 3.5 s until the ball is called up (70 s in); Escape then, and Resume
// Game with no press after it. With the names shown over the men a controller drives, the keyboard's man
// is named again as the match goes on, as he was before the menu: the same road with the names off draws
// another picture. (Back from the menu his name stayed off until the ball-up was over: the men walking to
// a stoppage's places keep nobody's link the menu cleared.)
TEST(InGameMenuRoad, TheControlledMansNameIsUpAgainAfterResumeAtABallUp) {
    PressScript script;
    script.start_with_the_keyboard();
    for (uint32_t at = 40050; at <= 68050; at += 3500)
        script.key_at(at, 44);
    script.event_at(70900, "shot");
    script.pause_and_resume(71000);
    script.event_at(76500, "shot");
    script.event_at(77500, "close");
    const char* name_options[] = {"00000002", "00000000"}; // the controlled men's names; none
    orbtest::TempDir scratches[std::size(name_options)];
    std::vector<std::future<orbtest::ProcessResult>> runs;
    for (size_t i = 0; i < std::size(name_options); ++i) {
        const orbtest::TempDir& scratch = scratches[i];
        const std::string store = orbtest::store_made_with(scratch, "quarter_length", "00000002");
        ASSERT_FALSE(store.empty());
        ASSERT_TRUE(orbtest::set_store_dword(store, "t1_displayed_player_name_state", name_options[i]));
        ASSERT_TRUE(orbtest::set_store_dword(store, "t2_displayed_player_name_state", name_options[i]));
        auto environment = orbtest::headless_road_environment(
            scratch, scratch.write("road.txt", script.text()), scratch.path() + "/trace");
        std::filesystem::create_directories(scratch.path() + "/shots");
        environment["ORB99_SHOTS"] = scratch.path() + "/shots";
        runs.push_back(std::async(std::launch::async, [environment] {
            return orbtest::run_process(orbtest::built_program("orb99"), {"/nm"}, environment);
        }));
    }
    std::map<uint32_t, orbtest::Picture> shots[std::size(name_options)];
    for (size_t i = 0; i < std::size(name_options); ++i) {
        const auto result = runs[i].get();
        ASSERT_EQ(result.exit_code, 0) << result.err;
        const std::vector<std::string> road =
            road_of(scratches[i].path() + "/trace", [](const std::string& line) {
                return line.rfind("match ", 0) == 0;
            }).steps;
        const auto left = std::find_if(road.begin(), road.end(), [](const std::string& line) {
            return line.rfind("match off, exit code 3", 0) == 0;
        });
        ASSERT_NE(left, road.end()) << "the match was not left for the menu";
        ASSERT_NE(left, road.begin());
        EXPECT_EQ(*std::prev(left), "match phase 47") << "not left while the ball-up was called";
        ASSERT_LT(std::next(left), road.end());
        EXPECT_EQ(std::next(left)->rfind("match on, start kind 3", 0), 0u) << *std::next(left);
        EXPECT_EQ(std::next(left, 2)->rfind("match off, exit code 0", 0), 0u)
            << "the ball-up was over before the picture: " << *std::next(left, 2);
        for (const auto& entry : std::filesystem::directory_iterator(scratches[i].path() + "/shots")) {
            uint32_t at = 0;
            if (std::sscanf(entry.path().filename().string().c_str(), "%*d-frame_at_%u.png", &at) == 1)
                shots[i][at] = orbtest::read_png(orbtest::read_file(entry.path().string()));
        }
    }
    for (const uint32_t at : {70900u, 76500u}) {
        SCOPED_TRACE(at < 71000 ? "before the menu" : "after Resume");
        const orbtest::Picture &named = shots[0][at], &unnamed = shots[1][at];
        ASSERT_EQ(named.width, 640u);
        ASSERT_EQ(unnamed.width, 640u);
        uint32_t differing = 0;
        for (uint32_t y = 0; y < named.height; ++y)
            for (uint32_t x = 0; x < named.width; ++x)
                differing += named.at(x, y) != unnamed.at(x, y) ? 1 : 0;
        // A name is some hundred pixels of the marker font.
        EXPECT_GT(differing, 100u) << "no name over the keyboard's man";
    }
}

// Save Replay from the paused match writes the numbered replay into the data directory; View Replay on
// the game-type screen loads it from the browser, plays it in the viewer until Escape and comes back to
// the menus.
TEST(InGameMenuRoad, ASavedReplayIsViewedFromTheMenus) {
    orbtest::TempDir scratch;
    const std::string script = scratch.write("replay.txt", "1500 key 28 down\n1650 key 28 up\n"
                                                           "12000 key 1 down\n12150 key 1 up\n"
                                                           // Save Replay, then the browser's OK
                                                           "15000 pointer 305 181\n15100 button 0 down\n"
                                                           "15250 button 0 up\n"
                                                           "18000 pointer 130 460\n18100 button 0 down\n"
                                                           "18250 button 0 up\n"
                                                           "20000 key 28 down\n20150 key 28 up\n"
                                                           // Exit Game, yes
                                                           "23000 pointer 305 343\n23100 button 0 down\n"
                                                           "23250 button 0 up\n"
                                                           "25000 key 28 down\n25150 key 28 up\n"
                                                           // Menus, Play, View Replay, the file
                                                           "28000 pointer 180 458\n28100 button 0 down\n"
                                                           "28250 button 0 up\n"
                                                           "31000 pointer 320 178\n31100 button 0 down\n"
                                                           "31250 button 0 up\n"
                                                           "34000 pointer 320 378\n34100 button 0 down\n"
                                                           "34250 button 0 up\n"
                                                           "37000 pointer 120 196\n37100 button 0 down\n"
                                                           "37250 button 0 up\n"
                                                           "39000 key 28 down\n39150 key 28 up\n"
                                                           // Escape ends the view
                                                           "45000 key 1 down\n45150 key 1 up\n"
                                                           "50000 close\n");
    const std::string trace = scratch.path() + "/trace";
    const auto result = orbtest::run_process(orbtest::built_program("orb99"), {"/nm"},
                                             orbtest::headless_program_environment(scratch, script, trace));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::vector<std::string> road = road_of(trace, [](const std::string& line) {
                                              return line.rfind("screen ", 0) == 0 ||
                                                     line.rfind("flow view", 0) == 0 ||
                                                     line.find("replay_view") != std::string::npos;
                                          }).steps;
    const std::vector<std::string> expected = {
        "screen controller_setup", "screen In game menu",   "screen file_browser",     "screen report_error",
        "screen In game menu",     "screen report_error",   "screen controller_setup", "screen welcome",
        "screen game_type",        "flow view_replay_flow", "screen file_browser",     "screen report_error",
        "begin_replay_view",       "end_replay_view",       "screen game_type"};
    ASSERT_GE(road.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(road.begin(), road.begin() + static_cast<long>(expected.size())),
              expected);
    EXPECT_GT(orbtest::read_file(scratch.path() + "/orb99/orb99/data/Replay000.replay").size(), 1000u);
}

// A replay file of a header and a part of a frame, in the data folder: View Replay refuses it with the
// format error, as any damaged replay, and no viewer opens on an empty pitch.
TEST(InGameMenuRoad, AReplayWithoutAWholeFrameIsRefused) {
    orbtest::TempDir scratch;
    std::string file = {'\xCC', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}; // version 204, clubs 0 and 1
    file.append(1000, '\0');
    scratch.write("orb99/orb99/data/Replay000.replay", file);
    const std::string script = scratch.write("replay.txt", // Menus, Play, View Replay, the file
                                             "3000 pointer 180 458\n3100 button 0 down\n3250 button 0 up\n"
                                             "6000 pointer 320 178\n6100 button 0 down\n6250 button 0 up\n"
                                             "9000 pointer 320 378\n9100 button 0 down\n9250 button 0 up\n"
                                             "12000 pointer 120 196\n12100 button 0 down\n12250 button 0 up\n"
                                             "14000 key 28 down\n14150 key 28 up\n"
                                             "18000 close\n");
    const std::string trace = scratch.path() + "/trace";
    const auto result = orbtest::run_process(orbtest::built_program("orb99"), {"/nm"},
                                             orbtest::headless_road_environment(scratch, script, trace));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::vector<std::string> road = road_of(trace, [](const std::string& line) {
                                              return line.rfind("flow view", 0) == 0 ||
                                                     line.find("replay_view") != std::string::npos ||
                                                     line.rfind("browser message", 0) == 0;
                                          }).steps;
    EXPECT_EQ(road,
              (std::vector<std::string>{"flow view_replay_flow", "browser message -28 Replay000.replay"}));
}

// The replay road on each display: a minute of the match, through the centre bounce where the umpire
// holds the ball; Save Replay in the paused match, Exit Game; View Replay on the game-type screen loads
// the saved file and plays it in the viewer until Escape, and the program ends well.
TEST(InGameMenuRoad, AReplayThroughTheBounceIsSavedAndViewedOnBothDisplays) {
    for (const char* switches : road_displays()) {
        orbtest::TempDir scratch;
        const std::string script =
            scratch.write("replay.txt", "1500 key 28 down\n1650 key 28 up\n"
                                        "62000 key 1 down\n62150 key 1 up\n"
                                        // Save Replay, the browser's OK, the message
                                        "65000 pointer 305 181\n65100 button 0 down\n65250 button 0 up\n"
                                        "68000 pointer 130 460\n68100 button 0 down\n68250 button 0 up\n"
                                        "70000 key 28 down\n70150 key 28 up\n"
                                        // Exit Game, yes
                                        "73000 pointer 305 343\n73100 button 0 down\n73250 button 0 up\n"
                                        "75000 key 28 down\n75150 key 28 up\n"
                                        // Menus, Play, View Replay, the file
                                        "78000 pointer 180 458\n78100 button 0 down\n78250 button 0 up\n"
                                        "81000 pointer 320 178\n81100 button 0 down\n81250 button 0 up\n"
                                        "84000 pointer 320 378\n84100 button 0 down\n84250 button 0 up\n"
                                        "87000 pointer 120 196\n87100 button 0 down\n87250 button 0 up\n"
                                        "89000 key 28 down\n89150 key 28 up\n"
                                        // play, then Escape ends the view
                                        "92000 pointer 153 58\n92100 button 0 down\n92250 button 0 up\n"
                                        "97000 key 1 down\n97150 key 1 up\n"
                                        "100000 close\n");
        const std::string trace = scratch.path() + "/trace";
        const auto result =
            orbtest::run_process(orbtest::built_program("orb99"), {switches},
                                 orbtest::headless_road_environment(scratch, script, trace), 550000);
        EXPECT_EQ(result.exit_code, 0) << switches << result.err;
        const std::vector<std::string> road =
            road_of(trace, [](const std::string& line) {
                return line.rfind("screen ", 0) == 0 || line.rfind("flow view", 0) == 0 ||
                       line.find("replay_view") != std::string::npos || line.rfind("replay_button", 0) == 0 ||
                       line.rfind("browser message", 0) == 0 || line == "match phase 12";
            }).steps;
        const std::vector<std::string> expected = {"screen controller_setup",
                                                   "match phase 12",
                                                   "screen In game menu",
                                                   "screen file_browser",
                                                   "browser message 26 Replay000.replay", // saved
                                                   "screen report_error",
                                                   "screen In game menu",
                                                   "screen report_error",
                                                   "screen controller_setup",
                                                   "screen welcome",
                                                   "screen game_type",
                                                   "flow view_replay_flow",
                                                   "screen file_browser",
                                                   "browser message 24 Replay000.replay", // loaded
                                                   "screen report_error",
                                                   "begin_replay_view",
                                                   "replay_button 2", // play
                                                   "end_replay_view",
                                                   "screen game_type"};
        EXPECT_EQ(road, expected) << switches;
        // The umpire holding the ball at the bounce is in the file, as the match numbers him.
        const std::string file = orbtest::read_file(scratch.path() + "/orb99/orb99/data/Replay000.replay");
        ASSERT_EQ(file.size(), 12u + 594 * 1740) << switches;
        int held = 0;
        for (size_t frame = 12; frame < file.size(); frame += 1740)
            held += static_cast<uint8_t>(file[frame + 1736]) >= 64 &&
                    static_cast<uint8_t>(file[frame + 1736]) < 69;
        EXPECT_GT(held, 0) << switches;
    }
}

// A pop-up's picture is taken once its text and buttons are drawn: inside the box it darkens, bright
// letters stand that the screen beneath did not have there. The pictures' folder need not be there first.
TEST(TitleRoad, APopupsPictureShowsItsText) {
    orbtest::TempDir scratch;
    const std::string script = scratch.write("popup.txt", "1500 key 1 down\n1650 key 1 up\n"
                                                          "3500 key 205 down\n3650 key 205 up\n"
                                                          "4500 key 28 down\n4650 key 28 up\n"
                                                          "8000 close\n");
    auto environment = orbtest::headless_program_environment(scratch, script, "");
    environment["ORB99_SHOTS"] = scratch.path() + "/new/shots";
    const auto result = orbtest::run_process(orbtest::built_program("orb99"), {"/nm"}, environment);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const orbtest::Picture beneath =
        orbtest::read_png(orbtest::read_file(scratch.path() + "/new/shots/001-controller_setup.png"));
    const orbtest::Picture popup =
        orbtest::read_png(orbtest::read_file(scratch.path() + "/new/shots/002-report_error.png"));
    ASSERT_EQ(beneath.width, 640u);
    ASSERT_EQ(popup.width, 640u);
    ASSERT_EQ(popup.height, beneath.height);
    // The box: where the two pictures differ.
    uint32_t left = popup.width, right = 0, top = popup.height, bottom = 0;
    for (uint32_t y = 0; y < popup.height; ++y)
        for (uint32_t x = 0; x < popup.width; ++x)
            if (popup.at(x, y) != beneath.at(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_LT(left, right) << "the pop-up is not in its picture";
    const auto bright = [](uint32_t rgb) {
        return std::max({rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF}) >= 200;
    };
    int letters = 0;
    for (uint32_t y = top; y <= bottom; ++y)
        for (uint32_t x = left; x <= right; ++x)
            letters += bright(popup.at(x, y)) && !bright(beneath.at(x, y)) ? 1 : 0;
    EXPECT_GT(letters, 200) << "box " << left << "," << top << " to " << right << "," << bottom;
}

// A window closed while the program starts is a quit: the first screen ends at once and the program
// leaves without the match or the demo splash.
TEST(TitleRoad, AWindowClosedDuringStartUpQuits) {
    orbtest::TempDir scratch;
    const std::string script = scratch.write("close.txt", "1 close\n");
    const std::string trace = scratch.path() + "/trace";
    const auto result = orbtest::run_process(orbtest::built_program("orb99"), {"/nm"},
                                             orbtest::headless_program_environment(scratch, script, trace));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const auto [road, frames] = road_of(trace, [](const std::string& line) {
        return line.rfind("screen ", 0) == 0 || line == "launch_match" || line == "shutdown_game";
    });
    EXPECT_EQ(road, (std::vector<std::string>{"screen controller_setup", "shutdown_game"}));
    EXPECT_LT(frames, 60u * 5);
}

TEST(TitleRoad, AScriptThatCannotBeReadStopsTheProgram) {
    orbtest::TempDir scratch;
    const std::string script = scratch.write("bad.txt", "100 key 28 sideways\n");
    const auto result = orbtest::run_process(orbtest::built_program("orb99"), {"/nm"},
                                             orbtest::headless_program_environment(scratch, script));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("line 1"), std::string::npos) << result.err;
}

} // namespace

namespace {

// F12 on a menu of the hardware display opens the device dialog; the script answers it. A full-screen
// mode chosen there is remembered for the next start, a cancelled dialog changes nothing, and the menus
// go on either way until the window closes.
TEST(HardwareMenus, F12OpensTheDeviceDialogFromAMenu) {
    struct Case {
        const char* answer;
        const char* remembered; // what the device file holds afterwards, "" for no file
    };
    const Case cases[] = {
        {"1400 dialog ok 1002:4\n", "640 x 480 x 32"},
        {"1400 dialog cancel 1002:4\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        orbtest::TempDir scratch;
        const std::string script = scratch.write("f12.txt", std::string(c.answer) + "1500 key 88 down\n"
                                                                                    "1650 key 88 up\n"
                                                                                    "4000 close\n");
        const std::string trace = scratch.path() + "/trace";
        const auto result =
            orbtest::run_process(orbtest::built_program("orb99"), {"/nm", "/3d", "/ne"},
                                 orbtest::headless_program_environment(scratch, script, trace));
        EXPECT_EQ(result.exit_code, 0) << result.err;
        const Road road = road_of(trace, [](const std::string& line) {
            return line.rfind("screen ", 0) == 0 || line == "change_hw_driver";
        });
        const std::vector<std::string> expected = {"screen controller_setup", "change_hw_driver"};
        EXPECT_EQ(road.steps, expected);
        EXPECT_GT(road.frames, 0u);
        const std::string device_file = orbtest::read_file(scratch.path() + "/orb99/devconfig.dat");
        if (*c.remembered == '\0')
            EXPECT_TRUE(device_file.empty());
        else
            EXPECT_NE(device_file.find(c.remembered), std::string::npos) << device_file;
    }
}

} // namespace
