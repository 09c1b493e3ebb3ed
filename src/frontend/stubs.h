// Front-end services the start-up calls, until the front end is built.
#pragma once

namespace orb::frontend {

// The front-end flow loop; returns when the user quits (at once, for now: there are no screens yet).
void run_front_end();
// The user is quitting (the window was closed, the session ends): the flow loop leaves by its quit path.
void request_quit();
bool quit_requested();
void reset_quit_request();
void select_front_end_fonts();

} // namespace orb::frontend
