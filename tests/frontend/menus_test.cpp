// The program on the headless host from the title into the menus: every configuration screen with a
// change confirmed, the hints, and Quit; the same trace and frames every run, the changes kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "competition/lineup.h"
#include "support/input_script.h"
#include "support/png.h"
#include "support/shots.h"
#include "support/support.h"

namespace {

// A human-paced script from 6 s on: a click, then 2.5 s; a key, then 600 ms.
class Script : public orbtest::InputScript {
public:
    Script() : InputScript({6000, 2500, 600}) {}
    void right_click(int x, int y, int wait = 1000) { click(x, y, wait, 1); }
    // Pressed `after` ms from now, held `hold` ms.
    void press(int x, int y, int after, int hold, int wait) {
        click_at(now(), x, y, after, 0, hold);
        InputScript::wait(wait);
    }
    // Pressed at one point, moved in five steps while held, released at the other.
    void drag(int x1, int y1, int x2, int y2, int wait = 1500) {
        drag_at(now(), {x1, y1}, line(x1, y1, x2, y2, 5), 60);
        InputScript::wait(wait);
    }
    // The frame on show is written as a picture; returns the time it is taken at, which names it.
    int shot(int wait = 500) {
        rest(620, 470, 500); // the pointer off every entry
        const int at = int(now());
        event_at(at, "shot");
        InputScript::wait(wait);
        return at;
    }
    // Pressed, moved through the points while held, released at the last.
    void drag_through(const std::vector<std::pair<int, int>>& points, int wait = 1500) {
        const int64_t released = drag_at(now(), points[0], points, 60);
        InputScript::wait(released + wait - now());
    }
};

std::string menus_road() {
    Script s;
    s.click(180, 458);      // the title's Menus
    s.click(320, 278);      // Configuration
    s.click(320, 118);      // Sound
    s.click(324, 150, 800); // commentary volume down twice
    s.click(324, 150, 800);
    s.click(100, 148, 1200); // commentary off
    s.click(130, 460);       // OK
    s.click(320, 156);       // Joystick: none here
    s.click(130, 460);       // OK
    s.click(320, 194);       // Keys
    for (const int code : {17, 31, 30, 32, 36, 37, 38, 23})
        s.key(code);
    s.key(28, 2500);         // Return on OK
    s.click(320, 232);       // Match Options
    s.click(440, 222, 1000); // weather from Random round to Dry
    s.click(130, 460);
    s.click(320, 270);       // Display Options
    s.click(452, 344, 1000); // radar off
    s.click(130, 460);
    s.click(320, 308);       // Replay Memory
    s.click(430, 292, 1000); // a page more
    s.click(130, 460);
    s.click(70, 460);  // back to the welcome screen
    s.click(320, 228); // Hints and Tips
    s.click(130, 460);
    s.click(320, 328); // Quit
    s.click(310, 428); // and Quit on the demo splash
    return s.text();
}

using orbtest::lines_of;

TEST(MenusRoad, EveryConfigurationScreenKeepsItsChangeAndRunsTheSameEveryTime) {
    std::vector<std::vector<std::string>> traces;
    std::string settings;
    for (int run = 0; run < 2; ++run) {
        orbtest::TempDir scratch;
        const std::string script = scratch.write("menus.txt", menus_road());
        const std::string trace = scratch.path() + "/trace";
        auto environment = orbtest::headless_program_environment(scratch, script, trace);
        std::filesystem::create_directories(scratch.path() + "/shots");
        environment["ORB99_SHOTS"] = scratch.path() + "/shots";
        const auto result = orbtest::run_process(orbtest::built_program("orb99"), {"/nm"}, environment);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        traces.push_back(lines_of(orbtest::read_file(trace)));
        settings = orbtest::read_file(scratch.path() + "/orb99/registry.txt");
        EXPECT_TRUE(std::filesystem::exists(scratch.path() + "/shots/004-sound_configuration.png"));
    }
    EXPECT_EQ(traces[0], traces[1]) << "the same frames and checksum every run";

    std::vector<std::string> road;
    int shots = 0;
    for (const std::string& line : traces[0]) {
        if (line.rfind("flow ", 0) == 0 || line.rfind("screen ", 0) == 0)
            road.push_back(line);
        shots += line.rfind("shot ", 0) == 0 ? 1 : 0;
    }
    const std::vector<std::string> expected = {
        "flow initial_flow",        "flow title_flow",        "flow run_controller_setup",
        "screen controller_setup",  "flow welcome_flow",      "screen welcome",
        "flow configuration_flow",  "screen configuration",   "screen sound configuration",
        "screen configuration",     "screen no joystick",     "screen configuration",
        "screen key configuration", "screen configuration",   "screen match options",
        "screen configuration",     "screen display options", "screen configuration",
        "screen replay memory",     "screen configuration",   "flow welcome_flow",
        "screen welcome",           "screen hints",           "flow welcome_flow",
        "screen welcome",           "flow show_demo_splash",  "screen demosplash"};
    EXPECT_EQ(road, expected);
    EXPECT_EQ(shots, 19);

    for (const char* value :
         {"\"commentary\"=dword:00000000", "\"commentary_volume\"=dword:00000067",
          "\"left_key_mapping\"=dword:00000011", "\"right_key_mapping\"=dword:0000001f",
          "\"button_4_key_mapping\"=dword:00000017", "\"weather_selection\"=dword:00000000",
          "\"is_alpha_radar_visible\"=dword:00000000", "\"quarter_length\"=dword:00000004"})
        EXPECT_NE(settings.find(value), std::string::npos) << value;
    EXPECT_EQ(settings.find("\"replay_buffer_size\"=dword:00100000"), std::string::npos) << "the memory grew";
}

using orbtest::ShotRun;

ShotRun run_with_shots(const std::string& script_text) {
    return orbtest::run_with_shots({"/nm"}, script_text);
}

// The pixels of a rectangle that differ between two frames (every pixel when a frame is missing).
int differing(const std::map<int, orbtest::Picture>& frames, int a, int b, uint32_t left, uint32_t top,
              uint32_t right, uint32_t bottom) {
    const auto first = frames.find(a);
    const auto second = frames.find(b);
    if (first == frames.end() || second == frames.end() || first->second.width != 640 ||
        second->second.width != 640)
        return static_cast<int>((right - left) * (bottom - top));
    int count = 0;
    for (uint32_t y = top; y < bottom; ++y)
        for (uint32_t x = left; x < right; ++x)
            count += first->second.at(x, y) != second->second.at(x, y) ? 1 : 0;
    return count;
}

// The title's match is paused; its Match Statistics are turned forward through every page to the totals
// again, and back the same way. Each page looks the same whenever it is turned to, and as the totals
// did when the screen was entered: no page is printed over the last.
TEST(MenusRoad, MatchStatisticsPagesTurnCleanly) {
    Script s;
    s.key(28, 20000);        // Return on the title: the match
    s.key(1, 5000);          // Escape: the in-game menu
    s.click(305, 234, 3000); // Match Statistics
    std::vector<int> forward = {s.shot()};
    for (int page = 0; page < 5; ++page) {
        s.click(525, 457, 1500); // Next Page
        forward.push_back(s.shot());
    }
    std::vector<int> back;
    for (int page = 0; page < 5; ++page) {
        s.click(362, 457, 1500); // Previous Page
        back.push_back(s.shot());
    }
    s.close();
    const ShotRun run = run_with_shots(s.text());
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_EQ(run.shots.size(), forward.size() + back.size());
    // Above the page buttons, whose focus differs by the way the page was reached.
    const auto page_differs = [&](int a, int b) { return differing(run.shots, a, b, 0, 0, 640, 440); };
    for (size_t page = 1; page < 5; ++page)
        EXPECT_GT(page_differs(forward[page], forward[page - 1]), 0) << "page " << page << " was turned to";
    EXPECT_EQ(page_differs(forward[5], forward[0]), 0) << "the totals after the last page as on entry";
    for (size_t i = 0; i < back.size(); ++i)
        EXPECT_EQ(page_differs(back[i], forward[4 - i]), 0) << "page " << 4 - i << " turned back to";
}

// The title's match is paused; the difficulty slider is stepped up from Medium to Hard and back. The word
// above it changes with it, and reads as it did on entry once back: no word is printed over the last.
TEST(MenusRoad, TheDifficultyWordChangesCleanlyWithItsSlider) {
    Script s;
    s.key(28, 20000); // Return on the title: the match
    s.key(1, 5000);   // Escape: the in-game menu, at Medium
    const int entry = s.shot();
    for (int step = 0; step < 5; ++step)
        s.click(400, 400, 1000); // the slider's right arrow
    const int up = s.shot();
    for (int step = 0; step < 5; ++step)
        s.click(179, 400, 1000); // its left arrow
    const int back = s.shot();
    s.close();
    const ShotRun run = run_with_shots(s.text());
    EXPECT_EQ(run.exit_code, 0);
    // "Difficulty: <word>" at (190, 376), above the slider's track.
    const auto word_differs = [&](int a, int b) { return differing(run.shots, a, b, 160, 372, 460, 392); };
    EXPECT_GT(word_differs(up, entry), 0) << "the word did not change";
    EXPECT_EQ(word_differs(back, entry), 0) << "the word back at Medium is not as it was";
}

// A press that a frame sees together with the pointer's arrival on an entry (a quick flick and click, or a
// pointer moved while the screen was still fading in) chooses that entry, in the in-game menu and after
// coming back to it from Match Settings.
TEST(MenusRoad, APressThatComesWithThePointerChoosesTheEntry) {
    for (const bool from_settings : {false, true}) {
        Script s;
        s.key(28, 20000); // Return on the title: the match
        s.key(1, 5000);   // Escape: the in-game menu
        if (from_settings) {
            s.click(305, 200, 3000); // Match Settings
            s.click(110, 450, 3000); // OK
        }
        s.click_at(s.now(), 305, 308, 0); // Configuration, pointer and press at once
        s.wait(3000);
        s.close();
        const ShotRun run = run_with_shots(s.text());
        EXPECT_EQ(run.exit_code, 0);
        std::vector<std::string> screens;
        for (const std::string& line : run.trace)
            if (line.rfind("screen ", 0) == 0)
                screens.push_back(line);
        ASSERT_FALSE(screens.empty());
        EXPECT_EQ(screens.back(), "screen configuration") << (from_settings ? "after Match Settings" : "");
    }
}

// A club's page of the statistics stands clear of its panel's left border (at x 39-41): its numbers and
// headings began on the border's inside edge.
TEST(MenusRoad, AClubsStatisticsPageStandsClearOfItsPanelsEdge) {
    Script s;
    s.key(28, 20000);        // Return on the title: the match
    s.key(1, 5000);          // Escape: the in-game menu
    s.click(305, 234, 3000); // Match Statistics
    s.click(525, 457, 1500); // Next Page: the home club's players
    const int page = s.shot();
    s.close();
    const ShotRun run = run_with_shots(s.text());
    EXPECT_EQ(run.exit_code, 0);
    const auto shot = run.shots.find(page);
    ASSERT_NE(shot, run.shots.end());
    ASSERT_EQ(shot->second.width, 640u);
    int words = 0, near_border = 0;
    for (uint32_t y = 85; y < 400; ++y)
        for (uint32_t x = 42; x < 300; ++x) {
            const uint32_t pixel = shot->second.at(x, y);
            const bool ink = (pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF) >= 240;
            words += ink ? 1 : 0;
            near_border += ink && x < 50 ? 1 : 0;
        }
    EXPECT_GT(words, 500) << "no words on the page";
    EXPECT_EQ(near_border, 0) << "words against the panel's border";
}

// The paused match's menu, the pointer off it and the focus on Resume Game: Save Replay, which works, is
// drawn as the entries beside it, not in the dimmer colour that reads as an entry out of use.
TEST(MenusRoad, SaveReplayInThePausedMenuLooksLikeTheOtherEntries) {
    Script s;
    s.key(28, 20000); // Return on the title: the match
    s.key(1, 5000);   // Escape: the in-game menu
    const int shot = s.shot();
    s.close();
    const ShotRun run = run_with_shots(s.text());
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_EQ(run.shots.count(shot), 1u);
    const orbtest::Picture& picture = run.shots.at(shot);
    ASSERT_EQ(picture.width, 640u);
    // The brightest colour of an entry's row: its letters' ink, on the panel's dark ground.
    const auto ink = [&](uint32_t top) {
        uint32_t best = 0;
        const auto level = [](uint32_t rgb) { return (rgb >> 16) + (rgb >> 8 & 0xFF) + (rgb & 0xFF); };
        for (uint32_t y = top; y < top + 20; ++y)
            for (uint32_t x = 160; x < 450; ++x)
                if (level(picture.at(x, y)) > level(best))
                    best = picture.at(x, y);
        return best;
    };
    const uint32_t save_replay = ink(172), match_settings = ink(199), match_statistics = ink(226);
    EXPECT_EQ(match_settings, match_statistics);
    EXPECT_EQ(save_replay, match_settings) << std::hex << save_replay << " against " << match_settings;
}

// Save Replay between a season's rounds, before any match has been played: there is nothing to save, and
// the player is told so, not sent looking for a disk fault.
TEST(MenusRoad, SaveReplayWithNothingRecordedSaysThereIsNothingToSave) {
    Script s;
    s.click(190, 458);       // Menus
    s.click(320, 177);       // Play
    s.click(320, 137);       // Competition
    s.click(320, 191);       // Pre-Season
    s.click(135, 461, 4000); // OK: the round
    s.click(258, 455);       // Menu
    s.click(304, 165, 4000); // Save Replay
    s.click(135, 461);       // OK on the offered name
    s.close();
    const ShotRun run = run_with_shots(s.text());
    EXPECT_EQ(run.exit_code, 0);
    std::vector<std::string> messages;
    for (const std::string& line : run.trace)
        if (line.rfind("browser message", 0) == 0)
            messages.push_back(line);
    EXPECT_EQ(messages, std::vector<std::string>{"browser message -30 There is no replay to save"});
}

// On the home formation the first man of the bench is dragged left along the row of numbers under the
// field's last line (45's and 35's) and back to his place: the screen is as it was before, every number
// whole.
TEST(MenusRoad, DraggingAManOverOthersLeavesTheirNumbers) {
    Script s;
    s.click(180, 458); // the title's Menus
    s.click(320, 178); // Play
    s.click(320, 198); // Exhibition
    s.click(130, 460); // the match settings' OK
    s.click(130, 460); // the clubs' OK
    s.click(70, 460);  // the controller screen's back: the main menu
    s.click(320, 198); // Home Formation
    const int before = s.shot();
    std::vector<std::pair<int, int>> path;
    for (int i = 0; i <= 10; ++i)
        path.emplace_back(525 - 305 * i / 10, 412);
    for (int i = 9; i >= 0; --i)
        path.emplace_back(525 - 305 * i / 10, 412);
    s.drag_through(path);
    const int after = s.shot();
    s.close();
    const ShotRun run = run_with_shots(s.text());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(differing(run.shots, before, after, 0, 0, 640, 480), 0)
        << "the numbers along the way are whole again";
}

// Edit Squad: the arrow steps from "Full Team" to a player and the six thumbs move to his values, the
// same places a slider's own arrows give them (a step up and back down); a name typed over his and
// Restore Names bring his name back at once.
TEST(MenusRoad, TheSquadEditorShowsThePlayerOnShowAndRestoresATypedName) {
    Script s;
    s.click(180, 458);      // the title's Menus
    s.click(320, 178);      // Play
    s.click(320, 258);      // Training
    s.click(130, 460);      // the match settings' OK
    s.click(60, 440, 3000); // Edit Squad for the home club
    const int full_team = s.shot();
    s.click(258, 152, 1000); // the first player
    const int player = s.shot();
    s.click(600, 124, 800); // his speed a step up
    s.click(378, 124, 800); // and down again
    const int stepped = s.shot();
    s.click(150, 156); // his name: the last three letters typed over
    for (int i = 0; i < 3; ++i)
        s.key(14, 400);
    for (const int code : {44, 18, 32})
        s.key(code, 400);
    const int typed = s.shot();
    s.click(100, 337, 2000); // Restore Names
    const int restored = s.shot();
    s.close();
    const ShotRun run = run_with_shots(s.text());
    EXPECT_EQ(run.exit_code, 0);
    // The six sliders, without their arrows.
    const auto sliders_differ = [&](int a, int b) { return differing(run.shots, a, b, 390, 100, 592, 380); };
    EXPECT_GT(sliders_differ(full_team, player), 0) << "the thumbs left the team's values";
    EXPECT_EQ(sliders_differ(player, stepped), 0) << "the thumbs stood at the player's own values";
    const auto name_differs = [&](int a, int b) { return differing(run.shots, a, b, 60, 140, 250, 175); };
    EXPECT_GT(name_differs(player, typed), 0);
    EXPECT_EQ(name_differs(player, restored), 0) << "the typed name gave way to his own";
    EXPECT_EQ(std::find(run.trace.begin(), run.trace.end(), "screen report_error"), run.trace.end())
        << "no notice that nothing was altered";
}

bool one_colour(const orbtest::Picture& picture) {
    return std::all_of(picture.rgb.begin(), picture.rgb.end(),
                       [&](uint32_t p) { return p == picture.rgb.front(); });
}

// In the paused match's home formation, Return on Save; the mouse button goes down while the formation
// fades out and up as the file browser fades in, over its OK. The file is saved, and the notice that
// says so shows over the browser: the screen is never left dark under it.
TEST(MenusRoad, AFileSavedAsTheBrowserFadesInIsToldOfOnAScreenThatShows) {
    for (const int pressed_after : {70, 270}) {
        SCOPED_TRACE(pressed_after);
        Script s;
        s.key(28, 20000);        // Return on the title: the match
        s.key(1, 5000);          // Escape: the in-game menu
        s.click(305, 126, 4000); // the home side's formation
        s.rest(608, 273, 1500);  // on Save
        s.key(28, 530);
        s.press(91, 210, pressed_after, 290, 1000);
        std::vector<int> shots;
        for (int i = 0; i < 4; ++i)
            shots.push_back(s.shot(1000));
        s.close();
        const ShotRun run = run_with_shots(s.text());
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_NE(std::find(run.trace.begin(), run.trace.end(), "browser message 42 Formation000.frm"),
                  run.trace.end());
        ASSERT_EQ(run.shots.size(), shots.size());
        for (const int at : shots)
            EXPECT_FALSE(one_colour(run.shots.at(at))) << "the frame at " << at << " ms";
    }
}

// The key screen asks for its eight keys; after seven OK is clicked and the eighth key pressed as the
// screen leaves. The screen goes without asking for it, to the configuration menu, on both displays.
TEST(MenusRoad, AKeyPressedAsTheKeyScreenLeavesIsNotTaken) {
    for (const char* display : {"", "/3d"}) {
        SCOPED_TRACE(display);
        Script s;
        s.click(180, 458); // the title's Menus
        s.click(320, 278); // Configuration
        s.click(320, 194); // Keys
        for (const int code : {17, 31, 30, 32, 36, 37, 38})
            s.key(code);
        s.click(130, 460, 550); // OK
        s.key(47, 3000);        // V, as the screen goes
        s.close();
        orbtest::TempDir scratch;
        const std::string script = scratch.write("road.txt", s.text());
        const std::string trace = scratch.path() + "/trace";
        const auto environment = orbtest::headless_road_environment(scratch, script, trace);
        std::vector<std::string> arguments = {"/nm"};
        if (display[0] != '\0')
            arguments.emplace_back(display);
        const auto result = orbtest::run_process(orbtest::built_program("orb99"), arguments, environment);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        const std::vector<std::string> lines = lines_of(orbtest::read_file(trace));
        const auto keys = std::find(lines.begin(), lines.end(), "screen key configuration");
        ASSERT_NE(keys, lines.end());
        EXPECT_NE(std::find(keys, lines.end(), "screen configuration"), lines.end());
    }
}

// A new program: on the title Left moves the keyboard to the home club and Return starts the match (the
// focus stays on the tick); the match runs at the difficulty a new program starts with, and leaving the
// in-game menu without touching its slider keeps it. Then Match Options: 6 minutes, Dry, OK; the next
// match from the title has them. Started again, the program keeps them, and the screen's OK writes back
// what it shows.
TEST(MenusRoad, MatchOptionsAndTheStartingSettingsReachTheMatch) {
    constexpr int LEFT = 203;
    constexpr int RETURN = 28;
    constexpr int ESCAPE = 1;
    Script first;
    first.key(LEFT, 1500);       // the keyboard to the home club
    first.key(RETURN, 20000);    // the match
    first.key(ESCAPE, 5000);     // the in-game menu
    first.click(305, 343);       // Exit Game
    first.key(RETURN, 5000);     // yes: the title
    first.click(180, 458);       // Menus
    first.click(320, 278);       // Configuration
    first.click(320, 232);       // Match Options
    first.click(440, 146, 1000); // quarter length: 4 minutes to 6
    first.click(440, 222, 1000); // weather: Random round to Dry
    first.click(130, 460);       // OK
    first.click(70, 460);        // back to the welcome screen
    first.key(ESCAPE, 3000);     // the title
    first.key(RETURN, 20000);    // the match
    first.key(ESCAPE, 5000);
    first.click(305, 343);
    first.key(RETURN, 5000);
    first.key(ESCAPE, 3000); // quit?
    first.key(RETURN, 5000); // yes
    first.key(RETURN, 5000); // Quit on the demo splash

    Script again;
    again.click(180, 458); // Menus
    again.click(320, 278); // Configuration
    again.click(320, 232); // Match Options
    again.click(130, 460); // OK as it stands
    again.click(70, 460);
    again.key(ESCAPE, 3000);
    again.key(RETURN, 20000); // the match
    again.key(ESCAPE, 5000);
    again.click(305, 343);
    again.key(RETURN, 5000);
    again.key(ESCAPE, 3000);
    again.key(RETURN, 5000);
    again.key(RETURN, 5000);

    orbtest::TempDir scratch;
    std::vector<std::vector<std::string>> traces;
    for (const Script* script : {&first, &again}) {
        const std::string file = scratch.write("options.txt", script->text());
        const std::string trace = scratch.path() + "/trace";
        std::filesystem::remove(trace);
        const auto result = orbtest::run_process(orbtest::built_program("orb99"), {"/nm"},
                                                 orbtest::headless_road_environment(scratch, file, trace));
        EXPECT_EQ(result.exit_code, 0) << result.err;
        std::vector<std::string> launches;
        for (const std::string& line : lines_of(orbtest::read_file(trace)))
            if (line.rfind("launch settings ", 0) == 0 || line == "flow welcome_flow")
                launches.push_back(line);
        traces.push_back(launches);
    }
    EXPECT_EQ(traces[0], (std::vector<std::string>{"launch settings quarter 4 weather 4 difficulty 50",
                                                   "flow welcome_flow", "flow welcome_flow",
                                                   "launch settings quarter 6 weather 0 difficulty 50"}))
        << "Return after Left starts the match; the options chosen reach the next one";
    EXPECT_EQ(traces[1], (std::vector<std::string>{"flow welcome_flow", "flow welcome_flow",
                                                   "launch settings quarter 6 weather 0 difficulty 50"}))
        << "kept across a restart";
    const std::string settings = orbtest::read_file(scratch.path() + "/orb99/registry.txt");
    for (const char* value : {"\"weather_selection\"=dword:00000000", "\"quarter_length\"=dword:00000006"})
        EXPECT_NE(settings.find(value), std::string::npos) << value;
}

// The game copied into a folder of its own, beside links to the built data tree, but for its own hints
// file: the program finds its data beside itself.
std::string program_with_hints(const orbtest::TempDir& scratch, const std::string& hints) {
    namespace fs = std::filesystem;
    const fs::path bin = orbtest::bin_dir();
    const fs::path root = fs::path(scratch.path()) / "install";
    const auto link_all_but = [](const fs::path& from, const fs::path& to, const std::string& but) {
        fs::create_directories(to);
        for (const auto& entry : fs::directory_iterator(from))
            if (entry.path().filename() != but)
                fs::create_symlink(entry.path(), to / entry.path().filename());
    };
    link_all_but(bin, root, "front_en");
    fs::remove(root / "orb99");
    fs::copy_file(bin / "orb99", root / "orb99");
    link_all_but(bin / "front_en", root / "front_en", "lang");
    link_all_but(bin / "front_en" / "lang", root / "front_en" / "lang", "hints.txt");
    std::ofstream(root / "front_en" / "lang" / "hints.txt", std::ios::binary) << hints;
    return (root / "orb99").string();
}

// A hints file anyone edited, with text codes inside its lines (one takes the line break and the next
// letter for a pen position), opens as the hints page; the page is left and the program quits well.
TEST(MenusRoad, HintsWithTextCodesAnywhereOpen) {
    orbtest::TempDir scratch;
    const std::string program = program_with_hints(
        scratch, std::string("HINTS\n\nKick it long\x02\nMark it high\n\x03\x01zz\x02", 39));
    Script s;
    s.click(180, 458); // the title's Menus
    s.click(320, 228); // Hints and Tips
    s.click(130, 460); // OK
    s.click(320, 328); // Quit
    s.click(310, 428); // and Quit on the demo splash
    const std::string script = scratch.write("hints.txt", s.text());
    const std::string trace = scratch.path() + "/trace";
    const auto result =
        orbtest::run_process(program, {"/nm"}, orbtest::headless_road_environment(scratch, script, trace));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::vector<std::string> lines = lines_of(orbtest::read_file(trace));
    const auto hints = std::find(lines.begin(), lines.end(), "screen hints");
    ASSERT_NE(hints, lines.end());
    EXPECT_NE(std::find(hints, lines.end(), "screen demosplash"), lines.end());
}

// A settings store edited to ask for all the replay memory a 32-bit size can name: the program makes no
// more than the Replay Memory screen offers, starts as it always does and keeps the bounded size.
TEST(MenusRoad, AHugeReplayMemoryInTheStoreIsBounded) {
    orbtest::TempDir scratch;
    const std::string script = scratch.write("title.txt", "3000 close\n");
    const std::string store = scratch.path() + "/orb99/registry.txt";
    const auto run = [&] {
        return orbtest::run_process(orbtest::built_program("orb99"), {"/nm"},
                                    orbtest::headless_road_environment(scratch, script, ""), 60000);
    };
    ASSERT_EQ(run().exit_code, 0);
    ASSERT_TRUE(orbtest::set_store_dword(store, "replay_buffer_size", "ffffffff"));
    const auto result = run();
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(orbtest::read_file(store).find("\"replay_buffer_size\"=dword:00800000"), std::string::npos);
}

} // namespace

