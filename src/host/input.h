// Input devices: a small buffered-input interface (an input system that enumerates and creates devices;
// joysticks read as state, keyboard and mouse as buffered events) and the older numbered-joystick calls,
// both over the same attached devices. The backends attach devices and feed them events; the game reads
// them through the interface below.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace host {

// Device kinds, with the numbers the enumeration and the capabilities report.
inline constexpr uint32_t INPUT_TYPE_MOUSE = 2;
inline constexpr uint32_t INPUT_TYPE_KEYBOARD = 3;
inline constexpr uint32_t INPUT_TYPE_JOYSTICK = 4;

// Results: negative values are failures.
inline constexpr int32_t INPUT_OK = 0;
inline constexpr int32_t INPUT_BUFFER_OVERFLOW = 1; // success; events were lost to a full buffer
inline constexpr int32_t INPUT_NO_EFFECT = 1;       // success; the device needs no polling
inline constexpr int32_t INPUT_ERR_GENERIC = static_cast<int32_t>(0x80004005u);
inline constexpr int32_t INPUT_ERR_INVALID_PARAM = static_cast<int32_t>(0x80070057u);
inline constexpr int32_t INPUT_ERR_NOT_ACQUIRED = static_cast<int32_t>(0x8007000Cu);
inline constexpr int32_t INPUT_ERR_INPUT_LOST = static_cast<int32_t>(0x8007001Eu);
inline constexpr int32_t INPUT_ERR_NOT_BUFFERED = static_cast<int32_t>(0x80040207u);
inline constexpr int32_t INPUT_ERR_UNPLUGGED = static_cast<int32_t>(0x80040209u);
inline constexpr int32_t INPUT_ERR_DEVICE_NOT_FOUND = static_cast<int32_t>(0x80040154u);
inline constexpr int32_t INPUT_ERR_ACQUIRED = static_cast<int32_t>(0x800700AAu);
inline constexpr bool input_failed(int32_t result) {
    return result < 0;
}

inline constexpr uint32_t INPUT_VERSION = 0x0500;

// Cooperative levels.
inline constexpr uint32_t INPUT_COOP_EXCLUSIVE = 1;
inline constexpr uint32_t INPUT_COOP_NONEXCLUSIVE = 2;
inline constexpr uint32_t INPUT_COOP_FOREGROUND = 4;
inline constexpr uint32_t INPUT_COOP_BACKGROUND = 8;

// Enumeration: only attached devices; the callback answers continue or stop.
inline constexpr uint32_t INPUT_ENUM_ATTACHED_ONLY = 1;
inline constexpr int INPUT_ENUM_STOP = 0;
inline constexpr int INPUT_ENUM_CONTINUE = 1;

enum class InputDataFormat { joystick, keyboard, mouse };

// Joystick axes by their offset in JoystickState.
inline constexpr uint32_t JOYSTICK_OFS_X = 0;
inline constexpr uint32_t JOYSTICK_OFS_Y = 4;
inline constexpr uint32_t JOYSTICK_OFS_Z = 8;
inline constexpr uint32_t JOYSTICK_OFS_RX = 12;
inline constexpr uint32_t JOYSTICK_OFS_RY = 16;
inline constexpr uint32_t JOYSTICK_OFS_RZ = 20;
inline constexpr uint32_t JOYSTICK_OFS_SLIDER0 = 24;
inline constexpr uint32_t JOYSTICK_OFS_SLIDER1 = 28;
inline constexpr int JOYSTICK_AXES = 8;
inline constexpr int JOYSTICK_BUTTONS = 32;

// Mouse event offsets.
inline constexpr uint32_t MOUSE_OFS_X = 0;
inline constexpr uint32_t MOUSE_OFS_Y = 4;
inline constexpr uint32_t MOUSE_OFS_Z = 8;
inline constexpr uint32_t MOUSE_OFS_BUTTON0 = 12;
inline constexpr uint32_t MOUSE_OFS_BUTTON3 = 15;

// Event data of a key or button: bit 7 set while down.
inline constexpr uint32_t INPUT_DOWN = 0x80;

