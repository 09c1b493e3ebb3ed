/*
 * Checks the input devices from the feeding of raw events to what a reader gets back. Events go in
 * through feed_input, as the platform side would send them, and come out as a state snapshot, as
 * buffered items or through the numbered joystick calls. A device has to be given a data format
 * and then acquired before it delivers anything, and the fixture's open() goes through those steps
 * in order. The fixture also sets the virtual clock to 1000, which makes the expected timestamps
 * exact.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "host/input.h"

namespace {

using namespace host;

class HostInput : public testing::Test {
protected:
    // Input is reset before the system is created, so devices attached by an earlier test do not
    // show up in the lists and joystick numbers below. A failed ASSERT here keeps the test body
    // from running with a null system.
    void SetUp() override {
        reset_input();
        headless_backend()->reset_screen();
        use_virtual_clock(1000);
        ASSERT_EQ(create_input_system(INPUT_VERSION, &system), INPUT_OK);
    }

    // Returns the device already acquired. The order matters: acquire fails without a data format,
    // and the buffer size can't be changed once the device is held. A buffer of 0 leaves the size
    // unset, which is enough for reading state snapshots. The checks are EXPECT because ASSERT
    // can't be used in a function that returns a value.
    std::unique_ptr<InputDevice> open(uint32_t id, InputDataFormat format, uint32_t buffer = 0) {
        std::unique_ptr<InputDevice> device;
        EXPECT_EQ(system->create_device(id, &device), INPUT_OK);
        EXPECT_EQ(device->set_cooperative_level(1, INPUT_COOP_NONEXCLUSIVE | INPUT_COOP_BACKGROUND),
                  INPUT_OK);
        EXPECT_EQ(device->set_data_format(format), INPUT_OK);
        if (buffer) {
            EXPECT_EQ(device->set_buffer_size(buffer), INPUT_OK);
        }
        EXPECT_EQ(device->acquire(), INPUT_OK);
        return device;
    }

    // Names no device; the code comes back as the offset of the buffered item.
    static void key(int code, bool down) {
        InputEvent event;
        event.kind = InputEvent::Kind::key;
        event.code = code;
        event.value = down ? 1 : 0;
        feed_input(event);
    }

    // The value is the raw signed reading, -32768 to 32767; the reader sees it mapped into the
    // axis range.
    static void axis(uint32_t device, int code, int value) {
        InputEvent event;
        event.kind = InputEvent::Kind::joystick_axis;
        event.device = device;
        event.code = code;
        event.value = value;
        feed_input(event);
    }

    std::unique_ptr<InputSystem> system;
};

TEST_F(HostInput, EnumeratesAttachedDevicesOfAKindInOrderUntilStopped) {
    AttachedInputDevice pad;
    pad.product_name = "Pad A";
    const uint32_t first = attach_input_device(pad);
    pad.product_name = "Pad B";
    const uint32_t second = attach_input_device(pad);
    pad.product_name = "Pad C";
    // Attached and taken away at once, so a list of attached devices must leave it out.
    detach_input_device(attach_input_device(pad));

    std::vector<std::string> seen;
    system->enum_devices(
        INPUT_TYPE_JOYSTICK,
        [&](const InputDeviceInstance& instance) {
            seen.push_back(instance.product_name);
            return INPUT_ENUM_CONTINUE;
        },
        INPUT_ENUM_ATTACHED_ONLY);
    EXPECT_EQ(seen, (std::vector<std::string>{"Pad A", "Pad B"}));

    seen.clear();
    // Type 0 matches all kinds. Keyboard and mouse come before the pads, and stopping at the third
    // call keeps "Pad B" out.
    system->enum_devices(
        0,
        [&](const InputDeviceInstance& instance) {
            seen.push_back(instance.product_name);
            return seen.size() == 3 ? INPUT_ENUM_STOP : INPUT_ENUM_CONTINUE;
        },
        INPUT_ENUM_ATTACHED_ONLY);
    EXPECT_EQ(seen, (std::vector<std::string>{"Keyboard", "Mouse", "Pad A"}));
    EXPECT_NE(first, second);
}

TEST_F(HostInput, JoystickAxesMapIntoTheRangeWithAnExactCentreInsideTheDeadZone) {
    const uint32_t id = attach_input_device({});
    auto stick = open(id, InputDataFormat::joystick);
    // open() hands the stick over acquired, so it is let go while its properties change.
    ASSERT_EQ(stick->unacquire(), INPUT_OK);
    ASSERT_EQ(stick->set_axis_range(JOYSTICK_OFS_X, 0, 32767), INPUT_OK);
    // The dead zone is given in ten-thousandths, so 1000 is a tenth.
    ASSERT_EQ(stick->set_axis_dead_zone(JOYSTICK_OFS_X, 1000), INPUT_OK);
    ASSERT_EQ(stick->acquire(), INPUT_OK);

    struct Case {
        int raw;
        int32_t expected;
    };
    // The dead zone is a tenth of each half's travel: 3276 up, 3276 down.
    const Case cases[] = {{0, 16384},  {3276, 16384}, {-3276, 16384}, {32767, 32767},
                          {-32768, 0}, {3300, 16397}, {-3300, 16371}, {18021, 24575}};
    for (const Case& c : cases) {
        axis(id, 0, c.raw);
        JoystickState state{};
        ASSERT_EQ(stick->get_joystick_state(&state), INPUT_OK);
        EXPECT_EQ(state.x, c.expected) << "raw " << c.raw;
        // The y axis keeps the default range and no dead zone: centred at 32768.
        EXPECT_EQ(state.y, 32768);
    }

    InputEvent press;
    press.kind = InputEvent::Kind::joystick_button;
    press.device = id;
    // The code is the index into the button array, so only entry 3 may change.
    press.code = 3;
    press.value = 1;
    feed_input(press);
    JoystickState state{};
    ASSERT_EQ(stick->get_joystick_state(&state), INPUT_OK);
    EXPECT_EQ(state.buttons[3], INPUT_DOWN);
    EXPECT_EQ(state.buttons[2], 0);
}

TEST_F(HostInput, KeyboardBufferKeepsSixteenEventsAndReportsTheOverflow) {
    auto keyboard = open(system_keyboard_id(), InputDataFormat::keyboard, 16);
    for (int n = 0; n < 20; ++n)
        key(0x10 + n, true);
    InputEventData items[32];
    // On the way in the count is the room in the array, on the way out the number of items read,
    // so it is set again before each read.
    uint32_t count = 32;
    // The overflow is a warning, not a failure: the sixteen items that fitted are still handed
    // over. The next read returns INPUT_OK with none left, so it is reported once.
    EXPECT_EQ(keyboard->get_device_data(items, &count), INPUT_BUFFER_OVERFLOW);
    ASSERT_EQ(count, 16u);
    EXPECT_EQ(items[0].offset, 0x10u);
    EXPECT_EQ(items[15].offset, 0x1Fu); // the later ones were lost
    EXPECT_EQ(items[0].data, INPUT_DOWN);
    EXPECT_EQ(items[0].timestamp, 1000u);
    // All these items carry the same timestamp; the sequence number is what tells their order.
    EXPECT_LT(items[0].sequence, items[1].sequence);
    count = 32;
    EXPECT_EQ(keyboard->get_device_data(items, &count), INPUT_OK);
    EXPECT_EQ(count, 0u);
}

TEST_F(HostInput, EventsReachOnlyAcquiredDevicesAndLostInputMustBeReacquired) {
    auto mouse = open(system_mouse_id(), InputDataFormat::mouse, 16);
    ASSERT_EQ(mouse->unacquire(), INPUT_OK);
    InputEvent move;
    move.kind = InputEvent::Kind::mouse_motion;
    move.value = 5;
    feed_input(move); // not acquired: dropped
    InputEventData item{};
    uint32_t count = 1;
    EXPECT_EQ(mouse->get_device_data(&item, &count), INPUT_ERR_NOT_ACQUIRED);

    ASSERT_EQ(mouse->acquire(), INPUT_OK);
    // Lost input has its own error, apart from a device that was let go, and acquiring again is
    // enough to recover.
    revoke_input();
    count = 1;
    EXPECT_EQ(mouse->get_device_data(&item, &count), INPUT_ERR_INPUT_LOST);
    ASSERT_EQ(mouse->acquire(), INPUT_OK);
    move.value = -7;
    feed_input(move);
    count = 1;
    ASSERT_EQ(mouse->get_device_data(&item, &count), INPUT_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(item.offset, MOUSE_OFS_X);
    // The room is for a single item, so the 5 fed earlier would come out here first had it been
    // kept. Movement is stored unsigned and has to be cast back to read -7.
    EXPECT_EQ(static_cast<int32_t>(item.data), -7);

    // An unplugged device cannot be taken back.
    const uint32_t id = attach_input_device({});
    auto stick = open(id, InputDataFormat::joystick);
    detach_input_device(id);
    JoystickState state{};
    // Unplugging first looks like any lost input; it is the attempt to acquire again that tells
    // the two apart.
    EXPECT_EQ(stick->get_joystick_state(&state), INPUT_ERR_INPUT_LOST);
    EXPECT_EQ(stick->acquire(), INPUT_ERR_UNPLUGGED);
}

TEST_F(HostInput, SetUpErrors) {
    auto keyboard = open(system_keyboard_id(), InputDataFormat::keyboard, 16);
    EXPECT_EQ(keyboard->set_buffer_size(8), INPUT_ERR_ACQUIRED);
    // A keyboard has no axis to set, and that is the answer even while it is acquired.
    EXPECT_EQ(keyboard->set_axis_range(JOYSTICK_OFS_X, 0, 10), INPUT_ERR_INVALID_PARAM);
    InputDeviceCaps caps{};
    EXPECT_EQ(keyboard->get_capabilities(&caps), INPUT_ERR_INVALID_PARAM); // size not set
    caps.size = sizeof(caps);
    EXPECT_EQ(keyboard->get_capabilities(&caps), INPUT_OK);
    EXPECT_EQ(caps.dev_type, INPUT_TYPE_KEYBOARD);

    std::unique_ptr<InputDevice> mouse;
    ASSERT_EQ(system->create_device(system_mouse_id(), &mouse), INPUT_OK);
    EXPECT_EQ(mouse->set_cooperative_level(1, INPUT_COOP_EXCLUSIVE | INPUT_COOP_NONEXCLUSIVE),
              INPUT_ERR_INVALID_PARAM);
    // The refused format is not kept, which is why the acquire after it fails.
    EXPECT_EQ(mouse->set_data_format(InputDataFormat::keyboard), INPUT_ERR_INVALID_PARAM);
    EXPECT_EQ(mouse->acquire(), INPUT_ERR_INVALID_PARAM); // no data format yet
    EXPECT_EQ(system->create_device(999, &mouse), INPUT_ERR_DEVICE_NOT_FOUND);
    // The pointer held a device before the call; a failed creation empties it.
    EXPECT_EQ(mouse, nullptr);
}

TEST_F(HostInput, ScriptedEventsArriveWhenTheVirtualClockReachesThem) {
    auto keyboard = open(system_keyboard_id(), InputDataFormat::keyboard, 16);
    // Delays count from the clock's 1000, so the press is due at 1100 and the release, queued
    // after it, already at 1050.
    headless_backend()->script_event(100, [] { key(0x1E, true); });
    headless_backend()->script_event(50, [] { key(0x1E, false); });
    InputEventData items[4];
    uint32_t count = 4;
    ASSERT_EQ(keyboard->get_device_data(items, &count), INPUT_OK);
    EXPECT_EQ(count, 0u);
    advance_clock(60);
    count = 4;
    ASSERT_EQ(keyboard->get_device_data(items, &count), INPUT_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(items[0].data, 0u);
    // Stamped with the time the clock had reached, 1060, not with the due time 1050.
    EXPECT_EQ(items[0].timestamp, 1060u);
    // Lands exactly on 1100: an event whose time has just come is delivered.
    advance_clock(40);
    count = 4;
    ASSERT_EQ(keyboard->get_device_data(items, &count), INPUT_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(items[0].data, INPUT_DOWN);
}

TEST_F(HostInput, NumberedJoysticksReadTheSameDevices) {
    AttachedInputDevice pad;
    pad.product_name = "A pad with a rather long product name";
    pad.buttons = 10;
    const uint32_t id = attach_input_device(pad);
    axis(id, 0, 32767);
    axis(id, 1, -32768);
    InputEvent press;
    press.kind = InputEvent::Kind::joystick_button;
    press.device = id;
    press.code = 1;
    press.value = 1;
    feed_input(press);

    LegacyJoyInfo info{};
    EXPECT_EQ(joy_get_pos_ex(0, &info), JOY_ERR_INVALID_PARAM); // size not set
    info.size = sizeof(info);
    ASSERT_EQ(joy_get_pos_ex(0, &info), JOY_OK);
    // These calls use a fixed range of 0 to 65535, so the two raw extremes land on its ends.
    EXPECT_EQ(info.x, 65535u);
    EXPECT_EQ(info.y, 0u);
    // Buttons are a bit mask here: code 1 sets bit 1, which is 2.
    EXPECT_EQ(info.buttons, 2u);
    // Number 1 is valid but has no pad behind it, while 16 is beyond the numbers there are; the
    // errors differ.
    EXPECT_EQ(joy_get_pos_ex(1, &info), JOY_ERR_UNPLUGGED);
    EXPECT_EQ(joy_get_pos_ex(16, &info), JOY_ERR_PARMS);

    LegacyJoyCaps caps{};
    ASSERT_EQ(joy_get_dev_caps(0, &caps, sizeof(caps)), JOY_OK);
    EXPECT_EQ(caps.num_buttons, 10u);
    // The 37 characters of the name are cut to 31, with the closing zero still in place.
    EXPECT_EQ(std::strlen(caps.product_name), 31u);
    EXPECT_EQ(joy_get_dev_caps(0, &caps, 100), JOY_ERR_INVALID_PARAM);
}

} // namespace
