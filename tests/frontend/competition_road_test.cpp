// The program on the headless host through whole competitions the computer plays alone (a season with
// its finals, a pre-season cup, a final eight from the picker), a season saved and loaded between
// rounds, and the attract mode that a minute's idleness on the title starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/input_script.h"
#include "support/png.h"
#include "support/support.h"

namespace {

constexpr int RETURN = 28;
constexpr int ESCAPE = 1;

// A human-paced script from 6 s on: a click or a key, then 2.5 s.
class Script : public orbtest::InputScript {
public:
    Script() : InputScript({6000, 2500, 2500}) {}
    void pointer(int x, int y) { rest(x, y, 500); }
    // The frame on show is written as a picture named by this time.
    int shot() {
        const int at = int(now());
        event_at(at, "shot");
        wait(500);
        return at;
    }
};

// From the title to the club list of a competition kind (its y on the difficulty screen), club 0 set to
// CPU and the list confirmed.
void into_competition(Script& s, int kind_y) {
    s.click(180, 458);    // the title's Menus
    s.click(320, 178);    // Play
    s.click(320, 138);    // Competition
    s.click(320, kind_y); // the kind of game
    s.click(555, 118);    // club 0: CPU
    s.click(130, 460);    // OK
}

void play_rounds(Script& s, int rounds, int screens_after) {
    for (int round = 0; round < rounds; ++round) {
        s.key(RETURN, 3000); // Play Round
        for (int i = 0; i < screens_after; ++i)
            s.key(RETURN);
    }
}

void quit_from_title(Script& s) {
    s.key(ESCAPE, 3000); // quit?
    s.key(RETURN, 5000); // yes
    s.key(RETURN, 5000); // Quit on the demo splash
}

using orbtest::lines_of;

struct ProgramRun {
    int exit_code = -1;
    std::vector<std::string> trace;
    std::vector<std::string> shots;
    std::string saved_game;
};

// A timeout (processor time) ends a run that would never end by itself; its exit code stays -1. Without
// `frames` the trace closes without the frames' checksum, and (no shots either) no picture is read; a
// `summary` given ("count") is the frame summary's setting.
ProgramRun run_script(const std::string& script_text, orbtest::TempDir& scratch, bool shots = false,
                      unsigned timeout_ms = 0, bool frames = true, const char* summary = nullptr) {
    const std::string script = scratch.write("road.txt", script_text);
    const std::string trace = scratch.path() + "/trace";
    std::filesystem::remove(trace);
    auto environment = frames ? orbtest::headless_program_environment(scratch, script, trace)
                              : orbtest::headless_road_environment(scratch, script, trace);
    if (summary != nullptr)
        environment["ORB99_FRAME_SUMMARY"] = summary;
    if (shots) {
        std::filesystem::create_directories(scratch.path() + "/shots");
        environment["ORB99_SHOTS"] = scratch.path() + "/shots";
    }
    const auto result =
        orbtest::run_process(orbtest::built_program("orb99"), {"/nm"}, environment, timeout_ms);
    ProgramRun run;
    run.exit_code = result.exit_code;
    // The PNGs' own lines are left out, so that a run with pictures and one without compare.
    for (const std::string& line : lines_of(orbtest::read_file(trace)))
        if (line.rfind("shot ", 0) != 0)
            run.trace.push_back(line);
    if (shots)
        for (const auto& entry : std::filesystem::directory_iterator(scratch.path() + "/shots"))
            run.shots.push_back(entry.path().filename().string());
    std::sort(run.shots.begin(), run.shots.end());
    return run;
}

ProgramRun run_script(const std::string& script_text, bool shots = false, unsigned timeout_ms = 0) {
    orbtest::TempDir scratch;
    return run_script(script_text, scratch, shots, timeout_ms);
}

// A run whose trace is read for its road alone.
ProgramRun run_road(const std::string& script_text) {
    orbtest::TempDir scratch;
    return run_script(script_text, scratch, false, 0, false);
}

// Two runs of the same script side by side.
std::pair<ProgramRun, ProgramRun> run_twice(const std::string& script_text, bool shots = false) {
    auto first = std::async(std::launch::async, [&] { return run_script(script_text, shots); });
    auto second = std::async(std::launch::async, [&] { return run_script(script_text); });
    return {first.get(), second.get()};
}

std::vector<std::string> matching(const std::vector<std::string>& trace, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : trace)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

bool has(const std::vector<std::string>& trace, const std::string& line) {
    return std::find(trace.begin(), trace.end(), line) != trace.end();
}

std::vector<std::string> round_screens(int type, int first, int last, const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (int round = first; round <= last; ++round)
        out.push_back(
            "competition round screen type " + std::to_string(type) + " round " + std::to_string(round) +
            " " +
            (names.empty() ? "Round " + std::to_string(round) : names[static_cast<size_t>(round - first)]));
    return out;
}

TEST(CompetitionRoad, ASeasonTheComputerPlaysAloneRunsToThePremiers) {
    Script s;
    into_competition(s, 228); // Premiership
    play_rounds(s, 22, 2);    // results and ladder
    play_rounds(s, 4, 1);     // the finals: results only
    s.key(RETURN, 3000);      // the winner's screen
    quit_from_title(s);
    const auto [first, second] = run_twice(s.text(), true);
    EXPECT_EQ(first.exit_code, 0);
    EXPECT_EQ(first.trace, second.trace) << "the same rounds, frames and checksum every run";

    std::vector<std::string> expected = round_screens(4, 1, 22, {});
    const std::vector<std::string> finals =
        round_screens(6, 2, 5, {"Qualifying Finals", "Semi Finals", "Preliminary Finals", "Grand Final"});
    expected.insert(expected.end(), finals.begin(), finals.end());
    EXPECT_EQ(matching(first.trace, "competition round screen"), expected);
    EXPECT_EQ(matching(first.trace, "round results").size(), 26u);
    EXPECT_EQ(matching(first.trace, "screen ladder").size(), 22u);
    // Each ladder's percentage column: points for a hundred against, a dash for a club that conceded none.
    const std::vector<std::string> ladders = matching(first.trace, "ladder rows");
    EXPECT_EQ(ladders.size(), 22u);
    for (const std::string& ladder : ladders) {
        std::istringstream rows(ladder.substr(std::string("ladder rows").size()));
        std::string row;
        int count = 0;
        while (rows >> row) {
            int club = 0;
            int points_for = 0;
            int against = 0;
            char shown[16] = {};
            ASSERT_EQ(std::sscanf(row.c_str(), "%d:%d-%d:%15s", &club, &points_for, &against, shown), 4)
                << row;
            EXPECT_EQ(std::string(shown), against == 0 ? "-" : std::to_string(points_for * 100 / against))
                << row;
            ++count;
        }
        EXPECT_EQ(count, 16) << ladder;
    }
    EXPECT_EQ(matching(first.trace, "competition winner").size(), 1u);
    EXPECT_TRUE(has(first.trace, "competition ends won"));
    EXPECT_EQ(matching(first.trace, "launch_match").size(), 0u) << "no human club: every match simulated";
    const auto winner = std::find(first.trace.begin(), first.trace.end(), "competition ends won");
    ASSERT_NE(winner, first.trace.end());
    EXPECT_EQ(*(winner + 1), "flow initial_flow");
    for (const char* shot : {"round", "round_results", "ladder", "winner"})
        EXPECT_TRUE(std::any_of(first.shots.begin(), first.shots.end(), [&](const std::string& name) {
            return name.find(shot) != std::string::npos;
        })) << shot;
}

TEST(CompetitionRoad, APreSeasonCupPassesOverRoundFour) {
    Script s;
    into_competition(s, 196); // Pre-Season
    play_rounds(s, 4, 1);
    s.key(RETURN, 3000);
    quit_from_title(s);
    const auto [first, second] = run_twice(s.text());
    EXPECT_EQ(first.exit_code, 0);
    EXPECT_EQ(first.trace, second.trace);
    EXPECT_EQ(matching(first.trace, "competition round screen"),
              (std::vector<std::string>{"competition round screen type 5 round 1 First Round",
                                        "competition round screen type 5 round 2 Quarter Finals",
                                        "competition round screen type 5 round 3 Semi Finals",
                                        "competition round screen type 5 round 5 Final"}));
    EXPECT_TRUE(has(first.trace, "competition round 4 passed over"));
    EXPECT_TRUE(has(first.trace, "competition ends won"));
}

// A human club stepped out of the eight: OK is refused over the picker, which stays to be changed, and
// Back then leaves it; the program never falls over on the way.
TEST(CompetitionRoad, AFinalEightWithoutTheHumanClubIsRefusedOverThePicker) {
    Script s;
    s.click(180, 458); // the title's Menus
    s.click(320, 178); // Play
    s.click(320, 138); // Competition
    s.click(320, 264); // Final 8; club 0 stays Human
    s.click(130, 460); // OK on the club list
    s.click(566, 262); // 5th place (club 0, ranked 5th) steps to the next club left out
    s.click(130, 460); // OK: a human club is not among the eight
    s.key(RETURN);     // the refusal's OK
    s.click(76, 462);  // Back
    s.key(ESCAPE);     // the game-type screen
    s.key(ESCAPE);     // the welcome screen
    quit_from_title(s);
    const ProgramRun run = run_script(s.text());
    EXPECT_EQ(run.exit_code, 0);
    const auto picker = std::find(run.trace.begin(), run.trace.end(), "screen final eight");
    ASSERT_NE(picker, run.trace.end());
    // The refusal, then the picker still up (no second opening of it), then the way back to the title.
    const std::vector<std::string> after =
        matching(std::vector<std::string>(picker, run.trace.end()), "screen ");
    ASSERT_GE(after.size(), 3u);
    EXPECT_EQ(after[1], "screen report_error");
    EXPECT_NE(after[2], "screen final eight");
    EXPECT_FALSE(has(run.trace, "flow competition_flow"));
    EXPECT_TRUE(has(run.trace, "exit"));
}

TEST(CompetitionRoad, AFinalEightChosenOnThePicker) {
    Script s;
    into_competition(s, 264); // Final 8
    s.click(130, 460);        // the picker's OK with the eight ranked first
    play_rounds(s, 4, 1);
    s.key(RETURN, 3000);
    quit_from_title(s);
    const auto [first, second] = run_twice(s.text());
    EXPECT_EQ(first.exit_code, 0);
    EXPECT_EQ(first.trace, second.trace);
    EXPECT_TRUE(has(first.trace, "screen final eight"));
    EXPECT_EQ(
        matching(first.trace, "competition round screen"),
        round_screens(6, 2, 5, {"Qualifying Finals", "Semi Finals", "Preliminary Finals", "Grand Final"}));
    // Week one from the eight ranked first: 4th v 5th, 3rd v 6th, 2nd v 7th, 1st v 8th.
    const std::vector<std::string> results = matching(first.trace, "round results");
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].rfind("round results 8-0:", 0), 0u) << results[0];
    for (const char* pair : {" 13-12:", " 15-14:", " 9-4:"})
        EXPECT_NE(results[0].find(pair), std::string::npos) << results[0];
    EXPECT_TRUE(has(first.trace, "competition ends won"));
}