// Eleven words; `size` must be 44.
struct InputDeviceCaps {
    uint32_t size;
    uint32_t flags;
    uint32_t dev_type;
    uint32_t axes;
    uint32_t buttons;
    uint32_t povs;
    uint32_t ff_sample_period;
    uint32_t ff_min_time_resolution;
    uint32_t firmware_revision;
    uint32_t hardware_revision;
    uint32_t ff_driver_version;
};
static_assert(sizeof(InputDeviceCaps) == 44);
inline constexpr uint32_t INPUT_CAPS_ATTACHED = 1;

// `size` must be the size of the whole record.
struct InputDeviceInstance {
    uint32_t size;
    uint32_t instance_id;
    uint32_t product_id;
    uint32_t dev_type;
    char instance_name[260];
    char product_name[260];
};

// A joystick's state: axes in the range set for them, points of view in hundredths of a degree
// (0xFFFFFFFF centred), buttons with bit 7 set while down.
struct JoystickState {
    int32_t x, y, z, rx, ry, rz;
    int32_t sliders[2];
    uint32_t pov[4];
    uint8_t buttons[32];
};
static_assert(sizeof(JoystickState) == 80);

// One buffered event: the key code or mouse offset, the data (bit 7 for keys and buttons, a signed
// movement for axes), the clock time and a sequence number.
struct InputEventData {
    uint32_t offset;
    uint32_t data;
    uint32_t timestamp;
    uint32_t sequence;
};
static_assert(sizeof(InputEventData) == 16);

class InputDevice {
public:
    ~InputDevice();
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    int32_t set_cooperative_level(uint32_t window, uint32_t flags);
    int32_t set_data_format(InputDataFormat format);
    // Properties of one joystick axis; the dead zone is in ten-thousandths of the axis's travel.
    int32_t set_axis_range(uint32_t axis_offset, int32_t minimum, int32_t maximum);
    int32_t set_axis_dead_zone(uint32_t axis_offset, uint32_t dead_zone);
    // Events kept for get_device_data; 0 (the default) keeps none. Not while acquired.
    int32_t set_buffer_size(uint32_t events);
    int32_t acquire();
    int32_t unacquire();
    int32_t poll();
    int32_t get_capabilities(InputDeviceCaps* caps) const;
    int32_t get_device_info(InputDeviceInstance* info) const;
    int32_t get_joystick_state(JoystickState* state);
    // Takes up to *count buffered events, oldest first; *count becomes the number taken.
    int32_t get_device_data(InputEventData* items, uint32_t* count);

private:
    friend class InputSystem;
    friend struct InputCore;
    explicit InputDevice(uint32_t instance_id);
    uint32_t instance_id;
};

class InputSystem {
public:
    ~InputSystem();
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    // Calls `callback` for each attached device of `type` (0: every type) in the order they were
    // attached, until it answers INPUT_ENUM_STOP.
    int32_t enum_devices(uint32_t type, const std::function<int(const InputDeviceInstance&)>& callback,
                         uint32_t flags);
    int32_t create_device(uint32_t instance_id, std::unique_ptr<InputDevice>* out);
    // The system's game-controller settings: there are none to show here.
    int32_t run_control_panel(uint32_t window, uint32_t flags);

private:
    friend int32_t create_input_system(uint32_t version, std::unique_ptr<InputSystem>* out);
    // Makes the next create_input_system fail (tests of the path without input).
    void fail_next_input_system_create();
    InputSystem() = default;
};

int32_t create_input_system(uint32_t version, std::unique_ptr<InputSystem>* out);
// Makes the next create_input_system fail (tests of the path without input).
void fail_next_input_system_create();

// The older numbered-joystick calls: joystick id n is the nth attached joystick (ids 0 to 15).
inline constexpr uint32_t JOY_OK = 0;
inline constexpr uint32_t JOY_ERR_INVALID_PARAM = 11;
inline constexpr uint32_t JOY_ERR_PARMS = 165;
inline constexpr uint32_t JOY_ERR_UNPLUGGED = 167;
inline constexpr uint32_t JOY_RETURN_X = 0x1;
inline constexpr uint32_t JOY_RETURN_Y = 0x2;
inline constexpr uint32_t JOY_RETURN_BUTTONS = 0x80;
inline constexpr uint32_t JOY_RETURN_ALL = 0xFF;

// Thirteen words; `size` must be 52. Positions run 0..65535, centred at 32768.
struct LegacyJoyInfo {
    uint32_t size;
    uint32_t flags;
    uint32_t x, y, z, r, u, v;
    uint32_t buttons;
    uint32_t button_number;
    uint32_t pov;
    uint32_t reserved1, reserved2;
};
static_assert(sizeof(LegacyJoyInfo) == 52);

