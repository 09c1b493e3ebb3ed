// The presentation's answers to what the match's rules and the players' figures tell the world: the
// commentary, the sounds, the HUD, the cameras, the loop's steps and replays, the display resources of a
// match, and the drawing batches and shadows of posed men.
#pragma once

namespace orb::presentation {

// Fills every table of the match's events (and the players' figure events) with the routines of the
// presentation and the displays; connecting the layers at start-up does it.
void install_match_events();

} // namespace orb::presentation