TEST(CompetitionRoad, LeavingAHumanMatchOfASeasonEndsTheCompetition) {
    Script s;
    s.click(180, 458);       // the title's Menus
    s.click(320, 178);       // Play
    s.click(320, 138);       // Competition
    s.click(320, 228);       // Premiership, club 0 human as the list starts
    s.click(130, 460);       // OK
    s.key(RETURN, 4000);     // Play Round: the computer's matches, then club 0's controller screen
    s.key(RETURN, 20000);    // its OK: the match
    s.key(ESCAPE, 5000);     // the in-game menu
    s.click(305, 397, 3000); // Exit Game
    s.key(RETURN, 5000);     // "Exit Tournament?" yes
    quit_from_title(s);
    const ProgramRun run = run_script(s.text());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(has(run.trace, "launch_match"));
    EXPECT_TRUE(has(run.trace, "screen report_error"));
    const auto ended = std::find(run.trace.begin(), run.trace.end(), "competition ends abandoned");
    ASSERT_NE(ended, run.trace.end());
    EXPECT_EQ(*(ended + 1), "flow initial_flow");
    EXPECT_TRUE(matching(run.trace, "round results").empty()) << "the abandoned round has no results";
}

// The window closed during the human club's match ends the program there: the cup's round, which plays a
// level match again, does not launch the one the close left at 0-0 for ever, and a season's round
// plays nothing more either.
TEST(CompetitionRoad, AWindowClosedDuringAHumanMatchEndsTheProgram) {
    struct Case {
        const char* name;
        int kind_y; // on the difficulty screen
        const char* plays;
    };
    const Case cases[] = {
        {"cup", 196, "competition plays type 5 round 1 First Round"},
        {"season", 228, "competition plays type 4 round 1 Round 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        s.click(180, 458); // the title's Menus
        s.click(320, 178); // Play
        s.click(320, 138); // Competition
        s.click(320, c.kind_y);
        s.click(130, 460);    // OK, club 0 human
        s.key(RETURN, 4000);  // Play Round: club 0's controller screen
        s.key(RETURN, 12000); // its OK: the match
        s.close();
        const ProgramRun run = run_script(s.text(), false, 60000);
        EXPECT_EQ(run.exit_code, 0) << "the program ended by itself";
        EXPECT_TRUE(has(run.trace, c.plays));
        EXPECT_EQ(matching(run.trace, "launch_match").size(), 1u);
        EXPECT_EQ(matching(run.trace, "match off").size(), 1u);
        EXPECT_TRUE(matching(run.trace, "round results").empty());
        EXPECT_TRUE(has(run.trace, "exit"));
    }
}

// Leaving a competition between rounds: the round screen's Exit (or Escape) asks "Exit ...?" over the
// round screen. Yes ends the competition and the title comes back; No (Escape on the question) keeps
// the round screen. A season leaves after its first round, a cup from its first round's screen.
TEST(CompetitionRoad, LeavingFromTheRoundScreenAsksOverItAndFollowsTheAnswer) {
    struct Case {
        const char* name;
        int kind_y;       // on the difficulty screen
        int rounds_first; // played before leaving
        bool by_escape;   // Escape on the round screen, else a click on Exit
        bool yes;         // Return on the question, else Escape
        const char* round_screen;
    };
    const Case cases[] = {
        {"season, Exit, yes", 228, 1, false, true, "competition round screen type 4 round 2 Round 2"},
        {"season, Exit, no", 228, 1, false, false, "competition round screen type 4 round 2 Round 2"},
        {"season, Escape, yes", 228, 1, true, true, "competition round screen type 4 round 2 Round 2"},
        {"season, Escape, no", 228, 1, true, false, "competition round screen type 4 round 2 Round 2"},
        {"cup, Exit, yes", 196, 0, false, true, "competition round screen type 5 round 1 First Round"},
        {"cup, Escape, no", 196, 0, true, false, "competition round screen type 5 round 1 First Round"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        into_competition(s, c.kind_y);
        play_rounds(s, c.rounds_first, 2); // results and ladder
        if (c.by_escape)
            s.key(ESCAPE, 3000);
        else
            s.click(380, 452, 3000); // Exit
        s.key(c.yes ? RETURN : ESCAPE, 4000);
        int after_no = 0;
        if (c.yes) {
            quit_from_title(s);
        } else {
            s.pointer(130, 460); // where it was when the round screen came up
            after_no = s.shot();
            s.close();
        }
        orbtest::TempDir scratch;
        const ProgramRun run = run_script(s.text(), scratch, true);
        EXPECT_EQ(run.exit_code, 0);
        std::vector<std::string> screens;
        if (c.rounds_first == 1)
            screens.push_back("competition round screen type 4 round 1 Round 1");
        screens.push_back(c.round_screen);
        EXPECT_EQ(matching(run.trace, "competition round screen"), screens);
        const auto ended = std::find(run.trace.begin(), run.trace.end(), "competition ends left");
        if (c.yes) {
            ASSERT_NE(ended, run.trace.end());
            EXPECT_EQ(*(ended + 1), "flow initial_flow");
        } else {
            EXPECT_EQ(ended, run.trace.end());
        }
        // The question is drawn over the round screen, not over a blank page: the picture after the
        // round screen's last is the question's.
        const auto ends_with = [](const std::string& name, const std::string& end) {
            return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
        };
        const auto picture = [&](const std::string& name) {
            return orbtest::read_png(orbtest::read_file(scratch.path() + "/shots/" + name));
        };
        const auto last_round =
            std::find_if(run.shots.rbegin(), run.shots.rend(),
                         [&](const std::string& name) { return ends_with(name, "-round.png"); });
        ASSERT_NE(last_round, run.shots.rend());
        ASSERT_NE(last_round, run.shots.rbegin());
        EXPECT_TRUE(ends_with(*std::prev(last_round), "-report_error.png")) << *std::prev(last_round);
        const orbtest::Picture round = picture(*last_round);
        const orbtest::Picture question = picture(*std::prev(last_round));
        const auto shot_of = [&](const std::string& end) {
            for (const std::string& name : run.shots)
                if (ends_with(name, end))
                    return picture(name);
            return orbtest::Picture{};
        };
        ASSERT_EQ(round.width, 640u);
        ASSERT_EQ(question.width, 640u);
        if (!c.yes) {
            // No: the round screen is on show again, whole, above its entries.
            const orbtest::Picture again = shot_of("-frame_at_" + std::to_string(after_no) + ".png");
            ASSERT_EQ(again.width, 640u);
            int changed = 0;
            for (uint32_t y = 0; y < 430; ++y)
                for (uint32_t x = 0; x < 640; ++x)
                    changed += again.at(x, y) != round.at(x, y) ? 1 : 0;
            EXPECT_EQ(changed, 0);
        }
        int same = 0;
        int lit = 0;
        for (uint32_t y = 0; y < 60; ++y)
            for (uint32_t x = 0; x < 640; ++x) {
                same += question.at(x, y) == round.at(x, y) ? 1 : 0;
                lit += question.at(x, y) != 0 ? 1 : 0;
            }
        EXPECT_EQ(same, 640 * 60) << "the round screen's title band shows around the question";
        EXPECT_GT(lit, 640 * 60 / 2);
    }
}

// The lines of a trace that tell where the program went, in order.
std::vector<std::string> road_of(const std::vector<std::string>& trace,
                                 const std::vector<std::string>& prefixes) {
    std::vector<std::string> out;
    for (const std::string& line : trace)
        for (const std::string& prefix : prefixes)
            if (line.rfind(prefix, 0) == 0) {
                out.push_back(line.substr(0, prefix.size()));
                break;
            }
    return out;
}

// Two-minute quarters at Mega Turbo are chosen on an exhibition's match settings, then the game type's
// Competition starts a season with club 0 human. Its match in round 1 is played on the display with the
// keyboard moved to its side: button 1 every second keeps the play going (a kick-in waits for it), Return
// every five seconds resumes from half time. After the final siren each screen that follows takes one
// Return, up to round 2's screen, where the window is closed. Every frame of the run is drawn for its
// checksum, and that is where the time goes: the fastest game speed a person can choose runs the match's
// ticks in three quarters of the frames, and Return twice as often moves the screens after it on sooner.
TEST(CompetitionRoad, AHumanMatchPlayedToTheFinalSirenGoesOnToTheNextRound) {
    constexpr int BUTTON_1 = 44;
    constexpr int LEFT = 203;
    // Round 2's screen shows a little under 800 s in.
    constexpr int ROUND_TWO_SHOWN_BY = 830000;
    Script s;
    s.click(180, 458);       // the title's Menus
    s.click(320, 178);       // Play
    s.click(320, 198);       // Exhibition: its match settings
    s.click(57, 114, 1000);  // quarter length: back from 4 minutes to 2
    s.click(57, 254, 1000);  // game speed: back from Normal to Mega Turbo
    s.click(585, 114, 1000); // automatic toss
    s.click(130, 460);       // OK
    s.click(70, 460);        // back from the clubs to the game type
    s.click(320, 138);       // Competition
    s.click(320, 228);       // Premiership, club 0 human as the list starts
    s.click(130, 460);       // OK
    s.key(RETURN, 4000);     // Play Round: the computer's matches, then club 0's controller screen
    s.key(LEFT, 1500);       // the keyboard to club 0's side
    s.key(RETURN, 20000);    // OK: the match
    while (s.now() < ROUND_TWO_SHOWN_BY) {
        for (int i = 0; i < 4; ++i)
            s.key(BUTTON_1, 1000);
        s.key(RETURN, 1000);
    }
    std::string script;
    for (const std::string& line : lines_of(s.text()))
        if (std::stoi(line) < ROUND_TWO_SHOWN_BY)
            script += line + "\n";
    script += std::to_string(ROUND_TWO_SHOWN_BY + 3000) + " close\n";

#ifdef ORB99_SANITIZED
    // Every frame is drawn where anything reads a picture (the frame checksum, the screens' pictures), and
    // under the sanitizers a whole match drawn so outlasts the suite's limit for one test: the road is
    // walked once there, its frames counted and no picture made.
    orbtest::TempDir scratch;
    const ProgramRun first = run_script(script, scratch, false, 0, true, "count");
    EXPECT_EQ(first.exit_code, 0);
#else
    const auto [first, second] = run_twice(script, true);
    EXPECT_EQ(first.exit_code, 0);
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(first.trace, second.trace) << "the same match, screens and checksum every run";
#endif
    // The road up to round 2's screen: how long the match takes depends on its stoppages, and the keys
    // still pressed after that screen may go on into round 2.
    std::vector<std::string> road =
        road_of(first.trace, {"launch_match", "in-game menu paused", "screen results", "in-game menu debrief",
                              "round results ", "findings medical", "findings tribunal", "screen ladder",
                              "competition round screen type 4 round 2 Round 2"});
    if (const auto round_two =
            std::find(road.begin(), road.end(), "competition round screen type 4 round 2 Round 2");
        round_two != road.end())
        road.erase(round_two + 1, road.end());
    // Where a match that never reached its siren stood: its last phases.
    const std::vector<std::string> phases = matching(first.trace, "match phase ");
    std::string last_phases;
    for (size_t i = phases.size() > 12 ? phases.size() - 12 : 0; i < phases.size(); ++i)
        last_phases += phases[i] + "\n";
    EXPECT_EQ(road, (std::vector<std::string>{"launch_match", "in-game menu paused", "screen results",
                                              "in-game menu debrief", "round results ", "findings medical",
                                              "findings tribunal", "screen ladder",
                                              "competition round screen type 4 round 2 Round 2"}))
        << "the match's last phases:\n"
        << last_phases;
    // Club 0's match (0 v 1, the seventh of round 1) was played on the display and booked.
    const std::vector<std::string> results = matching(first.trace, "round results ");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NE(results[0].find(" 0-1:"), std::string::npos) << results[0];
    EXPECT_TRUE(has(first.trace, "match phase 16")) << "the final siren stopped the match";
#ifndef ORB99_SANITIZED
    for (const char* shot : {"results", "round_results", "medical_report", "tribunal_findings", "ladder"})
        EXPECT_TRUE(std::any_of(first.shots.begin(), first.shots.end(), [&](const std::string& name) {
            return name.size() > std::string(shot).size() + 4 &&
                   name.compare(name.size() - std::string(shot).size() - 4, std::string::npos,
                                std::string(shot) + ".png") == 0;
        })) << shot;
#endif
}

// The saved games of a scratch directory's data folder.
std::vector<std::filesystem::path> saved_games(const orbtest::TempDir& scratch) {
    std::vector<std::filesystem::path> games;
    const std::string data = scratch.path() + "/orb99/orb99/data";
    if (std::filesystem::exists(data))
        for (const auto& entry : std::filesystem::directory_iterator(data))
            if (entry.path().extension() == ".GAME" || entry.path().extension() == ".game")
                games.push_back(entry.path());
    return games;
}

// A season the computer plays alone is saved between rounds 3 and 4 from the round screen's Menu; the
// program ends. Started again, Load Game on the game-type screen goes on at round 4's screen.
TEST(CompetitionRoad, ASeasonSavedBetweenRoundsIsLoadedAtItsRound) {
    Script save;
    into_competition(save, 228); // Premiership, club 0 set to CPU
    play_rounds(save, 3, 2);     // rounds 1 to 3 with their results and ladders
    save.click(260, 448);        // Menu
    save.click(305, 125);        // Save Game
    save.click(130, 460, 3000);  // the browser's OK: saved under its own name
    save.key(RETURN, 3000);      // the notice's OK
    save.click(305, 92);         // Continue: round 4's screen again
    save.close();

    orbtest::TempDir scratch;
    orbtest::TempDir other;
    auto again = std::async(std::launch::async, [&] { return run_script(save.text(), other); });
    const ProgramRun saving = run_script(save.text(), scratch);
    const ProgramRun saving_again = again.get();
    EXPECT_EQ(saving.exit_code, 0);
    EXPECT_EQ(saving_again.exit_code, 0);
    EXPECT_TRUE(has(saving.trace, "in-game menu rounds"));
    EXPECT_TRUE(has(saving.trace, "screen file_browser"));
    const std::vector<std::filesystem::path> games = saved_games(scratch);
    ASSERT_EQ(games.size(), 1u);
    const std::vector<std::filesystem::path> other_games = saved_games(other);
    ASSERT_EQ(other_games.size(), 1u);
    EXPECT_EQ(orbtest::read_file(games[0].string()), orbtest::read_file(other_games[0].string()))
        << "the same season saves the same bytes";
    EXPECT_EQ(matching(saving.trace, "competition round screen type 4 round 4").size(), 2u)
        << "round 4's screen before the menu and after it";

    Script load;
    load.click(180, 458);       // the title's Menus
    load.click(320, 178);       // Play
    load.click(320, 318);       // Load Game
    load.click(120, 196, 3000); // the saved game, the first file under ".."
    load.key(RETURN, 3000);     // the notice's OK
    load.wait(3000);
    load.close();
    const ProgramRun loading = run_script(load.text(), scratch);
    EXPECT_EQ(loading.exit_code, 0);
    const auto loaded =
        std::find(loading.trace.begin(), loading.trace.end(), "competition loaded type 4 round 4 Round 4");
    ASSERT_NE(loaded, loading.trace.end());
    EXPECT_NE(std::find(loaded, loading.trace.end(), "competition round screen type 4 round 4 Round 4"),
              loading.trace.end());
    EXPECT_TRUE(matching(loading.trace, "competition round screen type 4 round 1").empty());
}

// A season with the human club at the Premiership's difficulty (80 as the slider starts) is saved from
// its round screen and the program ends. Started again and loaded, its round launches at 80 as well.
TEST(CompetitionRoad, ASeasonLoadedPlaysAtTheDifficultyItWasSavedWith) {
    const std::string chosen = "launch settings quarter 4 weather 4 difficulty 80";
    Script save;
    save.click(180, 458);       // the title's Menus
    save.click(320, 178);       // Play
    save.click(320, 138);       // Competition
    save.click(320, 228);       // Premiership, club 0 human as the list starts
    save.click(130, 460, 4000); // OK
    save.click(260, 448);       // Menu
    save.click(305, 125);       // Save Game
    save.click(130, 460, 3000); // the browser's OK
    save.key(RETURN, 3000);     // the notice's OK
    save.click(305, 92);        // Continue: round 1's screen again
    save.key(RETURN, 4000);     // Play Round: club 0's controller screen
    save.key(RETURN, 12000);    // its OK: the match
    save.close();
    orbtest::TempDir scratch;
    const ProgramRun saving = run_script(save.text(), scratch, false, 0, false);
    EXPECT_EQ(saving.exit_code, 0);
    ASSERT_TRUE(has(saving.trace, chosen));
    ASSERT_EQ(saved_games(scratch).size(), 1u);

    Script load;
    load.click(180, 458);       // the title's Menus
    load.click(320, 178);       // Play
    load.click(320, 318);       // Load Game
    load.click(120, 196, 3000); // the saved game
    load.key(RETURN, 3000);     // the notice's OK
    load.key(RETURN, 4000);     // Play Round
    load.key(RETURN, 12000);    // the controller screen's OK: the match
    load.close();
    const ProgramRun loading = run_script(load.text(), scratch, false, 0, false);
    EXPECT_EQ(loading.exit_code, 0);
    EXPECT_TRUE(has(loading.trace, "competition loaded type 4 round 1 Round 1"));
    EXPECT_EQ(matching(loading.trace, "launch settings"), std::vector<std::string>{chosen});
}

// The brightness of a pixel, and the rows of a column band that hold the words' (or marks') ink.
uint32_t level(uint32_t rgb) {
    return (rgb >> 16) + (rgb >> 8 & 0xFF) + (rgb & 0xFF);
}
std::vector<bool> ink_rows(const orbtest::Picture& p, uint32_t left, uint32_t right, uint32_t threshold) {
    std::vector<bool> rows(p.height, false);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = left; x < right && !rows[y]; ++x)
            rows[y] = level(p.at(x, y)) > threshold;
    return rows;
}

// The picture of the shot taken at `time` in a run's scratch folder.
orbtest::Picture shot_at(const orbtest::TempDir& scratch, int time) {
    const std::string suffix = "frame_at_" + std::to_string(time) + ".png";
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path() + "/shots")) {
        const std::string name = entry.path().filename().string();
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return orbtest::read_png(orbtest::read_file(entry.path().string()));
    }
    return {};
}

