#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "competition/competition.h"
#include "gfx2d/trig.h"
#include "match/field.h"
#include "motion_fixture.h"
#include "players/positioning.h"
#include "teams/team_database.h"

namespace {

using namespace orb::match;
using namespace orb::players;
namespace teams = orb::teams;

class Locomotion : public orbtest::MotionTest {
protected:
    void TearDown() override {
        teams::match_settings.difficulty = 0;
        for (int word : {24})
            teams::set_rating_word(*teams::player_record(1), word, 0);
    }
    MatchPlayer& p = man(0, 0);
};

// The animation kinds by number, at the edges of each range and past the table's end.
TEST(AnimationKinds, EachNumberByItsRanges) {
    struct Case {
        uint32_t anim;
        int free_to_act;
        int walking_back;
        int sidestep;
        bool root_only;
    };
    for (const Case c :
         {Case{0, 1, 0, 0, false},   {1, 0, 0, 0, false},         {5, 1, 0, 0, false},
          {82, 1, 0, 0, false},      {120, 0, 0, 0, false},       {121, 1, 0, 0, false},
          {123, 1, 0, 0, false},     {124, 0, 0, 0, false},       {145, 0, 0, 1, true},
          {146, 0, 0, 1, true},      {147, 0, 0, 0, false},       {176, 1, 0, 0, false},
          {193, 0, 0, 0, false},     {194, 1, 0, 0, false},       {218, 1, 0, 0, false},
          {219, 0, 0, 0, false},     {256, 0, 0, 0, false},       {257, 0, 1, 0, true},
          {258, 0, 1, 0, true},      {312, 0, 1, 0, true},        {316, 0, 0, 0, true},
          {372, 0, 0, 1, true},      {373, 0, 0, 1, true},        {374, 0, 0, 0, false},
          {512 + 5, 0, 0, 0, false}, {256 + 257, 0, 0, 0, false}, {0xFFFFFFFFu, 0, 0, 0, false}}) {
        EXPECT_EQ(is_free_to_act_anim(c.anim), c.free_to_act) << c.anim;
        EXPECT_EQ(is_walking_back_anim(c.anim), c.walking_back) << c.anim;
        EXPECT_EQ(is_sidestep_anim(c.anim), c.sidestep) << c.anim;
        EXPECT_EQ(moves_by_root_only(c.anim), c.root_only) << c.anim;
    }
}

TEST_F(Locomotion, GaitClassesBySpeedPercent) {
    struct Case {
        uint16_t top;
        uint16_t speed;
        int gait;
    };
    for (const Case c : {Case{100, 70, 4},
                         {100, 69, 3},
                         {100, 50, 3},
                         {100, 49, 2},
                         {100, 25, 2},
                         {100, 24, 1},
                         {100, 1, 1},
                         {101, 1, 0},
                         {100, 0, 0},
                         {0, 3, 4}}) {
        p.top_speed = c.top;
        set_player_speed(p, c.speed);
        EXPECT_EQ(gait_class(p), c.gait) << c.speed << "/" << c.top;
        EXPECT_EQ(Gait(p), static_cast<uint32_t>(c.gait));
    }
}

TEST_F(Locomotion, GaitFloorsRaiseTheSpeed) {
    struct Case {
        uint32_t anim;
        uint16_t speed;
        uint16_t after;
    };
    p.top_speed = 40;
    for (const Case c : {Case{1, 0, 8},
                         {6, 0, 8},
                         {1, 3, 3},
                         {2, 5, 18},
                         {7, 9, 18},
                         {2, 10, 10},
                         {3, 10, 25},
                         {8, 19, 25},
                         {3, 20, 20},
                         {4, 20, 25},
                         {9, 27, 25},
                         {4, 28, 28}}) {
        p.anim_index = 200;
        set_player_speed(p, c.speed);
        set_player_anim(p, c.anim, 0, 1.0);
        EXPECT_EQ(player_speed(p), c.after) << c.anim << " from " << c.speed;
    }
}

TEST_F(Locomotion, GaitAnimationFollowsTheSpeed) {
    // A carrier standing plays the idle with the ball.
    match_state.roles.ball_carrier = ref_of(p);
    set_player_speed(p, 0);
    set_gait_anim(p);
    EXPECT_EQ(p.anim_index, 5u);
    set_player_speed(p, 20);
    set_gait_anim(p);
    EXPECT_EQ(p.anim_index, 8u);
    // Run to sprint: the stride's phase carries over.
    match_state.roles.ball_carrier = NO_PLAYER;
    set_player_anim(p, 3, 0, 1.0);
    p.anim_frame = 5 << 16;
    const int32_t expected = match_gait_phase(p, 4);
    set_player_speed(p, 25);
    set_gait_anim(p);
    EXPECT_EQ(p.anim_index, 4u);
    EXPECT_EQ(p.anim_frame, expected);
    EXPECT_NE(expected, 0);
    // The same phase of the stride: the left foot as far into its step in either gait.
    const double run_phase = (key_time(5 << 16) - 310000.0) / (12 * 50000.0) + 0.05;
    const double sprint_phase = (key_time(expected) - 370000.0) / (11 * 50000.0);
    EXPECT_NEAR(run_phase - std::floor(run_phase), sprint_phase - std::floor(sprint_phase), 0.01);
    // The keep flag holds the animation.
    p.anim_flags |= 4;
    set_player_speed(p, 10);
    set_gait_anim(p);
    EXPECT_EQ(p.anim_index, 4u);
}

TEST_F(Locomotion, TheOfficialHoldingTheBallTakesTheGaitsWithTheBall) {
    // He carries the ball as a player does: idle, walk, jog, run and sprint with it, and a gait he is in
    // plays on from frame to frame rather than being started again each time it is looked at.
    MatchPlayer& u = official(1);
    match_state.roles.ball_official = ref_of(u);
    match_state.roles.ball_carrier = NO_PLAYER;
    for (const auto& [speed, anim] : {std::pair{0, 5u}, {1, 6u}, {6, 7u}, {12, 8u}, {17, 9u}}) {
        u.flags = 0;
        u.anim_index = 200;
        set_player_speed(u, static_cast<uint16_t>(speed));
        set_gait_anim(u);
        EXPECT_EQ(u.anim_index, anim) << "speed " << speed << " of " << u.top_speed;
        if (anim == 5u)
            continue;
        u.anim_frame = 3 << 16;
        set_gait_anim(u);
        EXPECT_EQ(u.anim_index, anim) << "speed " << speed;
        EXPECT_EQ(u.anim_frame, 3 << 16) << "speed " << speed;
    }
    // Once he lets it go, he walks without it.
    match_state.roles.ball_official = NO_PLAYER;
    set_player_speed(u, 6);
    set_gait_anim(u);
    EXPECT_EQ(u.anim_index, 2u);
}

TEST_F(Locomotion, SpeedCapsByDistanceAndTurn) {
    struct Case {
        int16_t dx;
        uint8_t facing;
        int16_t desired; // of a top speed of 100 at 100 %
    };
    p.top_speed = 100;
    p.steer_facing = 64;
    for (const Case c : {Case{1535, 64, 80},
                         {219, 64, 20},
                         {220, 64, 30},
                         {1536, 64, 100},
                         {5000, 192, 10},
                         {5000, 64 - 16, 70},
                         {5000, 64 + 40, 55},
                         {5000, 208, 25}}) {
        p.to_target_x = c.dx;
        p.to_target_y = 0;
        p.facing = c.facing;
        p.speed_percent = 100;
        update_player_steering(p);
        EXPECT_EQ(p.desired_speed, c.desired) << c.dx << " facing " << int{c.facing};
    }
    EXPECT_EQ(p.flags2 & FLAGS2_NEAR_TARGET, 0);
    p.facing = 64;
    p.to_target_x = 1536;
    update_player_steering(p);
    EXPECT_NE(p.flags2 & FLAGS2_NEAR_TARGET, 0);
    p.to_target_x = 0;
    update_player_steering(p);
    EXPECT_EQ(p.desired_speed, 0);
    EXPECT_EQ(p.desired_vel_x, 0);
    // The wanted velocity along his facing, to the full 16.16 (the 8.8 table would give 70 + 46080/65536).
    orb::gfx2d::build_sin_cos_tables();
    p.facing = p.steer_facing = 32;
    p.to_target_x = 5000;
    update_player_steering(p);
    ASSERT_EQ(p.desired_speed, 100);
    const double along = 100.0 * 65536 * std::sqrt(0.5);
    EXPECT_NEAR(p.desired_vel_x * 65536.0 + p.steering_words[0], along, 64.0);
    EXPECT_NEAR(p.desired_vel_y * 65536.0 + p.steering_words[1], along, 64.0);
}

// The phase sets whose pace he wants: the first official's or the scuffle's, or his own scaled by his
// wear; a pending disposal holds everyone to 25. At the toss nobody is held to a pace, the set kicker
// neither.
TEST_F(Locomotion, WantedSpeedByPhase) {
    struct Case {
        uint8_t phase;
        bool fighter;
        bool set_kicker;
        uint32_t disposal_pending;
        int16_t desired; // of a top speed of 30 at 100 %, worn to 245 / 255 when scaled
    };
    for (const Case c : {Case{1, false, false, 0, 28},
                         {41, false, false, 0, 28},
                         {45, false, false, 0, 28},
                         {2, false, false, 0, 30},
                         {10, false, false, 0, 23},
                         {37, false, false, 0, 23},
                         {47, true, true, 0, 23},
                         {3, true, false, 0, 18},
                         {3, false, false, 0, 30},
                         {22, false, true, 0, 30},
                         {23, false, true, 0, 30},
                         {22, false, false, 0, 30},
                         {1, false, false, 1, 25}}) {
        SetUp();
        match_state.phase = c.phase;
        official(0).top_speed = 23;
        std::fill(p.condition, p.condition + 8, 10);
        match_state.globals.fighters[0] = c.fighter ? ref_of(p) : NO_PLAYER;
        match_state.roles.set_kicker = c.set_kicker ? ref_of(p) : NO_PLAYER;
        match_state.motion.disposal_pending = c.disposal_pending;
        p.to_target_x = 5000;
        p.facing = p.steer_facing = 64;
        update_player_steering(p);
        EXPECT_EQ(p.desired_speed, c.desired) << int{c.phase} << " fighter " << c.fighter << " kicker "
                                              << c.set_kicker << " pending " << c.disposal_pending;
    }
}

TEST_F(Locomotion, TurnAnimationsBySpeedAngleAndDistance) {
    struct Case {
        uint16_t speed;
        int turn;
        int16_t distance;
        uint32_t anim; // 0: no turn animation
    };
    const Case cases[] = {
        {23, 30, 1281, 125}, {23, -30, 1281, 124}, {23, 30, 1280, 0},  {23, 60, 769, 127},
        {23, -60, 769, 126}, {23, 110, 2560, 128}, {23, 110, 2559, 0}, {22, 30, 5000, 0},
        {0, 60, 100, 122},   {0, -60, 100, 121},   {0, 113, 100, 123}, {0, -120, 100, 123},
        {0, 112, 100, 0},    {0, 40, 100, 0},      {10, 60, 5000, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        p.facing = 64;
        p.steer_facing = static_cast<uint16_t>((64 + c.turn) & 255);
        p.to_target_x = c.distance;
        set_player_speed(p, c.speed);
        p.top_speed = 40;
        turn_player(p);
        if (c.anim == 0) {
            EXPECT_EQ(p.turn_word, 0u) << c.speed << " " << c.turn << " " << c.distance;
            EXPECT_TRUE(p.anim_index < 121 || p.anim_index > 128);
        } else {
            EXPECT_EQ(p.anim_index, c.anim) << c.speed << " " << c.turn << " " << c.distance;
            EXPECT_EQ(p.turn_word, 1u);
        }
    }
    // Each turn leaves him facing where it turned him, at its speed.
    struct Leaves {
        uint32_t anim;
        int turn;
        uint16_t speed;
    };
    for (const Leaves l : {Leaves{121, -64, 0},
                           {122, 64, 0},
                           {123, 128, 0},
                           {124, -32, 22},
                           {125, 32, 22},
                           {126, -64, 22},
                           {127, 64, 22},
                           {128, 128, 22}}) {
        SetUp();
        p.facing = 64;
        set_player_anim(p, l.anim, 0, 1.0);
        p.turn_word = 1;
        for (int i = 0; i < 200 && p.anim_index == l.anim; ++i)
            advance_player_anim(p);
        EXPECT_NE(p.anim_index, l.anim);
        EXPECT_LE(angle_difference(static_cast<uint8_t>(p.facing), static_cast<uint8_t>(64 + l.turn)), 1)
            << l.anim << " faces " << p.facing;
        EXPECT_EQ(p.steer_facing, p.facing);
        EXPECT_EQ(player_speed(p), l.speed) << l.anim;
        EXPECT_EQ(p.turn_word, 0u);
    }
}

TEST_F(Locomotion, TurnRate) {
    struct Case {
        uint16_t speed;
        uint16_t top;
        int16_t distance;
        bool human;
        int moved;
    };
    for (const Case c : {Case{0, 30, 5000, false, 7},
                         {15, 30, 5000, false, 4},
                         {30, 30, 5000, false, 1},
                         {40, 30, 5000, false, 1},
                         {30, 0, 5000, false, 1},
                         {15, 30, 5000, true, 8},
                         {15, 30, 1280 - 256, false, 6}}) {
        SetUp();
        p.flags = c.human ? PLAYER_FLAG_HUMAN : 0;
        set_player_anim(p, 1, 0, 1.0);
        p.facing = 64;
        p.steer_facing = 64 + 50;
        p.to_target_x = c.distance;
        p.arrived = 0;
        p.top_speed = c.top;
        set_player_speed(p, c.speed);
        turn_player(p);
        EXPECT_EQ(p.facing, 64 + c.moved) << c.speed << "/" << c.top;
    }
}

// A still ball lying against a goal post: the man stood off it beside the post must still turn to face
// it, while a man running at the post is steered round it.
TEST_F(Locomotion, StandingBesidePostTurnsFreelyRunningRoundsIt) {
    struct Case {
        uint16_t speed;
        bool faces_ball;
    };
    for (const Case c : {Case{0, true}, {12, false}}) {
        SetUp();
        set_player_anim(p, 1, 0, 1.0);
        p.x = GOAL_LINE_X + 105;
        p.y = 939; // 120 off the post at 819
        p.facing = 77;
        p.steer_facing = 113; // the ball, at the post's foot
        p.to_target_x = 6;
        p.to_target_y = -12;
        p.arrived = 0;
        p.top_speed = 30;
        set_player_speed(p, c.speed);
        for (int tick = 0; tick < 20; ++tick)
            turn_player(p);
        EXPECT_EQ(p.facing == 113, c.faces_ball) << "speed " << c.speed << " faces " << p.facing;
    }
}

TEST_F(Locomotion, SpeedingUpAndSlowingDown) {
    constexpr int32_t STEP = 15700; // the step of a man without a record
    struct Case {
        const char* name;
        uint16_t flags;
        int16_t sprint;
        uint16_t state;
        bool near;
        bool fighter;
        int32_t from;
        int16_t desired;
        int32_t to;
    };
    const Case cases[] = {
        {"computer", 0, 0, 6, false, false, 10 << 16, 20, (10 << 16) + STEP * 6 / 10},
        {"human", PLAYER_FLAG_HUMAN, 0, 6, false, false, 10 << 16, 20, (10 << 16) + STEP * 4},
        {"sprinting", 0, 5, 6, false, false, 10 << 16, 20, (10 << 16) + STEP * 4},
        {"receiving", 0, 0, 23, false, false, 10 << 16, 20, (10 << 16) + STEP * 8},
        {"scuffle", 0, 0, 6, false, true, 10 << 16, 20, (10 << 16) + STEP * 2},
        {"from a standstill", 0, 0, 6, false, false, 0, 20, (5 << 16) + STEP * 6 / 10},
        {"to the desired", PLAYER_FLAG_HUMAN, 0, 6, false, false, (20 << 16) - 100, 20, 20 << 16},
        {"slowing", 0, 0, 6, false, false, 20 << 16, 10, (20 << 16) - STEP * 2},
        {"slowing near", 0, 0, 6, true, false, 20 << 16, 10, (20 << 16) - STEP * 8},
        {"slowing human", PLAYER_FLAG_HUMAN, 0, 6, false, false, 20 << 16, 10, (20 << 16) - STEP * 4},
    };
    for (const Case& c : cases) {
        SetUp();
        set_player_anim(p, 2, 0, 1.0);
        p.flags = c.flags;
        p.sprint_ticks = c.sprint;
        p.ai_state = c.state;
        p.flags2 = c.near ? FLAGS2_NEAR_TARGET : 0;
        match_state.globals.fighters[0] = c.fighter ? ref_of(p) : NO_PLAYER;
        p.to_target_x = 10000;
        p.run_speed = c.from;
        p.desired_speed = c.desired;
        p.facing = 64;
        const int16_t x = p.x;
        accelerate_player(p);
        EXPECT_EQ(p.run_speed, c.to) << c.name;
        EXPECT_EQ(p.vel_x, c.to >> 16) << c.name;
        EXPECT_EQ(p.x, x + (c.to >> 16) + (p.x_frac < static_cast<uint16_t>(c.to) ? 1 : 0)) << c.name;
    }
    // Near his target he may go no faster than a sixteenth of the distance.
    SetUp();
    p.run_speed = 20 << 16;
    p.desired_speed = 20;
    p.to_target_x = 160;
    accelerate_player(p);
    EXPECT_EQ(p.desired_speed, 10);
    EXPECT_LE(p.run_speed, 10 << 16);
}

// Worn and tired enough that his tiredness outweighs his acceleration, a man's speed stays where it is:
// slowing down must not speed him up, nor speeding up slow him down.
TEST_F(Locomotion, TirednessBeyondTheAccelerationLeavesTheSpeedAlone) {
    for (const auto& [from, desired] : {std::pair{20 << 16, 10}, std::pair{10 << 16, 20}}) {
        SetUp();
        set_player_anim(p, 2, 0, 1.0);
        p.ai_state = 6;
        p.condition[1] = p.condition[2] = p.condition[5] = 200; // a step of 15700 x 55 / 255 = 3386
        p.fatigue = 8000;
        p.to_target_x = 10000;
        p.run_speed = from;
        p.desired_speed = static_cast<int16_t>(desired);
        p.facing = 64;
        accelerate_player(p);
        EXPECT_EQ(p.run_speed, from) << "from " << (from >> 16) << " to " << desired;
    }
}

// A man charges a standing kick down only when he faces into it; in a turn, he faces where the turn will
// leave him.
TEST_F(Locomotion, AChargeDownJudgesATurningManByWhereHisTurnLeavesHim) {
    MatchPlayer& kicker = man(1, 0);
    MatchPlayer& q = man(0, 3);
    const auto charges = [&](uint8_t facing, bool turning) {
        kicker.x = kicker.y = 0;
        kicker.flags = PLAYER_FLAG_KICKING;
        kicker.anim_index = 21;
        kicker.target_facing = 64;
        match_state.roles.ball_carrier = ref_of(kicker);
        q.flags = 0;
        q.anim_index = turning ? 123 : 0; // a turn the other way round
        q.turn_word = turning ? 1 : 0;
        q.facing = facing;
        q.ball_distance = 1000;
        q.order_count = 0;
        ai_charge_down(q);
        return q.order_count == 1 && q.orders[0].code == 19;
    };
    // Where a man facing the kick charges it: found along the line of the kick.
    q.y = 0;
    bool found = false;
    for (int x = 200; x < 4000 && !found; x += 32) {
        q.x = static_cast<int16_t>(x);
        found = charges(192, false);
    }
    ASSERT_TRUE(found);
    EXPECT_FALSE(charges(64, false)) << "facing away";
    q.anim_index = 123;
    q.facing = 64;
    const uint8_t end = turn_end_heading(q);
    ASSERT_GE(std::abs(static_cast<int8_t>(static_cast<uint8_t>(end - 64))), 100) << "a half turn";
    EXPECT_TRUE(charges(64, true)) << "turning to face it, from " << int{end};
    EXPECT_EQ(q.turn_word, 0u) << "out of his turn";
    EXPECT_FALSE(charges(192, true)) << "turning away from it";
}

// A man in the air carried past the edge of the 16-bit field stays at the edge: his position must not
// overflow and wrap him to the other end of the world.
TEST_F(Locomotion, AManInTheAirStopsAtTheEdgeOfTheRange) {
    for (const int16_t dir : {int16_t{-1}, int16_t{1}}) {
        SetUp();
        p.flags = PLAYER_FLAG_AIRBORNE;
        p.z = 500;
        p.x = static_cast<int16_t>(dir * 32760);
        p.y = static_cast<int16_t>(-dir * 32760);
        p.vel_x = static_cast<int16_t>(dir * 40);
        p.vel_y = static_cast<int16_t>(-dir * 40);
        accelerate_player(p);
        EXPECT_EQ(p.x, dir < 0 ? INT16_MIN : INT16_MAX);
        EXPECT_EQ(p.y, dir < 0 ? INT16_MAX : INT16_MIN);
        // At the very end of the range, fraction and all.
        EXPECT_EQ(p.x_frac, dir < 0 ? 0 : 0xFFFF);
        EXPECT_EQ(p.y_frac, dir < 0 ? 0xFFFF : 0);
    }
}

// A man in the air loses 42824 (16.16) of upward speed a tick and his height changes by that speed less
// 21412; he lands, standing in state 0 where he is, on the tick his height would fall below 0.
TEST_F(Locomotion, AJumpFallsByItsGravityAndLandsBelowTheGround) {
    constexpr int32_t GRAVITY = 42824, HALF_GRAVITY = 21412;
    const auto fixed = [](int16_t whole, uint16_t fraction) {
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(whole)) << 16 | fraction);
    };
    struct Case {
        const char* name;
        int32_t z, vz; // 16.16
        bool lands;
    };
    for (const Case c : {Case{"at rest high up", 500 << 16, 0, false},
                         {"rising off the ground", 0, 6 << 16, false},
                         {"falling", 100 << 16, -(3 << 16), false},
                         {"level with the ground after the tick", GRAVITY + HALF_GRAVITY, 0, false},
                         {"one fraction short of it", GRAVITY + HALF_GRAVITY - 1, 0, true}}) {
        SetUp();
        p.flags = PLAYER_FLAG_AIRBORNE;
        p.ai_state = 80;
        p.x = 1000;
        p.y = 2000;
        p.target_x = 3000;
        p.z = static_cast<int16_t>(c.z >> 16);
        p.z_frac = static_cast<uint16_t>(c.z & 0xFFFF);
        p.vel_z = static_cast<int16_t>(c.vz >> 16);
        p.vel_z_frac = static_cast<uint16_t>(c.vz & 0xFFFF);
        accelerate_player(p);
        if (c.lands) {
            EXPECT_EQ(p.flags & PLAYER_FLAG_AIRBORNE, 0) << c.name;
            EXPECT_EQ(fixed(p.z, p.z_frac), 0) << c.name;
            EXPECT_EQ(fixed(p.vel_z, p.vel_z_frac), 0) << c.name;
            EXPECT_EQ(p.ai_state, 0) << c.name;
            EXPECT_EQ(p.target_x, p.x) << c.name;
            EXPECT_EQ(p.target_y, p.y) << c.name;
        } else {
            EXPECT_NE(p.flags & PLAYER_FLAG_AIRBORNE, 0) << c.name;
            EXPECT_EQ(fixed(p.vel_z, p.vel_z_frac), c.vz - GRAVITY) << c.name;
            EXPECT_EQ(fixed(p.z, p.z_frac), c.z + c.vz - GRAVITY - HALF_GRAVITY) << c.name;
            EXPECT_EQ(p.ai_state, 80) << c.name;
        }
    }
}

