// The SDL2 backend: the real window, audio device and input devices. Only this folder includes SDL.
#pragma once

#include <memory>

#include "host/backend.h"

namespace host {

std::unique_ptr<Backend> make_sdl_backend();

// SDL's virtual joysticks stand for real devices in tests. With `controller` the device has the
// game-controller mapping, its axes and buttons numbered in SDL's controller order. Returns the
// device's number for the two setters, or -1.
int attach_virtual_joystick(bool controller, int axes, int buttons, int hats);
void set_virtual_joystick_axis(int joystick, int axis, int value);
void set_virtual_joystick_button(int joystick, int button, bool down);

} // namespace host
