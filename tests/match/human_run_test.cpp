// The human's controller end to end: match_run_probe's human mode plays a match against the computer
// with scripted keys (held 150 ms or longer) or a scripted pad, and prints what the human's men do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/support.h"

namespace {

struct HumanRunOutput {
    std::string out;
    int exit_code;
};

HumanRunOutput run_human(const std::string& script, const std::string& seed,
                         std::vector<std::string> extra = {},
                         const std::map<std::string, std::string>& environment = {}) {
    orbtest::TempDir dir;
    const std::string path = dir.path() + "/script.txt";
    std::ofstream(path) << script;
    std::vector<std::string> arguments = {"human", path, seed};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const auto result =
        orbtest::run_process(orbtest::built_program("match_run_probe"), arguments, environment);
    return {result.out, result.exit_code};
}

bool has(const HumanRunOutput& run, const std::string& line) {
    return run.out.find(line) != std::string::npos;
}

// The lines of what happened, without the header and the closing checksum.
std::string events_of(const std::string& out) {
    const size_t from = out.find('\n') + 1;
    return out.substr(from, out.rfind("ticks ") - from);
}

using orbtest::lines_of;

// The tick that starts a line of what happened, and the rest of it.
std::pair<int, std::string> split_tick(const std::string& line) {
    const size_t space = line.find(' ');
    if (space == std::string::npos || space == 0 || line.find_first_not_of("0123456789") != space)
        return {-1, line};
    return {std::stoi(line.substr(0, space)), line.substr(space + 1)};
}

// Right for half a second, then up for 300 ms, then button 1.
constexpr const char* KEYBOARD_RUN = "300 key 205 down\n800 key 205 up\n900 key 200 down\n1200 key 200 up\n"
                                     "5000 key 44 down\n5150 key 44 up\n";
constexpr const char* PAD_RUN = "0 joystick attach 4 Test pad\n300 joystick 0 axis 0 32767\n"
                                "800 joystick 0 axis 0 0\n900 joystick 0 axis 1 -32767\n"
                                "1200 joystick 0 axis 1 0\n5000 joystick 0 button 0 down\n"
                                "5150 joystick 0 button 0 up\n";

TEST(HumanRun, TheArrowsRunTheManAndControlFollowsTheBall) {
    const HumanRunOutput run = run_human(KEYBOARD_RUN, "13");
    ASSERT_EQ(run.exit_code, 0) << run.out;
    // Right (held over ticks 18..49) runs him along +x, up (ticks 55..74) along +y, 7680 from where he
    // stands, as soon as the man held is free to run; every team-mate who takes the ball takes the
    // controller with him in the same tick.
    const std::vector<std::string> lines = lines_of(run.out);
    std::string held = "0:0";
    int runs_right = 0;
    int runs_up = 0;
    int carriers = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto [tick, what] = split_tick(lines[i]);
        if (what.rfind("switch to ", 0) == 0)
            held = what.substr(10);
        int x = 0, y = 0, tx = 0, ty = 0;
        char man[16] = {};
        if (std::sscanf(what.c_str(), "run %15s at %d %d to %d %d", man, &x, &y, &tx, &ty) == 5) {
            EXPECT_EQ(man, held) << run.out;
            runs_right += tick >= 18 && tick <= 49 && tx == x + 7680 && ty == y;
            runs_up += tick >= 55 && tick <= 74 && tx == x && ty == y + 7680;
        }
        if (what.rfind("carrier 0:", 0) != 0)
            continue;
        ++carriers;
        const std::string taker = what.substr(8, what.find(" at ") - 8);
        if (taker == held)
            continue;
        ASSERT_LT(i + 1, lines.size()) << run.out;
        EXPECT_EQ(lines[i + 1], std::to_string(tick) + " switch to " + taker) << run.out;
    }
    EXPECT_EQ(runs_right, 1) << run.out;
    EXPECT_EQ(runs_up, 1) << run.out;
    EXPECT_GT(carriers, 0) << run.out;
}

TEST(HumanRun, APadDrivesTheSameRuns) {
    const HumanRunOutput keys = run_human(KEYBOARD_RUN, "17");
    const HumanRunOutput pad = run_human(PAD_RUN, "17");
    ASSERT_EQ(pad.exit_code, 0) << pad.out;
    EXPECT_TRUE(has(pad, "controller 0 holds 0:0")) << pad.out;
    EXPECT_EQ(events_of(pad.out), events_of(keys.out));
}

