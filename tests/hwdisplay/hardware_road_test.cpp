// The program on the headless host with "/3d": the hardware display starts on the chosen device in its
// rendering window, the title road's screens and match flip through the device, and the program ends
// with its settings written, the same way every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "support/support.h"

namespace {

using orbtest::lines_of;

// The whole title road on the device: OK on the controller screen, the loading screen with both clubs'
// names exploding into the match, the match with its HUD and radar, Escape for the Runner's Report, Exit
// Game and yes back to the title, Escape and yes to the demo splash, and its Quit ends the program; the
// loading picture and a frame in mid-match are the same every run.
TEST(HardwareRoad, TitleRoadRunsOnTheDeviceTheSameEveryTime) {
    orbtest::TempDir scratch;
    const std::string script = scratch.write("road.txt", "1500 key 28 down\n"
                                                         "1650 key 28 up\n"
                                                         // The loading picture with both clubs' names
                                                         "2700 shot\n"
                                                         // The teams out, the radar faded in over the HUD
                                                         "24000 shot\n"
                                                         "25000 key 1 down\n"
                                                         "25150 key 1 up\n"
                                                         // Exit Game, yes
                                                         "28000 pointer 305 343\n"
                                                         "28100 button 0 down\n"
                                                         "28250 button 0 up\n"
                                                         "30000 key 28 down\n"
                                                         "30150 key 28 up\n"
                                                         // Escape on the title, yes, then Quit
                                                         "33000 key 1 down\n"
                                                         "33150 key 1 up\n"
                                                         "35000 key 28 down\n"
                                                         "35150 key 28 up\n"
                                                         "38000 key 28 down\n"
                                                         "38150 key 28 up\n"
                                                         "60000 close\n");
#ifdef ORB99_SANITIZED
    // Every frame of the 3D match goes through the software device, which the sanitizers slow several
    // times over: one run checks the road, and the plain build checks that two runs agree.
    constexpr int runs = 1;
    constexpr int run_limit_ms = 550000;
#else
    constexpr int runs = 2;
    constexpr int run_limit_ms = 280000;
#endif
    std::vector<std::vector<std::string>> traces;
    for (int run = 0; run < runs; ++run) {
        const std::string trace = scratch.path() + "/trace" + std::to_string(run);
        const auto result =
            orbtest::run_process(orbtest::built_program("orb99"), {"/3d /nm"},
                                 orbtest::headless_program_environment(scratch, script, trace), run_limit_ms);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        traces.push_back(lines_of(orbtest::read_file(trace)));
    }
    if (runs > 1) {
        EXPECT_EQ(traces[0], traces[1]) << "the same trace, frame count and checksums every run";
    }
    std::vector<std::string> road;
    for (const std::string& line : traces[0])
        if (line.rfind("flow ", 0) == 0 || line.rfind("screen ", 0) == 0 || line == "launch_match" ||
            line == "start_hardware_display" || line.rfind("rendering window", 0) == 0 ||
            line.rfind("3d device", 0) == 0 || line == "load_player_model" || line == "shutdown_game" ||
            line == "show_hw_loading_screen" || line.rfind("frame at ", 0) == 0)
            road.push_back(line.rfind("frame at ", 0) == 0 ? line.substr(0, line.rfind(' ')) : line);
    const std::vector<std::string> expected = {
        "start_hardware_display", "rendering window 640x480 full screen",
        "3d device: Primary Display Driver / Hardware 3D device / 640 x 480 x 16", "load_player_model",
        "flow initial_flow", "flow title_flow", "flow run_controller_setup", "screen controller_setup",
        "flow restart_flow", "launch_match", "show_hw_loading_screen", "frame at 2700", "frame at 24000",
        // Escape leaves the 3D match through its quit transition, for the Runner's Report.
        "screen In game menu", "screen report_error", "flow initial_flow", "flow title_flow",
        "flow run_controller_setup", "screen controller_setup", "screen report_error",
        "flow show_demo_splash", "screen demosplash", "shutdown_game"};
    EXPECT_EQ(road, expected);
    ASSERT_FALSE(traces[0].empty());
    const std::string& frames = traces[0].back();
    ASSERT_EQ(frames.rfind("frames ", 0), 0u);
    EXPECT_GT(std::stoi(frames.substr(7)), 600) << "the screens and the match flipped through the device";
    EXPECT_LT(std::stoi(frames.substr(7)), 60 * 50) << "the Quit choice, not the closed window, ended it";
    EXPECT_NE(orbtest::read_file(scratch.path() + "/orb99/registry.txt").find("quarter_length"),
              std::string::npos);
    EXPECT_EQ(orbtest::read_file(scratch.path() + "/orb99/devconfig.dat").size(), 96u)
        << "the full-screen choice is remembered";
}

// In a window the frame reaches the screen by a blit, not a flip; the headless host must still see each
// frame shown, or its clock stands still, the scripted close never comes due and the menus spin forever.
TEST(HardwareRoad, ClosingTheWindowedRenderingWindowQuits) {
    orbtest::TempDir scratch;
    const std::string script = scratch.write("close.txt", "4000 close\n");
    const std::string trace = scratch.path() + "/trace";
    const auto result =
        orbtest::run_process(orbtest::built_program("orb99"), {"/3d /nm /ne"},
                             orbtest::headless_program_environment(scratch, script, trace), 120000);
    ASSERT_FALSE(result.timed_out) << "the close never ended the run";
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::vector<std::string> lines = lines_of(orbtest::read_file(trace));
    const auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line); };
    EXPECT_NE(at("rendering window 640x480 in a window"), lines.end());
    ASSERT_NE(at("screen controller_setup"), lines.end());
    EXPECT_NE(std::find(at("screen controller_setup"), lines.end(), "shutdown_game"), lines.end())
        << "the close on the controller screen shut the game down";
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines.back().rfind("frames ", 0), 0u);
    // 4 s of menus at the display's 60 frames a second, give or take the start.
    EXPECT_GT(std::stoi(lines.back().substr(7)), 150);
    EXPECT_NE(orbtest::read_file(scratch.path() + "/orb99/registry.txt").find("quarter_length"),
              std::string::npos)
        << "the settings are written on the way out";
}

} // namespace
