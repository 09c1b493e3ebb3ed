// sdl_joystick_probe: SDL's virtual devices stand for real ones: a game controller present at start and
// a plain joystick plugged in later. The game's input set-up opens both; the probe then sets their
// controls step by step and prints what the game reads:
//   "joysticks=<count> buttons=<button count of each>"
//   "<step>: <joystick> directions=<bits> buttons=<bits in hex>" for each step.
#include <cstdio>

#include "app/layers.h"
#include "host/process.h"
#include "host/sdl/sdl_backend.h"
#include "platform/controllers.h"
#include "platform/input.h"

using namespace orb;

namespace {

// SDL's controller numbering.
constexpr int AXIS_LEFT_X = 0;
constexpr int AXIS_TRIGGER_RIGHT = 5;
constexpr int CONTROLLER_AXES = 6;
constexpr int BUTTON_B = 1;
constexpr int BUTTON_DPAD_UP = 11;
constexpr int BUTTON_DPAD_RIGHT = 14;
constexpr int CONTROLLER_BUTTONS = 21;

void report(const char* step, int joystick) {
    uint8_t directions = 0;
    uint32_t buttons = 0;
    platform::read_joystick(joystick, &directions, &buttons);
    std::printf("%s: %d directions=%d buttons=%x\n", step, joystick, directions, buttons);
}

} // namespace

int main() {
    const int pad = host::attach_virtual_joystick(true, CONTROLLER_AXES, CONTROLLER_BUTTONS, 0);
    host::install_backend(host::make_sdl_backend());
    orb::app::connect_layers();
    const int stick = host::attach_virtual_joystick(false, 2, 6, 1);
    if (pad < 0 || stick < 0)
        return 3;

    platform::initialise_input(1, 1);
    std::printf("joysticks=%d buttons=%u,%u\n", platform::get_di_joystick_count(),
                platform::get_joystick_button_count(0), platform::get_joystick_button_count(1));

    host::set_virtual_joystick_button(pad, BUTTON_B, true);
    host::set_virtual_joystick_axis(pad, AXIS_LEFT_X, -32768);
    report("stick left, B", 0);
    host::set_virtual_joystick_button(pad, BUTTON_B, false);
    host::set_virtual_joystick_axis(pad, AXIS_LEFT_X, 2000);
    report("stick inside the dead zone", 0);
    host::set_virtual_joystick_button(pad, BUTTON_DPAD_UP, true);
    host::set_virtual_joystick_button(pad, BUTTON_DPAD_RIGHT, true);
    host::set_virtual_joystick_axis(pad, AXIS_TRIGGER_RIGHT, 32767);
    report("d-pad up right, right trigger", 0);
    host::set_virtual_joystick_axis(stick, 1, 32767);
    host::set_virtual_joystick_button(stick, 5, true);
    report("plain stick down, button 6", 1);
    std::fflush(stdout);
    host::exit_process(0);
}