TEST(HumanRun, ButtonOneSwitchesToTheTeamMateNearestTheBall) {
    const HumanRunOutput run = run_human("500 key 44 down\n650 key 44 up\n", "8");
    ASSERT_EQ(run.exit_code, 0) << run.out;
    // The press lands in the frame of 500 ms, before anyone has the ball; the probe measures which free
    // team-mate stood nearest the ball then.
    const std::vector<std::string> lines = lines_of(run.out);
    size_t at = 0;
    while (at < lines.size() && !(split_tick(lines[at]).first >= 29 && split_tick(lines[at]).first <= 32 &&
                                  split_tick(lines[at]).second.rfind("switch to ", 0) == 0))
        ++at;
    ASSERT_LT(at + 1, lines.size()) << run.out;
    const auto [tick, what] = split_tick(lines[at]);
    EXPECT_GE(tick, 29) << run.out;
    EXPECT_LE(tick, 32) << run.out;
    EXPECT_EQ(what.rfind("switch to 0:", 0), 0u) << run.out;
    EXPECT_EQ(lines[at + 1], std::to_string(tick) + " nearest free mate " + what.substr(10)) << run.out;
    // Without the press nobody is switched to before a team-mate takes the ball.
    const HumanRunOutput idle = run_human("500 key 46 down\n650 key 46 up\n", "8");
    EXPECT_FALSE(has(idle, std::to_string(tick) + " switch to ")) << idle.out;
}

TEST(HumanRun, AKickInFrontOfGoalScores) {
    // Team 0 attacks -x: left runs him at the goal, button 1 shoots from about 2400 out, where his run
    // has taken him when the ball leaves his foot. The shot carries the kicker's direction error: on
    // seed 7 it goes through for a goal, on seed 24 just wide for a behind.
    const std::string script = "100 key 203 down\n300 key 44 down\n450 key 44 up\n500 key 203 up\n";
    for (const auto& [seed, score] : {std::pair{"7", " phase 1 4\n"}, std::pair{"24", " phase 1 36\n"}}) {
        const HumanRunOutput run = run_human(script, seed, {"-20200", "0"});
        ASSERT_EQ(run.exit_code, 0) << run.out;
        EXPECT_TRUE(has(run, "18 kick by team 0\n")) << run.out;
        EXPECT_TRUE(has(run, score)) << run.out;
        // Once the ball is away the controller has the nearest free team-mate.
        EXPECT_TRUE(has(run, " switch to ")) << run.out;
    }
}

TEST(HumanRun, AKickOutOfRangeGoesToATeamMateWhoTakesIt) {
    // From the middle of the ground no shot is on: button 1 kicks to a team-mate, and the first man to
    // hold the ball after it is one of the human's side, not the kicker. A run lasts three seconds past
    // its script's last event; the pointer moved at 2 s (nothing to the match) lets it run on to the
    // catch, which in seed 8 comes on tick 217, just past a run that ends three seconds after the key.
    // Seeds where his side plays towards the end the kick goes to and no opponent stands in its path (in
    // seed 1 an opponent takes it 3,248 out).
    for (const char* seed : {"8", "22", "26"}) {
        const HumanRunOutput run =
            run_human("300 key 44 down\n450 key 44 up\n2000 pointer 5 5\n", seed, {"0", "0"});
        ASSERT_EQ(run.exit_code, 0) << run.out;
        ASSERT_TRUE(has(run, "18 kick by team 0\n")) << run.out;
        std::string taker;
        for (const std::string& line : lines_of(run.out)) {
            const auto [tick, what] = split_tick(line);
            if (tick > 18 && what.rfind("carrier ", 0) == 0) {
                taker = what.substr(8, what.find(" at ") - 8);
                break;
            }
        }
        EXPECT_EQ(taker.rfind("0:", 0), 0u) << run.out;
        EXPECT_NE(taker, "0:0") << run.out;
    }
}

TEST(HumanRun, AHandballReachesATeamMate) {
    const HumanRunOutput run = run_human("300 key 45 down\n450 key 45 up\n", "6", {"-3000", "0"});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    EXPECT_TRUE(has(run, "18 handball by team 0\n")) << run.out;
    // The ball leaves his hand and control goes with it to the team-mate it is meant for; that man
    // meets the ball before anybody else.
    const std::vector<std::string> lines = lines_of(run.out);
    size_t loose = 0;
    while (loose < lines.size() && split_tick(lines[loose]).second.rfind("ball loose at ", 0) != 0)
        ++loose;
    ASSERT_LT(loose + 1, lines.size()) << run.out;
    const auto [released, switched] = split_tick(lines[loose + 1]);
    EXPECT_EQ(released, split_tick(lines[loose]).first) << run.out;
    ASSERT_EQ(switched.rfind("switch to 0:", 0), 0u) << run.out;
    const std::string receiver = switched.substr(10);
    EXPECT_NE(receiver, "0:0") << run.out;
    size_t taken = loose + 1;
    while (taken < lines.size() && split_tick(lines[taken]).second.rfind("carrier ", 0) != 0)
        ++taken;
    ASSERT_LT(taken, lines.size()) << run.out;
    EXPECT_EQ(split_tick(lines[taken]).second.rfind("carrier " + receiver + " at ", 0), 0u) << run.out;
}