namespace {

// Welcome, Play, a game type, the match settings with weather and ground changed, two other clubs, the
// controller screen left for the main menu, the home formation (a drag, a swap with the bench, role 1
// moved on the roles screen), Play, the controller screen's OK, the match, Escape, Exit Game, and on the
// title the quit question and the demo splash's Quit.
std::string friendly_road(int game_type_y, bool training = false) {
    Script s;
    s.click(180, 458);         // the title's Menus
    s.click(320, 178);         // Play
    s.click(320, game_type_y); // Exhibition or Training
    s.click(249, 184, 1000);   // weather: Clear to Random
    s.click(249, 324, 1000);   // location: the next ground
    s.click(130, 460);         // OK
    s.click(276, 128, 1000);   // home: the next club
    s.click(52, 128, 1000);    // and back
    s.click(52, 128, 1000);    // and back again: club 15
    s.click(572, 128, 1000);   // away: the next club
    s.click(572, 128, 3000);
    if (training) {
        s.click(60, 440, 3000);  // Edit Squad for the home club
        s.click(258, 152, 1000); // its first player
        s.click(580, 118, 800);  // more speed
        s.click(600, 172, 800);  // and kicking
        s.click(150, 156);       // his name: the last three letters typed over
        for (int i = 0; i < 3; ++i)
            s.key(14, 400);
        for (const int code : {44, 18, 32})
            s.key(code, 400);
        s.click(130, 460); // the editor's OK
    }
    s.click(130, 460);          // OK
    s.click(70, 460);           // the controller screen's back: the main menu
    s.click(320, 198);          // Home Formation
    s.drag(457, 334, 430, 300); // the man at (180, 0) moved
    s.drag(525, 415, 442, 398); // the first on the bench swapped with the man at (165, 64)
    s.rest(397, 334, 2000);     // resting on the man at (120, 0) shows his codes
    s.right_click(397, 334);    // his code menu
    s.click(480, 460, 1000);    // its last entry: he follows the play
    s.click(575, 205, 3000);    // Roles
    s.drag(173, 207, 482, 277); // role 1 to the fourth man of the grid
    s.click(130, 460);          // the roles' OK
    s.click(130, 460);          // the formation's OK
    s.click(320, 158);          // Play
    s.key(28, 20000);           // OK on the controller screen; the match
    s.key(1, 5000);             // Escape: the in-game menu
    s.click(305, 343, 3000);    // Exit Game
    s.key(28, 5000);            // Yes: the title
    s.key(1, 3000);             // Escape: quit?
    s.key(28, 5000);            // Yes
    s.key(28, 5000);            // Quit on the demo splash
    return s.text();
}

struct FriendlyRun {
    std::vector<std::string> trace;
    int exit_code = -1;
    std::vector<std::string> shots;
};

FriendlyRun run_friendly(int game_type_y, bool training = false) {
    orbtest::TempDir scratch;
    const std::string script = scratch.write("friendly.txt", friendly_road(game_type_y, training));
    const std::string trace = scratch.path() + "/trace";
    auto environment = orbtest::headless_program_environment(scratch, script, trace);
    std::filesystem::create_directories(scratch.path() + "/shots");
    environment["ORB99_SHOTS"] = scratch.path() + "/shots";
    const auto result = orbtest::run_process(orbtest::built_program("orb99"), {"/nm"}, environment);
    FriendlyRun run;
    run.exit_code = result.exit_code;
    run.trace = lines_of(orbtest::read_file(trace));
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path() + "/shots"))
        run.shots.push_back(entry.path().filename().string());
    std::sort(run.shots.begin(), run.shots.end());
    return run;
}