// The results of a round the computer played: the last row's scores and marks stand clear of the
// panel's bottom edge.
TEST(CompetitionRoad, TheRoundResultsStandInsideTheirPanel) {
    Script results;
    into_competition(results, 228); // club 0 set to CPU
    results.key(RETURN, 5000);      // Play Round: the results
    results.pointer(620, 470);
    const int shot = results.shot();
    results.close();
    orbtest::TempDir scratch;
    EXPECT_EQ(run_script(results.text(), scratch, true).exit_code, 0);
    const orbtest::Picture picture = shot_at(scratch, shot);
    ASSERT_EQ(picture.width, 640u);
    const std::vector<bool> rows = ink_rows(picture, 105, 540, 300);
    int32_t lowest = 0;
    for (int32_t y = 90; y < 430; ++y)
        if (rows[static_cast<size_t>(y)])
            lowest = y;
    // The panel's bottom edge, below the last row between the two results' marks.
    int32_t edge = lowest;
    while (edge < 470 && level(picture.at(320, static_cast<uint32_t>(edge))) < 140)
        ++edge;
    EXPECT_GE(edge - lowest, 6) << "the last row ends at y " << lowest << ", the panel at " << edge;
}

// The ladder after the first round: each column of figures (W, D, L, For, Agst, %, Pts, with its heading)
// stands apart from its neighbours by more than a blank, so that "5" and "340" do not read as one number.
TEST(CompetitionRoad, TheLadderColumnsStandApart) {
    Script ladder;
    into_competition(ladder, 228);
    ladder.key(RETURN, 5000); // Play Round: the results
    ladder.key(RETURN, 3000); // the ladder
    ladder.pointer(620, 470);
    const int shot = ladder.shot();
    ladder.close();
    orbtest::TempDir scratch;
    EXPECT_EQ(run_script(ladder.text(), scratch, true).exit_code, 0);
    const orbtest::Picture picture = shot_at(scratch, shot);
    ASSERT_EQ(picture.width, 640u);
    // The runs of columns with ink in them, right of the clubs' names, from the headings to the last row.
    std::vector<std::pair<uint32_t, uint32_t>> columns;
    for (uint32_t x = 262; x < 626; ++x) {
        bool ink = false;
        for (uint32_t y = 70; y < 440 && !ink; ++y)
            ink = level(picture.at(x, y)) > 200;
        if (!ink)
            continue;
        if (!columns.empty() && x - columns.back().second < 16)
            columns.back().second = x;
        else
            columns.emplace_back(x, x);
    }
    std::ostringstream shown;
    for (const auto& [left, right] : columns)
        shown << left << "-" << right << " ";
    EXPECT_EQ(columns.size(), 7u) << "columns of figures, closer than 16 pixels joined: " << shown.str();
}