TEST(HumanRun, ALeapOnButtonTwoUnderAHighKickTakesAMark) {
    // A team-mate at the centre kicks 9000 towards goal; the human's man waits where the ball comes down
    // within his reach, facing the kick. Button 2 anywhere in the last second of its fall leaps and
    // marks it, on either end of the ground.
    for (const char* seed : {"7", "5"}) {
        for (const int press : {1300, 1500, 1700}) {
            const std::string script =
                std::to_string(press) + " key 45 down\n" + std::to_string(press + 150) + " key 45 up\n";
            const HumanRunOutput run = run_human(script, seed, {"0", "0", "high"});
            ASSERT_EQ(run.exit_code, 0) << run.out;
            const std::vector<std::string> lines = lines_of(run.out);
            size_t leap = 0;
            while (leap < lines.size() && split_tick(lines[leap]).second.rfind("leap 0:0 at ", 0) != 0)
                ++leap;
            ASSERT_LT(leap + 3, lines.size()) << press << "\n" << run.out;
            // At the press: the frame of tick t reads the keys up to (t + 1) / 62 seconds.
            const int pressed_at = press * 62 / 1000;
            EXPECT_GE(split_tick(lines[leap]).first, pressed_at - 1) << run.out;
            EXPECT_LE(split_tick(lines[leap]).first, pressed_at) << run.out;
            // He holds it in the air: the mark is paid in the tick he takes it.
            const int taken = split_tick(lines[leap + 1]).first;
            EXPECT_EQ(lines[leap + 1], std::to_string(taken) + " phase 1 41") << run.out;
            EXPECT_EQ(lines[leap + 2].rfind(std::to_string(taken) + " carrier 0:0 at ", 0), 0u) << run.out;
            EXPECT_EQ(lines[leap + 3], std::to_string(taken) + " mark by team 0") << run.out;
        }
        // Left alone he does not go up for it, and the mark is not his.
        const HumanRunOutput idle = run_human("1500 key 46 down\n1650 key 46 up\n", seed, {"0", "0", "high"});
        EXPECT_FALSE(has(idle, " leap 0:0 ")) << idle.out;
        EXPECT_FALSE(has(idle, " carrier 0:0 ")) << idle.out;
    }
}

TEST(HumanRun, TheKickMetersPowerAndDirectionPressesKickAGoal) {
    // A free kick 8500 out, straight to the kicker ready: the stick takes the aim point from the centre
    // of the ground round the kicker to the goal (left, then a touch down), button 1 starts the gauge,
    // takes the power as it rises and the direction as it falls back near 0.
    const auto script = [](int direction_press) {
        return "200 key 203 down\n3600 key 203 up\n3620 key 208 down\n3870 key 208 up\n"
               "3900 key 44 down\n4050 key 44 up\n6800 key 44 down\n6950 key 44 up\n" +
               std::to_string(direction_press) + " key 44 down\n" + std::to_string(direction_press + 150) +
               " key 44 up\n13000 key 46 down\n13150 key 46 up\n";
    };
    const HumanRunOutput run = run_human(script(8150), "7", {"-16000", "0", "shot"});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    EXPECT_TRUE(has(run, " set-shot power 9000\n")) << run.out;
    // Pressed close enough to 0 the gauge's error is forgiven.
    EXPECT_TRUE(has(run, " set-shot direction 201 error 0 ")) << run.out;
    EXPECT_TRUE(has(run, " kick by team 0\n")) << run.out;
    EXPECT_TRUE(has(run, " phase 1 4\n")) << run.out;
    EXPECT_TRUE(has(run, " scores 6 0 ")) << run.out;
    // Pressed early, the direction carries the gauge's error and the kick goes out on the full.
    const HumanRunOutput early = run_human(script(7900), "7", {"-16000", "0", "shot"});
    EXPECT_TRUE(has(early, " set-shot direction 201 error 32 ")) << early.out;
    EXPECT_FALSE(has(early, " phase 1 4\n")) << early.out;
    EXPECT_TRUE(has(early, " scores 0 0 ")) << early.out;
}

