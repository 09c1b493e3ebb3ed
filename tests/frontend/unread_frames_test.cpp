// The program-run tests skip making the pictures nobody reads: a run that skips them must give the same
// trace (every line, the frame summary's checksum and the shots' checksums) and the same pictures as one
// that makes every picture, on both displays.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

struct ProgramRun {
    int exit_code = -1;
    std::vector<std::string> trace;
    std::vector<std::string> pictures; // the PNGs' bytes, in order
};

ProgramRun run_road(const std::string& switches, bool skip) {
    orbtest::TempDir scratch;
    // The title's controller screen, the loading screen and the match (shots in mid-play), Escape for the
    // in-game menu, Exit Game and yes, then Escape, yes and Quit from the title.
    const std::string script = scratch.write("road.txt", "1500 key 28 down\n"
                                                         "1650 key 28 up\n"
                                                         "2700 shot\n"
                                                         "16000 shot\n"
                                                         "16017 shot\n"
                                                         "20500 shot\n"
                                                         "21000 key 1 down\n"
                                                         "21150 key 1 up\n"
                                                         "24000 pointer 305 343\n"
                                                         "24100 button 0 down\n"
                                                         "24250 button 0 up\n"
                                                         "26000 key 28 down\n"
                                                         "26150 key 28 up\n"
                                                         "29000 key 1 down\n"
                                                         "29150 key 1 up\n"
                                                         "31000 key 28 down\n"
                                                         "31150 key 28 up\n"
                                                         "34000 key 28 down\n"
                                                         "34150 key 28 up\n"
                                                         "50000 close\n");
    const std::string trace = scratch.path() + "/trace";
    const std::string shots = scratch.path() + "/shots";
    std::filesystem::create_directories(shots);
    auto environment = orbtest::headless_program_environment(scratch, script, trace);
    environment["ORB99_SHOTS"] = shots;
    environment["ORB99_SKIP_UNREAD_FRAMES"] = skip ? "1" : "0";
    const auto result =
        orbtest::run_process(orbtest::built_program("orb99"), {switches}, environment, 550000);
    ProgramRun run;
    run.exit_code = result.exit_code;
    run.trace = orbtest::lines_of(orbtest::read_file(trace));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(shots))
        names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        run.pictures.push_back(orbtest::read_file(name));
    return run;
}

TEST(UnreadFrames, SkippingThemChangesNoTraceLineAndNoPicture) {
    for (const std::string switches : {"/nm", "/3d /nm"}) {
        SCOPED_TRACE(switches);
        auto making = std::async(std::launch::async, [&] { return run_road(switches, false); });
        const ProgramRun skipped = run_road(switches, true);
        const ProgramRun made = making.get();
        EXPECT_EQ(made.exit_code, 0);
        EXPECT_EQ(skipped.exit_code, 0);
        EXPECT_EQ(skipped.trace, made.trace);
        ASSERT_FALSE(made.trace.empty());
        EXPECT_EQ(made.trace.back().rfind("frames ", 0), 0u) << made.trace.back();
        EXPECT_TRUE(std::find(made.trace.begin(), made.trace.end(), "launch_match") != made.trace.end());
        std::vector<std::string> shots;
        for (const std::string& line : made.trace)
            if (line.rfind("frame at ", 0) == 0)
                shots.push_back(line.substr(line.rfind(' ') + 1));
        ASSERT_EQ(shots.size(), 4u);
        EXPECT_NE(shots[1], shots[3]) << "the shots show the match moving on";
        ASSERT_EQ(skipped.pictures.size(), made.pictures.size());
        EXPECT_GE(made.pictures.size(), 6u) << "the screens' pictures and the four shots";
        for (size_t i = 0; i < made.pictures.size(); ++i)
            EXPECT_TRUE(skipped.pictures[i] == made.pictures[i]) << "picture " << i;
    }
}

} // namespace
