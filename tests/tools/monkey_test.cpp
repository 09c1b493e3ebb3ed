// The random-input exerciser: a seed gives the same input every time, and the script it writes meets the
// program exactly as the run that wrote it did, so a finding's script reproduces it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <map>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/child_process.h"
#include "support/input_script.h"
#include "support/support.h"

namespace {

using orbtest::lines_of;
using orbtest::read_file;

// Lines of a trace without the closing frame summary (the runs end at slightly different frames).
std::vector<std::string> trace_without_summary(const std::string& path) {
    std::vector<std::string> out;
    for (const std::string& line : lines_of(read_file(path)))
        if (line.rfind("frames ", 0) != 0)
            out.push_back(line);
    return out;
}

orbtest::ProcessResult run_monkey(const std::vector<std::string>& arguments,
                                  const std::map<std::string, std::string>& environment = {}) {
    return orbtest::run_process(orbtest::built_program("orb99_monkey"), arguments, environment, 600000);
}

TEST(Monkey, ASeedPlaysTheSameInputAndItsScriptReplaysTheSameRun) {
    orbtest::TempDir scratch;
    const std::string a = scratch.path() + "/a", b = scratch.path() + "/b";
    // Twenty game seconds: the intro, the title and a few screens or a match.
    const auto first = run_monkey({"11", "0.34", "--road", "--out", a});
    const auto second = run_monkey({"11", "0.34", "--road", "--out", b});
    ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
    EXPECT_EQ(first.out, second.out);
    const std::string script = read_file(a + "/life-0/input.txt");
    EXPECT_EQ(script, read_file(b + "/life-0/input.txt"));
    size_t actions = 0;
    for (const std::string& line : lines_of(script))
        actions +=
            line.rfind("# ", 0) == 0 && line.size() > 2 && std::isdigit(static_cast<unsigned char>(line[2]));
    EXPECT_GT(actions, 15u);

    const auto replay =
        run_monkey({"--replay", a + "/life-0/input.txt", "--until", "20400", "--out", scratch.path() + "/r"});
    EXPECT_EQ(replay.exit_code, 0) << replay.out << replay.err;
    const std::vector<std::string> played = trace_without_summary(a + "/life-0/trace.txt");
    const std::vector<std::string> replayed = trace_without_summary(scratch.path() + "/r/replay/trace.txt");
    // Both end at the same game time, one of them perhaps a frame later: one trace begins the other.
    const size_t common = std::min(played.size(), replayed.size());
    ASSERT_GT(common, 20u);
    EXPECT_EQ(std::vector<std::string>(played.begin(), played.begin() + common),
              std::vector<std::string>(replayed.begin(), replayed.begin() + common));
    EXPECT_LE(std::max(played.size(), replayed.size()) - common, 2u);
}

// On the 3D display only the frames it looks at are drawn; drawing every one gives the same run, step
// for step, and the same picture at every look, so each picture it looked at was whole.
TEST(Monkey, On3DDrawingOnlyTheFramesLookedAtChangesNothing) {
    orbtest::TempDir scratch;
    const std::string a = scratch.path() + "/a", b = scratch.path() + "/b";
    // Thirty-six game seconds: the title, a few screens and the start of a match; the two runs side by side.
    auto every_run = std::async(std::launch::async, [&] {
        return run_monkey({"3", "0.6", "--3d", "--out", b},
                          {{"MONKEY_DRAW_EVERY_FRAME", "1"}, {"MONKEY_LOG_LOOKS", "1"}});
    });
    const auto looked = run_monkey({"3", "0.6", "--3d", "--out", a}, {{"MONKEY_LOG_LOOKS", "1"}});
    const auto every = every_run.get();
    ASSERT_EQ(looked.exit_code, 0) << looked.out << looked.err;
    EXPECT_EQ(looked.out, every.out);
    const std::vector<std::string> trace = lines_of(read_file(a + "/life-0/trace.txt"));
    EXPECT_NE(std::find(trace.begin(), trace.end(), "match phase 24"), trace.end()) << "into the match";
    EXPECT_EQ(trace, lines_of(read_file(b + "/life-0/trace.txt")));
    // A look every 100 ms of the game's clock: its time and a sample of the picture.
    const std::vector<std::string> looks = lines_of(read_file(a + "/life-0/looks.txt"));
    EXPECT_GT(looks.size(), 300u);
    EXPECT_EQ(looks, lines_of(read_file(b + "/life-0/looks.txt")));
}

// On the 3D display Escape closes the view over a second before the in-game menu opens; the window closed
// within that second ends the match there, and nothing the match made is left held at exit.
TEST(Monkey, AWindowClosedAsThe3DViewClosesForTheMenuLeavesNoTrackedBlock) {
    orbtest::TempDir scratch;
    const std::string script = scratch.write("close.txt", "1500 key 28 down\n1650 key 28 up\n"
                                                          "9000 key 1 down\n9150 key 1 up\n"
                                                          "9500 close\n");
    const std::string out = scratch.path() + "/out";
    const auto result = run_monkey({"--replay", script, "--3d", "--until", "10500", "--out", out});
    EXPECT_EQ(result.out, "0 findings\n") << result.err;
    EXPECT_EQ(result.exit_code, 0);
    // The window closed before the view had: the match was abandoned, not left for the menu.
    std::vector<std::string> road;
    for (const std::string& line : lines_of(read_file(out + "/replay/trace.txt")))
        if (line.rfind("match o", 0) == 0 || line.rfind("screen ", 0) == 0)
            road.push_back(line.substr(0, line.find(", clock")));
    const std::vector<std::string> expected = {"screen controller_setup", "match on, start kind 0",
                                               "match off, exit code 0"};
    EXPECT_EQ(road, expected);
}

// The screens several exact choices deep: each road reaches its screen, and walks it the same way twice.
TEST(Monkey, RoadsReachTheScreensDeepInTheMenusTheSameWayEachTime) {
    struct Case {
        const char* kind;
        const char* seed;
        const char* screen;
    };
    const Case cases[] = {
        {"2", "5", "screen winner"}, // club 0 handed to the computer, rounds played to the cup's end
        {"3", "5", "screen main menu"},
        {"4", "5", "screen squad editor"},
        {"6", "7", "screen final eight"}, // the finals' cup alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("road ") + c.kind);
        orbtest::TempDir scratch;
        const std::string a = scratch.path() + "/a", b = scratch.path() + "/b";
        const auto first = run_monkey({c.seed, "1", "--road", "--road-kind", c.kind, "--out", a});
        const auto second = run_monkey({c.seed, "1", "--road", "--road-kind", c.kind, "--out", b});
        ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
        EXPECT_EQ(first.out, second.out);
        EXPECT_EQ(read_file(a + "/life-0/input.txt"), read_file(b + "/life-0/input.txt"));
        const std::vector<std::string> trace = lines_of(read_file(a + "/life-0/trace.txt"));
        EXPECT_NE(std::find(trace.begin(), trace.end(), c.screen), trace.end());
    }
}

} // namespace