std::vector<std::string> road_of(const std::vector<std::string>& trace) {
    std::vector<std::string> road;
    for (const std::string& line : trace)
        if (line.rfind("flow ", 0) == 0 || line.rfind("screen ", 0) == 0 || line.rfind("friendly ", 0) == 0 ||
            line == "launch_match")
            road.push_back(line);
    return road;
}

TEST(FriendlyRoad, AnExhibitionSetUpInTheMenusIsPlayedTheSameEveryTime) {
    const FriendlyRun first = run_friendly(198);
    const FriendlyRun second = run_friendly(198);
    EXPECT_EQ(first.exit_code, 0);
    EXPECT_EQ(first.trace, second.trace) << "the same frames and checksum every run";
    const std::vector<std::string> expected = {
        "flow initial_flow",
        "flow title_flow",
        "flow run_controller_setup",
        "screen controller_setup",
        "flow welcome_flow",
        "screen welcome",
        "flow game_type_flow",
        "screen game_type",
        "flow friendly_selection_flow",
        "screen match settings",
        "screen friendly team selection",
        "friendly clubs 15 v 11",
        "flow run_controller_setup",
        "screen controller_setup",
        "flow main_menu_flow",
        "screen main menu",
        "flow formation_flow",
        "screen team formation",
        "screen formation2",
        "screen team formation",
        "flow main_menu_flow",
        "screen main menu",
        "flow run_controller_setup",
        "screen controller_setup",
        "friendly match type 3 clubs 15 v 11 ground 3 weather 4 time 0 quarter 4",
        "flow restart_flow",
        "launch_match",
        "screen In game menu",
        "screen report_error",
        "flow initial_flow",
        "flow title_flow",
        "flow run_controller_setup",
        "screen controller_setup",
        "screen report_error",
        "flow show_demo_splash",
        "screen demosplash"};
    EXPECT_EQ(road_of(first.trace), expected);
    for (const char* shot : {"003-game_type.png", "004-match_settings.png", "005-friendly_team_selection.png",
                             "007-main_menu.png", "008-team_formation.png", "009-formation2.png"})
        EXPECT_NE(std::find(first.shots.begin(), first.shots.end(), shot), first.shots.end()) << shot;
    // The home line-up as edited, its roles stored, and both sheets as the set-up reads them.
    const auto has = [&](const std::string& line) {
        return std::find(first.trace.begin(), first.trace.end(), line) != first.trace.end();
    };
    EXPECT_TRUE(has("formation side 0 game type 3"));
    EXPECT_TRUE(has("formation stored"));
    const auto sheet = std::find_if(first.trace.begin(), first.trace.end(), [](const std::string& line) {
        return line.rfind("team sheet 0", 0) == 0;
    });
    ASSERT_NE(sheet, first.trace.end());
    EXPECT_EQ(*sheet,
              "team sheet 0 field 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 18 17 bench 16 19 20 21 34 35 "
              "roles 3 11 12 6 7 6 13");
    // The man rested on showed his codes, and the one entry picked from his menu reached his sheet entry.
    EXPECT_TRUE(has("formation hover slot 12"));
    EXPECT_TRUE(has("formation code slot 12 code 12"));
    ASSERT_NE(std::next(sheet), first.trace.end());
    EXPECT_EQ(*std::next(sheet), "team sheet 0 codes 4.11 4.11 4.11 5.11 5.11 5.11 3.11 2.11 8.12 8.12 8.12 "
                                 "8.12 6.12 6.11 6.11 7.9 7.9 7.9");
}