TEST_F(Locomotion, FatigueStaysInItsRange) {
    p.record = 1;
    teams::PlayerRecord& record = *teams::player_record(1);
    teams::set_player_attribute(record, 15, 15000);
    struct Case {
        int16_t stamina;
        int16_t fatigue;
        uint16_t speed;
        int16_t after;
    };
    for (const Case c : {Case{0, 8159, 30, 8160},
                         {0, 8000, 30, 8007},
                         {0, 100, 8, 100},
                         {160, 3, 8, 0},
                         {160, 100, 8, 80},
                         {242, 100, 30, 100},
                         {4095, 100, 30, 100}}) {
        teams::set_rating_word(record, 24, c.stamina);
        p.fatigue = c.fatigue;
        p.run_speed = c.speed << 16;
        p.desired_speed = static_cast<int16_t>(c.speed);
        p.to_target_x = 10000;
        accelerate_player(p);
        EXPECT_EQ(p.fatigue, c.after) << c.stamina << " " << c.fatigue;
        EXPECT_GE(p.fatigue, 0);
        EXPECT_LE(p.fatigue, 8160);
    }
    teams::set_player_attribute(record, 15, 0);
}

TEST_F(Locomotion, SprintStaminaAndCoolDown) {
    p.record = 1;
    teams::PlayerRecord& record = *teams::player_record(1);
    record.bytes[teams::RECORD_RATING_BYTE] = 100;
    teams::set_rating_word(record, 24, 150);
    // Stamina drains while sprinting, recovers toward his own value.
    p.sprint_ticks = 10;
    p.sprint_stamina = 50;
    update_player_motion(p);
    EXPECT_EQ(p.sprint_stamina, 49);
    EXPECT_EQ(p.sprint_ticks, 9);
    EXPECT_EQ(p.speed_percent, 100); // a computer team against a computer team
    p.sprint_ticks = 0;
    update_player_motion(p);
    EXPECT_EQ(p.sprint_stamina, 50);
    p.sprint_stamina = 100;
    update_player_motion(p);
    EXPECT_EQ(p.sprint_stamina, 100);
    // The sprint's end starts the cool-down; a human walks on at 90 %, with the ball 70 %.
    p.sprint_ticks = 1;
    update_player_motion(p);
    EXPECT_GE(p.sprint_cooldown, 317 - 150);
    EXPECT_LE(p.sprint_cooldown, 317 - 150 + 7);
    const int16_t cooling = p.sprint_cooldown;
    update_player_motion(p);
    EXPECT_EQ(p.sprint_cooldown, cooling - 1);
    p.sprint_cooldown = 0;
    p.flags = PLAYER_FLAG_HUMAN;
    match_state.roles.ball_carrier = ref_of(p);
    p.sprint_ticks = 1;
    update_player_motion(p);
    EXPECT_EQ(p.sprint_cooldown, 317 - 150);
    EXPECT_EQ(p.speed_percent, 70);
    // A human side's sprint against the computer.
    match_state.teams[0].controller_count = 1;
    teams::match_settings.difficulty = 50;
    p.sprint_cooldown = 0;
    p.sprint_ticks = 5;
    update_player_motion(p);
    EXPECT_EQ(p.speed_percent, 125 - 10 + 10);
    record.bytes[teams::RECORD_RATING_BYTE] = 0;
}

