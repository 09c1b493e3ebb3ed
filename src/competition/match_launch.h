// The one road from the front end into a match played on the display: the two clubs bound to the match,
// the loading screen, the front end's graphics released, the match played and the front end brought
// back. A pause or the half-time break opens the in-game menu and the match goes on from it; the final
// siren shows the result and the debrief. Nothing here ends the program.
#pragma once

#include <cstdint>

#include "frontend/icons.h"

namespace orb::competition {

inline constexpr uint32_t MATCH_FLAG_RESULTS = 0x8000;

// The start kind of each run of the match in the last launch, for diagnosis.
struct LaunchRecord {
    int32_t runs = 0;
    int32_t start_kinds[8] = {};
};
extern LaunchRecord launch_record;

// The argument is not read. True when a match was played.
bool launch_match(int more_human_matches = 0);
// The results screen's two background names (software, hardware) for how the match ended.
void select_results_background();

extern const char* results_background[2];
// After the final siren: both clubs' badges, names and scores, and Continue.
extern frontend::ScreenDef results_screen;
void prepare_results_screen();

} // namespace orb::competition
