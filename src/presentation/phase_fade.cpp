/*
 * Holds the phase fade's state, which starts at NO_FADE.
 */
#include "presentation/phase_fade.h"

namespace orb::presentation {

PhaseFadeState phase_fade{NO_FADE};

void reset_phase_fade() {
    phase_fade = PhaseFadeState{NO_FADE};
}

} // namespace orb::presentation