TEST_F(Locomotion, WantedSpeedsByStateAndPhase) {
    struct Case {
        const char* name;
        uint8_t phase;
        uint16_t state;
        int slot;
        bool carrier;
        uint16_t percent;
    };
    const Case cases[] = {
        {"bench in phase 52", 52, 6, 18, false, 200},
        {"bench", 1, 6, 18, false, 100},
        {"no order", 1, 0, 0, false, 90},
        {"support", 1, 2, 0, false, 90},
        {"place in open play", 1, 6, 0, false, 80},
        {"place at a set shot", 60, 6, 0, true, 100},
        {"place, no carrier", 60, 6, 0, false, 80},
        {"place elsewhere", 5, 7, 0, false, 100},
        {"walk", 1, 53, 0, false, 25},
        {"set play", 1, 48, 0, false, 70},
        {"kick-out phase", 59, 6, 0, false, 400},
        {"mark", 1, 87, 0, false, 55},
        {"guard with no ball in the air", 1, 80, 0, false, 35},
    };
    for (const Case& c : cases) {
        SetUp();
        match_state.globals.player_count_per_team = TEAM_SLOTS;
        MatchPlayer& q = man(0, c.slot);
        match_state.lists.player_array[0] = ref_of(q);
        match_state.phase = c.phase;
        q.ai_state = c.state;
        q.speed_percent = 55;
        match_state.roles.ball_carrier = c.carrier ? ref_of(man(1, 3)) : NO_PLAYER;
        set_wanted_speeds();
        EXPECT_EQ(q.speed_percent, c.percent) << c.name;
    }
    // A human-driven man walks at 90 % unless sprinting; a man off the field keeps his.
    SetUp();
    p.flags = PLAYER_FLAG_HUMAN;
    p.speed_percent = 55;
    set_wanted_speeds();
    EXPECT_EQ(p.speed_percent, 90);
    p.sprint_ticks = 4;
    p.speed_percent = 120;
    set_wanted_speeds();
    EXPECT_EQ(p.speed_percent, 120);
    MatchPlayer& off = man(0, 1);
    off.off_field = 1;
    off.speed_percent = 33;
    set_wanted_speeds();
    EXPECT_EQ(off.speed_percent, 33);
}

