/*
 * Checks how a man is steered to his target point: when he counts as arrived, which way he is
 * turned and what holds him back. The tests write positions, targets and flags straight into a
 * player record, call a steering function and read the record back. What one call leaves in the
 * record carries into the next, so the order of calls inside a test matters. Headings run 256 to
 * the turn, 64 towards positive x and 192 towards negative x.
 */
#include <gtest/gtest.h>

#include "motion_fixture.h"

namespace {

using namespace orb::match;
using namespace orb::players;

class Steering : public orbtest::MotionTest {
protected:
    MatchPlayer& p = man(0, 0);
    // Leaves `arrived`, `ai_state` and the headings as they were; a test that needs them fresh
    // sets them itself.
    void place(int16_t x, int16_t y, int16_t tx, int16_t ty) {
        p.x = x;
        p.y = y;
        p.target_x = tx;
        p.target_y = ty;
    }
};

TEST_F(Steering, ArrivesWithinTheRadius) {
    struct Case {
        int16_t dx;
        int16_t dy;
        uint32_t was_arrived;
        uint16_t state;
        bool arrives;
        uint16_t state_after;
    };
    // The radius of 42 holds for each axis by itself: (42, -42) arrives although it is about 59
    // away in a straight line. A man already arrived gets double, so 84 still counts and 85 does
    // not.
    const Case cases[] = {
        {42, -42, 0, 6, true, 0}, {43, 0, 0, 6, false, 6},  {84, 84, 1, 6, true, 0},
        {85, 0, 1, 6, false, 6},  {30, 0, 0, 55, true, 55}, {60, 0, 1, 56, true, 56},
    };
    for (const Case& c : cases) {
        place(1000, 1000, static_cast<int16_t>(1000 + c.dx), static_cast<int16_t>(1000 + c.dy));
        p.arrived = c.was_arrived;
        p.ai_state = c.state;
        p.target_facing = 17;
        p.steer_facing = 5;
        steer_player(p, 42);
        EXPECT_EQ(p.arrived, c.arrives ? 1u : 0u) << c.dx << "," << c.dy;
        EXPECT_EQ(p.ai_state, c.state_after) << c.dx;
        EXPECT_EQ(p.arrival_radius, 42);
        if (c.arrives) {
            EXPECT_EQ(p.target_x, p.x);
            EXPECT_EQ(p.to_target_x, 0);
            EXPECT_EQ(p.desired_vel_x, 0);
            // His rest heading, except in the carrier-support states.
            EXPECT_EQ(p.steer_facing, c.state == 6 ? 17 : 5) << c.dx;
        } else {
            EXPECT_EQ(p.steer_facing, angle_to(c.dx, c.dy));
            EXPECT_EQ(p.target_facing, angle_to(c.dx, c.dy));
        }
    }
}

TEST_F(Steering, RestHeadings) {
    // The carrier faces the goal he attacks; the official holding the ball keeps his heading.
    for (const auto& [side, heading] : {std::pair{2, 64}, {1, 192}}) {
        p.side = static_cast<uint8_t>(side);
        match_state.roles.ball_carrier = ref_of(p);
        place(0, 0, 10, 10);
        p.ai_state = 6;
        steer_player(p, 42);
        EXPECT_EQ(p.steer_facing, heading);
    }
    // His target is 5 units off, well inside 42, so he arrives; but for the ball he would take the
    // 100 as his heading.
    MatchPlayer& umpire = official(0);
    match_state.roles.ball_official = ref_of(umpire);
    umpire.target_facing = 100;
    umpire.steer_facing = 3;
    umpire.target_x = static_cast<int16_t>(umpire.x + 5);
    umpire.target_y = umpire.y;
    steer_player(umpire, 42);
    EXPECT_EQ(umpire.steer_facing, 3);
    MatchPlayer& duty = official(1);
    duty.official_state = 7;
    duty.target_facing = 100;
    duty.steer_facing = 3;
    duty.target_x = duty.x;
    duty.target_y = duty.y;
    steer_player(duty, 42);
    EXPECT_EQ(duty.steer_facing, 3);
}

TEST_F(Steering, WaitsWhileFreeAndNear) {
    place(0, 0, 100, 128);
    p.steering_wait = 1;
    p.steer_facing = 9;
    steer_player(p, 42);
    EXPECT_EQ(p.steer_facing, 9);
    EXPECT_EQ(p.arrived, 0u);
    // Not while a one-shot animation plays, nor beyond 128.
    set_player_anim(p, 150, 0, 1.0);
    steer_player(p, 42);
    EXPECT_EQ(p.steer_facing, angle_to(100, 128));
    set_player_anim(p, 200, 0, 1.0);
    // The headings to (100, 128) and (100, 129) lie closer together than one step of 256 to the
    // turn, so without this reset the old heading could pass for a new one.
    p.steer_facing = 9;
    place(0, 0, 100, 129);
    steer_player(p, 42);
    EXPECT_EQ(p.steer_facing, angle_to(100, 129));
}

TEST_F(Steering, Waypoints) {
    // 20 is inside the radius, so the first call puts the waypoint in the target's place instead
    // of marking arrival. The second call then turns him to it.
    place(0, 0, 20, 0);
    p.waypoint = 1;
    p.waypoint_x = 3000;
    p.waypoint_y = -400;
    steer_player_waypoints(p, 42);
    EXPECT_EQ(p.waypoint, 0u);
    EXPECT_EQ(p.target_x, 3000);
    EXPECT_EQ(p.target_y, -400);
    EXPECT_EQ(p.arrived, 0u);
    steer_player_waypoints(p, 42);
    EXPECT_EQ(p.steer_facing, angle_to(3000, -400));
    // Without one he simply arrives.
    place(0, 0, 20, 0);
    steer_player_waypoints(p, 42);
    EXPECT_EQ(p.arrived, 1u);
}

TEST_F(Steering, Backwards) {
    // The target lies at heading 192; half a turn less, 192 - 128, is 64.
    place(0, 0, -1000, 0);
    p.arrived = 0;
    steer_player_backwards(p, 16);
    EXPECT_EQ(p.steer_facing, 64); // faces away from the target
    EXPECT_EQ(p.anim_index, 316u);
    EXPECT_NE(p.flags & PLAYER_FLAG_ONE_SHOT, 0);
    // Within the radius, once free, he stops.
    p.flags = 0;
    place(0, 0, -10, 5);
    steer_player_backwards(p, 16);
    EXPECT_EQ(p.arrived, 1u);
    EXPECT_EQ(p.target_x, 0);
}

TEST_F(Steering, HeadingFromTheVector) {
    p.to_target_x = 0;
    p.to_target_y = 0;
    p.steer_facing = 33;
    // A zero vector has no direction: the call returns 0 but keeps the stored 33, so the result is
    // not the heading he holds.
    EXPECT_EQ(update_player_heading(p), 0);
    EXPECT_EQ(p.steer_facing, 33);
    p.to_target_x = -500;
    EXPECT_EQ(update_player_heading(p), 192);
    EXPECT_EQ(p.steer_facing, 192);
    EXPECT_EQ(p.target_facing, 192);
}

TEST_F(Steering, BallSpeedFlagsTheNearestFirst) {
    match_state.ball.vx = 20 << 16; // reach 320
    match_state.ball.vy = 0;
    // The walk relies on the list order: the last man, at 100, is within reach but comes after
    // 321, where it ends. 320 still counts as inside, or the walk would have ended there.
    const uint16_t distances[] = {50, 200, 320, 321, 100};
    for (int i = 0; i < 5; ++i) {
        MatchPlayer& q = man(0, i);
        q.ball_distance = distances[i];
        q.react = 0;
        match_state.lists.player_array[i] = ref_of(q);
    }
    man(0, 1).flags2 = FLAGS2_HELD;
    match_state.lists.player_array_count = 5;
    flag_players_by_ball_speed();
    EXPECT_EQ(man(0, 0).react, 1u);
    EXPECT_EQ(man(0, 1).react, 0u); // held
    EXPECT_EQ(man(0, 2).react, 1u);
    EXPECT_EQ(man(0, 3).react, 1u); // the first beyond is flagged, and the walk stops
    EXPECT_EQ(man(0, 4).react, 0u);
}

} // namespace
