// The presentation's answers to what the match's rules tell the world: the commentary, the sounds, the
// HUD, the cameras, the loop's steps and replays, and the display resources of a match.
#pragma once

namespace orb::presentation {

// Fills every table of the match's events with the presentation's routines. The program does it at
// start-up; tests and tools that run the rules with the presentation do it before they start.
void install_match_events();

} // namespace orb::presentation