namespace {

// A life that stops (busy, or asleep) is found hung, whether its processor time runs on or not.
TEST(Monkey, AStalledLifeIsFoundHung) {
    for (const char* kind : {"spin", "sleep"}) {
        orbtest::TempDir scratch;
        const std::string script = scratch.write("input.txt", "");
        const auto result =
            run_monkey({"--replay", script, "--until", "8000", "--out", scratch.path() + "/out"},
                       {{"MONKEY_PLANT_STALL", kind}, {"MONKEY_PLANT_STALL_AT", "1000"}});
        EXPECT_EQ(result.exit_code, 1) << kind << "\n" << result.out << result.err;
        EXPECT_NE(result.out.find("hang: the game clock stood still at "), std::string::npos) << kind << "\n"
                                                                                              << result.out;
        EXPECT_NE(result.out.find("1 findings"), std::string::npos) << kind;
    }
}

// A script written by hand has no actions of the exerciser's own: replayed without an end, it runs to its
// last event and a little beyond, so a stall after its first seconds is found; one that cannot be read is
// refused, not replayed as a clean run.
TEST(Monkey, AHandWrittenScriptReplaysToItsLastEvent) {
    orbtest::TempDir scratch;
    const std::string script = scratch.write("input.txt", "1500 key 28 down\n1650 key 28 up\n"
                                                          "11000 pointer 10 10\n");
    const auto stalled = run_monkey({"--replay", script, "--out", scratch.path() + "/out"},
                                    {{"MONKEY_PLANT_STALL", "sleep"}, {"MONKEY_PLANT_STALL_AT", "9000"}});
    EXPECT_EQ(stalled.exit_code, 1) << stalled.out << stalled.err;
    EXPECT_NE(stalled.out.find("hang: the game clock stood still at "), std::string::npos) << stalled.out;

    const std::string unreadable = scratch.write("bad.txt", "1500 key 28 down\n2000 kick the ball\n");
    const auto refused = run_monkey({"--replay", unreadable, "--out", scratch.path() + "/bad"});
    EXPECT_EQ(refused.exit_code, 2) << refused.out << refused.err;
    EXPECT_EQ(refused.out.find("findings"), std::string::npos) << refused.out;
    EXPECT_NE(refused.err.find("bad.txt"), std::string::npos) << refused.err;
}

// A match that freezes while the player keeps leaving it for the menu and coming back is found standing
// still, its time in the menus not counted and its pauses no sign of life; the same road without the
// freeze is not. The bound is shortened to keep the run short.
TEST(Monkey, AMatchThatStandsStillIsFoundAcrossPauses) {
    orbtest::TempDir scratch;
    orbtest::InputScript script;
    // A computer match from the title; every twelve seconds Escape and Resume Game.
    script.key_at(1500, 28);
    for (uint32_t at = 12000; at < 62000; at += 12000) {
        script.key_at(at, 1);
        script.click_at(at + 2500, 305, 100);
    }
    const std::string input = scratch.write("pauses.txt", script.text());
    const auto run = [&](const std::string& out, bool freeze) {
        std::map<std::string, std::string> environment = {{"MONKEY_STILL_MATCH_S", "30"}};
        if (freeze)
            environment["MONKEY_PLANT_FREEZE_AT"] = "8000";
        return run_monkey({"--replay", input, "--until", "62000", "--out", scratch.path() + "/" + out},
                          environment);
    };
    auto alive_run = std::async(std::launch::async, [&] { return run("alive", false); });
    const auto frozen = run("frozen", true);
    const auto alive = alive_run.get();
    EXPECT_EQ(alive.exit_code, 0) << alive.out << alive.err;
    EXPECT_EQ(alive.out, "0 findings\n");
    EXPECT_EQ(frozen.exit_code, 1) << frozen.out << frozen.err;
    EXPECT_NE(frozen.out.find("the match stood still in phase "), std::string::npos) << frozen.out;
    const std::vector<std::string> trace = lines_of(read_file(scratch.path() + "/frozen/replay/trace.txt"));
    EXPECT_GE(
        std::count_if(trace.begin(), trace.end(),
                      [](const std::string& line) { return line.rfind("match off, exit code 3", 0) == 0; }),
        2)
        << "the player paused the frozen match and came back";
}

// A pad on the home side, its button pressed while the captains walk out, calls the toss and wins it; the
// match then waits for the pad's side to choose its end, the stick left or right and a button.
std::string pad_wins_the_toss() {
    std::ostringstream script;
    script << "0 joystick attach 8 Test Pad\n1500 joystick 0 axis 0 -32767\n2000 joystick 0 axis 0 0\n"
           << "2500 key 28 down\n2650 key 28 up\n";
    for (uint32_t at = 5500; at <= 34000; at += 1500)
        script << at << " joystick 0 button 0 down\n" << at + 150 << " joystick 0 button 0 up\n";
    return script.str();
}

// From there the player plays: he makes the pad's side's choice, as a person reads the prompt and does,
// and the match goes on.
TEST(Monkey, APadSidesEndAtTheTossIsChosenByThePlayer) {
    orbtest::TempDir scratch;
    const std::string start = scratch.write("start.txt", pad_wins_the_toss());
    const std::string out = scratch.path() + "/out";
    const auto result = run_monkey({"2", "1.5", "--out", out},
                                   {{"MONKEY_START_SCRIPT", start}, {"MONKEY_STILL_MATCH_S", "30"}});
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("\n0 findings"), std::string::npos) << result.out;
    const std::vector<std::string> trace = lines_of(read_file(out + "/life-0/trace.txt"));
    const auto toss = std::find(trace.begin(), trace.end(), "match phase 23");
    ASSERT_NE(toss, trace.end()) << "the pad's side did not win the toss";
    EXPECT_NE(std::find(toss, trace.end(), "match phase 24"), trace.end()) << "the match stood at the toss";
}

