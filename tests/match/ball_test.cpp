// The ball's step: flight, the bounce handlers, rest, walls, posts, goals and behinds, the out-of-bounds
// bits and the launches other than kicks.
#include <gtest/gtest.h>

#include <iterator>
#include <set>

#include "match/ball.h"
#include "match/field.h"
#include "match_fixture.h"

namespace {

using namespace orb::match;
namespace presentation = orb::presentation;
namespace players = orb::players;

constexpr int32_t UNIT = 65536;

struct GroundCondition {
    float restitution;
    int32_t threshold;
    float friction;
};
constexpr GroundCondition CONDITIONS[4] = {
    {0.6f, 8, 0.6f}, {0.43f, 8, 0.65f}, {0.38f, 10, 0.75f}, {0.5f, 8, 0.7f}};

void use_condition(const GroundCondition& c) {
    match_state.conditions.ball_restitution = c.restitution;
    match_state.conditions.ball_rest_threshold = c.threshold;
    match_state.conditions.ground_friction = c.friction;
}

class Ball : public ::testing::Test {
protected:
    void SetUp() override {
        orbtest::reset_match_world();
        orbtest::set_up_match();
        build_field_tables();
        use_condition(CONDITIONS[0]);
    }

    // A free ball in flight at (x, y, height), whole units and units a tick.
    static MatchBall& fly(int32_t x, int32_t y, int32_t z, int32_t vx, int32_t vy, int32_t vz) {
        MatchBall& ball = match_state.ball;
        ball.flags = BALL_FLAG_ACTIVE;
        ball.state = BALL_MOVING;
        ball.x = x * UNIT;
        ball.y = y * UNIT;
        ball.z = z * UNIT;
        ball.vx = vx * UNIT;
        ball.vy = vy * UNIT;
        ball.vz = vz * UNIT;
        ball.gravity = BALL_GRAVITY;
        ball.heading = angle_to(vx, vy);
        ball.spin_step = -1;
        ball.spin_period = 0;
        ball.spin_countdown = 0;
        ball.spin_frame = 0;
        ball.bounce_count = 0;
        return ball;
    }

    // Steps until the ball is at rest; the tick it rested, or -1.
    static int run_to_rest(MatchBall& ball, int limit = 5000) {
        for (int tick = 0; tick < limit; ++tick) {
            step_ball(ball, 0);
            if ((ball.state & BALL_AT_REST) != 0)
                return tick;
        }
        return -1;
    }
};

TEST_F(Ball, HandlersFollowTheSpinFrame) {
    const BounceHandler expected[8] = {ball_bounce_a, ball_bounce_b, ball_bounce_c, ball_bounce_d,
                                       ball_bounce_a, ball_bounce_d, ball_bounce_c, ball_bounce_b};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ball_bounce_table[i], expected[i]) << i;
}

// A ball dropped at each spin frame lands through that frame's handler and, on every state of the
// ground, still comes to rest now that the ground's friction takes its whole share.
TEST_F(Ball, DroppedBallBouncesThroughEachHandlerAndComesToRest) {
    for (int condition = 0; condition < 4; ++condition) {
        std::set<BounceHandler> first_handlers;
        for (int8_t frame = 0; frame < 16; ++frame) {
            SetUp();
            use_condition(CONDITIONS[condition]);
            MatchBall& ball = fly(0, 0, 500, 12, 5, 0);
            ball.spin_frame = frame;
            ball.spin_countdown = 60; // still this frame when it lands
            while (ball.bounce_count == 0)
                step_ball(ball, 0);
            ASSERT_EQ(ball.bounce_frame, frame);
            first_handlers.insert(ball_bounce_table[frame >> 1]);
            const int ticks = run_to_rest(ball);
            ASSERT_GE(ticks, 0) << "condition " << condition << " frame " << int{frame} << " never rests";
            EXPECT_GE(ball.bounce_count, 2);
            EXPECT_EQ(ball.spin_frame, 12);
            EXPECT_EQ(ball.vx | ball.vy | ball.vz | ball.z, 0);
            EXPECT_EQ(ball.state & (BALL_MOVING | BALL_AT_REST), BALL_AT_REST);
            // At rest the step leaves it alone.
            const MatchBall before = ball;
            step_ball(ball, 0);
            EXPECT_EQ(ball.x, before.x);
            EXPECT_EQ(ball.rot_angle[0], before.rot_angle[0]);
        }
        EXPECT_EQ(first_handlers.size(), 4u);
    }
}

