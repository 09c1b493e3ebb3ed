/*
 * Holds the team options and phase flags that other match code shares; resetting value-initialises
 * the flags, and freeing hardware textures does nothing.
 */
#include "match/stubs.h"

#include "hwdisplay/services.h"
#include "match/ball.h"
#include "match/ball_flight.h"
#include "match/field.h"
#include "match/grids.h"
#include "presentation/hud.h"

namespace orb::match {

uint8_t team_option_bytes[2][4] = {};
TeamOptions team_options[2] = {};

void free_hardware_textures() {}

PhaseFlags phase_flags{};

void reset_phase_flags() {
    phase_flags = PhaseFlags{};
}

} // namespace orb::match