TEST(CompetitionRoad, TheRoundScreenMarksAHumanClubWithinItsRow) {
    Script round;
    round.click(180, 458); // the title's Menus
    round.click(320, 178); // Play
    round.click(320, 138); // Competition
    round.click(320, 228); // a premiership season
    round.click(130, 460); // OK, club 0 (the Harbour Gulls) human
    round.pointer(620, 470);
    const int shot = round.shot();
    round.close();
    orbtest::TempDir scratch;
    EXPECT_EQ(run_script(round.text(), scratch, true).exit_code, 0);
    const orbtest::Picture picture = shot_at(scratch, shot);
    ASSERT_EQ(picture.width, 640u);
    // The home clubs' column, below the heading: one band of ink for each of the eight matches, nothing
    // between two rows.
    const std::vector<bool> rows = ink_rows(picture, 105, 300, 200);
    std::vector<std::pair<int32_t, int32_t>> bands;
    for (int32_t y = 100; y < 425; ++y)
        if (rows[static_cast<size_t>(y)]) {
            if (bands.empty() || y > bands.back().second + 1)
                bands.emplace_back(y, y);
            bands.back().second = y;
        }
    EXPECT_EQ(bands.size(), 8u) << "a mark of its own between the rows";
    // The human club's name stands out from the others in its colour.
    int lit = 0;
    for (uint32_t y = 330; y < 352; ++y)
        for (uint32_t x = 110; x < 240; ++x) {
            const uint32_t pixel = picture.at(x, y);
            lit += (pixel & 0xFF) > ((pixel >> 16) & 0xFF) + 60 ? 1 : 0;
        }
    EXPECT_GT(lit, 40) << "the Harbour Gulls' name is not lit";
}