// A wall hands back the reflected speed less the ground's friction, so each state of the ground loses a
// different share: 30 units a tick comes back as 12, 10.5, 7.5 and 9 (a hair over the last two, as the
// single-precision 0.65 and 0.7 fall just short).
TEST_F(Ball, GroundFrictionTakesItsWholeShare) {
    const int32_t expected[4] = {-786432, -688129, -491520, -589825};
    for (int condition = 0; condition < 4; ++condition) {
        use_condition(CONDITIONS[condition]);
        MatchBall& ball = fly(0, 17650, 3000, 0, 30, 0);
        step_ball(ball, 0);
        EXPECT_EQ(ball.vy, expected[condition]) << condition;
        EXPECT_EQ(ball.heading, 128);
    }
}

TEST_F(Ball, RestsOnlyFromTheThirdContact) {
    match_state.conditions.ball_rest_threshold = 30;
    for (const int8_t contacts : {0, 1, 2, 5}) {
        MatchBall& ball = fly(100, 100, 0, 0, 0, 0);
        ball.bounce_count = contacts;
        step_ball(ball, 0);
        const bool rests = contacts >= 2;
        EXPECT_EQ((ball.state & BALL_AT_REST) != 0, rests) << int{contacts};
        EXPECT_EQ(ball.bounce_count, rests ? contacts : contacts + 1);
        if (rests) {
            EXPECT_EQ(ball.spin_frame, 12);
            EXPECT_EQ(ball.vx | ball.vy | ball.vz | ball.z, 0);
        } else {
            // It starts its rise one tick above the ground.
            EXPECT_EQ(ball.z, ball.vz);
        }
    }
}

