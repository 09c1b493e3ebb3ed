/*
 * Holds the one shared phase-fade record and restores it to no fade.
 */
#include "match/phase_fade.h"

namespace orb::match {

PhaseFadeState phase_fade{NO_FADE};

void reset_phase_fade() {
    phase_fade = PhaseFadeState{NO_FADE};
}

} // namespace orb::match
