// The frame events: what an animation does to the match when its clock crosses a frame. The event list of
// each animation holds one byte a frame, an index into this table.
#pragma once

#include <cstdint>

#include "match/maths.h"

namespace orb::match {
struct MatchPlayer;
}

namespace orb::players {

using AnimEventHandler = void (*)(match::MatchPlayer& player);
inline constexpr int ANIM_EVENT_COUNT = 54;
// The event of a gait's frames: a step of root motion (`event_root_motion`).
inline constexpr int8_t ANIM_EVENT_ROOT_STEP = 1;
extern const AnimEventHandler anim_event_table[ANIM_EVENT_COUNT];

// Calls the handler of an event byte; bytes outside the table do nothing.
void fire_anim_event(match::MatchPlayer& player, int8_t event);

// The movement events.
void event_root_motion(match::MatchPlayer& player);
void event_landed(match::MatchPlayer& player);
void event_turn_left_stop(match::MatchPlayer& player);
void event_turn_right_stop(match::MatchPlayer& player);
void event_turn_root_stop(match::MatchPlayer& player);
void event_veer_left(match::MatchPlayer& player);
void event_veer_right(match::MatchPlayer& player);
void event_turn_left_run(match::MatchPlayer& player);
void event_turn_right_run(match::MatchPlayer& player);
void event_turn_root_run(match::MatchPlayer& player);
void event_clear_one_shot(match::MatchPlayer& player);
void event_official_step(match::MatchPlayer& player);
void event_idle_flag(match::MatchPlayer& player);
void event_official_motion(match::MatchPlayer& player);

// The ball and contact events.
void event_release_ball(match::MatchPlayer& player);
void event_check_held_carrier(match::MatchPlayer& player);
void event_kick_committed(match::MatchPlayer& player);
void event_take_catch(match::MatchPlayer& player);
void event_injure_player(match::MatchPlayer& player);
// An injured man marked for the bench turns to leave and gets up.
void event_injured_leaves(match::MatchPlayer& player);
void event_time_landing(match::MatchPlayer& player);
void event_take_pickup(match::MatchPlayer& player);
void event_ball_to_hands(match::MatchPlayer& player);
void event_bounce_release(match::MatchPlayer& player);
void event_tackled_turn(match::MatchPlayer& player);
void event_check_hold(match::MatchPlayer& player);
void event_release_hold(match::MatchPlayer& player);
void event_punched(match::MatchPlayer& player);
void event_face_opponent(match::MatchPlayer& player);
void event_ball_at_hands(match::MatchPlayer& player);
void event_kick_to_self_play_on(match::MatchPlayer& player);
void event_ground_kick(match::MatchPlayer& player);
void event_hit_out(match::MatchPlayer& player);
void event_spoil_contact(match::MatchPlayer& player);
void event_leap_take_off(match::MatchPlayer& player);
void event_tackle_contact(match::MatchPlayer& player);
void event_punch(match::MatchPlayer& player);
void event_maybe_stumble(match::MatchPlayer& player);
// How far a tackler's arms are from another man at his next frame, + 1; 0 when out of reach.
int32_t tackle_reach(const match::MatchPlayer& tackler, const match::MatchPlayer& other);
// The model point with which a punching animation lands its blow at its punch frame; -1 for none.
int punch_point(uint32_t anim);
// The officials' and the ceremony's events.
void event_ball_up_released(match::MatchPlayer& player);
void event_bounce_sound(match::MatchPlayer& player);
void event_goal_crowd(match::MatchPlayer& player);
void event_centre_bounce_signal(match::MatchPlayer& player);
void event_ruck_contest_start(match::MatchPlayer& player);
void event_goal_umpire_signal(match::MatchPlayer& player);
void event_centre_bounce_done(match::MatchPlayer& player);
void event_boundary_umpire_signal(match::MatchPlayer& player);
void event_whistle(match::MatchPlayer& player);
void event_play_on_call(match::MatchPlayer& player);
void event_tackle_thud(match::MatchPlayer& player);

// Catches in one motion pass: while it is open, a catch whose hands reach the ball only claims it, and the
// claimant whose hands are nearest the ball takes it when the pass is settled. Both teams' men move in a
// fixed order, so taking the ball at once would hand every tied contest to the team that moves first.
void open_catch_contest();
void settle_catch_contest();

// The player the last pick-up event ran for: a man who has just fumbled does not gather at once.
match::PlayerRef last_pickup_player();
// Where a player's hands are for a pick-up, from his position (x, y, height).
void pickup_hand_offset(const match::MatchPlayer& player, int16_t offset[3]);

} // namespace orb::players
