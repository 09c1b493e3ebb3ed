// The two ends of the ground (sides 1 and 2) and the team defending each.
#pragma once

#include <cstdint>

#include "match/records.h"

namespace orb::match {

// The team (0 or 1) playing on `side`.
inline int team_of_side(uint8_t side) {
    return match_state.teams[0].team_side == side ? 0 : 1;
}

inline uint8_t other_side(uint8_t side) {
    return side == 1 ? 2 : 1;
}

} // namespace orb::match
