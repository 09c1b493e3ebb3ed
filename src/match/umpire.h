// The umpire: once a tick, late in the match tick, he keeps time, watches melees, the boundary and the set
// kicks, and moves the match from phase to phase.
#pragma once

#include <cstdint>

#include "match/records.h"

namespace orb::match {

void run_umpire_rules();
int phase_players_ready(uint8_t phase);
// How many restarts went ahead only because they had waited the longest a restart may wait, for
// diagnosis: in a sound match the men always reach their places before that.
struct RestartCapCount {
    int32_t restarts = 0;
    bool counted = false; // the restart waiting now has been counted
};
extern RestartCapCount restart_cap_count;
int kickin_plan_ready();
void check_melee();
int pair_melee_players();
void update_designated_roles();
// Phase 20: once the field umpire's toss has got going, the toss winner tosses.
void check_toss_start();

} // namespace orb::match
