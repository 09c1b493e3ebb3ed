#include "match/ball_flight.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "base/program.h"
#include "match/ball.h"
#include "match/maths.h"

namespace orb::match {
namespace {

// g × 256 units a metre.
constexpr int64_t GRAVITY_UNITS = 2511;
constexpr int32_t TICKS_PER_SECOND = 62;
// The height the catchers take the ball at, in metres, and gravity's numbers in metres and seconds.
constexpr double CATCH_HEIGHT_M = 2.986547085201794;
constexpr double TWICE_GRAVITY = 19.624;
constexpr double INVERSE_GRAVITY = 0.10191602119853242;

// The part of the ball a step reads and writes.
constexpr size_t PHYSICS_BYTES = offsetof(MatchBall, display_block);

// Every state of the last prediction's flight, so that the next tick, when the live ball has taken the
// first of them, only one more step is needed: the prediction is a function of the ball and the stream
// alone, so the same flight one step on is the same numbers.
struct PredictedFlight {
    struct Step {
        uint8_t physics[PHYSICS_BYTES];
        uint32_t stream;
    };
    Step steps[PREDICTION_STEPS + 1]; // a ring: the ball before each step, and after the last
    int first;
    bool valid;
    // What a step reads besides the ball.
    double ground_friction;
    int32_t rest_threshold;
    float restitution;
    int32_t hardware_mode;
};
PredictedFlight predicted;

bool same_surroundings() {
    const MatchConditions& c = match_state.conditions;
    return predicted.ground_friction == c.ground_friction &&
           predicted.rest_threshold == c.ball_rest_threshold && predicted.restitution == c.ball_restitution &&
           predicted.hardware_mode == static_cast<int32_t>(base::switches.hardware_mode);
}

void keep_surroundings() {
    const MatchConditions& c = match_state.conditions;
    predicted.ground_friction = c.ground_friction;
    predicted.rest_threshold = c.ball_rest_threshold;
    predicted.restitution = c.ball_restitution;
    predicted.hardware_mode = static_cast<int32_t>(base::switches.hardware_mode);
}

void store_step(int ring_index, const MatchBall& ball, uint32_t stream) {
    PredictedFlight::Step& step = predicted.steps[ring_index];
    std::memcpy(step.physics, &ball, PHYSICS_BYTES);
    step.stream = stream;
}

void record_entry(int i, const MatchBall& ball) {
    int32_t* entry = ball_flight.ball_prediction[i];
    entry[0] = ball.x;
    entry[1] = ball.z;
    entry[2] = ball.y;
}

} // namespace

BallFlightState ball_flight;

void reset_ball_flight() {
    const uint32_t generation = ball_flight.generation;
    std::memset(static_cast<void*>(&ball_flight), 0, sizeof ball_flight);
    ball_flight.generation = generation + 1;
    predicted.valid = false;
}

void ball_update(MatchBall& ball, int32_t mode) {
    step_ball(ball, 0);
    if (mode == 1)
        refresh_ball_prediction(ball);
}

void refresh_ball_prediction(const MatchBall& ball) {
    // The prediction draws what the live ball will draw, and leaves the stream where it found it.
    const uint32_t stream = match_state.random.ball;
    MatchBall& copy = ball_flight.scratch;
    constexpr int RING = PREDICTION_STEPS + 1;
    const int next = (predicted.first + 1) % RING;
    if (predicted.valid && predicted.steps[next].stream == stream && same_surroundings() &&
        std::memcmp(predicted.steps[next].physics, &ball, PHYSICS_BYTES) == 0) {
        // The live ball took the predicted step: the flight moves up one and gains one step at its end.
        std::memmove(ball_flight.ball_prediction[0], ball_flight.ball_prediction[1],
                     sizeof(ball_flight.ball_prediction[0]) * (PREDICTION_STEPS - 1));
        const PredictedFlight::Step& last = predicted.steps[(predicted.first + PREDICTION_STEPS) % RING];
        std::memcpy(static_cast<void*>(&copy), last.physics, PHYSICS_BYTES);
        record_entry(PREDICTION_STEPS - 1, copy);
        match_state.random.ball = last.stream;
        step_ball(copy, 1);
        store_step(predicted.first, copy, match_state.random.ball);
        predicted.first = next;
    } else {
        copy = ball;
        keep_surroundings();
        predicted.first = 0;
        for (int i = 0; i < PREDICTION_STEPS; ++i) {
            store_step(i, copy, match_state.random.ball);
            record_entry(i, copy);
            step_ball(copy, 1);
        }
        store_step(PREDICTION_STEPS, copy, match_state.random.ball);
        predicted.valid = true;
    }
    match_state.random.ball = stream;
    ++ball_flight.generation;
}

void solve_kick_velocity(MatchBall& ball, int16_t elevation, int32_t dx, int32_t dy, int16_t distance) {
    if (elevation < 1 || elevation > 63 || distance < 1)
        return;
    const int64_t s = sine_table_8_8[static_cast<size_t>(elevation)];
    const int64_t c = sine_table_8_8[static_cast<size_t>(elevation) + 64];
    // The square of the launch speed in units a second, over 65536.
    const int64_t q = distance * GRAVITY_UNITS / (2 * s * c);
    // Launch speed in 16.16 units a second; the products below need 64 bits for any ordinary kick.
    const auto v = static_cast<int64_t>(std::nearbyint(std::sqrt(static_cast<double>(q)) * 16777216.0));
    const int64_t h = c * v >> 8;
    const int64_t u = s * v >> 8;
    const int64_t t = h / distance;
    ball.vx = clamp32(static_cast<int64_t>(dx) * t / TICKS_PER_SECOND);
    ball.vy = clamp32(static_cast<int64_t>(dy) * t / TICKS_PER_SECOND);
    ball.vz = clamp32(u / TICKS_PER_SECOND);
}

void launch_kick(MatchPlayer& player, int16_t elevation, int32_t dx, int32_t dy, int32_t heading,
                 int16_t distance, int16_t kick_type, uint16_t kind) {
    if (!is_official(player))
        player.cannot_take_ball = 1;
    // Flat, vertical, backwards and downward kicks have no solution.
    if (elevation < 1 || elevation > 63 || distance < 1)
        return;
    MatchBall& ball = match_state.ball;
    const int32_t bx = ball.x >> 16;
    const int32_t by = ball.y >> 16;
    if (kind != BALL_LONG_KICK) {
        ball.origin_x = clamp16(bx);
        ball.origin_y = clamp16(by);
        lfsr_random();
    }
    if (kind == BALL_HANDBALL) {
        ball.landing_x = clamp16(player.x + static_cast<int64_t>(dx) * 7 / 8);
        ball.landing_y = clamp16(player.y + static_cast<int64_t>(dy) * 7 / 8);
    } else {
        ball.landing_x = clamp16(static_cast<int64_t>(bx) + dx);
        ball.landing_y = clamp16(static_cast<int64_t>(by) + dy);
    }

    solve_kick_velocity(ball, elevation, dx, dy, distance);
    ball.gravity = BALL_GRAVITY;
    ball.kick_type = kick_type;
    ball.heading = static_cast<int16_t>(heading & 255);
    ball.bounce_count = 0;
    ball.bounce_frame = 0;
    ball.spin_countdown = 0;
    ball.spin_period = 0;
    ball.spin_frame = 0;
    ball.spin_step = -1;
    ball.state = static_cast<uint16_t>((ball.state & BALL_LAUNCH_KEEP) | kind);
}

int32_t flight_time(MatchBall& ball) {
    const double w = -(static_cast<double>(ball.vz) * TICKS_PER_SECOND) / 256.0 / 65536.0;
    const double height = static_cast<double>(ball.z) / 16777216.0;
    const double d = w * w - (CATCH_HEIGHT_M - height) * TWICE_GRAVITY;
    int64_t ticks;
    if (d < 0) {
        // Never that high: back at its present height.
        ticks = 2 * static_cast<int64_t>(ball.vz) / BALL_GRAVITY;
    } else {
        const double root = std::sqrt(d);
        const double t1 = (root - w) * INVERSE_GRAVITY;
        const double t2 = (-w - root) * INVERSE_GRAVITY;
        ticks = static_cast<int64_t>(std::nearbyint((t1 <= t2 ? t2 : t1) * TICKS_PER_SECOND));
    }
    // In 64 bits: a long flight of a fast ball overflows 32.
    ball.landing_x = clamp16((static_cast<int64_t>(ball.vx) * ticks + ball.x) >> 16);
    ball.landing_y = clamp16((static_cast<int64_t>(ball.vy) * ticks + ball.y) >> 16);
    return clamp32(ticks);
}

} // namespace orb::match