// The four handlers, each entered with a known deviation, speed, spin and vertical speed.
TEST_F(Ball, BounceHandlersByTheTable) {
    struct Case {
        BounceHandler handler;
        int8_t spin_step;
        int8_t period;
        int32_t vx; // whole units a tick along heading 64
        int32_t vz; // 16.16
        int32_t speed;
        int32_t vz_after;
        int8_t period_after;
        int8_t step_after;
    };
    // e = 0.5; deviation 0; heading 64 (along +x), so speed shows as vx.
    const Case cases[] = {
        // A: v - s*2048; s - s/16 + (64-p)/16; p -= p/2.
        {ball_bounce_a, -1, 32, 32, -400000, 32 - 2 + 2, 200000 - 32 * 2048, 16, -1},
        // A forward: s - s/16 - delta; p doubles and past 4 drops to 2 and turns.
        {ball_bounce_a, 1, 3, 32, -400000, 32 - 2 - 3, 200000 - 32 * 2048, 2, -1},
        // B: v + v/16; s - s/4 + (64-p)/8; p -= p/4.
        {ball_bounce_b, -1, 16, 32, -400000, 32 - 8 + 6, 200000 + 12500, 12, -1},
        // B forward: s - s/2 - 2 - delta; p -= p/2.
        {ball_bounce_b, 1, 16, 32, -400000, 32 - 16 - 2 - 6, 200000 + 12500, 8, 1},
        // C: t = s - s/8; v + t*2048; t - delta.
        {ball_bounce_c, -1, 0, 32, -400000, 28 - 8, 200000 + 28 * 2048, 0, -1},
        {ball_bounce_c, 1, 4, 32, -400000, 28 - 7, 200000 + 28 * 2048, 4, -1},
        // D: w = v - v/16; t = s + s/32; p grows past 4: w += w/16.
        {ball_bounce_d, -1, 8, 32, -400000, 33 - 7, 187500, 4, -1},
        {ball_bounce_d, 1, 4, 32, -400000, 33 - 7, 187500 + (187500 >> 4), 4, -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        match_state.conditions.ball_restitution = 0.5f;
        MatchBall& ball = fly(0, 0, 0, c.vx, 0, 0);
        ball.vz = c.vz;
        ball.spin_step = c.spin_step;
        ball.spin_period = c.period;
        ball.spin_countdown = 5;
        ball.spin_frame = 3;
        ball.bounce_frame = 3;
        c.handler(ball, 0);
        EXPECT_EQ(ball.vx >> 16, c.speed) << i;
        EXPECT_EQ(ball.vx & 0xFFFF, 0) << i;
        EXPECT_EQ(ball.vy, 0) << i;
        EXPECT_EQ(ball.vz, c.vz_after) << i;
        EXPECT_EQ(ball.spin_period, c.period_after) << i;
        EXPECT_EQ(ball.spin_step, c.step_after) << i;
        EXPECT_EQ(ball.spin_countdown, 0) << i;
        EXPECT_EQ(ball.heading, 64) << i;
    }
}

TEST_F(Ball, HandlerTurnsANegativeSpeedAndHalvesAFastDeviation) {
    MatchBall& ball = fly(0, 0, 0, 2, 0, 0);
    ball.vz = -100000;
    ball.spin_period = 0; // C: t - 8 with t = 2 is -6
    ball_bounce_c(ball, 10);
    EXPECT_EQ(ball.heading, (64 + 10 + 128) & 255);
    EXPECT_EQ(hypot_int(ball.vx >> 16, ball.vy >> 16), 6);

    MatchBall& fast = fly(0, 0, 0, 40, 0, 0);
    ball_bounce_a(fast, 10);
    EXPECT_EQ(fast.heading, 64 + 5);
}

TEST_F(Ball, UmpiresBounceHalvesTheDropThenUsesAHandler) {
    players::set_umpire_hand_point(players::HandPoint{100, -200, 180});
    match_state.ball.state = BALL_GOAL | 0x1000;
    const uint32_t seed = match_state.random.main;
    launch_centre_bounce(300, -400);
    MatchBall& ball = match_state.ball;
    uint32_t expected_stream = seed;
    for (int i = 0; i < 4; ++i)
        expected_stream = step_random_state(expected_stream);
    EXPECT_EQ(match_state.random.main, expected_stream);
    EXPECT_EQ(ball.x >> 16, 256);
    EXPECT_EQ(ball.y >> 16, -512);
    EXPECT_EQ(ball.z >> 16, 461);
    EXPECT_EQ(ball.origin_x, 256);
    EXPECT_EQ(ball.landing_x, 300);
    EXPECT_EQ(ball.landing_y, -400);
    EXPECT_EQ(ball.kick_type, 63);
    EXPECT_EQ(ball.state, 0x1000 | BALL_BOUNCED_BY_UMPIRE);
    EXPECT_EQ(official(0).anim_index, 167u);
    EXPECT_NE(official(0).flags & 0x80, 0);

    set_ball_carrier(nullptr);
    int32_t falling = 0;
    while (ball.bounce_count == 0) {
        falling = ball.vz;
        step_ball(ball, 0);
    }
    EXPECT_EQ(ball.vz, -(falling / 2));
    EXPECT_EQ(ball.heading, 64);
    EXPECT_EQ(ball.vx, 102400 - 61440); // friction only
    EXPECT_EQ(ball.vy, 0);

    while (ball.bounce_count == 1)
        step_ball(ball, 0);
    EXPECT_EQ(ball.vx & 0xFFFF, 0); // a handler sets whole speeds
}

TEST_F(Ball, BounceSoundIsLouderForHarderLandingsUpTo127) {
    for (const auto& [vz, volume] : {std::pair{-3, 58}, std::pair{-60, 115}, std::pair{-100, 127}}) {
        presentation::reset_call_log();
        MatchBall& ball = fly(0, 0, 0, 5, 0, vz);
        step_ball(ball, 0);
        ASSERT_EQ(presentation::call_log.sfx_calls, 1u);
        EXPECT_EQ(presentation::call_log.last_sfx[0], SFX_BOUNCE);
        EXPECT_GE(presentation::call_log.last_sfx[1], 21922);
        EXPECT_LE(presentation::call_log.last_sfx[1], 21922 + 255);
        EXPECT_EQ(presentation::call_log.last_sfx[2], volume) << vz;
    }
}

// A copy stepped for the prediction touches nothing outside itself and draws only from the ball's stream.
TEST_F(Ball, PredictingStepHasNoSideEffects) {
    for (int t = 0; t < TEAM_COUNT; ++t)
        for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
            MatchPlayer& player = team_player(t, slot);
            player.cannot_take_ball = 1;
            player.ball_claim = 1;
            player.ai_state = 23;
            player.flags = 0x4;
        }
    match_state.roles.ball_designated_player = player_ref(0, 3);
    match_state.roles.last_kicker = player_ref(0, 2);
    orb::match::queue_commentary(12, 0, 2, -1, -1, 4);
    MatchBall& live = fly(0, 0, 0, 10, 0, -5);
    live.state |= BALL_AIMED_KICK;

    MatchBall copy = live;
    const uint32_t main_stream = match_state.random.main;
    const uint64_t before = orbtest::match_checksum();
    const uint32_t ball_stream = match_state.random.ball;
    step_ball(copy, 1);
    EXPECT_NE(copy.bounce_count, 0);
    EXPECT_NE(match_state.random.ball, ball_stream);
    match_state.random.ball = ball_stream;
    EXPECT_EQ(orbtest::match_checksum(), before);
    EXPECT_EQ(match_state.random.main, main_stream);
    EXPECT_EQ(presentation::call_log.sfx_calls + presentation::call_log.commentary_calls, 0u);
    EXPECT_EQ(orb::match::commentary_queue.pending.event, 12);

    // The live step does what the copy left out, and lands the same way.
    step_ball(live, 0);
    EXPECT_EQ(live.x, copy.x);
    EXPECT_EQ(live.vx, copy.vx);
    EXPECT_EQ(live.vz, copy.vz);
    EXPECT_EQ(presentation::call_log.sfx_calls, 1u);
    EXPECT_EQ(team_player(1, 5).cannot_take_ball, 0);
    EXPECT_EQ(team_player(1, 5).ai_state, 0);
    EXPECT_EQ(team_player(1, 5).ball_claim, 0);
    EXPECT_EQ(team_player(1, 5).flags & 0x4, 0);
    EXPECT_EQ(match_state.roles.ball_designated_player, NO_PLAYER);
}

