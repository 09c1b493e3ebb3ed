#include "frontend/stubs.h"

#include <cstdio>

#include "app/settings.h"
#include "presentation/stubs.h"

namespace orb::frontend {
namespace {
bool quit = false;
}

// The settings are read once when the front end starts and written once when it ends.
void run_front_end() {
    app::load_settings(app::live_settings);
    app::edit_settings = app::live_settings;
    uint32_t& replay_size = app::live_settings.word(app::settings_offset::REPLAY_BUFFER_SIZE);
    if (replay_size < 0x100000)
        replay_size = 0x100000;
    presentation::resize_replay_buffer(replay_size);
    // No screen to run yet: the flow has nothing to offer and quits at once.
    request_quit();
    app::save_settings(app::live_settings);
}

void request_quit() {
    quit = true;
}
bool quit_requested() {
    return quit;
}
void reset_quit_request() {
    quit = false;
}
void load_language_file() {}
void set_language(int) {}
void select_front_end_fonts() {}

const char* get_language_string(uint16_t word) {
    static char text[8];
    std::snprintf(text, sizeof text, "<%u>", static_cast<unsigned>(word));
    return text;
}

} // namespace orb::frontend
