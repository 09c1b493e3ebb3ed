#include "frontend/stubs.h"

namespace orb::frontend {

void run_front_end() {}
void load_language_file() {}
void set_language(int) {}
void select_front_end_fonts() {}

} // namespace orb::frontend