TEST(FriendlyRoad, TrainingIsPlayedAsGameTypeSeven) {
    const FriendlyRun run = run_friendly(258, true);
    EXPECT_EQ(run.exit_code, 0);
    const std::vector<std::string> road = road_of(run.trace);
    EXPECT_NE(std::find(road.begin(), road.end(), "screen squad editor"), road.end());
    EXPECT_NE(std::find(run.shots.begin(), run.shots.end(), "006-squad_editor.png"), run.shots.end());
    EXPECT_NE(std::find(road.begin(), road.end(),
                        "friendly match type 7 clubs 15 v 11 ground 3 weather 4 time 0 quarter 4"),
              road.end());
    EXPECT_NE(std::find(road.begin(), road.end(), "launch_match"), road.end());
    EXPECT_NE(std::find(run.trace.begin(), run.trace.end(), "formation side 0 game type 3"), run.trace.end());
    // The squad editor changed its first player alone: his values and his name as typed.
    std::vector<std::string> edited;
    for (const std::string& line : run.trace)
        if (line.rfind("squad editor ", 0) == 0)
            edited.push_back(line);
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0].rfind("squad editor side 0 player 0 ", 0), 0u) << edited[0];
    EXPECT_EQ(edited[0].substr(edited[0].size() - 3), "zed") << edited[0];
}

} // namespace