TEST(HumanRun, AfterHisMarkInFrontOfGoalTheKickMeterTakesHisSetShot) {
    // A team-mate kicks long towards goal and the human's man marks it 7,000 out (button 2). He stands:
    // a second after he has landed his set kick starts and the kick meter opens. The stick swings the aim
    // from the centre of the ground round him to the goal (left, then a touch down); button 1 starts the
    // gauge, takes the power and the direction, and the kick goes through.
    const std::string mark = "1500 key 45 down\n1650 key 45 up\n";
    const HumanRunOutput shot = run_human(mark + "4300 key 203 down\n7700 key 203 up\n7720 key 208 down\n"
                                                 "8120 key 208 up\n8200 key 44 down\n8350 key 44 up\n"
                                                 "10200 key 44 down\n10350 key 44 up\n11150 key 44 down\n"
                                                 "11300 key 44 up\n14000 key 46 down\n14150 key 46 up\n",
                                          "7", {"-9000", "0", "high"});
    ASSERT_EQ(shot.exit_code, 0) << shot.out;
    const std::vector<std::string> lines = lines_of(shot.out);
    int marked = -1;
    int meter = -1;
    for (const std::string& line : lines) {
        const auto [tick, what] = split_tick(line);
        if (what == "mark by team 0")
            marked = tick;
        if (what == "kick meter on for 0:0" && marked >= 0 && meter < 0)
            meter = tick;
    }
    ASSERT_GE(marked, 0) << shot.out;
    ASSERT_GE(meter, 0) << shot.out;
    // The landing from his leap, then a second standing.
    EXPECT_GE(meter - marked, 62) << shot.out;
    EXPECT_LE(meter - marked, 62 + 62) << shot.out;
    EXPECT_TRUE(has(shot, std::to_string(meter) + " phase 41 42\n")) << shot.out;
    EXPECT_TRUE(has(shot, " set-shot power ")) << shot.out;
    EXPECT_TRUE(has(shot, " set-shot direction 199 error 0 ")) << shot.out;
    EXPECT_TRUE(has(shot, " phase 1 4\n")) << shot.out;
    EXPECT_TRUE(has(shot, " scores 6 0 ")) << shot.out;

    // An arrow once he has landed plays on: no set kick, no kick meter.
    const HumanRunOutput on =
        run_human(mark + "3400 key 203 down\n3700 key 203 up\n6000 key 46 down\n6150 key 46 up\n", "7",
                  {"-9000", "0", "high"});
    ASSERT_EQ(on.exit_code, 0) << on.out;
    EXPECT_TRUE(has(on, " mark by team 0\n")) << on.out;
    EXPECT_TRUE(has(on, " phase 41 1\n")) << on.out;
    EXPECT_FALSE(has(on, " kick meter on ")) << on.out;
    EXPECT_FALSE(has(on, " phase 41 42\n")) << on.out;
}

TEST(HumanRun, ATackleOnButtonTwoTakesTheBallOffTheOpposingCarrier) {
    // An opponent holds the ball deep in his own half with the human's man 300 to his left, facing him;
    // he runs with it. (Standing nearer the middle, he kicks from where he stands at once, and a man in
    // a one-shot animation cannot be tackled.)
    const HumanRunOutput run = run_human("300 key 45 down\n450 key 45 up\n", "7", {"-12000", "0", "them"});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    EXPECT_TRUE(has(run, "carrier 1:")) << run.out;
    EXPECT_TRUE(has(run, "tackles 1 ")) << run.out;
    // Held in the tackle, he lets the ball go soon after; nobody else touches it in between.
    const std::vector<std::string> lines = lines_of(run.out);
    size_t at = 0;
    while (at < lines.size() && split_tick(lines[at]).second != "tackle by team 0")
        ++at;
    ASSERT_LT(at + 1, lines.size()) << run.out;
    const auto [loose, what] = split_tick(lines[at + 1]);
    EXPECT_EQ(what.rfind("ball loose at ", 0), 0u) << run.out;
    EXPECT_LE(loose - split_tick(lines[at]).first, 31) << run.out;
    // Without the button nobody tackles him and he keeps the ball longer.
    const HumanRunOutput idle = run_human("450 key 46 up\n", "7", {"-12000", "0", "them"});
    EXPECT_FALSE(has(idle, "tackle by team 0")) << idle.out;
    EXPECT_FALSE(has(idle, std::to_string(loose) + " ball loose at ")) << idle.out;
}

