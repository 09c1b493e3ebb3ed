// The fade between match phases, as far as the match reads it: while the target is not -1 a fade runs,
// and the match places far players near their targets and runs everyone at 400 %.
#pragma once

#include <cstdint>

namespace orb::match {

inline constexpr int32_t NO_FADE = -1;

struct PhaseFadeState {
    int32_t fade_target;
};
extern PhaseFadeState phase_fade;

void reset_phase_fade();
inline bool fade_pending() {
    return phase_fade.fade_target != NO_FADE;
}

} // namespace orb::match