// An aimed kick (every player's kick is one) can be marked all through its flight: the kick word outlives
// the air and goes at the first landing, while the kicker's pick-up block goes as soon as it flies.
TEST_F(Ball, AnAimedKickStaysMarkableUntilItLands) {
    MatchPlayer& kicker = team_player(0, 4);
    kicker.cannot_take_ball = 1;
    phase_flags.ball_kicked = 1;
    MatchBall& ball = fly(0, 0, 100, 20, 0, 30);
    ball.state |= BALL_AIMED_KICK;
    int in_air = 0;
    while (ball.bounce_count == 0 && in_air < 500) {
        step_ball(ball, 0);
        if (ball.bounce_count == 0) {
            ++in_air;
            ASSERT_EQ(phase_flags.ball_kicked, 1u) << "tick " << in_air;
            EXPECT_EQ(kicker.cannot_take_ball, 0);
        }
    }
    EXPECT_GT(in_air, 50);
    EXPECT_EQ(ball.bounce_count, 1);
    EXPECT_EQ(phase_flags.ball_kicked, 0u);

    // A ball that is no aimed kick keeps the word (the rules' own kicks decide for themselves).
    phase_flags.ball_kicked = 1;
    fly(0, 0, 20, 5, 0, 0);
    while (match_state.ball.bounce_count == 0)
        step_ball(match_state.ball, 0);
    EXPECT_EQ(phase_flags.ball_kicked, 1u);
}

TEST_F(Ball, WallsOnTheNormalDisplayAndTheWayBackOnTheHardwareOne) {
    MatchBall& ball = fly(0, 17650, 2000, 0, 15, 0); // reaches 17665
    step_ball(ball, 0);
    EXPECT_LT(ball.vy, 0);
    MatchBall& short_of_it = fly(0, 17640, 2000, 0, 24, 0); // reaches 17664
    step_ball(short_of_it, 0);
    EXPECT_EQ(short_of_it.vy, 24 * UNIT);

    MatchBall& end = fly(29680, 0, 2000, 10, 0, 0);
    end.spin_period = 9;
    end.spin_countdown = 9;
    step_ball(end, 0);
    EXPECT_LT(end.vx, 0);
    EXPECT_EQ(end.spin_period, 0);
    EXPECT_EQ(end.spin_countdown, 0);

    orb::base::switches.hardware_mode = 1;
    MatchBall& over = fly(0, 17650, 2000, 0, 15, 0);
    step_ball(over, 0);
    EXPECT_EQ(over.vy, 15 * UNIT); // no wall
    MatchBall& far = fly(0, 17950, 2000, 0, 15, 3);
    step_ball(far, 0);
    EXPECT_EQ(far.y >> 16, 17950);
    EXPECT_EQ(far.vz, 0);
    EXPECT_EQ(far.vy, -(far.y / 2000));
    EXPECT_EQ(far.vx, 0);
    EXPECT_EQ(far.heading, 128);
    EXPECT_EQ(far.state & (BALL_MOVING | BALL_AT_REST), BALL_MOVING);
}

