#include "match/stubs.h"

#include "hwdisplay/stubs.h"
#include "match/ball.h"
#include "match/ball_flight.h"
#include "match/field.h"
#include "match/grids.h"
#include "platform/stubs.h"
#include "presentation/hud.h"

namespace orb::match {

uint8_t team_option_bytes[2][4] = {};
TeamOptions team_options[2] = {};

void free_hardware_textures() {}

uint32_t set_play_menu_up = 0;
void set_play_positions(int, int, int) {}

void set_play_reset(int team, int, int) {
    SetPlayPlan& plan = match_state.teams[team].plan;
    plan.number = 0;
    plan.ready = 0;
    plan.turn = 0;
    plan.turn_time = 0;
}

PhaseFlags phase_flags{};

void reset_phase_flags() {
    phase_flags = PhaseFlags{};
}

} // namespace orb::match