// The same toss left unanswered, the pad's button pressed again and again but its stick never moved: the
// match waits for a person, and that is told apart from a match that freezes, which is a finding.
TEST(Monkey, AMatchWaitingForAPersonIsNoFinding) {
    orbtest::TempDir scratch;
    std::ostringstream buttons;
    for (uint32_t at = 36000; at <= 70000; at += 1500)
        buttons << at << " joystick 0 button 1 down\n" << at + 150 << " joystick 0 button 1 up\n";
    const std::string script = scratch.write("waiting.txt", pad_wins_the_toss() + buttons.str());
    const auto result = run_monkey({"--replay", script, "--until", "75000", "--out", scratch.path() + "/out"},
                                   {{"MONKEY_STILL_MATCH_S", "30"}});
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("note: the match waited for a person in phase 23"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("0 findings"), std::string::npos) << result.out;
}

// The keyboard takes the home side and answers the toss and the centre bounce (Right and Z every 3 s from
// 11 s to 47 s), then nothing more, and the match freezes. Frozen in open play (54.5 s to 64.75 s on this
// course), which waits for nobody, it is a finding however still the keyboard; frozen at the ball-up that
// follows, where from 74 s on the throw waits for the keyboard's side to choose its play, it only waited.
TEST(Monkey, AFreezeIsAFindingUnlessThePhaseWaitsForThePerson) {
    orbtest::TempDir scratch;
    orbtest::InputScript script;
    script.click_at(1500, 203, 191);
    script.click_at(3000, 135, 462);
    for (int64_t at = 11000; at < 48000; at += 3000) {
        script.key_at(at, 205);
        script.key_at(at + 500, 44);
    }
    const std::string input = scratch.write("still.txt", script.text_by_time());
    const auto run = [&](int freeze_at) {
        return run_monkey(
            {"--replay", input, "--until", std::to_string(freeze_at + 40000), "--out",
             scratch.path() + "/" + std::to_string(freeze_at)},
            {{"MONKEY_PLANT_FREEZE_AT", std::to_string(freeze_at)}, {"MONKEY_STILL_MATCH_S", "30"}});
    };
    auto waiting_run = std::async(std::launch::async, [&] { return run(80000); });
    const auto open_play = run(60000);
    const auto waiting = waiting_run.get();
    EXPECT_EQ(open_play.exit_code, 1) << open_play.out << open_play.err;
    EXPECT_NE(open_play.out.find("the match stood still in phase 1 "), std::string::npos) << open_play.out;
    EXPECT_EQ(waiting.exit_code, 0) << waiting.out << waiting.err;
    EXPECT_NE(waiting.out.find("note: the match waited for a person in phase 57 "), std::string::npos)
        << waiting.out;
    EXPECT_NE(waiting.out.find("0 findings"), std::string::npos) << waiting.out;
}

