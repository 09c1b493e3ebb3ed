// Player services the start-up, shutdown and the match tick call, until the players subsystem is built.
#pragma once

#include <cstdint>

#include "players/positioning.h"
#include "players/team_ai_phases.h"

namespace orb::match {
struct MatchPlayer;
}

namespace orb::players {

// The kicker's set-shot aim step, run when the kick-power gauge has filled (nothing yet).
void start_set_shot_aim(match::MatchPlayer& kicker);

// Whether the player can reach the ball in the air by a contest of `kind` (with `other` ahead of him,
// or none): 1 with a plan (none yet).
int plan_contest_leap(match::MatchPlayer& player, int32_t kind, match::MatchPlayer* other);

// Steps of the match tick.
// Picks the human-controlled player of that player's controller again (nothing yet).
void pick_controlled_player(match::MatchPlayer& player);
void update_player_decisions();

// The human toss call's timer, which the match counts down every tick (the hardware arrow marker reads it).
extern int32_t toss_call_timer;

// Human control of the man on the mark (nothing yet).
void man_on_mark_control(match::MatchPlayer& player);

// The fifth ball-option table's best option, until it lands (nothing).
void start_best_option_e(match::MatchPlayer& player);

// What the phases and the awards call of human control, morale and the animations (nothing yet).
// The player's controller drives him alone; the first controller of his team does.
void reassign_controller_from_player(match::MatchPlayer& player);
void reset_team_controllers(match::MatchPlayer& player);
// Opens the kick meter for a human kicker at a kick type, first or second stage; for now it only records
// the kick type.
void start_kick_aim(match::MatchPlayer& kicker, int32_t kind, int32_t second_stage);
// The human control actions a button pressed during a bounce replays: the handball and the kick of a
// control mode's action slot (nothing yet).
void ctl_handball(match::MatchPlayer& player, int mode, int slot);
void ctl_kick(match::MatchPlayer& player, int mode, int slot);
// Hands a controller from one player to another (nothing yet).
void assign_controller_to_player(match::MatchPlayer& from, match::MatchPlayer& to, int keep, int mode);

} // namespace orb::players