struct LegacyJoyCaps {
    uint16_t manufacturer_id;
    uint16_t product_id;
    char product_name[32];
    uint32_t x_min, x_max, y_min, y_max, z_min, z_max;
    uint32_t num_buttons;
    uint32_t period_min, period_max;
    uint32_t r_min, r_max, u_min, u_max, v_min, v_max;
    uint32_t caps;
    uint32_t max_axes;
    uint32_t num_axes;
    uint32_t max_buttons;
    char registry_key[32];
    char driver_name[260];
};
static_assert(sizeof(LegacyJoyCaps) == 404);

uint32_t joy_get_pos_ex(uint32_t id, LegacyJoyInfo* info);
uint32_t joy_get_dev_caps(uint32_t id, LegacyJoyCaps* caps, uint32_t size);

// The pointer, in screen co-ordinates.
void get_cursor_pos(int32_t* x, int32_t* y);
void set_cursor_pos(int32_t x, int32_t y);
// Buttons of the attached mouse; 0 without one.
uint32_t system_mouse_button_count();

// --- The feeding side: backends (and tests, through the headless backend) ---

struct AttachedInputDevice {
    uint32_t type = INPUT_TYPE_JOYSTICK;
    std::string instance_name;
    std::string product_name;
    uint32_t axes = 2;
    uint32_t buttons = 4;
    uint32_t povs = 0;
    uint32_t product_id = 0;
    // Set-up steps that fail for this device (INPUT_FAULT_ bits), for tests of the failure paths.
    uint32_t faults = 0;
};
inline constexpr uint32_t INPUT_FAULT_CREATE = 1;
inline constexpr uint32_t INPUT_FAULT_COOPERATIVE = 2;
inline constexpr uint32_t INPUT_FAULT_DATA_FORMAT = 4;
inline constexpr uint32_t INPUT_FAULT_RANGE_X = 8;
inline constexpr uint32_t INPUT_FAULT_RANGE_Y = 16;
inline constexpr uint32_t INPUT_FAULT_DEAD_ZONE_X = 32;
inline constexpr uint32_t INPUT_FAULT_DEAD_ZONE_Y = 64;
inline constexpr uint32_t INPUT_FAULT_BUFFER_SIZE = 128;
inline constexpr uint32_t INPUT_FAULT_ACQUIRE = 256;
inline constexpr uint32_t INPUT_FAULT_STATE = 512;
inline constexpr uint32_t INPUT_FAULT_CAPABILITIES = 1024;

// Returns the new device's instance id (never reused).
uint32_t attach_input_device(const AttachedInputDevice& device);
// The device's created objects lose their input and cannot be acquired again.
void detach_input_device(uint32_t instance_id);
// Instance id of the attached keyboard or mouse, 0 when none.
uint32_t system_keyboard_id();
uint32_t system_mouse_id();

struct InputEvent {
    enum class Kind {
        key,             // code: key code (set-1 scan code, +128 for extended keys); value: 1 down, 0 up
        mouse_motion,    // value, value2: relative x and y movement
        mouse_wheel,     // value: wheel movement
        mouse_button,    // code: button 0..3; value: 1 down, 0 up
        cursor,          // value, value2: pointer position in screen co-ordinates
        joystick_axis,   // device; code: axis 0..7 (x, y, z, rx, ry, rz, slider 0, slider 1);
                         // value: -32768..32767, 0 centred
        joystick_button, // device; code: button 0..31; value: 1 down, 0 up
        joystick_pov,    // device; code: point of view 0..3; value: hundredths of a degree, -1 centred
    };
    Kind kind = Kind::key;
    uint32_t device = 0;
    int32_t code = 0;
    int32_t value = 0;
    int32_t value2 = 0;
};
void feed_input(const InputEvent& event);

// Every created device object loses its input (as when the system takes it away): the next read
// answers INPUT_ERR_INPUT_LOST until it is acquired again.
void revoke_input();

// Back to a fresh system: one keyboard, one three-button mouse, no joysticks, the pointer at 0, 0.
// Created device objects stay valid but see their devices as detached.
void reset_input();

} // namespace host
