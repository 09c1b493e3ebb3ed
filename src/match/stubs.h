// Match-core services of modules not built yet, doing the least their callers need: the start-up, the
// match teardown and the match tick call them.
#pragma once

#include <cstdint>

#include "match/officials.h"
#include "match/records.h"
#include "match/set_plays.h"

namespace orb::match {

void free_hardware_textures();

// Each team's four option bytes.
extern uint8_t team_option_bytes[2][4];

// What the phase code will keep that the ball reads.
struct PhaseFlags {
    PlayerRef designated_player; // the current phase's, set with the phase
    uint32_t ball_kicked;        // set at a kick; the hand-over tests it
    uint16_t status_code;
    uint16_t pad_status;
};
extern PhaseFlags phase_flags;
void reset_phase_flags();

// The options each team record holds that the settings set.
struct TeamOptions {
    uint8_t auto_offload = 0;
    uint8_t auto_bounce = 0;
    uint32_t displayed_player_name_state = 0;
    uint8_t can_intercept_circle = 0;
    // Players a human controller drives, 1..3.
    uint8_t men_controlled = 2;
};
extern TeamOptions team_options[2];

} // namespace orb::match