TEST(CompetitionRoad, AMinuteIdleOnTheTitleStartsTheAttractModeUntilAKey) {
    Script s;
    s.wait(64000);       // a minute on the title: a demo match
    s.key(ESCAPE, 8000); // back to the title
    s.wait(64000);       // another minute: another demo
    s.key(ESCAPE, 8000);
    quit_from_title(s);
    const auto [first, second] = run_twice(s.text());
    EXPECT_EQ(first.exit_code, 0);
    EXPECT_EQ(first.trace, second.trace);
    EXPECT_EQ(matching(first.trace, "flow attract_flow").size(), 2u);
    const std::vector<std::string> matches = matching(first.trace, "attract match ");
    ASSERT_GE(matches.size(), 2u);
    for (const std::string& line : matches) {
        int home = -1;
        int away = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "attract match %d v %d", &home, &away), 2) << line;
        EXPECT_NE(home, away);
        EXPECT_GE(home, 0);
        EXPECT_LT(away, 16);
    }
    // Each demo gives way to the title.
    for (size_t i = 0; i + 1 < first.trace.size(); ++i)
        if (first.trace[i] == "flow attract_flow") {
            const auto next = std::find(first.trace.begin() + static_cast<long>(i) + 1, first.trace.end(),
                                        "flow initial_flow");
            EXPECT_NE(next, first.trace.end());
        }
}