TEST_F(Ball, GoalsBehindsAndTheLine) {
    struct Case {
        const char* name;
        uint8_t phase;
        bool held;
        int32_t x, y, vx;
        uint16_t state_before;
        uint16_t scored;
    };
    const Case cases[] = {
        {"through the goal posts", 1, false, 24580, 0, 10, 0, BALL_GOAL},
        {"at the other end", 1, false, -24580, -700, -10, 0, BALL_GOAL},
        {"through a behind", 1, false, 24580, 1500, 10, 0, BALL_BEHIND},
        {"wide of the behind posts", 1, false, 24580, 2458, 10, 0, 0},
        {"coming back in", 1, false, 24580, 0, -10, 0, 0},
        {"still on the oval", 1, false, 24570, 0, 10, 0, 0},
        {"carried over between the goal posts", 1, true, 24580, 100, 0, 0, BALL_GOAL},
        {"carried over a behind", 1, true, -24580, 1000, 0, 0, BALL_BEHIND},
        {"outside open play", 13, false, 24580, 0, 10, 0, 0},
        {"after striking a behind post", 1, false, 24580, 0, 10, BALL_HIT_BEHIND_POST, 0},
        {"after striking a goal post", 1, false, 24580, 0, 10, BALL_HIT_GOAL_POST, 0},
        // Held or not, a ball already marked is not tested again: it keeps its first result.
        {"held, already a behind", 1, true, 24580, 100, 0, BALL_BEHIND, BALL_BEHIND},
    };
    for (const Case& c : cases) {
        match_state.phase = c.phase;
        MatchBall& ball = fly(c.x, c.y, 300, c.vx, 0, 0);
        if (c.held)
            ball.flags = BALL_FLAG_HELD;
        ball.state = static_cast<uint16_t>(BALL_MOVING | c.state_before);
        update_ball_events();
        EXPECT_EQ(ball.state & (BALL_GOAL | BALL_BEHIND), c.scored) << c.name;
    }
}

TEST_F(Ball, PostsThrowTheBallBack) {
    struct Case {
        const char* name;
        int32_t x, y, z;
        uint16_t hit;
    };
    const Case cases[] = {
        {"behind post, low", 24460, 2450, 700, BALL_HIT_BEHIND_POST},
        {"behind post, too high", 24453, 2458, 900, 0},
        {"goal post, low", 24561, -819, 40, BALL_HIT_GOAL_POST},
        // The goal post reaches (24 + 23) x 2.56 = 120 units where padded, (14 + 23) x 2.56 = 95 above.
        {"goal post, padded reach", 24561 + 120, 819, 40, BALL_HIT_GOAL_POST},
        {"goal post, beyond the padded reach", 24561 + 121, 819, 40, 0},
        {"goal post, high", 24600, 819, 1200, BALL_HIT_GOAL_POST},
        {"goal post, over it", 24561, 819, 1220, 0},
        {"goal post, bare reach", -24561, 819 + 95, 500, BALL_HIT_GOAL_POST},
        {"goal post, clear of it", -24561, 819 + 96, 500, 0},
    };
    for (const Case& c : cases) {
        presentation::reset_call_log();
        MatchBall& ball = fly(c.x, c.y, c.z, 12, 3, 0);
        ball.state |= BALL_AIMED_KICK;
        ball.spin_step = 1;
        ball.spin_period = 7;
        update_ball_events();
        EXPECT_EQ(ball.state & (BALL_HIT_BEHIND_POST | BALL_HIT_GOAL_POST), c.hit) << c.name;
        if (c.hit == 0)
            continue;
        EXPECT_EQ(ball.vx, -12 * UNIT) << c.name;
        EXPECT_EQ(ball.vy, -3 * UNIT);
        EXPECT_EQ(ball.x >> 16, c.x - 24);
        EXPECT_EQ(ball.y >> 16, c.y - 6);
        EXPECT_EQ(ball.heading, angle_to(-12, -3));
        EXPECT_EQ(ball.spin_step, -1);
        EXPECT_EQ(ball.spin_period, 0);
        EXPECT_EQ(ball.state & BALL_AIMED_KICK, 0);
        EXPECT_EQ(presentation::call_log.last_sfx[0], SFX_POST);
        EXPECT_EQ(presentation::call_log.last_sfx[2], 105);
    }

    // A ball that rolled to a stop against a post does not bounce off it: struck, it would lose its rest
    // without moving again, lie there for good as a behind, and nobody could pick it up for the kick-in.
    for (const Case& c : {cases[0], cases[2]}) {
        MatchBall& still = fly(c.x, c.y, 0, 0, 0, 0);
        still.state = BALL_AT_REST | BALL_AIMED_KICK;
        update_ball_events();
        EXPECT_EQ(still.state & (BALL_HIT_BEHIND_POST | BALL_HIT_GOAL_POST), 0) << c.name;
        EXPECT_NE(still.state & BALL_AT_REST, 0) << c.name;
    }

    // Off the behind post it can no longer score in that flight.
    MatchBall& ball = fly(24460, 2450, 500, 12, 0, 0);
    update_ball_events();
    ASSERT_NE(ball.state & BALL_HIT_BEHIND_POST, 0);
    ball.x = 24580 * UNIT;
    ball.y = 0;
    ball.vx = 12 * UNIT;
    update_ball_events();
    EXPECT_EQ(ball.state & (BALL_GOAL | BALL_BEHIND), 0);
}

