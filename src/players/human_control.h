// Human control: which players each controller drives, switching to the team-mate nearest the ball, and
// once a tick turning each controller's direction and buttons into a control mode whose handlers act
// (control_actions.h). Also the rotate-and-run steering, the open-play kick-power meter and the assisted
// path in which the team AI decides for a human's player.
#pragma once

#include <cstdint>

#include "match/records.h"
#include "platform/controllers.h"

namespace orb::players {

// The camera type that follows behind a human's man; on the hardware display it turns the stick into
// rotate-and-run steering.
inline constexpr int32_t PLAYER_CAMERA = 4;

// The human toss call's timer, which the match counts down every tick (the hardware arrow marker reads it).
extern int32_t toss_call_timer;

// Direction bits (up 1, down 2, left 4, right 8) to a direction index 0..8 (0: none or opposite keys),
// and the index's steps and facing.
int direction_from_bits(uint8_t bits);
extern const int8_t DIRECTION_DX[9];
extern const int8_t DIRECTION_DY[9];
extern const uint8_t DIRECTION_FACING[9];

// The control mode of a match phase; 5 for a phase with no entry.
uint16_t control_mode_for_phase(uint8_t phase);

// The controller record that drives the player, or null.
platform::ControllerState* controller_of(const match::MatchPlayer& player);
// How many players a controller of the player's team drives: the team's option, 1..3.
int men_per_controller(const match::MatchPlayer& player);
// Whether `mate` may join a controller that drove `player`: his side, free, on the field, outside a
// mark's protected zone.
bool is_eligible_team_mate(const match::MatchPlayer& player, const match::MatchPlayer& mate);
// Whether control may be taken away from the player in this phase (check 0: always).
int may_take_control(const match::MatchPlayer& player, int check);

// The candidates of the last assignment (scratch).
extern match::PlayerRef control_candidates[3];
// Fills the candidates from index `first` up to `count` with eligible team-mates, in list order; returns
// how many are listed.
int claim_control_slot(const match::MatchPlayer& player, int count, int first);
// Releases the controller's three players.
void clear_controller_slots(platform::ControllerState& controller);
// The controller that drives `player` takes `to` first, then fills up to `count` slots.
void assign_controller_to_player(match::MatchPlayer& player, match::MatchPlayer& to, int count, int check);
// The player's controller drives this player alone.
void reassign_controller_from_player(match::MatchPlayer& player);
// A human side's set kicker is the lead man of his side's controller, whoever it drove before.
void give_kicker_his_controller(match::MatchPlayer& kicker);
// The team's first controller drives this player alone; nothing for a team without one.
void reset_team_controllers(match::MatchPlayer& player);
// The switch action: the controller of the player takes the team-mate nearest the ball.
void pick_controlled_player(match::MatchPlayer& player);
// Flags-byte bit 2 on every controlled player, set or cleared.
void set_controlled_flag_all();
void clear_controlled_flag_all();

// Control following the ball: a player who takes it, and the release by the previous carrier.
void control_follows_take(match::MatchPlayer& taker);
void control_follows_release(match::MatchPlayer& previous, bool kicked);
// The restart dealer: every controller re-dealt the nearest eligible players of its team.
void reassign_controllers_at_restart();
// Each controller gets its team's designated players.
void give_controllers_designated_players();

// The tick's pass over the 30 controllers.
void update_player_decisions();
// One controlled player; 1 when he switched control (the pass then ends).
int control_player_step(match::MatchPlayer& player, bool holds_kicker, bool holds_carrier);
// The dispatch of a mode into the two action tables.
void phase_action_table(match::MatchPlayer& player, int mode);
// The team AI decides for a human's player.
void assisted_decision(match::MatchPlayer& player);
// Rotate-and-run steering from the turn byte.
void steer_human_player(match::MatchPlayer& player);
// Opens the kick meter for a human kicker at a kick type, first or second stage.
void start_kick_aim(match::MatchPlayer& kicker, int32_t kind, int32_t second_stage);
// The AI state a human's kick of this kick type runs.
uint8_t kick_state_of(int32_t kind);
// The open-play kick-power value's step.
void step_kick_power_meter();

} // namespace orb::players
