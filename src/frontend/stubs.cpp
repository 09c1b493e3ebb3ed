#include "frontend/stubs.h"

namespace orb::frontend {

void load_language_file() {}
void set_language(int) {}
void free_language_table() {}

void set_up_controller_screen(int) {}
void run_key_configuration() {}
void run_joystick_configuration() {}

} // namespace orb::frontend
