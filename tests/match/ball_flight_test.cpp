// The flight prediction, the kick solver and the flight-time solver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "match/ball.h"
#include "match/ball_flight.h"
#include "match/field.h"
#include "match_fixture.h"

namespace {

using namespace orb::match;

constexpr int32_t UNIT = 65536;
// The catching height the flight time aims at, in 16.16 units: 2.9865 m.
constexpr double CATCH_HEIGHT = 2.986547085201794 * 256 * 65536;

class BallFlight : public ::testing::Test {
protected:
    void SetUp() override {
        orbtest::reset_match_world();
        orbtest::set_up_match();
        build_field_tables();
        match_state.conditions.ball_restitution = 0.6f;
        match_state.conditions.ball_rest_threshold = 8;
        match_state.conditions.ground_friction = 0.6f;
        kicker().x = -12800;
        kicker().y = 0;
    }

    static MatchPlayer& kicker() { return team_player(0, 5); }

    // The ball released at the kicker's feet, then kicked.
    static MatchBall& kick(int16_t elevation, int32_t dx, int32_t dy, int16_t distance, uint16_t kind) {
        MatchBall& ball = match_state.ball;
        ball.x = kicker().x * UNIT;
        ball.y = kicker().y * UNIT;
        ball.z = 0;
        ball.flags = BALL_FLAG_ACTIVE;
        ball.state = BALL_MOVING;
        launch_kick(kicker(), elevation, dx, dy, angle_to(dx, dy), distance, 45, kind);
        return ball;
    }
};

// Entry i of the table is where the live ball is i ticks later, through its bounces and its rest.
TEST_F(BallFlight, PredictionIsTheLiveFlight) {
    MatchBall& ball = kick(20, 9000, 3000, 9487, BALL_LONG_KICK);
    ball_update(ball, 1);
    static int32_t predicted[PREDICTION_STEPS][3];
    std::memcpy(predicted, ball_flight.ball_prediction, sizeof predicted);
    EXPECT_EQ(predicted[0][0], ball.x);
    EXPECT_EQ(predicted[0][1], ball.z);
    EXPECT_EQ(predicted[0][2], ball.y);
    for (int i = 1; i < PREDICTION_STEPS; ++i) {
        ball_update(ball, 1);
        ASSERT_EQ(predicted[i][0], ball.x) << i;
        ASSERT_EQ(predicted[i][1], ball.z) << i;
        ASSERT_EQ(predicted[i][2], ball.y) << i;
    }
    EXPECT_GE(ball.bounce_count, 3);
    EXPECT_NE(ball.state & BALL_AT_REST, 0);
}

// Each tick's table is the one a fresh 500-step prediction from the live ball would make, whether the
// ball went its predicted way or was knocked off it between ticks.
TEST_F(BallFlight, EachRefreshIsAFreshPrediction) {
    MatchBall& ball = kick(20, 9000, 3000, 9487, BALL_LONG_KICK);
    static int32_t fresh[PREDICTION_STEPS][3];
    for (int tick = 0; tick < 700; ++tick) {
        if (tick == 90)
            ball.vx = -ball.vx; // a knock
        ball_update(ball, 1);
        const uint32_t stream = match_state.random.ball;
        MatchBall copy = ball;
        for (auto& entry : fresh) {
            entry[0] = copy.x;
            entry[1] = copy.z;
            entry[2] = copy.y;
            step_ball(copy, 1);
        }
        match_state.random.ball = stream;
        ASSERT_EQ(std::memcmp(fresh, ball_flight.ball_prediction, sizeof fresh), 0) << "tick " << tick;
    }
    EXPECT_NE(ball.state & BALL_AT_REST, 0);
}

TEST_F(BallFlight, RefreshLeavesTheBallStreamAndHeldBallsStayPut) {
    MatchBall& ball = kick(30, 4000, 0, 4000, BALL_AIMED_KICK);
    ball_update(ball, 0);
    const uint32_t stream = match_state.random.ball;
    const uint32_t main_stream = match_state.random.main;
    refresh_ball_prediction(ball);
    EXPECT_EQ(match_state.random.ball, stream);
    EXPECT_EQ(match_state.random.main, main_stream);

    set_ball_carrier(&kicker());
    match_update(1);
    for (const auto& entry : ball_flight.ball_prediction) {
        EXPECT_EQ(entry[0], kicker().x * UNIT);
        EXPECT_EQ(entry[1], 0);
        EXPECT_EQ(entry[2], kicker().y * UNIT);
    }
}

// The long kick of the player AI: 45 steps up, 100 metres. It comes down within a few hundred units of
// the target, and the flight time is the tick it passes down through catching height.
TEST_F(BallFlight, LongKickLandsOnTargetInItsFlightTime) {
    struct Case {
        int32_t x, y, dx, dy;
    };
    const Case cases[] = {{-12800, 0, 25600, 0}, {9000, 9000, -18102, -18102}, {0, -12000, -3000, 25423}};
    for (const Case& c : cases) {
        kicker().x = static_cast<int16_t>(c.x);
        kicker().y = static_cast<int16_t>(c.y);
        MatchBall& ball = kick(45, c.dx, c.dy, 25600, BALL_LONG_KICK);
        EXPECT_GT(ball.vz, 0);
        const int32_t expected_ticks = flight_time(ball);
        const int16_t catch_x = ball.landing_x;
        const int16_t catch_y = ball.landing_y;
        int catch_tick = -1;
        int32_t caught_x = 0;
        int32_t caught_y = 0;
        for (int tick = 1; ball.bounce_count == 0 && tick < 1000; ++tick) {
            const int32_t above = ball.z;
            step_ball(ball, 0);
            if (catch_tick < 0 && ball.vz < 0 && above >= CATCH_HEIGHT && ball.z < CATCH_HEIGHT) {
                catch_tick = tick;
                caught_x = ball.x >> 16;
                caught_y = ball.y >> 16;
            }
        }
        // Where and when it comes down through catching height...
        EXPECT_NEAR(catch_tick, expected_ticks, 1) << c.dx;
        EXPECT_NEAR(catch_x, caught_x, 70);
        EXPECT_NEAR(catch_y, caught_y, 70);
        // ...and on the ground, near the target.
        const int32_t landed_x = ball.x >> 16;
        const int32_t landed_y = ball.y >> 16;
        EXPECT_LT(hypot_int(landed_x - (c.x + c.dx), landed_y - (c.y + c.dy)), 400)
            << landed_x << "," << landed_y;
    }
}

TEST_F(BallFlight, ImpossibleKicksLaunchNothing) {
    const int16_t elevations[] = {0, 64, -1, 65, 127, 128, 200, 32767, -32768};
    for (const int16_t elevation : elevations) {
        MatchBall& ball = match_state.ball;
        ball.vx = 11;
        ball.vy = 22;
        ball.vz = 33;
        ball.state = BALL_MOVING | BALL_GOAL;
        ball.origin_x = 5;
        kicker().cannot_take_ball = 0;
        const uint32_t stream = match_state.random.main;
        launch_kick(kicker(), elevation, 25600, 0, 64, 25600, 45, BALL_AIMED_KICK);
        EXPECT_EQ(kicker().cannot_take_ball, 1) << elevation;
        EXPECT_EQ(ball.vx, 11) << elevation;
        EXPECT_EQ(ball.vy, 22);
        EXPECT_EQ(ball.vz, 33);
        EXPECT_EQ(ball.state, BALL_MOVING | BALL_GOAL);
        EXPECT_EQ(ball.origin_x, 5);
        EXPECT_EQ(match_state.random.main, stream);
    }
    for (const int16_t distance : {int16_t{0}, int16_t{-100}}) {
        launch_kick(kicker(), 45, 25600, 0, 64, distance, 45, BALL_AIMED_KICK);
        EXPECT_EQ(match_state.ball.vx, 11) << distance;
    }
    // An official's throw is not marked against him.
    MatchPlayer& umpire = official(1);
    launch_kick(umpire, 0, 100, 0, 64, 100, 512, BALL_HANDBALL);
    EXPECT_EQ(umpire.cannot_take_ball, 0);
}

TEST_F(BallFlight, LaunchKindsSetOriginAndLanding) {
    match_state.ball.origin_x = 77;
    match_state.ball.origin_y = 88;
    kicker().x = 1000;
    kicker().y = 2000;
    // The ball is already off the boot, 300 units on.
    MatchBall& ball = match_state.ball;
    auto place = [&] {
        ball.x = 1300 * UNIT;
        ball.y = 2000 * UNIT;
        ball.state = BALL_MOVING | BALL_GOAL | BALL_AT_REST | 0x1000;
    };
    place();
    uint32_t stream = match_state.random.main;
    launch_kick(kicker(), 40, 8000, -800, 70, 8040, 384, BALL_LONG_KICK);
    EXPECT_EQ(ball.origin_x, 77); // a long kick keeps the flight's origin and draws nothing
    EXPECT_EQ(match_state.random.main, stream);
    EXPECT_EQ(ball.landing_x, 1300 + 8000);
    EXPECT_EQ(ball.landing_y, 2000 - 800);
    EXPECT_EQ(ball.state, BALL_MOVING | 0x1000 | BALL_LONG_KICK);
    EXPECT_EQ(ball.kick_type, 384);
    EXPECT_EQ(ball.heading, 70);
    EXPECT_EQ(ball.spin_step, -1);

    place();
    launch_kick(kicker(), 53, 803, -99, 300, 809, 512, BALL_HANDBALL);
    EXPECT_EQ(ball.origin_x, 1300);
    EXPECT_EQ(ball.origin_y, 2000);
    EXPECT_EQ(match_state.random.main, step_random_state(stream));
    // Measured from the player, seven eighths of the way, rounded toward zero.
    EXPECT_EQ(ball.landing_x, 1000 + 702);
    EXPECT_EQ(ball.landing_y, 2000 - 86);
    EXPECT_EQ(ball.heading, 300 & 255);
}

TEST_F(BallFlight, FlightTimeBelowCatchingHeight) {
    MatchBall& ball = match_state.ball;
    ball.x = 100 * UNIT;
    ball.y = -50 * UNIT;
    ball.z = 0;
    ball.vx = 4 * UNIT;
    ball.vy = -2 * UNIT;
    ball.vz = 5 * UNIT; // tops out near 19 units
    // Back at its height after 2 vz / g ticks.
    EXPECT_EQ(flight_time(ball), 2 * 5 * UNIT / BALL_GRAVITY);
    EXPECT_EQ(ball.landing_x, 100 + 4 * 15);
    EXPECT_EQ(ball.landing_y, -50 - 2 * 15);
}

} // namespace
