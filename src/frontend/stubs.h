// Front-end services the start-up calls, until the front end is built.
#pragma once

#include <cstdint>

namespace orb::frontend {

// The front-end flow loop; returns when the user quits (at once, for now: there are no screens yet).
void run_front_end();
// The user is quitting (the window was closed, the session ends): the flow loop leaves by its quit path.
void request_quit();
bool quit_requested();
void reset_quit_request();
void load_language_file();
void set_language(int language);
void select_front_end_fonts();
// The text of a word of the active language table: "<n>" for word n until the table is loaded.
const char* get_language_string(uint16_t word);

} // namespace orb::frontend