// The phases the program's trace shows it entering, with the keyboard moved onto the home side on the
// controller screen (its left arrow clicked, then the tick); from 10 s on, every 3 s until `last_press_ms`,
// the arrow key `arrow` (when given) and then button 1, each held 150 ms, while `buttons` is set.
std::vector<int> toss_road_phases(const std::vector<std::string>& switches, const char* arrow, bool buttons,
                                  int last_press_ms) {
    orbtest::TempDir scratch;
    std::string script = "1500 pointer 203 191\n1600 button 0 down\n1750 button 0 up\n"
                         "3000 pointer 135 462\n3100 button 0 down\n3250 button 0 up\n";
    for (int t = 10000; buttons && t < last_press_ms; t += 3000) {
        if (arrow != nullptr)
            script += std::to_string(t) + " key " + arrow + " down\n" + std::to_string(t + 150) + " key " +
                      arrow + " up\n";
        script += std::to_string(t + 500) + " key 44 down\n" + std::to_string(t + 650) + " key 44 up\n";
    }
    script += std::to_string(last_press_ms + 3000) + " close\n";
    const std::string input = scratch.write("input.txt", script);
    const std::string trace = scratch.path() + "/trace";
    // Only the trace's phases are read.
    const auto result = orbtest::run_process(orbtest::built_program("orb99"), switches,
                                             orbtest::headless_road_environment(scratch, input, trace));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::vector<int> phases;
    for (const std::string& line : lines_of(orbtest::read_file(trace)))
        if (line.rfind("match phase ", 0) == 0)
            phases.push_back(std::stoi(line.substr(12)));
    return phases;
}

bool reached(const std::vector<int>& phases, int phase) {
    return std::find(phases.begin(), phases.end(), phase) != phases.end();
}

// After the toss: the centre bounce's positions, the umpire ready, the bounce, the ball up, open play.
bool bounced_into_play(const std::vector<int>& phases) {
    const std::vector<int> bounce = {24, 10, 11, 52, 12, 13, 1};
    return std::search(phases.begin(), phases.end(), bounce.begin(), bounce.end()) != phases.end();
}

// The match holds before the toss until the human confirms, and at the toss, which the home side makes,
// until he calls it with an arrow; then it goes on to the centre bounce, whose set play he confirms, and
// open play.
TEST(HumanProgramRun, AHumanSideCallsTheTossAndConfirmsItsSetPlays) {
    struct Case {
        const char* name;
        const char* arrow; // the key pressed before each button, or none
        bool buttons;
        uint8_t last_phase;
    };
    const Case cases[] = {{"no input: the captains wait to meet", nullptr, false, 22},
                          {"buttons only: the toss waits for its call", nullptr, true, 23},
                          {"an arrow and a button: the toss is called", "205", true, 1}};
    for (const Case& c : cases) {
        // The first button also asks to skip the run-out; the skip stops for the toss, which is his, and
        // the rest runs at its own pace.
        const std::vector<int> phases = toss_road_phases({"/nm"}, c.arrow, c.buttons, 52000);
        ASSERT_FALSE(phases.empty()) << c.name;
        EXPECT_EQ(phases.back(), c.last_phase) << c.name;
        EXPECT_EQ(reached(phases, 20), c.buttons)
            << c.name << ": the captains meet once the human has confirmed";
        EXPECT_EQ(reached(phases, 24), c.last_phase == 1) << c.name << ": the toss itself";
        if (c.last_phase == 1) {
            EXPECT_TRUE(bounced_into_play(phases)) << c.name;
        }
    }
}

// On the 3D display the same keys call the toss: the arrow there swings the call from one end to the other,
// and it must also make the call the toss starts without, or the match stood at the toss for good. The 3D
// match runs its ticks at the clock's pace, so it reaches the toss later than the software one.
TEST(HumanProgramRun, OnThe3DDisplayTheSameKeysCallTheTossAndPlayGoesOn) {
    const std::vector<int> phases = toss_road_phases({"/3d", "/nm"}, "205", true, 64000);
    ASSERT_FALSE(phases.empty());
    EXPECT_TRUE(reached(phases, 20)) << "the captains meet";
    EXPECT_TRUE(reached(phases, 23)) << "the toss";
    EXPECT_TRUE(bounced_into_play(phases)) << "called, and on to open play";
}

TEST(HumanRun, PaidAFreeKickAwayFromTheBallHisManFetchesItAndTheKickMeterOpens) {
    // The opponent holds the ball 2000 from the human's man when the free kick is paid; nobody touches
    // the keys. He walks to the ball, picks it up, and the kicker-ready phase opens his kick meter well
    // inside the run (a held-up kicker would stand where he was paid it until a button moved the
    // controller off him).
    const HumanRunOutput run =
        run_human("6000 key 46 down\n6150 key 46 up\n", "7", {"-9000", "0", "freeaway"});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    int fetched = -1;
    int ready = -1;
    for (const std::string& line : lines_of(run.out)) {
        const auto [tick, what] = split_tick(line);
        if (what.rfind("carrier 0:0 at ", 0) == 0 && fetched < 0)
            fetched = tick;
        if (what == "phase 49 42")
            ready = tick;
    }
    ASSERT_GE(fetched, 0) << run.out;
    EXPECT_LT(fetched, 62 * 4) << run.out;
    EXPECT_GT(ready, fetched) << run.out;
    EXPECT_TRUE(has(run, std::to_string(ready) + " kick meter on for 0:0\n")) << run.out;
}