namespace {

// The formation screen's Save and Load in a data directory holding twenty formations: Tab reaches the
// name field, the default name is typed over and Return saves under the typed name; in Load, Page Down
// twice and Page Up once leave the list a page on, and the row clicked there is the file loaded.
TEST(BrowserRoad, TabReachesTheNameAndThePageKeysMoveTheList) {
    orbtest::TempDir scratch;
    const std::string data = scratch.path() + "/orb99/orb99/data";
    std::filesystem::create_directories(data);
    for (int i = 0; i < 20; ++i) {
        orb::competition::TeamLineup lineup = orb::competition::lineup_template();
        std::snprintf(lineup.name, sizeof lineup.name, "Set %02d", i);
        char file[32];
        std::snprintf(file, sizeof file, "/Set%02d.frm", i);
        const std::vector<uint8_t> bytes = orb::competition::write_formation(lineup);
        std::ofstream(data + file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    Script s;
    s.click(180, 458);       // the title's Menus
    s.click(320, 178);       // Play
    s.click(320, 198);       // Exhibition
    s.click(130, 460);       // the match settings' OK
    s.click(130, 460, 3000); // the clubs' OK
    s.click(70, 460);        // the controller screen's back: the main menu
    s.click(320, 198);       // Home Formation
    s.click(600, 275, 3000); // Save
    s.key(15);               // Tab: the name field
    for (int i = 0; i < 4; ++i)
        s.key(14); // ".frm" rubbed out
    s.key(45);
    s.key(28, 3000);         // Return: saved as "Formation000x.frm"
    s.key(28, 2000);         // the notice's OK
    s.click(600, 244, 3000); // Load
    s.key(209);              // Page Down twice, Page Up once
    s.key(209);
    s.key(201);
    s.click(120, 168, 3000); // the first row on show: ".." unless the list moved
    s.key(28, 2000);         // the notice's OK
    const std::string script = scratch.write("browser.txt", s.text() + "90000 close\n");
    const std::string trace = scratch.path() + "/trace";
    auto environment = orbtest::headless_program_environment(scratch, script, trace);
    std::filesystem::create_directories(scratch.path() + "/shots");
    environment["ORB99_SHOTS"] = scratch.path() + "/shots";
    const auto result = orbtest::run_process(orbtest::built_program("orb99"), {"/nm"}, environment);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::vector<std::string> messages;
    for (const std::string& line : lines_of(orbtest::read_file(trace)))
        if (line.rfind("browser message ", 0) == 0)
            messages.push_back(line);
    // The list: "..", the saved file, Set00 upwards; a page is six rows, so Set04 heads it.
    EXPECT_EQ(messages,
              (std::vector<std::string>{"browser message 42 Formation000x", "browser message 41 Set04.frm"}));
    EXPECT_EQ(orbtest::read_file(data + "/Formation000x.frm").size(), orb::competition::FORMATION_FILE_BYTES);
}

} // namespace
