/*
 * Turns a man's target into a vector, an arrived state and a wanted heading, one step per call.
 * The shared step measures the vector, tests it against the arrival radius, then either stops him
 * with his resting heading or turns him toward the target. The waypoint version builds on that
 * step; the backwards one runs its own order of tests. Headings are 8-bit, so sums wrap.
 */
#include "players/steering.h"

#include <cstdlib>

#include "match/ball.h"
#include "match/maths.h"
#include "match/player_flags.h"
#include "match/records.h"
#include "players/anim_control.h"
#include "players/locomotion.h"

namespace orb::players {

using match::match_state;
using match::MatchPlayer;

namespace {

constexpr uint32_t ANIM_WALK_BACK = 316;
constexpr int32_t WAIT_RANGE = 129;

// The difference of two 16-bit coordinates can need 17 bits: 30000 less -10000 is 40000, held at
// 32767 here instead of wrapping negative.
[[gnu::always_inline]] inline void set_vector(MatchPlayer& p) {
    p.to_target_x = match::clamp16(int32_t{p.target_x} - p.x);
    p.to_target_y = match::clamp16(int32_t{p.target_y} - p.y);
}

bool within(const MatchPlayer& p, int32_t r) {
    return std::abs(p.to_target_x) <= r && std::abs(p.to_target_y) <= r;
}

// Stops him where he stands, as arrived.
void stand_arrived(MatchPlayer& p) {
    p.target_x = p.x;
    p.target_y = p.y;
    p.to_target_x = p.to_target_y = 0;
    p.desired_vel_x = p.desired_vel_y = 0;
    p.steering_words[0] = p.steering_words[1] = 0;
    p.arrived = 1;
}

void take_rest_heading(MatchPlayer& p) {
    if (is_ball_carrier(p))
        p.steer_facing = p.side == 2 ? 64 : 192;
    else if (!is_holding_official(p) && !(match::is_official(p) && p.official_state != 0))
        p.steer_facing = p.target_facing;
}

void finish_arrival(MatchPlayer& p) {
    stand_arrived(p);
    // These two states outlive the arrival and keep their heading; the others fall back to state
    // 0.
    if (p.ai_state == 55 || p.ai_state == 56)
        return;
    take_rest_heading(p);
    p.ai_state = 0;
}

[[gnu::noinline]] uint8_t head_exactly(MatchPlayer& p) {
    const uint8_t heading = match::angle_to_exact(p.to_target_x, p.to_target_y);
    p.steer_facing = heading;
    p.target_facing = heading;
    return heading;
}

// The rare bearing the library must tell is taken apart, so that the common path makes no call.
[[gnu::always_inline]] inline uint8_t head_for_target(MatchPlayer& p) {
    if (p.to_target_x == 0 && p.to_target_y == 0)
        return 0;
    const int32_t bearing = match::angle_to_unless_near_step(p.to_target_x, p.to_target_y);
    if (bearing < 0) [[unlikely]]
        return head_exactly(p);
    const auto heading = static_cast<uint8_t>(bearing);
    p.steer_facing = heading;
    p.target_facing = heading;
    return heading;
}

// The common steps; true when he has arrived this tick.
[[gnu::always_inline]] inline bool steer(MatchPlayer& p, int32_t r) {
    // Read before it is cleared, since it widens the radius: with r 100, a man who had arrived
    // stays so up to 200, while one still coming must get within 100. Without this he would
    // flicker at the edge.
    const uint32_t was_arrived = p.arrived;
    p.arrived = 0;
    p.arrival_radius = r;
    set_vector(p);
    if (within(p, r) || (was_arrived != 0 && within(p, 2 * r))) {
        finish_arrival(p);
        return true;
    }
    // A waiting man this near keeps his last heading instead of turning at each small shift.
    if (p.steering_wait != 0 && is_free_to_act_anim(p.anim_index) != 0 &&
        std::abs(p.to_target_x) < WAIT_RANGE && std::abs(p.to_target_y) < WAIT_RANGE)
        return false;
    head_for_target(p);
    return false;
}

} // namespace

uint8_t update_player_heading(MatchPlayer& p) {
    return head_for_target(p);
}

void steer_player(MatchPlayer& p, int32_t radius) {
    steer(p, radius);
}

void steer_player_waypoints(MatchPlayer& p, int32_t radius) {
    // Clearing arrived makes the next call test the waypoint with the single radius.
    if (steer(p, radius) && p.waypoint != 0) {
        p.target_x = p.waypoint_x;
        p.target_y = p.waypoint_y;
        p.waypoint = 0;
        p.arrived = 0;
    }
}

void steer_player_backwards(MatchPlayer& p, int32_t radius) {
    p.arrival_radius = radius;
    set_vector(p);
    // A zero vector has no bearing, so the old heading stays. The cast wraps: 200 + 128 gives 72.
    if (p.to_target_x != 0 || p.to_target_y != 0)
        p.steer_facing = static_cast<uint8_t>(match::angle_to(p.to_target_x, p.to_target_y) + 128);
    if (p.arrived != 0 || (p.flags & match::PLAYER_FLAG_ONE_SHOT) != 0)
        return;
    if (within(p, radius)) {
        stand_arrived(p);
        return;
    }
    set_player_anim(p, ANIM_WALK_BACK, 0, 1.0);
    p.flags |= match::PLAYER_FLAG_ONE_SHOT;
}

void flag_players_by_ball_speed() {
    const match::MatchBall& ball = match_state.ball;
    const int32_t reach = 16 * match::octagonal_distance(match::whole(ball.vx), match::whole(ball.vy));
    const match::PlayerLists& lists = match_state.lists;
    const int count = lists.player_array_count < 0 ? 0 : lists.player_array_count;
    for (int i = 0; i < count && i < match::MAX_ACTIVE_PLAYERS; ++i) {
        MatchPlayer* p = match::player_at(lists.player_array[i]);
        if (p == nullptr)
            continue;
        if (p->off_field == 0 && (p->flags2 & match::FLAGS2_HELD) == 0)
            p->react = 1;
        // The break relies on a list sorted by ball_distance. It follows the marking, so the first
        // man beyond reach is marked too.
        if (p->ball_distance > reach)
            break;
    }
}

} // namespace orb::players