TEST_F(Locomotion, AttributeScaledByKindAndDifficulty) {
    EXPECT_EQ(attribute_scaled(p, 1000, 4), 1000);
    const uint8_t worn[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    std::copy(worn, worn + 8, p.condition);
    struct Case {
        int kind;
        int32_t c;
    };
    for (const Case k : {Case{0, 45}, {9, 45}, {4, 57}, {6, 45}, {7, 40}, {11, 36}, {10, 45}, {13, 0}})
        EXPECT_EQ(attribute_scaled(p, 1000, k.kind), 1000 * (255 - k.c) / 255) << k.kind;
    // Computer men against a human side, by difficulty; officials are never scaled.
    std::fill(p.condition, p.condition + 8, 0);
    match_state.teams[1].controller_count = 1;
    teams::match_settings.difficulty = 50;
    EXPECT_EQ(attribute_scaled(p, 1000, 4), 1050);
    teams::match_settings.difficulty = 0;
    EXPECT_EQ(attribute_scaled(p, 1000, 4), 800);
    EXPECT_EQ(attribute_scaled(man(1, 0), 1000, 4), 1000);
    official(0).condition[3] = 200;
    EXPECT_EQ(attribute_scaled(official(0), 1000, 0), 1000);
}

TEST_F(Locomotion, ContactSeparation) {
    MatchPlayer& q = man(1, 0);
    // Walking back, he pushes the man behind him away.
    p.x = 0;
    p.y = 0;
    p.facing = 64;
    q.x = -100;
    q.y = 10;
    set_player_anim(p, 257, 0, 1.0);
    resolve_player_contact(p);
    EXPECT_NEAR(hypot_int(q.x - p.x, q.y - p.y), 180, 2);
    EXPECT_EQ(p.x, 0);
    // A man picking up keeps his place: the runner is put beside him...
    SetUp();
    p.x = 0;
    p.y = 0;
    p.facing = 64;
    set_player_anim(p, 2, 0, 1.0);
    set_player_speed(p, 10);
    q.x = 100;
    q.y = 0;
    set_player_anim(q, 239, 0, 1.0);
    resolve_player_contact(p);
    EXPECT_EQ(q.x, 100);
    EXPECT_NEAR(hypot_int(q.x - p.x, q.y - p.y), 180, 2);
    // ...unless the runner picks up too and is nearer the ball.
    set_player_anim(p, 240, 0, 1.0);
    p.x = 0;
    p.ball_distance = 10;
    q.ball_distance = 300;
    resolve_player_contact(p);
    EXPECT_EQ(p.x, 0); // not a moving animation: nothing
    set_player_anim(p, 2, 0, 1.0);
    p.ai_state = 23;
    q.ai_state = 23;
    set_player_anim(q, 2, 0, 1.0);
    q.x = 100;
    q.y = 0;
    resolve_player_contact(p);
    EXPECT_EQ(p.x, 0);
    EXPECT_NEAR(q.x, 180, 2);
    // Running squarely into each other slows both to a stop, then slides them apart.
    SetUp();
    p.x = 0;
    p.y = 0;
    p.facing = 64;
    q.x = 120;
    q.y = 0;
    q.facing = 192;
    set_player_anim(p, 3, 0, 1.0);
    set_player_anim(q, 3, 0, 1.0);
    set_player_speed(p, 20);
    set_player_speed(q, 20);
    resolve_player_contact(p);
    EXPECT_LT(player_speed(p), 20);
    EXPECT_LT(player_speed(q), 20);
    EXPECT_GE(hypot_int(q.x - p.x, q.y - p.y), 175);
    EXPECT_NE(p.side_step, 0);
    // A man standing free in his way is slid round, not run into: nobody slows.
    SetUp();
    p.facing = 64;
    q.x = static_cast<int16_t>(p.x + 100);
    q.y = static_cast<int16_t>(p.y + 60);
    set_player_anim(p, 3, 0, 1.0);
    set_player_speed(p, 20);
    resolve_player_contact(p);
    EXPECT_EQ(player_speed(p), 20);
    EXPECT_GE(hypot_int(q.x - p.x, q.y - p.y), 175);
    // Nobody within reach: the side step is forgotten.
    q.x = 5000;
    p.side_step = 3;
    resolve_player_contact(p);
    EXPECT_EQ(p.side_step, 0);
}

// Two men in contact are parted by the slide: the runner is put 175 from the man he meets, on the line
// from him turned by the side step, and the other is then put 180 from the runner, unless he is tackling
// (state 76) or held in a tackle.
TEST_F(Locomotion, TheContactSlidePutsTheRunner175FromTheOther) {
    MatchPlayer& q = man(1, 0);
    struct Case {
        const char* name;
        uint16_t state;
        uint16_t flags2;
        bool pushed;
    };
    for (const Case c : {Case{"a free man", 0, 0, true},
                         {"a tackler", 76, 0, false},
                         {"a man held", 0, FLAGS2_HELD, false}}) {
        SetUp();
        p.x = p.y = 0;
        p.facing = 64;
        set_player_anim(p, 3, 0, 1.0);
        set_player_speed(p, 20);
        q.x = 100;
        q.y = 0;
        q.ai_state = c.state;
        q.flags2 = c.flags2;
        resolve_player_contact(p);
        ASSERT_NE(p.side_step, 0) << c.name;
        // Where the runner went is measured from where the other stood when they met.
        EXPECT_NEAR(hypot_int(p.x - 100, p.y), 175, 1) << c.name;
        EXPECT_LE(angle_difference(angle_to(p.x - 100, p.y), static_cast<uint8_t>(192 + p.side_step)), 1)
            << c.name;
        if (c.pushed) {
            EXPECT_NEAR(hypot_int(q.x - p.x, q.y - p.y), 180, 1) << c.name;
        } else {
            EXPECT_EQ(q.x, 100) << c.name;
            EXPECT_EQ(q.y, 0) << c.name;
        }
    }
}

TEST_F(Locomotion, TargetsAreKeptApart) {
    // Six men heading for nearly the same point.
    for (int i = 0; i < 6; ++i) {
        MatchPlayer& q = man(0, i);
        q.x = static_cast<int16_t>(-3000 + i * 300);
        q.y = -3000;
        send(q, 2000 + i * 20, 2000);
        steer_player(q, 42);
        match_state.lists.player_array[i] = ref_of(q);
    }
    match_state.lists.player_array_count = 12;
    for (int t = 0; t < 8; ++t)
        update_heading_to_targets();
    for (int i = 0; i < 6; ++i)
        for (int j = i + 1; j < 6; ++j) {
            const MatchPlayer& a = man(0, i);
            const MatchPlayer& b = man(0, j);
            EXPECT_GE(hypot_int(a.target_x - b.target_x, a.target_y - b.target_y), 241) << i << " " << j;
        }
    // The moved men head for their new targets.
    for (int i = 0; i < 6; ++i) {
        const MatchPlayer& q = man(0, i);
        EXPECT_EQ(q.steer_facing, angle_to(q.target_x - q.x, q.target_y - q.y)) << i;
    }
}

TEST_F(Locomotion, KeepsOutOfTheRestartSquare) {
    FormationTable& table = match_state.conditions.formations[0];
    // Outside the square: he goes to his spot.
    table.points[0][0] = 8000;
    table.points[0][1] = 100;
    keep_out_of_square(p);
    ASSERT_EQ(p.order_count, 1);
    EXPECT_EQ(p.orders[0].x, 8000);
    EXPECT_EQ(p.orders[0].y, 100);
    // Inside: onto the nearer edge, rounded to a step.
    p.order_count = 0;
    table.points[0][0] = 3000;
    table.points[0][1] = -1000;
    keep_out_of_square(p);
    ASSERT_EQ(p.order_count, 1);
    EXPECT_EQ(p.orders[0].code, 20);
    EXPECT_EQ(p.orders[0].priority, 255);
    EXPECT_EQ(p.orders[0].x, 6144);
    EXPECT_EQ(p.orders[0].y, -1152);
    // A target there moves him along the edge.
    man(0, 5).target_x = 6144;
    man(0, 5).target_y = -1152;
    p.order_count = 0;
    keep_out_of_square(p);
    EXPECT_EQ(p.orders[0].x, 6144);
    EXPECT_EQ(std::abs(p.orders[0].y + 1152), 384);
    // An edge taken all along: one lap, and the least crowded spot.
    for (int s = 0; s < FIELD_POSITIONS; ++s)
        for (int t = 0; t < TEAM_COUNT; ++t) {
            MatchPlayer& q = man(t, s);
            if (&q == &p)
                continue;
            q.target_x = 6144;
            q.target_y = static_cast<int16_t>(-5760 + ((s * 2 + t) % 31) * 384);
        }
    p.order_count = 0;
    keep_out_of_square(p);
    ASSERT_EQ(p.order_count, 1);
    EXPECT_EQ(p.orders[0].x, 6144);
}

} // namespace
