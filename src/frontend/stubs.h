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

// What the competition's round runners call, until the screens are built: each traces its call and
// ends as if the user had chosen OK.
extern int32_t screen_result;
void reset_controller_slots();
void run_controller_setup(int first_time);
// The caricature animation and the in-game menu flow after a round with a human match.
void run_post_match_screens();
// The next flow becomes the initial flow.
void go_to_initial_flow();

} // namespace orb::frontend
