#include "frontend/stubs.h"

namespace orb::frontend {

void set_up_controller_screen(int) {}
void run_key_configuration() {}
void run_joystick_configuration() {}

} // namespace orb::frontend
