// sdl_window_probe [/ne]: opens the real window through the game's own set-up, draws four coloured
// quarters through the row tables, flips, prints "ready" and keeps the window up (pumping messages)
// until it is ended or the test that started it has gone.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "app/layers.h"
#include "app/startup.h"
#include "gfx2d/screen.h"
#include "host/clock.h"
#include "host/process.h"
#include "host/sdl/sdl_backend.h"
#include "platform/display.h"
#include "platform/pump.h"

using namespace orb;

int main(int argc, char** argv) {
    host::install_backend(host::make_sdl_backend());
    orb::app::connect_layers();
    const char* switches = argc > 1 && std::strcmp(argv[1], "/ne") == 0 ? "/nm /ne" : "/nm";
    app::parse_command_line(switches);
    app::describe_application(&base::app_description);
    gfx2d::set_screen_format(0, 0);
    if (platform::create_main_window(&base::app_description.window, 1) == 0 ||
        platform::initialise_windows(base::app_description.window, 1, host::SW_SHOWDEFAULT, 0, 0) == 0) {
        std::fprintf(stderr, "set-up failed\n");
        return 2;
    }
    const host::PaletteEntry colours[] = {
        {0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 255, 255, 0}};
    for (int index = 0; index < 5; ++index) {
        platform::display_state.palette_entries[index].red = colours[index].red;
        platform::display_state.palette_entries[index].green = colours[index].green;
        platform::display_state.palette_entries[index].blue = colours[index].blue;
    }
    platform::set_ddpal();
    uint8_t* page = platform::lock_surface(0);
    for (uint32_t y = 0; y < 480; ++y) {
        uint8_t* row = page + gfx2d::screen_info.pitch_row_table[y];
        for (uint32_t x = 0; x < 640; ++x)
            row[x] = static_cast<uint8_t>((y < 240 ? 1 : 3) + (x < 320 ? 0 : 1));
    }
    platform::unlock_surface(0, page);
    platform::flip_screen();
    std::printf("ready\n");
    std::fflush(stdout);
    // However long a loaded machine makes the test's screenshots take, the window stays while the test does.
    const pid_t test = getppid();
    while (getppid() == test) {
        platform::process_messages();
        host::sleep_ms(20);
    }
    host::exit_process(0);
}
