// Input devices of the SDL backend: SDL's joysticks (through its game-controller mapping where the
// device has one), and the keyboard and mouse from the window's events.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace host {

// Starts joystick support and attaches the joysticks present.
void start_sdl_input();
void stop_sdl_input();

// Feeds the devices from one of the window's events: keys (through the key map both key paths
// share), mouse movement, buttons and wheel, joysticks arriving and leaving. `screen_x`, `screen_y`:
// the pointer in screen co-ordinates, for mouse events.
void sdl_input_event(const SDL_Event& event, int32_t screen_x, int32_t screen_y);

// Copies each open joystick's axes, buttons and hat into its device.
void update_sdl_joysticks();

} // namespace host