// Any key ends a demo, not only Escape: a space, Return, a letter, an arrow and a figure, each after a
// minute's idleness has started another demo.
TEST(CompetitionRoad, AnyKeyLeavesTheAttractMode) {
    constexpr int SPACE = 57;
    constexpr int LETTER_A = 30;
    constexpr int LEFT = 203;
    constexpr int FIGURE_1 = 2;
    const int keys[] = {SPACE, RETURN, LETTER_A, LEFT, FIGURE_1};
    Script s;
    for (const int key : keys) {
        s.wait(64000); // a minute on the title: a demo match
        s.key(key, 8000);
    }
    quit_from_title(s);
    s.close(); // a demo that never ends must not hold the test
    const ProgramRun run = run_road(s.text());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(matching(run.trace, "flow attract_flow").size(), std::size(keys)) << "each key ended its demo";
    EXPECT_EQ(matching(run.trace, "launch_match").size(), 0u) << "no key went on to start a match";
    std::vector<std::string> flows = matching(run.trace, "flow ");
    for (size_t i = 0; i < flows.size(); ++i)
        if (flows[i] == "flow attract_flow") {
            ASSERT_LT(i + 1, flows.size());
            EXPECT_EQ(flows[i + 1], "flow initial_flow");
        }
}

TEST(CompetitionRoad, AWindowClosedDuringTheAttractModeEndsTheProgramWithItsSettings) {
    Script s;
    s.wait(66000);
    s.close();
    orbtest::TempDir scratch;
    const ProgramRun run = run_script(s.text(), scratch);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(matching(run.trace, "flow attract_flow").size(), 1u);
    EXPECT_EQ(matching(run.trace, "attract match ").size(), 1u) << "no demo starts after the close";
    EXPECT_TRUE(std::filesystem::exists(scratch.path() + "/orb99/registry.txt"));
}

} // namespace
