// The program's spine: start-up in a fixed order, the front end, shutdown in a fixed order, and the
// match teardown that the front end runs after each match.
#pragma once

#include <cstdint>

#include "base/program.h"
#include "platform/window.h"

namespace orb::app {

void reset_startup_state();

// The process entry: never returns. `module_path` is the program file's full path.
[[noreturn]] void WinMain(platform::InstanceHandle instance, const char* module_path,
                          const char* command_line, int show_command);

int describe_application(base::AppDescription* description);
int parse_command_line(const char* text);
int initialise_game(base::AppDescription* description);
int run_game(base::AppDescription* description);
int shutdown_game(base::AppDescription* description);
int close_game(base::AppDescription* description);
void pre_display_hook();
void shutdown_platform();
void start_exit_program();
void start_hardware_display();

// Routines kept for tools and set-up code; the normal start-up does not run them.
int ready_stage(base::AppDescription* description);
void reset_match_defaults();
void restart_frame_clock();
void check_physical_memory();
int run_post_install_program();
int typical_install_present();

struct MapPoint {
    int32_t x;
    int32_t y;
};
// Map co-ordinates from two values: the 16-bit forms take a - b and a + b as signed 16-bit values.
MapPoint map_point_16(int32_t a, int32_t b);
MapPoint map_point_16_half(int32_t a, int32_t b);
MapPoint map_point_32(int32_t a, int32_t b);
MapPoint map_point_32_half(int32_t a, int32_t b);

} // namespace orb::app
