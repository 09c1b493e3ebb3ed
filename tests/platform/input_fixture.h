// A fresh input system for each test: the headless host's keyboard and mouse, joysticks the test
// attaches, and the game's input state reset. The command-line switches go back to the game's own
// defaults too: a windowed game moves the cursor by its window's frame, and a display test run before
// this one may have left the switches windowed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "app/startup.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "host/input.h"
#include "platform/controllers.h"
#include "platform/input.h"
#include "platform/input_record.h"
#include "platform/window.h"
#include "presentation/cameras.h"

namespace orbtest {

class InputTest : public testing::Test {
protected:
    void SetUp() override {
        host::reset_input();
        host::headless_backend()->reset_screen();
        orb::app::reset_startup_state();
        host::use_virtual_clock(10000);
        orb::platform::reset_input_devices();
        orb::platform::reset_controllers();
        orb::platform::reset_input_recording();
        orb::platform::reset_window_state();
        orb::presentation::camera_yaw = 0;
    }
    void TearDown() override { orb::platform::reset_input_devices(); }

    static uint32_t add_joystick(uint32_t faults = 0, const char* name = "Test pad", uint32_t buttons = 8) {
        host::AttachedInputDevice pad;
        pad.product_name = pad.instance_name = name;
        pad.buttons = buttons;
        pad.faults = faults;
        return host::attach_input_device(pad);
    }

    static void start() { orb::platform::initialise_input(1, 1); }

    static void feed(host::InputEvent::Kind kind, uint32_t device, int code, int value, int value2 = 0) {
        host::InputEvent event;
        event.kind = kind;
        event.device = device;
        event.code = code;
        event.value = value;
        event.value2 = value2;
        host::feed_input(event);
    }
    static void key(int code, bool down) { feed(host::InputEvent::Kind::key, 0, code, down ? 1 : 0); }
    static void stick(uint32_t id, int x, int y) {
        feed(host::InputEvent::Kind::joystick_axis, id, 0, x);
        feed(host::InputEvent::Kind::joystick_axis, id, 1, y);
    }
    static void button(uint32_t id, int n, bool down) {
        feed(host::InputEvent::Kind::joystick_button, id, n, down ? 1 : 0);
    }
    static void mouse_move(int dx, int dy) { feed(host::InputEvent::Kind::mouse_motion, 0, 0, dx, dy); }
    static void mouse_button(int n, bool down) {
        feed(host::InputEvent::Kind::mouse_button, 0, n, down ? 1 : 0);
    }
    static void cursor(int x, int y) { feed(host::InputEvent::Kind::cursor, 0, 0, x, y); }
};

} // namespace orbtest
