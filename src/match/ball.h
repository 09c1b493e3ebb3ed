// The ball: one tick of its flight, bounces and rest, the goal-post and goal-line tests, the out-of-bounds
// bits, the launches other than kicks, and who picks a loose ball up.
#pragma once

#include <cstdint>

#include "match/records.h"

namespace orb::match {

// `flags` bits.
inline constexpr uint16_t BALL_FLAG_ACTIVE = 0x0001; // free and stepped
inline constexpr uint16_t BALL_FLAG_HELD = 0x0002;
inline constexpr uint16_t BALL_FLAG_OUT = 0x00CC; // set and cleared together

// `state` bits.
inline constexpr uint16_t BALL_AT_REST = 0x0002;
inline constexpr uint16_t BALL_HIT_GOAL_POST = 0x0004;
inline constexpr uint16_t BALL_GOAL = 0x0008;
inline constexpr uint16_t BALL_BEHIND = 0x0010;
inline constexpr uint16_t BALL_MOVING = 0x0020;
inline constexpr uint16_t BALL_AIMED_KICK = 0x0040;
inline constexpr uint16_t BALL_LONG_KICK = 0x0080;
inline constexpr uint16_t BALL_HANDBALL = 0x0400;
inline constexpr uint16_t BALL_HIT_BEHIND_POST = 0x0800;
inline constexpr uint16_t BALL_BOUNCED_BY_UMPIRE = 0x8000;
// What a launch keeps of `state`, and what a rebound off a player or a post keeps.
inline constexpr uint16_t BALL_LAUNCH_KEEP = 0x3020;
inline constexpr uint16_t BALL_REBOUND_KEEP = 0x383C;

// 9.812 m/s² in 16.16 units per tick², truncated.
inline constexpr int32_t BALL_GRAVITY = 42824;

// Match sound effects the ball plays.
inline constexpr int32_t SFX_POST = 9;
inline constexpr int32_t SFX_HAND_CONTACT = 11;
inline constexpr int32_t SFX_BOUNCE = 26;

// One tick of motion of the live ball or of a copy; `predicting` leaves everything outside the record
// alone and draws only from the ball's random stream.
void step_ball(MatchBall& ball, int predicting);

// The ground-contact handlers, chosen by spin_frame >> 1.
using BounceHandler = void (*)(MatchBall& ball, int32_t deviation);
void ball_bounce_a(MatchBall& ball, int32_t deviation);
void ball_bounce_b(MatchBall& ball, int32_t deviation);
void ball_bounce_c(MatchBall& ball, int32_t deviation);
void ball_bounce_d(MatchBall& ball, int32_t deviation);
extern const BounceHandler ball_bounce_table[8];

// Releases the ball and puts it at rest on the ground at (x, y), integer units.
void place_ball(int32_t x, int32_t y);
// Post hits, goals and behinds; open play only.
void update_ball_events();
void update_ball_out_flags();

void launch_centre_bounce(int32_t target_x, int32_t target_y);
// Throws the ball up from a player's position; the thrower (may be null) gives it his direction.
void ball_up_throw(const MatchPlayer& player, const MatchPlayer* thrower);
inline constexpr int32_t KNOCK_ON = 16384;
inline constexpr int32_t KNOCK_BACK = 8192;
void knock_ball_on(MatchPlayer& player, int32_t kind);
void start_run_bounce(MatchPlayer& player);
// 1 when nobody holds the ball and it is between 512 and 6400 units up.
int ball_free_in_air();
// The eight posts' feet (x, y): the goal posts, then the behind posts.
void goal_post_points(int32_t out[8][2]);
// The least |x| of those feet: no post stands nearer the middle.
int32_t goal_posts_least_along();

// The ball-contact bone of an animation at a frame, in 16.16 field units (x, height, y); zeros when the
// animation carries no contact data.
void anim_contact_point(int32_t out[3], const MatchPlayer& player, uint32_t anim, int32_t frame);
// The same for a man facing `facing` (256ths of a turn).
void model_point_at_frame(int32_t out[3], uint8_t facing, uint32_t anim, int32_t frame);
// A skeleton point (x, height, across, centimetres) turned by a facing and mirrored, in field units
// (x, height, y).
void anim_point_to_field(int32_t out[3], const int32_t point[3], uint8_t facing, int mirror);

// Possession, once a tick.
void update_ball_holders();
int phase_allows_pickup();
void try_pickups();
void attempt_pickup(MatchPlayer& player);
void hand_contact_rebound(MatchPlayer& player);

} // namespace orb::match
