// Front-end services the start-up calls, until the front end is built.
#pragma once

namespace orb::frontend {

// The front-end flow loop; returns when the user quits (at once, for now).
void run_front_end();
void load_language_file();
void set_language(int language);
void select_front_end_fonts();

} // namespace orb::frontend