TEST(HumanRun, AfterABehindTheKickInWaitsForItsManToHoldTheBall) {
    // The computer kicks a behind at the goal the human's side defends; its kick-in man fetches the ball
    // from behind the line. The human confirms the set play before he has it, or after; the play starts
    // only once he holds it, his kick meter opens, and one press later the kick is away, with no free kick
    // for time (confirmed early, the play once started with the ball lying behind the goal).
    for (const int confirm : {3300, 6000, 10000}) {
        const std::string script = std::to_string(confirm) + " key 44 down\n" +
                                   std::to_string(confirm + 150) +
                                   " key 44 up\n12500 key 44 down\n12650 key 44 up\n16000 key 46 down\n"
                                   "16150 key 46 up\n";
        const HumanRunOutput run = run_human(script, "7", {"20000", "0", "behind"});
        ASSERT_EQ(run.exit_code, 0) << run.out;
        ASSERT_TRUE(has(run, " phase 36 58\n")) << run.out;
        int fetched = -1;
        int launched = -1;
        std::string taker;
        for (const std::string& line : lines_of(run.out)) {
            const auto [tick, what] = split_tick(line);
            if (what.rfind("carrier 0:", 0) == 0 && fetched < 0) {
                fetched = tick;
                taker = what.substr(8, what.find(" at ") - 8);
            }
            if (what.rfind("phase 58 ", 0) == 0 && launched < 0)
                launched = tick;
        }
        ASSERT_GE(fetched, 0) << confirm << "\n" << run.out;
        EXPECT_GE(launched, std::max(fetched, confirm * 62 / 1000)) << confirm << "\n" << run.out;
        EXPECT_TRUE(has(run, std::to_string(launched) + " kick meter on for " + taker + "\n")) << run.out;
        EXPECT_TRUE(has(run, " kick by team 0\n")) << confirm << "\n" << run.out;
        // His kick ends the first plan's waiting phase, 71, for its kick phase: a play left waiting
        // there never came back to open play.
        EXPECT_TRUE(has(run, " phase 71 72\n")) << confirm << "\n" << run.out;
        EXPECT_FALSE(has(run, " 49\n")) << confirm << "\n" << run.out;
    }
}

TEST(HumanRun, AKickInWhoseLeadsWaitForTheKickerIsTaken) {
    // The human steps his kick-in's set play with the arrows to one whose leads wait for his kick and
    // confirms it; one press picks the lead, the next sends the leads off and starts his kick meter, whose
    // presses (or, left alone, the meter itself) kick the ball in. Such a play was once left waiting for
    // good.
    struct Case {
        int arrow;
        int steps;
        bool meter_presses;
        const char* waiting;
        const char* kicking;
    };
    for (const Case& c : {Case{205, 1, true, " phase 58 59\n", " phase 59 60\n"},
                          Case{205, 1, false, " phase 58 59\n", " phase 59 60\n"},
                          Case{205, 4, true, " phase 58 65\n", " phase 65 66\n"},
                          Case{203, 3, true, " phase 58 67\n", " phase 67 68\n"},
                          Case{203, 2, true, " phase 58 69\n", " phase 69 70\n"}}) {
        std::string script;
        for (int i = 0; i < c.steps; ++i)
            script += std::to_string(4000 + 400 * i) + " key " + std::to_string(c.arrow) + " down\n" +
                      std::to_string(4150 + 400 * i) + " key " + std::to_string(c.arrow) + " up\n";
        std::vector<int> presses = {6000, 12500, 14000};
        if (c.meter_presses)
            presses.insert(presses.end(), {15500, 16500});
        // A late key the run waits for, after the meter left alone has kicked.
        presses.push_back(24000);
        for (const int press : presses) {
            const std::string key = press == 24000 ? " key 57 " : " key 44 ";
            script += std::to_string(press) + key + "down\n" + std::to_string(press + 150) + key + "up\n";
        }
        const HumanRunOutput run = run_human(script, "7", {"20000", "0", "behind"});
        ASSERT_EQ(run.exit_code, 0) << run.out;
        ASSERT_TRUE(has(run, c.waiting)) << c.waiting << run.out;
        EXPECT_TRUE(has(run, c.kicking)) << c.waiting << run.out;
        // His kick, and no free kick paid against him for time before it.
        const size_t kick = run.out.find(" kick by team 0\n");
        ASSERT_NE(kick, std::string::npos) << c.waiting << run.out;
        EXPECT_EQ(run.out.substr(0, kick).find(" 49\n"), std::string::npos) << c.waiting << run.out;
    }
}

