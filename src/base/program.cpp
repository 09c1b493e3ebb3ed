/*
 * Holds the program-wide switches and description, and a quit flag that stays set until reset.
 */
#include "base/program.h"

namespace orb::base {

Switches switches;
AppDescription app_description;
uint8_t quit_flag = 0;

void request_quit() {
    quit_flag = 1;
}
bool quit_requested() {
    return quit_flag != 0;
}
void reset_quit_request() {
    quit_flag = 0;
}

} // namespace orb::base
