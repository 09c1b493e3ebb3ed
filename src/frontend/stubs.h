// Front-end services of later screens, until they are built: each does the least its callers rely on.
#pragma once

namespace orb::frontend {

// The controller screen's set-up for the first-time flag, and the key and joystick configuration
// screens it leads to.
void set_up_controller_screen(int first_time);
void run_key_configuration();
void run_joystick_configuration();

} // namespace orb::frontend