TEST_F(Ball, OutOfBoundsBits) {
    struct Case {
        int32_t x, y;
        int hardware;
        uint16_t before, after;
    };
    const Case cases[] = {
        {0, 0, 0, BALL_FLAG_OUT, 0},
        {0, 16500, 0, 0, BALL_FLAG_OUT},
        {-24600, 1000, 0, 0, 0}, // past the goal line in the strip: not out
        {24600, 2492, 0, 0, 0},
        {24600, 2493, 0, 0, BALL_FLAG_OUT},
        {24600, 2491, 1, 0, BALL_FLAG_OUT}, // the hardware display's strip is narrower
        {24600, 1000, 0, BALL_FLAG_OUT, BALL_FLAG_OUT},
    };
    for (const Case& c : cases) {
        orb::base::switches.hardware_mode = static_cast<uint32_t>(c.hardware);
        MatchBall& ball = fly(c.x, c.y, 0, 0, 0, 0);
        ball.flags = static_cast<uint16_t>(BALL_FLAG_ACTIVE | c.before);
        update_ball_out_flags();
        EXPECT_EQ(ball.flags & BALL_FLAG_OUT, c.after) << c.x << "," << c.y;
    }
}

// The motion step skips steering round posts for men nearer the middle than the nearest post, in either
// display's geometry.
TEST_F(Ball, LeastPostAlongIsTheNearestFootToTheMiddle) {
    for (uint32_t hardware : {0u, 1u}) {
        orb::base::switches.hardware_mode = hardware;
        int32_t feet[8][2];
        goal_post_points(feet);
        int32_t least = INT32_MAX;
        for (const auto& foot : feet)
            least = std::min(least, std::abs(foot[0]));
        EXPECT_EQ(goal_posts_least_along(), least) << hardware;
    }
    orb::base::switches.hardware_mode = 0;
}

// An aimed kick checks at the top of its flight whether it is heading for goal: within 19 steps of the
// bearing to goal, either way round; bearings wrap.
TEST_F(Ball, KickTopComparesWrappedBearings) {
    MatchPlayer& kicker = team_player(0, 2); // side 2: the goal at +x
    kicker.x = 24562;
    kicker.y = -10000; // the goal lies at bearing 0
    match_state.roles.last_kicker = player_ref(0, 2);
    for (const auto& [heading, off] :
         {std::pair{250, 0u}, std::pair{10, 0u}, std::pair{19, 0u}, std::pair{20, 1u}, std::pair{237, 0u},
          std::pair{236, 1u}, std::pair{230, 1u}, std::pair{30, 1u}}) {
        presentation::kick_off_target = 0;
        MatchBall& ball = fly(24562, -9000, 2000, 0, 20, 0);
        ball.vz = 20000;
        ball.heading = static_cast<int16_t>(heading);
        ball.state |= BALL_AIMED_KICK;
        ball.landing_x = 24562;
        ball.landing_y = 0;
        step_ball(ball, 0);
        EXPECT_EQ(presentation::kick_off_target, off) << heading;
    }
}