TEST(HumanRun, AfterABehindTheKickInViewShowsTheKickerSetUp) {
    // The goal umpire's close-up holds the view while he signals the behind; once his signal has played
    // out he walks back to his post, and the kick-in's own view, from behind the goal down the ground, is
    // up before the human's kicker starts the set play. His signal was once cut short by the idle under
    // it, and the close-up then ran on past the set-up, which no view showed.
    const HumanRunOutput run =
        run_human("6000 key 44 down\n6150 key 44 up\n12500 key 44 down\n12650 key 44 up\n", "7",
                  {"20000", "0", "behind"}, {{"PROBE_CAMERA", "1"}});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    int behind = -1;
    int set_play = -1;
    int close_up = -1;
    int kickin_view = -1;
    int view_x = 0;
    for (const std::string& line : lines_of(run.out)) {
        const auto [tick, what] = split_tick(line);
        if (what == "phase 1 36")
            behind = tick;
        if (what == "phase 58 71")
            set_play = tick;
        int t = 0, phase = 0, type = 0, out = 0, pending = 0, countdown = 0, x = 0, y = 0;
        char seen[8] = {};
        if (std::sscanf(line.c_str(),
                        "cam t%d phase %d type %d out %d req %d cd %d eye %*d,%*d,%*d yaw %*d pitch "
                        "%*d fov %*f view %7s %d,%d",
                        &t, &phase, &type, &out, &pending, &countdown, seen, &x, &y) != 9)
            continue;
        if (phase == 36 && close_up < 0 && countdown > 310000 && countdown <= 620000)
            close_up = t;
        if (phase == 58 && kickin_view < 0 && countdown > 2000000000)
            kickin_view = t;
        if (t == set_play)
            view_x = x;
    }
    ASSERT_GE(behind, 0) << run.out;
    ASSERT_GT(set_play, behind) << run.out;
    EXPECT_GE(close_up, behind) << run.out;
    EXPECT_GT(kickin_view, close_up) << run.out;
    EXPECT_LT(kickin_view, set_play) << run.out;
    // The human's side defends the +x goal: the view's middle lies in front of it, where the kicker stands.
    EXPECT_GT(view_x, 18000) << run.out;
    EXPECT_LT(view_x, 24562) << run.out;
}

TEST(HumanRun, AFreeKickNearHisOwnGoalIsTakenInTheFieldOfPlay) {
    // Team 0 defends the goal at +x. Paid a free kick 262 short of his own goal line, the human's man takes
    // it from the field of play: the mark is 1280 short of the line, and his walk back from it, with his
    // goal behind the mark, turns aside along the line (it went 1792 on, behind the goal, and the kick
    // came from there). Pressed late, the meter's kick leaves his foot after the kicker's deadline and is
    // still a kick.
    const HumanRunOutput idle = run_human("9000 key 46 down\n9150 key 46 up\n", "7", {"24300", "0", "free"});
    const HumanRunOutput late = run_human("12000 key 44 down\n12150 key 44 up\n13000 key 44 down\n"
                                          "13150 key 44 up\n13400 key 44 down\n13550 key 44 up\n",
                                          "7", {"24300", "0", "free"});
    for (const HumanRunOutput* run : {&idle, &late}) {
        ASSERT_EQ(run->exit_code, 0) << run->out;
        int walks = 0;
        for (const std::string& line : lines_of(run->out)) {
            const auto [tick, what] = split_tick(line);
            int x = 0, y = 0, tx = 0, ty = 0;
            char man[16] = {};
            if (std::sscanf(what.c_str(), "run %15s at %d %d to %d %d", man, &x, &y, &tx, &ty) == 5) {
                ++walks;
                EXPECT_LE(std::abs(tx), 23282) << line << "\n" << run->out;
            }
            EXPECT_EQ(what.find("phase 42 49"), std::string::npos) << run->out;
            EXPECT_EQ(what.find("phase 9 49"), std::string::npos) << run->out;
        }
        if (run == &idle) {
            EXPECT_GT(walks, 0) << run->out;
        }
    }
    // Kicked at his walk back (23336, -1200), give or take the last steps of his walk there.
    bool kicked_at_walk_back = false;
    for (const std::string& line : lines_of(late.out)) {
        int direction = 0, error = 0, x = 0, y = 0;
        if (std::sscanf(split_tick(line).second.c_str(), "set-shot direction %d error %d from %d %d",
                        &direction, &error, &x, &y) == 4)
            kicked_at_walk_back |= std::hypot(x - 23336, y + 1200) <= 96;
    }
    EXPECT_TRUE(kicked_at_walk_back) << late.out;
    EXPECT_TRUE(has(late, " phase 42 9\n")) << late.out;
}

