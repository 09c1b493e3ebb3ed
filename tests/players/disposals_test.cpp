#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "competition/competition.h"
#include "match/awards.h"
#include "match/ball.h"
#include "match/ball_flight.h"
#include "motion_fixture.h"
#include "players/disposals.h"
#include "players/player_ai.h"
#include "players/skeleton.h"

namespace {

using namespace orb::match;
using namespace orb::players;

class Disposals : public orbtest::MotionTest {
protected:
    MatchPlayer& kicker = man(0, 2);
    MatchPlayer& mate = man(0, 3);
    void SetUp() override {
        MotionTest::SetUp();
        seed_random();
        orb::teams::game_type = 1;
        kicker.x = 0;
        kicker.y = 0;
        kicker.facing = 64;
        match_state.roles.ball_carrier = ref_of(kicker);
    }
};

TEST(KickAnim, BySpeedAngleAndDistance) {
    struct Case {
        int32_t speed, turn, d;
        uint32_t anim;
        int32_t offset;
        bool stands;
    };
    const Case cases[] = {
        {17, 0, 1000, 21, 0, true},
        {18, 0, 1000, 22, 0, false},
        {18, 19, 7679, 22, 0, false},
        {18, 0, 7680, 238, 0, false},
        {18, 20, 1000, 237, 20, false},
        {18, -40, 1000, 238, -20, false},
        // Too far round at speed he kicks standing, but is not stopped dead.
        {30, 41, 1000, 21, 0, false},
        {30, -41, 1000, 21, 0, false},
    };
    for (const Case& c : cases) {
        int32_t offset = 99;
        bool stands = false;
        EXPECT_EQ(choose_kick_anim(c.speed, c.turn, c.d, offset, stands), c.anim) << c.speed << " " << c.turn;
        EXPECT_EQ(stands, c.stands) << c.speed << " " << c.turn;
        if (c.anim == 237 || c.anim == 238) {
            EXPECT_EQ(offset, c.anim == 237 ? 20 : -20);
        } else {
            EXPECT_EQ(offset, 0);
        }
    }
}

TEST_F(Disposals, KickCountsAndTheStandingKickStopsHim) {
    struct Case {
        int16_t mate_x;
        int long_kicks;
        int short_kicks;
    };
    for (const Case& c : {Case{12000, 1, 0}, Case{6000, 0, 0}, Case{3000, 0, 1}}) {
        SetUp();
        mate.x = c.mate_x;
        mate.y = 0;
        kicker.target_player = ref_of(mate);
        kicker.ai_state = 49;
        set_player_speed(kicker, 10);
        kicker.vel_x = 10;
        player_ai_step(kicker);
        EXPECT_EQ(match_state.teams[0].kicks, 1);
        EXPECT_EQ(match_state.teams[0].passes, 1);
        EXPECT_EQ(kicker.stat_counts_a[0], c.long_kicks);
        EXPECT_EQ(kicker.stat_counts_a[1], c.short_kicks);
        EXPECT_EQ(kicker.anim_index, 21u);
        EXPECT_EQ(player_speed(kicker), 0);
        EXPECT_EQ(kicker.vel_x, 0);
        EXPECT_EQ(kicker.flags & 0x82, 0x82);
        EXPECT_EQ(kicker.kick_receiver, ref_of(mate));
        EXPECT_EQ(kicker.kick_target_x, c.mate_x);
        EXPECT_EQ(match_state.ai.last_action, 49);
    }
    // A set shot keeps its own kick and counts like any other: facing his mate 12000 along +x, the
    // kick is away at once.
    SetUp();
    mate.x = 12000;
    mate.y = 0;
    kicker.target_player = ref_of(mate);
    kicker.target_x = mate.x;
    kicker.target_y = mate.y;
    kicker.ai_state = 43;
    player_ai_step(kicker);
    EXPECT_EQ(kicker.anim_index, 24u);
    EXPECT_EQ(match_state.teams[0].kicks, 1);
    EXPECT_EQ(match_state.teams[0].passes, 1);
    EXPECT_EQ(kicker.stat_counts_a[0], 1);
    // The quiz game counts no kicks.
    SetUp();
    orb::teams::game_type = 10;
    kicker.ai_state = 18;
    kicker.target_x = 5000;
    player_ai_step(kicker);
    EXPECT_EQ(match_state.teams[0].kicks, 0);
    orb::teams::game_type = 1;
}

// Kicking from a run with his back half turned to the target, he kicks standing: his wanted run is taken
// from him and he slows from it, where a man too slow for a running kick stands at once.
TEST_F(Disposals, AKickTooFarRoundKeepsHisRunWhereASlowKickStopsHim) {
    struct Case {
        uint16_t speed;
        uint16_t facing; // the target lies along +x (64)
        bool stopped;
    };
    for (const Case& c : {Case{30, 64 + 41, false}, Case{30, 64 - 60, false}, Case{17, 64, true}}) {
        SetUp();
        kicker.facing = c.facing;
        set_player_speed(kicker, c.speed);
        kicker.vel_x = 7;
        kicker.desired_vel_x = 9;
        kicker.target_player = NO_PLAYER;
        kicker.target_x = 5000;
        kicker.target_y = 0;
        kicker.ai_state = 18;
        start_kick(kicker);
        EXPECT_EQ(kicker.anim_index, 21u) << c.facing;
        EXPECT_EQ(kicker.desired_vel_x, 0) << c.facing;
        EXPECT_EQ(player_speed(kicker), c.stopped ? 0 : c.speed) << c.facing;
        EXPECT_EQ(kicker.vel_x, c.stopped ? 0 : 7) << c.facing;
    }
}

// A man caught in a turn animation by a kick, handball or leap: the kick is chosen from as far round as
// the turn has taken him at its frame; the handball and the leap end the turn where it would have ended.
TEST_F(Disposals, ATurningManDisposesFromWhereHisTurnHasTakenHim) {
    constexpr uint32_t HALF_TURN = 128;
    const auto turned = [](int32_t frame) {
        return static_cast<uint16_t>((64 + std::lround(get_anim_heading_at(HALF_TURN, frame) / 64.0)) & 255);
    };
    const auto in_turn = [](MatchPlayer& p, int32_t frame) {
        p.facing = 64;
        set_player_anim(p, HALF_TURN, frame, 1.0);
        p.turn_word = 1;
    };
    const int32_t last = anim_length_frames(HALF_TURN) - 1;
    ASSERT_GE(angle_difference(static_cast<uint8_t>(turned(40)), 64), 41);
    ASSERT_NE(turned(last), turned(10));

    // The kick: the target lies where the turn has him facing at frame 40, 5000 away, so he kicks running
    // straight at it; from his facing before the turn it would be a standing kick.
    in_turn(kicker, 40);
    set_player_speed(kicker, 30);
    const auto at = static_cast<uint8_t>(turned(40));
    kicker.target_player = NO_PLAYER;
    kicker.target_x = static_cast<int16_t>(sin_mul(at, 5000));
    kicker.target_y = static_cast<int16_t>(cos_mul(at, 5000));
    kicker.ai_state = 18;
    start_kick(kicker);
    EXPECT_EQ(kicker.anim_index, 22u);
    EXPECT_EQ(kicker.turn_word, 0u);

    // The handball, early in the turn: he throws from the turn's end facing.
    SetUp();
    in_turn(kicker, 10);
    kicker.target_player = NO_PLAYER;
    kicker.target_x = 2000;
    kicker.ai_state = 22;
    start_handball(kicker);
    EXPECT_EQ(kicker.facing, turned(last));
    EXPECT_EQ(kicker.turn_word, 0u);

    // The leap with no animation of its own keeps the facing the turn's end gives him.
    SetUp();
    match_state.roles.ball_carrier = NO_PLAYER;
    in_turn(mate, 10);
    mate.ai_state = 61;
    marking_contest_step(mate);
    EXPECT_EQ(mate.facing, turned(last));
    EXPECT_EQ(mate.turn_word, 0u);
}

TEST_F(Disposals, AKickClearsTheGuardsOfTheLastDropPoint) {
    match_state.ai.kick_guard = ref_of(man(1, 4));
    match_state.ai.first_guard[1] = 1;
    kicker.target_x = 5000;
    kicker.target_y = 0;
    kicker.ai_state = 18;
    player_ai_step(kicker);
    EXPECT_EQ(match_state.ai.kick_guard, NO_PLAYER);
    EXPECT_EQ(match_state.ai.first_guard[1], 0);
}

TEST_F(Disposals, KickOffTheLineFromTheMarkIsTaken) {
    match_state.phase = 42;
    match_state.mark.x = 2000;
    match_state.mark.y = 0;
    struct Case {
        int16_t x;  // where he stands (he took the mark at 0)
        int16_t ty; // the target's y at x 10000
        bool taken;
    };
    // He kicks over the mark at (2000, 0): a target at (10000, 12000) is about 36 steps off that line.
    const Case cases[] = {{385, 12000, true}, {384, 12000, false}, {385, 0, false}};
    for (const Case& c : cases) {
        SetUp();
        match_state.phase = 42;
        match_state.mark.x = 2000;
        match_state.events.kick_taken = 0;
        kicker.mark_x = 0;
        kicker.mark_y = 0;
        kicker.x = c.x;
        kicker.target_x = 10000;
        kicker.target_y = c.ty;
        kicker.target_player = NO_PLAYER;
        start_kick(kicker);
        EXPECT_EQ(match_state.events.kick_taken, c.taken ? 1 : 0) << c.x << " " << c.ty;
        EXPECT_EQ(match_state.ai.clean_kick, c.taken ? 0 : 1) << c.x << " " << c.ty;
    }
}

TEST_F(Disposals, HandballLeadsTheReceiverAlongHisFacing) {
    mate.x = 1500;
    mate.y = 0;
    mate.facing = 64;
    set_player_speed(mate, 20);
    // Running on at his place's pace when the ball comes his way: he is off at once, at the pace of a
    // lead, before his first receiving tick.
    mate.target_x = 1500 + 7680;
    mate.target_y = 0;
    mate.to_target_x = 7680;
    mate.steer_facing = 64;
    mate.desired_speed = 0;
    kicker.target_player = ref_of(mate);
    kicker.ai_state = 22;
    player_ai_step(kicker);
    EXPECT_EQ(mate.desired_speed, 36);
    EXPECT_EQ(mate.ai_state, 23);
    EXPECT_EQ(mate.lead_flag, 1);
    EXPECT_EQ(mate.speed_percent, 120);
    EXPECT_EQ(mate.target_x, 1500 + 7680);
    EXPECT_EQ(mate.target_y, 0);
    EXPECT_EQ(match_state.teams[0].handballs, 1);
    EXPECT_EQ(match_state.teams[0].handball_targets, 1);
    EXPECT_EQ(kicker.flags & 0x84, 0x84);
    EXPECT_EQ(match_state.ai.last_handballer, ref_of(kicker));
    EXPECT_EQ(match_state.roles.ball_designated_player, ref_of(mate));
    // A standing receiver waits where he is.
    SetUp();
    mate.x = 1500;
    mate.y = 300;
    set_player_speed(mate, 0);
    kicker.target_player = ref_of(mate);
    kicker.ai_state = 12;
    player_ai_step(kicker);
    EXPECT_EQ(mate.target_x, 1500);
    EXPECT_EQ(mate.target_y, 300);
    // A thrower already busy with the ball does nothing.
    SetUp();
    kicker.flags = PLAYER_FLAG_HANDBALLING;
    kicker.ai_state = 22;
    player_ai_step(kicker);
    EXPECT_EQ(kicker.ai_state, 0);
    EXPECT_EQ(match_state.teams[0].handballs, 0);
}

// The receiver (state 23) and the man marking a ball in flight (state 87) run to where their catch meets
// the predicted flight, facing it at once, no faster than 2 and 1.3 times their top speed.
TEST_F(Disposals, CatchersRunToWhereTheFlightMeetsTheirCatch) {
    match_state.roles.ball_carrier = NO_PLAYER;
    MatchBall& ball = match_state.ball;
    ball.flags = BALL_FLAG_ACTIVE;
    ball.x = 0;
    ball.y = 0;
    ball.z = 200 << 16;
    struct Case {
        uint16_t state;
        int16_t desired_speed;
        uint32_t anim;
        int32_t cap_tenths;
        uint16_t kind; // the receiver follows a handball's flight, the marker an aimed kick's
    };
    const Case cases[] = {
        {23, 20, 44, 20, BALL_LONG_KICK}, {23, 0, 41, 20, BALL_LONG_KICK}, {87, 20, 44, 13, BALL_AIMED_KICK}};
    for (const Case& c : cases) {
        ball.x = 0;
        ball.y = 0;
        ball.z = 200 << 16;
        launch_kick(kicker, 20, 6000, 2000, angle_to(6000, 2000), 6325, 45, c.kind);
        ball.state |= BALL_MOVING;
        refresh_ball_prediction(ball);
        mate.x = 5000;
        mate.y = 2500;
        mate.facing = 64;
        // Standing, he takes the ball facing it, whatever his last order's heading.
        mate.ball_bearing = 96;
        mate.target_facing = 160;
        mate.top_speed = 30;
        mate.ai_state = c.state;
        mate.desired_speed = c.desired_speed;
        mate.flags = 0;
        match_state.ai.last_handballer = ref_of(kicker);
        int32_t x = 0;
        int32_t y = 0;
        const uint8_t facing = c.desired_speed != 0 || c.state == 87 ? 64 : 96;
        const int32_t n = plan_catch(mate, c.anim, facing, x, y);
        ASSERT_GT(n, 0) << c.state;
        player_ai_step(mate);
        EXPECT_EQ(mate.target_x, x) << c.state;
        EXPECT_EQ(mate.target_y, y) << c.state;
        const uint8_t at = angle_to(x - 5000, y - 2500);
        EXPECT_EQ(mate.facing, at) << c.state;
        EXPECT_EQ(mate.steer_facing, at) << c.state;
        EXPECT_EQ(mate.desired_speed,
                  std::min<int32_t>(hypot_int(x - 5000, y - 2500) / n, 30 * c.cap_tenths / 10))
            << c.state;
    }
    // Once the ball is at rest the receive is over.
    ball.state = BALL_AT_REST;
    mate.ai_state = 23;
    match_state.roles.ball_designated_player = ref_of(mate);
    player_ai_step(mate);
    EXPECT_EQ(mate.ai_state, 0);
    EXPECT_EQ(match_state.roles.ball_designated_player, NO_PLAYER);
}

TEST_F(Disposals, HandballAnimationByWhereTheReceiverWillBe) {
    struct Case {
        int16_t speed; // the thrower's
        int16_t mx, my;
        uint32_t anim;
    };
    // Facing +x (64): a receiver ahead takes the straight throw; one along +y (64 - 64) the first side
    // throw, one along -y its mirror.
    const Case cases[] = {
        {0, 2000, 0, 11},  {0, 0, 2000, 12},  {0, 0, -2000, 13},
        {10, 2000, 0, 16}, {10, 0, 2000, 17}, {10, 0, -2000, 18},
    };
    for (const Case& c : cases) {
        SetUp();
        set_player_speed(kicker, static_cast<uint16_t>(c.speed));
        mate.x = c.mx;
        mate.y = c.my;
        set_player_speed(mate, 0);
        kicker.target_player = ref_of(mate);
        EXPECT_EQ(choose_handball_anim(kicker), c.anim) << c.mx << " " << c.my;
    }

    // A receiver ahead running across: a lob is in the air long enough for him to be well round to the
    // side when it gets there, so it goes out of the side throw; a flat one reaches him still ahead.
    struct Lead {
        uint16_t elevation;
        uint8_t heading; // his run: 0 along +y, 128 along -y
        uint32_t anim;
    };
    for (const Lead c : {Lead{40, 0, 12}, Lead{40, 128, 13}, Lead{8, 0, 11}, Lead{8, 128, 11}}) {
        SetUp();
        set_player_speed(kicker, 0);
        mate.x = 1500;
        mate.y = 0;
        set_player_anim(mate, 3, 0, 1.0);
        mate.facing = c.heading;
        set_player_speed(mate, 25);
        mate.vel_x = static_cast<int16_t>(sin_mul(c.heading, 25));
        mate.vel_y = static_cast<int16_t>(cos_mul(c.heading, 25));
        kicker.target_player = ref_of(mate);
        kicker.target_facing = c.elevation;
        EXPECT_EQ(choose_handball_anim(kicker), c.anim)
            << "elevation " << c.elevation << " run " << int{c.heading};
    }
}

TEST_F(Disposals, MarkingLeapsByState) {
    struct Case {
        uint16_t state;
        uint32_t anim;
        uint16_t blend;
        uint16_t facing; // 30 the rest heading, 100 the planner's contest heading
    };
    const Case cases[] = {{57, 227, 0x2001, 30},  {58, 231, 0x2001, 100}, {59, 219, 0x4001, 30},
                          {60, 223, 0x4001, 100}, {62, 242, 0x1001, 30},  {63, 343, 0x1001, 100},
                          {66, 352, 0x1001, 100}, {67, 331, 0x1001, 100}, {70, 340, 0x1001, 100}};
    for (const Case& c : cases) {
        SetUp();
        match_state.roles.ball_carrier = NO_PLAYER;
        mate.ai_state = c.state;
        mate.contest_heading = 100;
        mate.target_facing = 30;
        mate.leap_flags = FLAGS2_SPOIL; // as the planner leaves a spoil's
        player_ai_step(mate);
        EXPECT_EQ(mate.anim_index, c.anim) << c.state;
        EXPECT_EQ(mate.blend_mode, c.blend) << c.state;
        // A catch's bits go on him at the take-off: without a pick-up bit his hands take nothing.
        EXPECT_EQ(mate.leap_flags, c.state <= 60 ? c.blend : FLAGS2_SPOIL) << c.state;
        EXPECT_EQ(mate.facing, c.facing) << c.state;
        EXPECT_EQ(mate.ai_state, 0);
        EXPECT_EQ(mate.landing_counter, 2);
        EXPECT_NE(mate.flags & PLAYER_FLAG_ONE_SHOT, 0);
    }
    // The man on the mark with his spoil under way finishes it instead of leaping.
    SetUp();
    match_state.roles.man_on_mark = ref_of(mate);
    set_player_anim(mate, 355, 0, 1.0);
    mate.flags |= PLAYER_FLAG_ONE_SHOT;
    mate.ai_state = 59;
    player_ai_step(mate);
    EXPECT_EQ(mate.anim_index, 357u);
}

} // namespace