// Astray, with a team-mate alone near where it will come down: the commentary names both.
TEST_F(Ball, KickTopNamesATeamMateWaitingForIt) {
    MatchPlayer& kicker = team_player(0, 2);
    kicker.x = 0;
    kicker.y = 0;
    match_state.roles.last_kicker = player_ref(0, 2);
    PlayerLists& lists = match_state.lists;
    lists.by_aim[0] = player_ref(0, 7);
    lists.aim_keys[0] = 600;
    lists.by_aim[1] = player_ref(1, 4);
    lists.aim_keys[1] = 2000;
    // A main stream whose next value is 2 mod 10 says event 11.
    uint32_t seed = 1;
    while (step_random_state(seed) % 10 != 2)
        ++seed;
    match_state.random.main = seed;
    MatchBall& ball = fly(0, 5000, 2000, -20, 0, 0);
    ball.vz = 20000;
    ball.state |= BALL_AIMED_KICK;
    step_ball(ball, 0);
    EXPECT_EQ(presentation::kick_off_target, 1u);
    ASSERT_EQ(presentation::call_log.commentary_calls, 1u);
    const int32_t said[6] = {11, 0, 2, 0, 7, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(presentation::call_log.last_commentary[i], said[i]) << i;
}

TEST_F(Ball, PlaceBallPutsItAtRestAndFreesThePlayers) {
    match_state.roles.ball_carrier = player_ref(1, 3);
    match_state.roles.ball_official = official_ref(2);
    MatchPlayer& waiting = team_player(1, 20); // a bench slot is reset too
    waiting.cannot_take_ball = 1;
    waiting.ai_state = 23;
    waiting.flags = 0x804 | 0x1;
    waiting.flags2 = 0x848 | 0x10;
    MatchPlayer& busy = team_player(0, 4);
    busy.ai_state = 12;
    busy.flags = 0x800;
    MatchBall& ball = fly(5, 6, 7, 8, 9, 10);
    ball.rot_angle[1] = 77;
    place_ball(-1200, 3400);
    EXPECT_EQ(ball.x, -1200 * UNIT);
    EXPECT_EQ(ball.y, 3400 * UNIT);
    EXPECT_EQ(ball.z | ball.vx | ball.vy | ball.vz, 0);
    EXPECT_EQ(ball.flags, BALL_FLAG_ACTIVE);
    EXPECT_EQ(ball.state, BALL_AT_REST);
    EXPECT_EQ(ball.spin_step, -1);
    EXPECT_EQ(ball.rot_rate[0], 1024);
    EXPECT_EQ(ball.rot_rate[2], 512);
    EXPECT_EQ(ball.rot_angle[1], 0);
    EXPECT_EQ(match_state.roles.ball_carrier, NO_PLAYER);
    EXPECT_EQ(match_state.roles.ball_official, NO_PLAYER);
    EXPECT_EQ(waiting.cannot_take_ball, 0);
    EXPECT_EQ(waiting.ai_state, 0);
    EXPECT_EQ(waiting.flags, 0x1);
    EXPECT_EQ(waiting.flags2, 0x10);
    EXPECT_EQ(busy.ai_state, 12);
    EXPECT_EQ(busy.flags, 0x800);
}

TEST_F(Ball, BallUpThrowGoesWithTheThrowersRun) {
    MatchPlayer& player = team_player(0, 1);
    player.x = 1000;
    player.y = -2000;
    MatchPlayer& thrower = team_player(1, 1);
    set_player_speed(thrower, 5);
    thrower.vel_x = 3;
    thrower.vel_y = 0; // not moving across: a random side
    match_state.ball.state = BALL_GOAL | BALL_MOVING | 0x1000;
    uint32_t stream = match_state.random.main;
    auto next = [&stream] { return stream = step_random_state(stream); };
    const int32_t px = static_cast<int32_t>(next() & 0x3FF) + 512 + 48;
    const int32_t amount_y = static_cast<int32_t>(next() & 0x3FF) + 512;
    const int32_t py = (next() & 1) != 0 ? -amount_y : amount_y;
    const int32_t pz = static_cast<int32_t>(next() & 0x1FF);

    ball_up_throw(player, &thrower);
    const MatchBall& ball = match_state.ball;
    EXPECT_EQ(ball.vx, static_cast<int32_t>(static_cast<int64_t>(px) * 65536 / 62));
    EXPECT_EQ(ball.vy, static_cast<int32_t>(static_cast<int64_t>(py) * 65536 / 62));
    EXPECT_EQ(ball.vz, static_cast<int32_t>(static_cast<int64_t>(pz) * 65536 / 62));
    EXPECT_EQ(match_state.random.main, stream);
    EXPECT_EQ(ball.z, 384 * UNIT);
    EXPECT_EQ(ball.origin_x, 1000);
    EXPECT_EQ(ball.origin_y, -2000);
    EXPECT_EQ(ball.kick_type, 384);
    EXPECT_EQ(ball.state, BALL_MOVING | 0x1000);
    EXPECT_EQ(ball.heading, angle_to(ball.vx >> 16, ball.vy >> 16));
}

TEST_F(Ball, KnockOnAndKnockBack) {
    for (const int32_t kind : {KNOCK_ON, KNOCK_BACK}) {
        MatchPlayer& player = team_player(0, 6);
        player.cannot_take_ball = 0;
        MatchBall& ball = fly(0, 0, 100, 20, -9, 11);
        ball.state |= BALL_AIMED_KICK;
        uint32_t stream = match_state.random.main;
        auto jitter = [&stream] { return static_cast<int32_t>((stream = step_random_state(stream)) & 7); };
        const int32_t jx = jitter();
        const int32_t jy = jitter();
        const int32_t jz = jitter();
        knock_ball_on(player, kind);
        if (kind == KNOCK_ON) {
            EXPECT_EQ(ball.vx, (jx + 5 - 3) * UNIT);
            EXPECT_EQ(ball.vy, (jy - 2 - 3) * UNIT); // -9 / 4 rounds toward zero
        } else {
            EXPECT_EQ(ball.vx, (3 - 5 - jx) * UNIT);
            EXPECT_EQ(ball.vy, (3 + 2 - jy) * UNIT);
        }
        EXPECT_EQ(ball.vz, (jz + 2 - 3) * UNIT);
        EXPECT_EQ(player.cannot_take_ball, 1);
        EXPECT_EQ(ball.state, BALL_MOVING);
        EXPECT_EQ(ball.spin_step, -1);
    }
}

TEST_F(Ball, RunBounce) {
    MatchPlayer& carrier = team_player(0, 9);
    set_player_speed(carrier, 10);
    start_run_bounce(carrier);
    EXPECT_EQ(player_speed(carrier), 20);
    EXPECT_EQ(carrier.run_speed & 0xFFFF, 10 * 2349 * 9 / 20);
    EXPECT_EQ(carrier.anim_index, 193u);
    EXPECT_EQ(carrier.anim_speed, 1.0);

    carrier.run_flag = 1;
    carrier.anim_index = 0; // a bounce already playing would only be refreshed
    set_player_speed(carrier, 10);
    start_run_bounce(carrier);
    EXPECT_EQ(carrier.run_speed, 10 * 2349 * 9 / 20);
    EXPECT_EQ(carrier.anim_speed, 2.0);
}

TEST_F(Ball, FreeInAir) {
    for (const auto& [height, free] :
         {std::pair{511, 0}, std::pair{512, 1}, std::pair{6400, 1}, std::pair{6401, 0}}) {
        fly(0, 0, height, 0, 0, 0);
        EXPECT_EQ(ball_free_in_air(), free) << height;
    }
    fly(0, 0, 1000, 0, 0, 0);
    match_state.roles.ball_official = official_ref(0);
    EXPECT_EQ(ball_free_in_air(), 0);
}

TEST_F(Ball, SkeletonPointsTurnIntoFieldUnits) {
    const int32_t point[3] = {10, 20, 30};
    struct Case {
        uint8_t facing;
        int mirror;
        int32_t out[3];
    };
    const Case cases[] = {
        {128, 0, {26, -51, 77}}, {128, 1, {-26, -51, 77}}, {192, 0, {-77, -51, 26}}, // a quarter turn
    };
    for (const Case& c : cases) {
        int32_t out[3] = {};
        anim_point_to_field(out, point, c.facing, c.mirror);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(out[i], c.out[i]) << int{c.facing} << " " << i;
    }
}

// Where a kick along the ground stops, and when, on each state of the ground: the bounces take the whole
// share of each velocity part that the ground's friction gives.
TEST_F(Ball, RollAfterAKickOnEachGround) {
    struct Case {
        int32_t rest_x;
        int rest_tick;
    };
    const Case expected[4] = {{1611, 70}, {1484, 68}, {1445, 57}, {1542, 70}};
    for (int g = 0; g < 4; ++g) {
        use_condition(CONDITIONS[g]);
        MatchBall& ball = fly(0, 0, 0, 40, 0, 12);
        const int tick = run_to_rest(ball);
        EXPECT_EQ(ball.x >> 16, expected[g].rest_x) << "ground " << g;
        EXPECT_EQ(tick, expected[g].rest_tick) << "ground " << g;
    }
}

} // namespace
