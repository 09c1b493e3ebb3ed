// The input hardware: every attached joystick, the first keyboard and the first mouse, opened once at
// start-up and read on request; the keyboard's events go into the key table. Also the menus' mouse
// snapshot and latched cursor keys, and the older numbered-joystick path (which nothing else uses).
#pragma once

#include <cstdint>
#include <memory>

#include "host/input.h"
#include "platform/window.h"

namespace orb::platform {

inline constexpr int MAX_JOYSTICKS = 32;

// Key codes (set-1 scan codes, +128 for extended keys) that the input code names.
inline constexpr uint8_t DIK_RETURN = 0x1C;
inline constexpr uint8_t DIK_UP = 0xC8;
inline constexpr uint8_t DIK_LEFT = 0xCB;
inline constexpr uint8_t DIK_RIGHT = 0xCD;
inline constexpr uint8_t DIK_DOWN = 0xD0;

// Direction bits, everywhere in the input code.
inline constexpr uint8_t DIR_UP = 1;
inline constexpr uint8_t DIR_DOWN = 2;
inline constexpr uint8_t DIR_LEFT = 4;
inline constexpr uint8_t DIR_RIGHT = 8;
inline constexpr uint32_t MENU_KEY_RETURN = 32;

struct InputDeviceRecord {
    std::unique_ptr<host::InputDevice> device;
    host::InputDeviceCaps caps{};
    // The kind the enumeration was for (4 joystick, 3 keyboard, 2 mouse); set when the capabilities
    // query succeeded.
    uint32_t type = 0;
};

// The older path's state of one joystick.
struct LegacyJoystickState {
    uint8_t directions;
    uint8_t spare[3];
    uint32_t buttons;
};
// What the older path's poll and pack take: one reserved word, then the four joysticks.
struct LegacyJoystickStates {
    uint32_t reserved;
    LegacyJoystickState joysticks[4];
};

struct InputDevicesState {
    std::unique_ptr<host::InputSystem> direct_input;
    InstanceHandle instance = 0;
    WindowHandle window = 0;
    InputDeviceRecord joysticks[MAX_JOYSTICKS];
    int32_t joystick_count = 0;
    InputDeviceRecord keyboards[1];
    int32_t keyboard_count = 0;
    InputDeviceRecord mice[1];
    int32_t mouse_count = 0;
    int32_t keyboard_read_index = -1;
    int32_t mouse_read_index = 0;
    // The mouse's buttons as its events left them: bits 1, 2, 4, 8 for buttons 0 to 3.
    uint8_t mouse_device_buttons = 0;

    // The menus' mouse snapshot: the position and buttons are window_state's mouse_x, mouse_y and
    // mouse_buttons, which the window's mouse hook writes too.
    const void* mouse_cursor_sprite = nullptr;
    uint32_t mouse_button_count = 0;
    uint8_t mouse_current_buttons = 0;
    uint8_t mouse_new_buttons = 0;
    uint8_t mouse_list_buttons = 0; // the copy the list controls read

    // The older path: which ids answered the last scan, and the first four of them.
    uint8_t legacy_present[16] = {};
    uint8_t legacy_ids[4] = {};
    uint8_t legacy_button_counts[4] = {};
    int32_t legacy_count = 0;
};
extern InputDevicesState input_devices;

// Releases every device and forgets them (tests).
void reset_input_devices();

int start_direct_input(InstanceHandle instance, WindowHandle window);
int create_direct_input(InstanceHandle instance);
void enumerate_input_devices();
int di_set_joystick_range_and_deadzone(InputDeviceRecord& record, int32_t minimum, int32_t maximum,
                                       uint32_t dead_zone);
void read_keyboard_buffer();
void read_joystick(int n, uint8_t* directions, uint32_t* buttons);
void read_mouse_device(int32_t* x, int32_t* y, uint8_t* buttons, int32_t* dx, int32_t* dy);
void release_input_devices();

int get_di_joystick_count();
int get_di_keyboard_count();
int get_di_mouse_count();
uint32_t get_joystick_button_count(int n);
int32_t get_joystick_device_info(int n, host::InputDeviceInstance* info);
int32_t get_device_capabilities(InputDeviceRecord& record);
bool acquire_input_device(host::InputDevice* device);
int32_t run_input_control_panel();
void set_mouse_position(int32_t x, int32_t y);

void initialise_mouse(const void* cursor_sprite);
void poll_mouse();
uint32_t read_menu_keys();

void scan_legacy_joysticks();
void poll_legacy_joysticks(LegacyJoystickStates* states);
uint32_t pack_legacy_joystick_bits(const LegacyJoystickStates* states);

} // namespace orb::platform
