// The match phase, the one state of the umpire's machine: the only way it changes, with the entry actions
// of every phase.
#pragma once

#include <cstdint>

#include "match/phase_ids.h"
#include "match/records.h"

namespace orb::match {

// Moves the match into a phase and runs its entry actions; the current phase again only reshuffles the
// controller orders and clears the step counters.
void set_match_phase(uint8_t phase);

// The team's four role players into its role list, each marked with a restart role.
void list_role_players(int team, PlayerRef list[4]);
// A new man on the mark; the one he replaces is released.
void set_man_on_mark(MatchPlayer* player);
// A man on the mark steps off it: animation 357 at 4.0, from where 355 would have ended when he is in it.
void release_man_on_mark(MatchPlayer& player);
// Each team's kick-out table back to its formation table.
void reset_kickout_tables();
// The period has run out: the clock counts up and reached its limit, or counts down to below 1 with no
// time on owed.
bool period_time_up();
// The awarded team's kick deadline, `ticks` from the clock in the way it runs.
void set_kick_deadline(int32_t ticks);

// What the phase code keeps that the ball reads.
struct PhaseFlags {
    PlayerRef designated_player; // the current phase's, set with the phase
    uint32_t ball_kicked;        // set at a kick; the hand-over tests it
    uint16_t status_code;
    uint16_t pad_status;
};
extern PhaseFlags phase_flags;
void reset_phase_flags();

} // namespace orb::match
