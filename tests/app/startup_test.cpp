#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "app/startup.h"
#include "base/fatal.h"
#include "base/heap.h"
#include "base/language.h"
#include "gfx2d/screen.h"
#include "host/clock.h"
#include "host/display.h"
#include "host/paths.h"
#include "host/process.h"
#include "host/window.h"
#include "match/records.h"
#include "match/setup.h"
#include "platform/controllers.h"
#include "platform/window.h"
#include "presentation/match_loop.h"
#include "presentation/replay.h"
#include "presentation/sfx.h"
#include "support/support.h"

using namespace orb::app;
using namespace orb::base;
using namespace orb::presentation;

namespace {

// A headless run inside `scratch` whose user closes the window once the first screen is up.
std::map<std::string, std::string> headless_run(const orbtest::TempDir& scratch,
                                                const std::string& trace = "") {
    return orbtest::headless_program_environment(scratch, scratch.write("close.txt", "1000 close\n"), trace);
}

using orbtest::lines_of;

TEST(CommandLine, SwitchesAsATable) {
    struct Case {
        const char* line;
        int result;
        uint8_t exclusive;
        uint8_t flip;
        uint32_t movie;
        uint32_t movie_in_software;
        uint32_t debug;
        uint32_t software;
    } cases[] = {
        {"", 1, 1, 1, 1, 0, 0, 0},
        {"/nm /ne", 1, 0, 1, 0, 0, 0, 0},
        {"-nf", 1, 1, 0, 1, 0, 0, 0},
        {"/ne -nf", 1, 0, 0, 1, 0, 0, 0},
        // The first "/" is found before any "-": the "-nm" before it is skipped.
        {"-nm /ne", 1, 0, 1, 1, 0, 0, 0},
        {"/xyz /nm", 0, 1, 1, 1, 0, 0, 0},
        {"/Nm", 1, 1, 1, 0, 0, 0, 0},
        {"/nomoviex", 0, 1, 1, 1, 0, 0, 0},
        {"/NONEXCLUSIVE /noflip /DEBUG /mis /sw", 1, 0, 0, 1, 1, 1, 1},
        {"/sw /hw", 1, 1, 1, 1, 0, 0, 0},
        {"/", 0, 1, 1, 1, 0, 0, 0},
        {"/d", 1, 1, 1, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        reset_startup_state();
        switches.exclusive_mode = 7; // the parse sets both display switches again
        switches.flip_pages = 7;
        EXPECT_EQ(parse_command_line(c.line), c.result) << c.line;
        EXPECT_EQ(switches.exclusive_mode, c.exclusive) << c.line;
        EXPECT_EQ(switches.flip_pages, c.flip) << c.line;
        EXPECT_EQ(switches.movie_enabled, c.movie) << c.line;
        EXPECT_EQ(switches.movie_in_software, c.movie_in_software) << c.line;
        EXPECT_EQ(switches.debug_mode, c.debug) << c.line;
        EXPECT_EQ(switches.software_display_requested, c.software) << c.line;
    }
    reset_startup_state();
    EXPECT_EQ(parse_command_line("/3D /nm"), 1);
    EXPECT_EQ(switches.hardware_display_requested, 1u);
    EXPECT_EQ(parse_command_line("/3"), 0);
    reset_startup_state();
    const std::string long_word = "/" + std::string(400, 'N');
    EXPECT_EQ(parse_command_line(long_word.c_str()), 0);
}

TEST(CommandLine, ResetDeletesTheDeviceChoice) {
    orbtest::TempDir config;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    const std::string device_file = host::user_file_path(DEVICE_CONFIG_FILE);
    orbtest::TempDir scratch;
    std::filesystem::copy_file(scratch.write("d", "device"), device_file);
    EXPECT_EQ(parse_command_line("/rs"), 1);
    EXPECT_FALSE(std::filesystem::exists(device_file));
    EXPECT_EQ(parse_command_line("/RESET /ne"), 1); // no file: nothing happens, the parse goes on
    EXPECT_EQ(switches.exclusive_mode, 0);
    unsetenv("XDG_CONFIG_HOME");
}

TEST(Startup, DescribeApplicationFillsTheDescription) {
    reset_startup_state();
    switches.window_keys_enabled = 0;
    AppDescription description;
    EXPECT_EQ(describe_application(&description), 1);
    EXPECT_STREQ(description.class_name, "The Tallow Forge Ltd");
    EXPECT_STREQ(description.title, "ORB 99");
    EXPECT_EQ(description.icon_id, 101);
    EXPECT_EQ(switches.window_keys_enabled, 1u);
}

TEST(Startup, MatchTeardownFreesTheMatchBuffers) {
    reset_tracked_heap();
    orb::presentation::reset_replay(); // its frames went with the heap
    orb::match::sprite_scaling_buffer = allocate_memory(307200, "Sprite scaling buffer");
    orb::match::arrow_alpha_table = allocate_memory(256, "arrow_alpha_table");
    switches.window_keys_enabled = 0;
    free_match_resources();
    EXPECT_EQ(tracked_block_count(), 0u);
    EXPECT_EQ(orb::match::sprite_scaling_buffer, nullptr);
    EXPECT_EQ(switches.window_keys_enabled, 1u);
    // A second teardown finds nothing to free and is no error.
    free_match_resources();
}

TEST(Startup, UncalledRoutines) {
    orb::platform::build_controller_records();
    reset_match_defaults();
    EXPECT_STRNE(orb::base::get_language_string(0), ""); // the generated language file
    orb::base::free_language_table();
    EXPECT_EQ(orb::presentation::replay_buffer.node_count, 2000u);
    for (int entry = 0; entry < 16; ++entry)
        EXPECT_EQ(orb::match::club_standing[entry], entry + 1);
    EXPECT_EQ(orb::platform::controller_side(orb::platform::keyboard_controller_index()), -1);
    EXPECT_EQ(orb::platform::controller_side(0), 0);

    orb::presentation::commentary_enabled = 1;
    check_physical_memory();
    EXPECT_EQ(orb::presentation::commentary_enabled, 0u);

    host::advance_clock(1234);
    restart_frame_clock();
    EXPECT_EQ(orb::match::match_frame_timer().now, host::clock_ms());

    EXPECT_EQ(typical_install_present(), 0);  // no CD drive is mapped
    EXPECT_EQ(run_post_install_program(), 0); // no such program

    orb::gfx2d::screen_info.display_mode_index = 2;
    start_hardware_display();
    EXPECT_EQ(orb::gfx2d::screen_info.display_mode_index, 1u);
    EXPECT_EQ(switches.hardware_mode, 1u);
    reset_startup_state();
    orb::gfx2d::reset_screen_info();
}

// Failures before the game starts end the program quietly: fatal code 0 shows no box and exits with 1.
TEST(Startup, FailuresBeforeTheGameStartsEndQuietly) {
    orbtest::TempDir scratch;
    setenv("XDG_RUNTIME_DIR", scratch.path().c_str(), 1);
    const struct {
        const char* tag;
        void (*arrange)();
    } cases[] = {
        {"WinMain: CoInitialize failed", [] { host::fail_next_com_initialise(); }},
        // Another window of the game's class and title is taken for a running copy.
        {"WinMain: create_main_window failed",
         [] {
             host::WindowClass window_class;
             window_class.class_name = APP_CLASS_NAME;
             host::register_class(window_class);
             host::create_window(0, APP_CLASS_NAME, APP_TITLE, 0, 0, 0, 640, 480, 0);
         }},
        {"WinMain: initialise_windows failed",
         [] { host::fail_next_call(host::DisplayCall::CreateDisplay); }},
    };
    for (const auto& c : cases) {
        c.arrange();
        try {
            WinMain(0, "/opt/orb99/orb99", "/nm", 1);
            ADD_FAILURE() << c.tag << ": returned";
        } catch (const FatalError& error) {
            EXPECT_EQ(error.code, 0) << c.tag;
            EXPECT_EQ(error.tag, c.tag);
        }
        host::reset_windows();
        host::release_instance();
        orb::platform::reset_window_state();
        reset_startup_state();
    }
    unsetenv("XDG_RUNTIME_DIR");
}

TEST(Startup, CoordinateMaps) {
    struct Case {
        MapPoint (*map)(int32_t, int32_t);
        int32_t a, b, x, y;
    } cases[] = {
        {map_point_16, 160, 32, 1552, 469},
        {map_point_16, -33, -31, 1544, 473},               // divisions truncate toward zero
        {map_point_16, 0x8000, 0, 1544 - 2048, 472 + 512}, // a - b as a signed 16-bit value
        {map_point_16_half, 320, 64, 1552, 469},
        {map_point_32, 0x8000, 0, 1544 + 2048, 472 - 512},
        {map_point_32_half, 320, 64, 1552, 469},
        {map_point_32, INT32_MIN, 1, 1544 + (INT32_MAX / 16), 472 - (INT32_MIN + 1) / 64},
    };
    for (const Case& c : cases) {
        const MapPoint point = c.map(c.a, c.b);
        EXPECT_EQ(point.x, c.x) << c.a << "," << c.b;
        EXPECT_EQ(point.y, c.y) << c.a << "," << c.b;
    }
}

// The whole program on the headless host: its stages run in order and it exits 0.
TEST(Program, RunsItsStagesInOrderAndExitsZero) {
    orbtest::TempDir scratch;
    const std::string trace = scratch.path() + "/trace";
    const auto result =
        orbtest::run_process(orbtest::built_program("orb99"), {"/nm"}, headless_run(scratch, trace));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::vector<std::string> expected = {
        "single_instance_check", "describe_application", "parse_command_line", "set_screen_format",
        "create_main_window", "initialise_windows", "initialise_game", "initialise_directsound",
        "init_frame_timer", "initialise_mouse", "initialise_input", "build_sin_cos_tables",
        "build_field_tables", "load_gen_sprites", "load_player_model", "load_player_anims",
        "build_action_anim_tables", "run_front_end", "flow initial_flow", "flow title_flow",
        "flow run_controller_setup", "screen controller_setup",
        // The releases at the end, in their order.
        "shutdown_game", "free_player_model", "free_player_anims", "free_replay_buffer", "shutdown_input",
        "release_directsound", "shutdown_platform", "stop_cd_music", "release_tracked_table",
        "uninitialise_com", "release_display_objects", "exit"};
    std::vector<std::string> stages = lines_of(orbtest::read_file(trace));
    ASSERT_FALSE(stages.empty());
    EXPECT_EQ(stages.back().rfind("frames ", 0), 0u) << stages.back(); // the headless host's summary
    stages.pop_back();
    EXPECT_EQ(stages, expected);

    // With the movie on, the intro plays through and the library is shut down before the game's window
    // is set up; the controller screen follows and the exit program is started.
    std::filesystem::remove(trace);
    const auto with_movie = orbtest::run_process(
        orbtest::built_program("orb99"), {},
        orbtest::headless_program_environment(scratch, scratch.write("late.txt", "12000 close\n"), trace));
    EXPECT_EQ(with_movie.exit_code, 0) << with_movie.err;
    const auto with_movie_stages = lines_of(orbtest::read_file(trace));
    ASSERT_GE(with_movie_stages.size(), 8u);
    EXPECT_EQ(with_movie_stages[3], "play_movie");
    EXPECT_EQ(with_movie_stages[4], "movie_start_library");
    // The whole intro: about eight seconds, most of its 120 frames shown, through the card's overlay.
    int shown = 0, took = 0;
    ASSERT_EQ(std::sscanf(with_movie_stages[5].c_str(), "movie_shown %d in %d ms", &shown, &took), 2)
        << with_movie_stages[5];
    EXPECT_GE(shown, 60);
    EXPECT_GE(took, 7500);
    EXPECT_NE(with_movie_stages[5].find(" by overlay"), std::string::npos) << with_movie_stages[5];
    EXPECT_EQ(with_movie_stages[5].find("stopped"), std::string::npos);
    EXPECT_EQ(with_movie_stages[6], "movie_library_down");
    EXPECT_EQ(with_movie_stages[7], "set_screen_format");
    EXPECT_NE(std::find(with_movie_stages.begin(), with_movie_stages.end(), "screen controller_setup"),
              with_movie_stages.end());
    const auto platform_end =
        std::find(with_movie_stages.begin(), with_movie_stages.end(), "shutdown_platform");
    ASSERT_NE(platform_end, with_movie_stages.begin());
    EXPECT_EQ(*(platform_end - 1), "start_exit_program");
}

// Esc from the person ends the intro at once, and the game goes on to its controller screen.
TEST(Program, EscEndsTheIntro) {
    orbtest::TempDir scratch;
    const std::string trace = scratch.path() + "/trace";
    auto stages_of = [&](const std::string& script, std::vector<std::string> arguments) {
        std::filesystem::remove(trace);
        const auto environment =
            orbtest::headless_program_environment(scratch, scratch.write("script.txt", script), trace);
        const auto run = orbtest::run_process(orbtest::built_program("orb99"), arguments, environment);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        auto stages = lines_of(orbtest::read_file(trace));
        EXPECT_NE(std::find(stages.begin(), stages.end(), "screen controller_setup"), stages.end());
        return stages;
    };
    // Esc pressed 2 s into the intro, played in software as /mis asks.
    const auto escaped = stages_of("2000 key 1 down\n2100 key 1 up\n6000 close\n", {"/mis"});
    ASSERT_GE(escaped.size(), 7u);
    int shown = 0, took = 0;
    ASSERT_EQ(std::sscanf(escaped[5].c_str(), "movie_shown %d in %d ms", &shown, &took), 2) << escaped[5];
    EXPECT_NE(escaped[5].find("stopped"), std::string::npos);
    EXPECT_NE(escaped[5].find(" in software"), std::string::npos) << escaped[5];
    EXPECT_LT(took, 2500); // Esc came at 2000 ms of the run
    EXPECT_LT(shown, 2500 / 66);
    EXPECT_EQ(escaped[6], "movie_library_down");
}

// Without a display the real backend would run invisibly; the program says why it stops instead.
TEST(Program, WithoutADisplayItSaysSoAndExitsOne) {
    orbtest::TempDir scratch;
    auto environment = headless_run(scratch);
    for (const char* name : {"ORB99_HOST", "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        environment[name] = "";
    const auto result = orbtest::run_process(orbtest::built_program("orb99"), {"/nm"}, environment);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("orb99: cannot open the display"), std::string::npos) << result.err;
}

TEST(Program, SecondCopyClosesItselfDown) {
    orbtest::TempDir scratch;
    setenv("XDG_RUNTIME_DIR", scratch.path().c_str(), 1);
    ASSERT_TRUE(host::claim_instance(APP_CLASS_NAME, APP_TITLE)); // this process is the first copy
    const auto second = orbtest::run_process(orbtest::built_program("orb99"), {"/nm"}, headless_run(scratch));
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_EQ(second.err, std::string("[ORB 99] ") + ALREADY_RUNNING_TEXT);

    // Once the first copy is gone, a new one starts.
    host::release_instance();
    const auto third = orbtest::run_process(orbtest::built_program("orb99"), {"/nm"}, headless_run(scratch));
    EXPECT_EQ(third.exit_code, 0) << third.err;
    unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
