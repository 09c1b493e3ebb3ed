// The program's description, its name and title, and the switches of its command line, which the
// display, the window and the sound read.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace orb::base {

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

inline constexpr const char* APP_CLASS_NAME = "The Tallow Forge Ltd";
inline constexpr const char* APP_TITLE = "ORB 99";
inline constexpr const char* ALREADY_RUNNING_TEXT =
    "ORB 99 is already running.\n(Try checking your task bar for it).\nClosing this one down.\n";
// The Direct3D device choice that the reset switch deletes.
inline constexpr const char* DEVICE_CONFIG_FILE = "devconfig.dat";

// Set when the user quits (a quit choice, or the window closed): the running screen ends with result
// 2, loops that would run a screen again stop, and the front end leaves by its quit path, writing the
// settings. The window's closing sets it from below the menus, so it lives here.
extern uint8_t quit_flag;
void request_quit();
bool quit_requested();
void reset_quit_request();

} // namespace orb::base
