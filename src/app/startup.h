// The program's spine: start-up in a fixed order, the front end, shutdown in a fixed order, and the
// match teardown that the front end runs after each match.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace orb::app {

struct AppDescription {
    platform::WindowHandle window = 0;
    char class_name[256] = {};
    char title[256] = {};
    char module_name[256] = {};
    char module_directory[256] = {};
    char command_line[256] = {};
    int32_t icon_id = 0;
    platform::InstanceHandle instance = 0;
};

// Switches read from the command line and the display flags.
struct Switches {
    uint8_t exclusive_mode = 1;
    uint8_t flip_pages = 1;
    uint32_t movie_enabled = 1;
    uint32_t movie_in_software = 0;
    uint32_t software_display_requested = 0;
    uint32_t hardware_display_requested = 0; // "/3d": the hardware display path
    uint32_t debug_mode = 0;
    uint32_t hardware_mode = 0;
    uint32_t hardware_sprite_mode = 0;
    uint32_t window_keys_enabled = 1;
};
extern Switches switches;
extern AppDescription app_description;
void reset_startup_state();

inline constexpr const char* APP_CLASS_NAME = "The Tallow Forge Ltd";
inline constexpr const char* APP_TITLE = "ORB 99";
inline constexpr const char* ALREADY_RUNNING_TEXT =
    "ORB 99 is already running.\n(Try checking your task bar for it).\nClosing this one down.\n";
// The Direct3D device choice that the reset switch deletes.
inline constexpr const char* DEVICE_CONFIG_FILE = "devconfig.dat";

// The process entry: never returns. `module_path` is the program file's full path.
[[noreturn]] void WinMain(platform::InstanceHandle instance, const char* module_path,
                          const char* command_line, int show_command);

int describe_application(AppDescription* description);
int parse_command_line(const char* text);
int initialise_game(AppDescription* description);
int run_game(AppDescription* description);
int shutdown_game(AppDescription* description);
int close_game(AppDescription* description);
void pre_display_hook();
void shutdown_platform();
void start_exit_program();
void start_hardware_display();
void free_match_resources();

// Routines kept for tools and set-up code; the normal start-up does not run them.
int ready_stage(AppDescription* description);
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
