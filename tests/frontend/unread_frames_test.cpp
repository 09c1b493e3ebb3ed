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

// How a run of the road is made: pictures skipped or not, and what reads them.
struct RoadRun {
    bool skip = false;
    bool summary = true;  // the trace's closing frame checksum
    bool pictures = true; // the screens' pictures, written to a folder
    bool shots = true;    // the script's shots
    int close_ms = 50000;
};

ProgramRun run_road(const std::string& switches, const RoadRun& how) {
    orbtest::TempDir scratch;
    // The title's controller screen, the loading screen and the match (shots in mid-play), Escape for the
    // in-game menu, Exit Game and yes, then Escape, yes and Quit from the title.
    const std::vector<std::pair<int, std::string>> road = {
        {1500, "key 28 down"},    {1650, "key 28 up"},    {2700, "shot"},
        {16000, "shot"},          {16017, "shot"},        {20500, "shot"},
        {21000, "key 1 down"},    {21150, "key 1 up"},    {24000, "pointer 305 343"},
        {24100, "button 0 down"}, {24250, "button 0 up"}, {26000, "key 28 down"},
        {26150, "key 28 up"},     {29000, "key 1 down"},  {29150, "key 1 up"},
        {31000, "key 28 down"},   {31150, "key 28 up"},   {34000, "key 28 down"},
        {34150, "key 28 up"}};
    std::string text;
    for (const auto& [ms, event] : road)
        if (ms < how.close_ms && (how.shots || event != "shot"))
            text += std::to_string(ms) + " " + event + "\n";
    text += std::to_string(how.close_ms) + " close\n";
    const std::string script = scratch.write("road.txt", text);
    const std::string trace = scratch.path() + "/trace";
    const std::string shots = scratch.path() + "/shots";
    std::filesystem::create_directories(shots);
    auto environment = orbtest::headless_program_environment(scratch, script, trace);
    environment["ORB99_SHOTS"] = how.pictures ? shots : "";
    environment["ORB99_SKIP_UNREAD_FRAMES"] = how.skip ? "1" : "0";
    environment["ORB99_FRAME_SUMMARY"] = how.summary ? "" : "0";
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

// The trace's lines that start with `prefix`, or, with `keep` false, all the others.
std::vector<std::string> lines_starting(const std::vector<std::string>& trace, const std::string& prefix,
                                        bool keep = true) {
    std::vector<std::string> lines;
    for (const std::string& line : trace)
        if ((line.rfind(prefix, 0) == 0) == keep)
            lines.push_back(line);
    return lines;
}

// The five runs of the road on one display, side by side: every picture made, unread ones skipped (with
// and without the frame summary, which reads every picture), none read at all, and a shot read where no
// other picture is.
void expect_unread_frames_skipped_unseen(const std::string& switches) {
    auto making = std::async(std::launch::async, [&] { return run_road(switches, {}); });
    auto unseen_run = std::async(std::launch::async, [&] {
        return run_road(switches, {.skip = true, .summary = false, .pictures = false, .shots = false});
    });
    auto unsummed_run =
        std::async(std::launch::async, [&] { return run_road(switches, {.skip = true, .summary = false}); });
    auto shot_run = std::async(std::launch::async, [&] {
        return run_road(switches, {.skip = true, .summary = false, .pictures = false, .close_ms = 16010});
    });
    const ProgramRun skipped = run_road(switches, {.skip = true});
    const ProgramRun made = making.get();
    const ProgramRun unseen = unseen_run.get();
    const ProgramRun shot = shot_run.get();
    const ProgramRun unsummed = unsummed_run.get();
    EXPECT_EQ(made.exit_code, 0);
    EXPECT_EQ(skipped.exit_code, 0);
    EXPECT_EQ(skipped.trace, made.trace);
    ASSERT_FALSE(made.trace.empty());
    EXPECT_EQ(made.trace.back().rfind("frames ", 0), 0u) << made.trace.back();
    EXPECT_TRUE(std::find(made.trace.begin(), made.trace.end(), "launch_match") != made.trace.end());
    const std::vector<std::string> shots = lines_starting(made.trace, "frame at ");
    ASSERT_EQ(shots.size(), 4u);
    EXPECT_NE(shots[1].substr(shots[1].rfind(' ')), shots[3].substr(shots[3].rfind(' ')))
        << "the shots show the match moving on";
    ASSERT_EQ(skipped.pictures.size(), made.pictures.size());
    EXPECT_GE(made.pictures.size(), 6u) << "the screens' pictures and the four shots";
    for (size_t i = 0; i < made.pictures.size(); ++i)
        EXPECT_TRUE(skipped.pictures[i] == made.pictures[i]) << "picture " << i;
    // Without the summary only the screens' pictures and the shots are read: they are the same.
    EXPECT_EQ(unsummed.exit_code, 0);
    EXPECT_EQ(unsummed.trace, lines_starting(made.trace, "frames ", false));
    ASSERT_EQ(unsummed.pictures.size(), made.pictures.size());
    for (size_t i = 0; i < made.pictures.size(); ++i)
        EXPECT_TRUE(unsummed.pictures[i] == made.pictures[i]) << "picture " << i << " without the summary";
    // Where nothing reads a picture (no summary, no screens' pictures, no shot), neither display draws the
    // match, nor the 3D device anything: every other line of the trace is the same.
    EXPECT_EQ(unseen.exit_code, 0);
    std::vector<std::string> expected = lines_starting(made.trace, "frame", false);
    expected = lines_starting(expected, "shot ", false);
    EXPECT_EQ(unseen.trace, expected);
    // A shot is a picture read: the run draws, and its shots are those of a run that draws every frame.
    EXPECT_EQ(shot.exit_code, 0);
    const std::vector<std::string> first_shots = {shots[0], shots[1]};
    EXPECT_EQ(lines_starting(shot.trace, "frame at "), first_shots);
}

TEST(UnreadFrames, SkippingThemChangesNoTraceLineAndNoPictureOnTheSoftwareDisplay) {
    expect_unread_frames_skipped_unseen("/nm");
}

TEST(UnreadFrames, SkippingThemChangesNoTraceLineAndNoPictureOn3D) {
    expect_unread_frames_skipped_unseen("/3d /nm");
}

} // namespace
