// Escape and Resume Game at each wait of a person's side, through the whole program on both displays: the
// person of pause_waits_probe (the probe says how he plays) leaves the match for the menu once in each wait
// and answers it after Resume as he would have before.
#include <gtest/gtest.h>

#include <future>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

using orbtest::lines_of;

// What the probe printed of one wait: its pause, its return and its answer.
struct WaitRoad {
    int paused = 0;
    int paused_phase = -1, paused_clock = -1;
    int resumed_phase = -1;
    int answered_press = -2; // ms from his first press after Resume to the answer; -1 without a press
    int kicked_press = -2;   // the same to his set kick
    int went_on = 0;
    int went_on_clock = -1;
};

// The number after `word` in `line`, or -1.
int number_after(const std::string& line, const std::string& word) {
    const size_t at = line.find(" " + word + " ");
    return at == std::string::npos ? -1 : std::stoi(line.substr(at + word.size() + 2));
}

// The wait a line names, between its brackets.
std::string wait_of(const std::string& line) {
    const size_t open = line.find('['), close = line.find(']');
    return open == std::string::npos || close == std::string::npos ? ""
                                                                   : line.substr(open + 1, close - open - 1);
}

// The person on the keyboard pauses each wait his side meets once, on the software display and on the 3D
// one: after Resume Game the match stands where it was left, answers his press at once where only his
// press can end the wait, and comes back to open play with its clock moved. (The 3D display closes its
// view before it leaves the match and takes no Escape while a view closes or opens; the menu, the loading
// and the match's set-up again are its own.)
TEST(InGameMenuRoad, EveryWaitOfAPersonsSideGoesOnAfterResumeOnBothDisplays) {
    const char* displays[] = {"/sw", "/3d"};
    // The choices only his side's press makes: answered by the press that follows the match's return (the
    // choice of ends by its button, 800 ms after its arrow).
    const std::vector<std::string> choices = {
        "the toss: the home side's call", "the choice of ends",         "centre bounce: the side to play",
        "ball-up: the side to play",      "throw-in: the side to play", "kick-in: the set-play choice"};
    // His set kicks.
    const std::vector<std::string> set_kicks = {"mark: the kicker to his mark",
                                                "the kicker ready: the kick meter",
                                                "free kick or the 50-metre walk: the kicker to his mark"};
    // Every wait: those, the line-up at a centre bounce, and the other side's walk after his kick ran out of
    // time.
    std::vector<std::string> waits = {"centre bounce: the line-up", "the 50-metre walk"};
    waits.insert(waits.end(), choices.begin(), choices.end());
    waits.insert(waits.end(), set_kicks.begin(), set_kicks.end());

    // The two runs side by side, each in a folder of its own.
    orbtest::TempDir scratches[std::size(displays)];
    std::vector<std::future<orbtest::ProcessResult>> runs;
    for (size_t i = 0; i < std::size(displays); ++i) {
        const auto environment = orbtest::headless_road_environment(scratches[i], "", "");
        const std::string display = displays[i];
        runs.push_back(std::async(std::launch::async, [environment, display] {
            return orbtest::run_process(orbtest::built_program("pause_waits_probe"), {display}, environment,
                                        550000);
        }));
    }
    for (size_t i = 0; i < std::size(displays); ++i) {
        SCOPED_TRACE(displays[i]);
        const orbtest::ProcessResult result = runs[i].get();
        ASSERT_EQ(result.exit_code, 0) << result.err << result.out;
        std::map<std::string, WaitRoad> roads;
        bool every_wait = false;
        for (const std::string& line : lines_of(result.out)) {
            if (line.rfind("done every wait paused", 0) == 0)
                every_wait = true;
            if (line.rfind("stood ", 0) == 0)
                ADD_FAILURE() << "the match stood after Resume: " << line;
            if (line.rfind("paused ", 0) == 0) {
                WaitRoad& road = roads[wait_of(line)];
                ++road.paused;
                road.paused_phase = number_after(line, "phase");
                road.paused_clock = number_after(line, "clock");
            } else if (line.rfind("resumed ", 0) == 0) {
                roads[wait_of(line)].resumed_phase = number_after(line, "phase");
            } else if (line.rfind("answered ", 0) == 0) {
                roads[wait_of(line)].answered_press = number_after(line, "press");
            } else if (line.rfind("kicked ", 0) == 0) {
                roads[wait_of(line)].kicked_press = number_after(line, "press");
            } else if (line.rfind("went on ", 0) == 0) {
                WaitRoad& road = roads[wait_of(line)];
                ++road.went_on;
                road.went_on_clock = number_after(line, "clock");
            }
        }
        EXPECT_TRUE(every_wait) << "not every wait was paused:\n" << result.out;
        for (const std::string& wait : waits) {
            const WaitRoad& road = roads[wait];
            EXPECT_EQ(road.paused, 1) << wait;
            EXPECT_EQ(road.resumed_phase, road.paused_phase) << wait << ": not taken up where it was left";
            EXPECT_EQ(road.went_on, 1) << wait << ": not back in open play";
            EXPECT_NE(road.went_on_clock, road.paused_clock) << wait << ": the clock stood";
        }
        for (const std::string& wait : choices) {
            const int press = roads[wait].answered_press;
            EXPECT_GE(press, 0) << wait << ": ended without his press";
            EXPECT_LE(press, 1000) << wait << ": his press was not answered";
        }
        // His set kicks are his to take after Resume (the deadline would give the ball away); the kick meter
        // kicks at his second press, as it does without a pause.
        for (const std::string& wait : set_kicks)
            EXPECT_GE(roads[wait].kicked_press, 0) << wait << ": he did not kick";
        EXPECT_LE(roads["the kicker ready: the kick meter"].kicked_press, 3000)
            << "the kick meter was not answered";
    }
}

} // namespace
