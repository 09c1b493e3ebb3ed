// The one road from the front end into a match played on the display: the two clubs bound to the match,
// the loading screen, the front end's graphics released, the match played, the front end brought back
// and the after-match screen, repeated for as long as the player goes back to the match from its menu.
#pragma once

#include <cstdint>

#include "frontend/icons.h"

namespace orb::competition {

inline constexpr uint32_t MATCH_FLAG_RESULTS = 0x8000;

// The rank of each club (by database index) that the launch writes before every match.
inline constexpr int8_t CLUB_STANDING[16] = {5, 16, 11, 14, 8, 15, 12, 13, 4, 1, 10, 9, 6, 3, 7, 2};

// The argument is not read. True when a match was played.
bool launch_match(int more_human_matches = 0);
// The results screen's two background names (software, hardware) for how the match ended.
void select_results_background();

extern const char* results_background[2];
extern frontend::ScreenDef results_screen;

} // namespace orb::competition