// A machine so loaded that the program gets a sixtieth of a processor holds it back through its start-up,
// where the game clock stands still while it loads: that is no hang. The run, at the least priority but
// a little, shares the one processor it is kept to with two busy processes.
TEST(Monkey, ALoadedMachineMakesNoHang) {
    const std::string nice = orbtest::find_program("nice");
    if (nice.empty())
        GTEST_SKIP() << "nice is not installed";
    cpu_set_t before, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    std::vector<pid_t> busy;
    for (int i = 0; i < 2; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            volatile uint64_t turns = 0;
            for (;;)
                turns = turns + 1;
        }
        busy.push_back(pid);
    }
    orbtest::TempDir scratch;
    const std::string script = scratch.write("input.txt", "");
    const auto result = orbtest::run_process(nice,
                                             {"-n", "15", orbtest::built_program("orb99_monkey"), "--replay",
                                              script, "--until", "1000", "--out", scratch.path() + "/out"},
                                             {}, 600000);
    for (const pid_t pid : busy) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    sched_setaffinity(0, sizeof before, &before);
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("0 findings"), std::string::npos) << result.out;
}

// A program the machine holds still for longer than a hang's bound as it starts (stopped, as a person's
// suspend or a debugger stops it, and let go again) has not hung: the time was never given to it. The
// test stops the exerciser's life from its first moments for seven seconds of real time.
TEST(Monkey, AProgramHeldStillForAWhileHasNotHung) {
    orbtest::TempDir scratch;
    const std::string script = scratch.write("input.txt", "");
    std::promise<void> ended;
    std::shared_future<void> run_ended = ended.get_future().share();
    auto holder = std::async(std::launch::async, [run_ended] {
        // The exerciser is this process's child, and the life it watches is the exerciser's.
        while (run_ended.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
            for (const pid_t exerciser : orbtest::children_of(getpid()))
                for (const pid_t life : orbtest::children_of(exerciser)) {
                    if (kill(life, SIGSTOP) != 0)
                        continue;
                    const bool ended_while_held =
                        run_ended.wait_for(std::chrono::seconds(7)) == std::future_status::ready;
                    if (!ended_while_held)
                        kill(life, SIGCONT);
                    return true;
                }
        return false;
    });
    const auto result = run_monkey({"--replay", script, "--until", "1000", "--out", scratch.path() + "/out"});
    ended.set_value();
    ASSERT_TRUE(holder.get()) << "the life was not found to hold";
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("0 findings"), std::string::npos) << result.out;
}

// A replay's default output folder is taken from where it starts, made absolute: the life's runtime folder
// is then its own and the instance lock is taken there, not in the lock every other copy shares.
TEST(Monkey, AReplayKeepsItsInstanceLockInItsOwnFolder) {
    orbtest::TempDir scratch;
    const std::string script = scratch.write("input.txt", "");
    const auto result =
        orbtest::run_process("/bin/sh",
                             {"-c", "cd \"$1\" && exec \"$2\" --replay input.txt --until 2000", "sh",
                              scratch.path(), orbtest::built_program("orb99_monkey")},
                             {}, 600000);
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    const std::string locks = scratch.path() + "/monkey-replay/replay/home/run/orb99";
    bool locked_there = false;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(locks, ignored))
        locked_there = locked_there || entry.path().extension() == ".lock";
    EXPECT_TRUE(locked_there) << "no lock in " << locks;
}

} // namespace
