// What a human's buttons and stick do in each control mode: two tables of 36 modes by 16 button
// combinations (held and pressed) and their handlers: run, kick, handball, switch, tackle, bump, smother,
// leaps, punches, the kick meter, play on, and the team's choices at stoppages.
#pragma once

#include <cstdint>

#include "match/records.h"

namespace orb::players {

inline constexpr int CONTROL_MODES = 36;
inline constexpr int CONTROL_SLOTS = 16;

using ControlHandler = void (*)(match::MatchPlayer&);
// The entries, null where the table is empty.
extern ControlHandler held_action_table[CONTROL_MODES][CONTROL_SLOTS];
extern ControlHandler pressed_action_table[CONTROL_MODES][CONTROL_SLOTS];
void run_held_action(int mode, int slot, match::MatchPlayer& player);
void run_pressed_action(int mode, int slot, match::MatchPlayer& player);

// The aftertouch a direction gives a rising kick, and the camera the camera button returns to.
struct ControlActionState {
    int32_t aftertouch = 32;
    int32_t stored_camera = 7;
    // A human kicker standing at his mark without playing on: since which tick, and the last tick seen.
    match::PlayerRef mark_stander = match::NO_PLAYER;
    int32_t mark_stand_from = 0;
    int32_t mark_stand_last = 0;
};
// Ticks a human kicker stands at his mark, neither playing on nor kicking at once, before his set kick
// starts with the kick meter.
inline constexpr int32_t MARK_STAND_TICKS = 62;
extern ControlActionState control_actions;
void reset_control_actions();

// The handlers.
void ctl_empty(match::MatchPlayer& player);
void ctl_move_player(match::MatchPlayer& player);
void ctl_move_or_nudge(match::MatchPlayer& player);
void ctl_kick(match::MatchPlayer& player);
void ctl_handball(match::MatchPlayer& player);
void ctl_switch_player(match::MatchPlayer& player);
void ctl_cycle_camera(match::MatchPlayer& player);
void ctl_tackle(match::MatchPlayer& player);
void ctl_bump(match::MatchPlayer& player);
void ctl_smother(match::MatchPlayer& player);
void ctl_contest_mark(match::MatchPlayer& player);
void ctl_leap(match::MatchPlayer& player);
void ctl_punch_1(match::MatchPlayer& player);
void ctl_punch_2(match::MatchPlayer& player);
void ctl_punch_3(match::MatchPlayer& player);
void ctl_punch_4(match::MatchPlayer& player);
void ctl_punch_5(match::MatchPlayer& player);
void ctl_fight_special(match::MatchPlayer& player);
void ctl_aim_kick(match::MatchPlayer& player);
void ctl_take_kick_meter(match::MatchPlayer& player);
void ctl_kick_kind_1(match::MatchPlayer& player);
void ctl_kick_kind_2(match::MatchPlayer& player);
void ctl_play_on_check(match::MatchPlayer& player);
void ctl_stop(match::MatchPlayer& player);
void ctl_pick_target(match::MatchPlayer& player);
void ctl_man_on_mark_leap(match::MatchPlayer& player);
void ctl_choose_restart_side(match::MatchPlayer& player);
void ctl_confirm_restart_side(match::MatchPlayer& player);
void ctl_step_bounce_variant(match::MatchPlayer& player);
void ctl_confirm_bounce_variant(match::MatchPlayer& player);
void ctl_choose_kickin_side(match::MatchPlayer& player);
void ctl_confirm_kickin_side(match::MatchPlayer& player);
void ctl_step_set_play_variant(match::MatchPlayer& player);
void ctl_confirm_set_play_variant(match::MatchPlayer& player);
void ctl_set_shot_type_0(match::MatchPlayer& player);
void ctl_set_shot_type_1(match::MatchPlayer& player);
void ctl_set_shot_type_2(match::MatchPlayer& player);
void ctl_set_shot_type_3(match::MatchPlayer& player);
void ctl_set_shot_power(match::MatchPlayer& player);
void ctl_kick_to_self(match::MatchPlayer& player);
void ctl_choose_toss(match::MatchPlayer& player);
void ctl_confirm_toss(match::MatchPlayer& player);
void ctl_choose_toss_call(match::MatchPlayer& player);
void ctl_confirm_toss_call(match::MatchPlayer& player);
// The spoil's steering while a human's running spoil leaps.
void ctl_steer_spoil(match::MatchPlayer& player);

// A kick-meter press with a launch kind (36 or 40).
void take_kick_meter(match::MatchPlayer& player, int kind);
// Starts a punch of a fight for the controller's first player.
void start_fight_action(match::MatchPlayer& player, uint32_t punch);
// The player of his controller nearest the ball (its landing point while it flies).
bool is_lead_controlled_player(const match::MatchPlayer& player);
// Whether a leap now would go up for the flying ball: it is high and near him, and no other controlled
// team-mate stands nearer where it comes down.
bool leap_reaches_ball(const match::MatchPlayer& player);
// In a set-shot phase: near the mark or the kicker and on the goal side of the line from the mark.
bool in_set_shot_range(const match::MatchPlayer& player);
// The integer length from a to b is at most r.
bool within_distance(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t r);

} // namespace orb::players