// Every set kick of a run (from the probe's "kicker" lines, printed as a set kick starts): the taker's
// place, the mark and the award kind. None may start farther from its mark than the walk back behind it
// and 256 more.
struct SetKickStart {
    int tick, x, y, mark_x, mark_y, kind;
};
std::vector<SetKickStart> set_kick_starts(const HumanRunOutput& run) {
    std::vector<SetKickStart> starts;
    for (const std::string& line : lines_of(run.out)) {
        const auto [tick, what] = split_tick(line);
        SetKickStart k{tick, 0, 0, 0, 0, 0};
        int team = 0, slot = 0;
        if (std::sscanf(what.c_str(), "kicker %d:%d at %d %d mark %d %d award %d", &team, &slot, &k.x, &k.y,
                        &k.mark_x, &k.mark_y, &k.kind) == 7) {
            starts.push_back(k);
            EXPECT_LE(std::hypot(k.x - k.mark_x, k.y - k.mark_y), 1792 + 256) << line << "\n" << run.out;
        }
    }
    return starts;
}

TEST(HumanRun, TheFiftyMetresForTimeWastingAreKickedFromTheNewMark) {
    // The human's man, paid a free kick at (-12000, 3000), lets his time run out: the man on the mark is
    // paid it 50 metres on. He picks the ball up where it fell and takes it to the new mark to kick.
    const HumanRunOutput run =
        run_human("1000 pointer 10 10\n150000 pointer 20 20\n", "7", {"-12000", "3000", "free"});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    const std::vector<SetKickStart> starts = set_kick_starts(run);
    const auto penalty = std::find_if(starts.begin(), starts.end(), [](const SetKickStart& k) {
        return k.kind == 9 && k.mark_x == 700 && k.mark_y == 1450;
    });
    EXPECT_NE(penalty, starts.end()) << run.out;
}

TEST(HumanRun, AKickInLeftToItsDeadlineIsKickedFromItsMark) {
    // The human confirms a kick-in set play whose leads wait for his kick, and presses nothing more: the
    // deadline gives the ball to the other side 50 metres on, at the goal's mouth. The ball drops at his
    // kicker's feet in the goal square (it was left where he picked it up, behind the goal line), and the
    // other side's man kicks from the mark.
    const HumanRunOutput run =
        run_human("4000 key 205 down\n4150 key 205 up\n6000 key 44 down\n6150 key 44 up\n"
                  "120000 pointer 5 5\n",
                  "7", {"20000", "0", "behind"});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    int deadline = -1;
    std::string dropped; // the first loose ball from the deadline on
    for (const std::string& line : lines_of(run.out)) {
        const auto [tick, what] = split_tick(line);
        if (what == "phase 59 49")
            deadline = tick;
        else if (deadline >= 0 && tick >= deadline && dropped.empty() && what.rfind("ball loose at ", 0) == 0)
            dropped = line;
    }
    ASSERT_GE(deadline, 0) << run.out;
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(dropped.c_str(), "%*d ball loose at %d %d", &x, &y), 2) << run.out;
    EXPECT_LT(std::abs(x), 24562) << dropped << " is not in the goal square\n" << run.out;
    const std::vector<SetKickStart> starts = set_kick_starts(run);
    const auto penalty = std::find_if(starts.begin(), starts.end(), [&](const SetKickStart& k) {
        return k.tick > deadline && k.kind == 9;
    });
    ASSERT_NE(penalty, starts.end()) << run.out;
    EXPECT_EQ(std::abs(penalty->mark_x), 24434) << run.out;
    EXPECT_EQ(penalty->mark_y, 0) << run.out;
}

TEST(HumanRun, TheSameScriptAndSeedGiveTheSameRun) {
    const HumanRunOutput first = run_human(KEYBOARD_RUN, "17");
    const HumanRunOutput second = run_human(KEYBOARD_RUN, "17");
    const HumanRunOutput other = run_human(KEYBOARD_RUN, "8");
    EXPECT_EQ(first.out, second.out);
    EXPECT_NE(first.out, other.out);
    EXPECT_NE(first.out.find("checksum "), std::string::npos);
}

} // namespace
