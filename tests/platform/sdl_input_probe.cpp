// sdl_input_probe messages|devices: opens the real window and the input devices through the game's own
// set-up, prints "ready", then pumps window messages every 10 ms and prints
// "left=<key table's Left entry> right=<its Right entry> directions=<keyboard record's directions>
// buttons=<its buttons> mouse=<menu mouse x>,<y>,<buttons>"
// whenever that changes, until it is ended or the test that started it has gone.
//   messages: only the window's key messages write the key table (no device is read).
//   devices:  the key messages are ignored, as during a match; menu input frames read the devices.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "app/layers.h"
#include "app/startup.h"
#include "gfx2d/screen.h"
#include "host/clock.h"
#include "host/process.h"
#include "host/sdl/sdl_backend.h"
#include "platform/controllers.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/pump.h"
#include "platform/window.h"

using namespace orb;

int main(int argc, char** argv) {
    const bool devices = argc > 1 && std::strcmp(argv[1], "devices") == 0;
    host::install_backend(host::make_sdl_backend());
    orb::app::connect_layers();
    app::parse_command_line("/nm");
    app::describe_application(&base::app_description);
    gfx2d::set_screen_format(0, 0);
    if (platform::create_main_window(&base::app_description.window, 1) == 0 ||
        platform::initialise_windows(base::app_description.window, 1, host::SW_SHOWDEFAULT, 0, 0) == 0) {
        std::fprintf(stderr, "set-up failed\n");
        return 2;
    }
    platform::initialise_mouse(nullptr);
    platform::initialise_input(1, base::app_description.window);
    platform::flip_screen();
    if (devices)
        base::switches.window_keys_enabled = 0;
    std::printf("ready\n");
    std::fflush(stdout);
    char last[128] = "";
    // However long a loaded machine makes the test's presses take, the window stays while the test does.
    const pid_t test = getppid();
    while (getppid() == test) {
        platform::process_messages();
        if (devices)
            platform::run_menu_input_frame();
        const platform::ControllerState& keyboard =
            platform::controllers.records[platform::controllers.keyboard_controller];
        char state[128];
        std::snprintf(state, sizeof(state), "left=%d right=%d directions=%d buttons=%u mouse=%u,%u,%d",
                      platform::key_state_table[platform::DIK_LEFT],
                      platform::key_state_table[platform::DIK_RIGHT], keyboard.directions, keyboard.buttons,
                      platform::window_state.mouse_x, platform::window_state.mouse_y,
                      platform::window_state.mouse_buttons);
        if (std::strcmp(state, last) != 0) {
            std::printf("%s\n", state);
            std::fflush(stdout);
            std::strcpy(last, state);
        }
        host::sleep_ms(10);
    }
    host::exit_process(0);
}
