/*
 * Feeds key, mouse and joystick events into the headless host and checks what the input layer
 * reports for them. Devices are attached first, because start_direct_input enumerates them and
 * fills the slots from what it finds; events then wait in the host until a read call takes them
 * into the key table or the caller's variables. Failures are provoked through per-device fault
 * flags, and the messages they cause are caught on stderr. The shared fixture resets the host and
 * the game's input state, so that a test does not depend on the one before.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/input.h"
#include "platform/input_fixture.h"

namespace {

using namespace orb::platform;
using orbtest::InputTest;

// Captures the developer lines the set-up writes.
class DebugLines {
public:
    // Must exist before the set-up call: it turns the developer output on and starts the capture.
    // googletest allows one stderr capture at a time, so take has to end it before another object
    // is made.
    DebugLines() {
        setenv("ORB99_DEBUG", "1", 1);
        testing::internal::CaptureStderr();
    }
    std::string take() {
        unsetenv("ORB99_DEBUG");
        return testing::internal::GetCapturedStderr();
    }
};

using InputDevices = InputTest;

TEST_F(InputDevices, OpensEveryJoystickThenTheFirstKeyboardAndMouse) {
    for (int n = 0; n < 33; ++n)
        add_joystick();
    host::AttachedInputDevice spare;
    spare.type = host::INPUT_TYPE_KEYBOARD;
    host::attach_input_device(spare);
    spare.type = host::INPUT_TYPE_MOUSE;
    host::attach_input_device(spare);

    DebugLines lines;
    start_direct_input(1, 1);
    const std::string written = lines.take();
    EXPECT_EQ(get_di_joystick_count(), 32);
    EXPECT_NE(written.find("Too many joystick devices.\n"), std::string::npos);
    // The second keyboard and mouse are never looked at: the first that opens ends their enumeration.
    EXPECT_EQ(written.find("Too many keyboard"), std::string::npos);
    EXPECT_EQ(get_di_keyboard_count(), 1);
    EXPECT_EQ(get_di_mouse_count(), 1);
    EXPECT_EQ(input_devices.keyboard_read_index, 0);
    EXPECT_EQ(input_devices.joysticks[31].type, host::INPUT_TYPE_JOYSTICK);
    EXPECT_EQ(input_devices.keyboards[0].type, host::INPUT_TYPE_KEYBOARD);
    EXPECT_EQ(input_devices.mice[0].type, host::INPUT_TYPE_MOUSE);
    EXPECT_EQ(get_joystick_button_count(0), 8u);
}

TEST_F(InputDevices, AJoystickThatFailsItsSetUpIsLeftOutWithItsLine) {
    struct Case {
        uint32_t fault;
        const char* line; // nullptr: left out silently
    };
    const Case cases[] = {
        {host::INPUT_FAULT_COOPERATIVE, nullptr},
        {host::INPUT_FAULT_DATA_FORMAT, "IDirectInputDevice::SetDataFormat FAILED\n"},
        {host::INPUT_FAULT_RANGE_X, "SetProperty(RANGE, X-Axis) failed.\n"},
        {host::INPUT_FAULT_RANGE_Y, "SetProperty(RANGE, Y-Axis) failed.\n"},
        {host::INPUT_FAULT_DEAD_ZONE_X, "SetProperty(DEADZONE, X-Axis) failed.\n"},
        {host::INPUT_FAULT_DEAD_ZONE_Y, "SetProperty(DEADZONE, Y-Axis) failed.\n"},
        {host::INPUT_FAULT_ACQUIRE, "IDirectInputDevice::Acquire FAILED\n"},
    };
    for (const Case& c : cases) {
        // A repeat of the fixture's SetUp inside the loop clears away the joysticks and slots of
        // the previous case, which would otherwise add to the count.
        SetUp();
        add_joystick(c.fault, "Broken");
        add_joystick(0, "Working");
        DebugLines lines;
        start_direct_input(1, 1);
        const std::string written = lines.take();
        // The working pad takes the slot the broken one gave back.
        ASSERT_EQ(get_di_joystick_count(), 1) << c.fault;
        // The broken pad was attached first, so finding Working at index 0 shows that no gap is
        // left in the slots.
        host::InputDeviceInstance info{};
        ASSERT_EQ(get_joystick_device_info(0, &info), host::INPUT_OK);
        EXPECT_STREQ(info.product_name, "Working");
        if (c.line != nullptr) {
            EXPECT_NE(written.find(c.line), std::string::npos) << c.line;
        } else {
            EXPECT_EQ(written, "");
        }
        if (c.fault == host::INPUT_FAULT_RANGE_X) {
            EXPECT_NE(written.find("di_set_joystick_range_and_deadzone FAILED\n"), std::string::npos);
        }
    }

    // A device that cannot be created stops the joysticks' enumeration.
    SetUp();
    add_joystick(host::INPUT_FAULT_CREATE);
    add_joystick();
    DebugLines lines;
    start_direct_input(1, 1);
    EXPECT_NE(lines.take().find("Failed to create device.\n"), std::string::npos);
    // Joystick enumeration stops at the first pad, so the healthy second one is not opened, but
    // the keyboard still is.
    EXPECT_EQ(get_di_joystick_count(), 0);
    EXPECT_EQ(get_di_keyboard_count(), 1);
}

TEST_F(InputDevices, WithoutTheInputSystemNothingIsOpenedAndReadsReportNothing) {
    add_joystick();
    key_state_table[30] = 128;
    host::fail_next_input_system_create();
    EXPECT_EQ(start_direct_input(1, 1), 1);
    // The table is cleared even though the input system could not be created, so a key left down
    // from earlier does not stay down.
    EXPECT_EQ(key_state_table[30], 0);
    EXPECT_EQ(get_di_joystick_count(), 0);
    EXPECT_EQ(input_devices.keyboard_read_index, -1);
    key(30, true);
    read_keyboard_buffer();
    EXPECT_EQ(key_state_table[30], 0);
    // Non-zero starting values show that the read writes its outputs even without a device.
    uint8_t directions = 9;
    uint32_t buttons = 9;
    read_joystick(0, &directions, &buttons);
    EXPECT_EQ(directions, 0);
    EXPECT_EQ(buttons, 0u);
    cursor(100, 50);
    int32_t x = 0, y = 0, dx = 1, dy = 1;
    uint8_t mouse = 1;
    read_mouse_device(&x, &y, &mouse, &dx, &dy);
    // The cursor position comes from the host and not from the mouse device, so it still arrives;
    // movement and buttons are 0.
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(mouse, 0);
    EXPECT_EQ(run_input_control_panel(), host::INPUT_ERR_GENERIC);
}

TEST_F(InputDevices, KeyboardEventsSetAndClearTheKeyTable) {
    start_direct_input(1, 1);
    key(0x1E, true);
    key(DIK_LEFT, true);
    read_keyboard_buffer();
    EXPECT_EQ(key_state_table[0x1E], 128);
    EXPECT_EQ(key_state_table[DIK_LEFT], 128);
    // Seventeen events: the down of key 0x10 is among those kept, the 17th (a down) is lost; its up later
    // still clears the entry.
    for (int n = 0; n < 16; ++n)
        key(0x10, n % 2 == 0);
    key(0x11, true);
    read_keyboard_buffer();
    EXPECT_EQ(key_state_table[0x10], 0);
    EXPECT_EQ(key_state_table[0x11], 0);
    // Set by hand, since its down event was lost, to give the up event something to clear.
    key_state_table[0x11] = 128;
    key(0x11, false);
    read_keyboard_buffer();
    EXPECT_EQ(key_state_table[0x11], 0);
    EXPECT_EQ(key_state_table[0x1E], 128);
}

TEST_F(InputDevices, JoystickDirectionsAndButtons) {
    const uint32_t pad = add_joystick();
    start_direct_input(1, 1);
    struct Case {
        int x, y;
        uint8_t expected;
    };
    const Case cases[] = {
        {0, 0, 0},
        {3000, -3000, 0}, // inside the dead zone: exactly centred
        {-32768, 0, DIR_LEFT},
        {32767, 0, DIR_RIGHT},
        {0, -32768, DIR_UP},
        {0, 32767, DIR_DOWN},
        {-20000, 20000, DIR_LEFT | DIR_DOWN},
    };
    // Negative x is left and negative y is up. The two axes are judged separately, so a diagonal
    // gives both bits, while 3000 falls within the dead zone and gives none.
    for (const Case& c : cases) {
        stick(pad, c.x, c.y);
        uint8_t directions = 0;
        uint32_t buttons = 0;
        read_joystick(0, &directions, &buttons);
        EXPECT_EQ(directions, c.expected) << c.x << "," << c.y;
    }
    button(pad, 0, true);
    button(pad, 5, true);
    uint8_t directions = 0;
    uint32_t buttons = 0;
    read_joystick(0, &directions, &buttons);
    // Button n sets bit n: 0x01 for button 0 plus 0x20 for button 5.
    EXPECT_EQ(buttons, 0x21u);
    // No joystick 1: nothing pressed.
    read_joystick(1, &directions, &buttons);
    EXPECT_EQ(buttons, 0u);
}

TEST_F(InputDevices, MouseSumsItsMovementKeepsItsButtonsAndComesBackAfterLosingInput) {
    start_direct_input(1, 1);
    mouse_move(3, -2);
    mouse_move(4, 0);
    mouse_button(0, true);
    mouse_button(2, true);
    mouse_button(2, false);
    feed(host::InputEvent::Kind::mouse_wheel, 0, 0, 120);
    cursor(320, 240);
    int32_t x = 0, y = 0, dx = 0, dy = 0;
    uint8_t buttons = 0;
    read_mouse_device(&x, &y, &buttons, &dx, &dy);
    // Movement is summed over the waiting events: 3 + 4 = 7 and -2 + 0 = -2. Button 2 went down
    // and up within the batch, which leaves bit 0, and the wheel event changes neither.
    EXPECT_EQ(dx, 7);
    EXPECT_EQ(dy, -2);
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);

    host::revoke_input();
    mouse_button(1, true); // lost with the input
    // This read finds the input gone, keeps the last known buttons and takes the mouse back for
    // the next read.
    read_mouse_device(&x, &y, &buttons, &dx, &dy);
    EXPECT_EQ(buttons, 1);
    mouse_button(1, true); // the mouse was taken back: this one arrives
    read_mouse_device(&x, &y, &buttons, &dx, &dy);
    EXPECT_EQ(buttons, 3);
    EXPECT_EQ(dx, 0);
}

TEST_F(InputDevices, MenuMouseAndKeys) {
    start_direct_input(1, 1);
    initialise_mouse(&input_devices);
    EXPECT_EQ(input_devices.mouse_button_count, 3u);
    EXPECT_EQ(input_devices.mouse_cursor_sprite, &input_devices);
    mouse_button(0, true);
    cursor(10, 20);
    poll_mouse();
    EXPECT_EQ(window_state.mouse_x, 10u);
    EXPECT_EQ(window_state.mouse_y, 20u);
    EXPECT_EQ(input_devices.mouse_new_buttons, 1);
    mouse_button(1, true);
    poll_mouse();
    EXPECT_EQ(window_state.mouse_buttons, 3);
    EXPECT_EQ(input_devices.mouse_list_buttons, 3);
    // New buttons are those not down at the previous poll: 3 without the earlier 1 leaves 2.
    EXPECT_EQ(input_devices.mouse_new_buttons, 2);

    // Two quick presses of left between reads are one left; each key is latched once.
    key(DIK_LEFT, true);
    key(DIK_LEFT, false);
    key(DIK_LEFT, true);
    key(DIK_RETURN, true);
    EXPECT_EQ(read_menu_keys(), DIR_LEFT | MENU_KEY_RETURN);
    // Left is still held, yet it does not come again: a key is reported for its press, not for
    // being down.
    EXPECT_EQ(read_menu_keys(), 0u);

    set_mouse_position(5, 6);
    int32_t x = 0, y = 0;
    host::get_cursor_pos(&x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
}

TEST_F(InputDevices, ReleaseEmptiesTheSlotsButKeepsTheCounts) {
    add_joystick();
    start_direct_input(1, 1);
    release_input_devices();
    // The count stays at 1 with the slot empty, so it does not prove that a device is open.
    EXPECT_EQ(get_di_joystick_count(), 1);
    EXPECT_EQ(input_devices.joysticks[0].device, nullptr);
    EXPECT_EQ(input_devices.keyboards[0].device, nullptr);
    key(0x1E, true);
    read_keyboard_buffer();
    EXPECT_EQ(key_state_table[0x1E], 0);
}

TEST_F(InputDevices, OlderJoystickPath) {
    uint32_t pads[5];
    for (int n = 0; n < 5; ++n)
        pads[n] = add_joystick(0, "Old pad", 4 + n);
    scan_legacy_joysticks();
    EXPECT_EQ(input_devices.legacy_count, 4);
    EXPECT_EQ(input_devices.legacy_present[4], 1);
    EXPECT_EQ(input_devices.legacy_present[5], 0);
    EXPECT_EQ(input_devices.legacy_ids[3], 3);
    EXPECT_EQ(input_devices.legacy_button_counts[2], 6);

    stick(pads[2], 32767, -32768);
    button(pads[2], 0, true);
    button(pads[2], 3, true);
    button(pads[2], 6, true);
    LegacyJoystickStates states{};
    states.joysticks[3].directions = 0x0F; // joystick 3 no longer answers and keeps this
    host::detach_input_device(pads[3]);
    host::detach_input_device(pads[4]);
    poll_legacy_joysticks(&states);
    EXPECT_EQ(states.joysticks[2].directions, DIR_RIGHT | DIR_UP);
    EXPECT_EQ(states.joysticks[2].buttons, 0x49u);
    EXPECT_EQ(states.joysticks[0].directions, 0);
    EXPECT_EQ(states.joysticks[3].directions, 0x0F);
    // Buttons 1 and 4 of joystick 2 give bits 4 and 7 of its byte; button 7 has no bit.
    EXPECT_EQ(pack_legacy_joystick_bits(&states), (0x0Fu << 24) | (0x99u << 16));
}

} // namespace
