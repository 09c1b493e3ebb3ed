// Where the ball is going: the 500-step flight prediction the planners search, the kick solver and the
// flight-time solver.
#pragma once

#include <cstdint>

#include "match/records.h"

namespace orb::match {

inline constexpr int PREDICTION_STEPS = 500;

struct BallFlightState {
    // Entry i: the ball i steps after this tick's, as x, height, y (16.16).
    int32_t ball_prediction[PREDICTION_STEPS][3];
    MatchBall scratch;
    uint32_t generation; // counts the refreshes, so searches can index the prediction once
};
extern BallFlightState ball_flight;
void reset_ball_flight();

// Steps the ball; mode 1 also refreshes the prediction.
void ball_update(MatchBall& ball, int32_t mode);
void refresh_ball_prediction(const MatchBall& ball);

// Sets the ball's velocity for a kick to (dx, dy) from the ball at an elevation (256ths of a turn) over a
// horizontal distance; kind is ORed into `state`. Elevations outside 1..63 and distances below 1 launch
// nothing. The ball is not moved or released.
void launch_kick(MatchPlayer& player, int16_t elevation, int32_t dx, int32_t dy, int32_t heading,
                 int16_t distance, int16_t kick_type, uint16_t kind);
// The velocity a kick at an elevation over a horizontal distance to (dx, dy) gives the ball; the rest of
// the ball is left alone and nothing is drawn from the random streams.
void solve_kick_velocity(MatchBall& ball, int16_t elevation, int32_t dx, int32_t dy, int16_t distance);
// Ticks until the ball passes down through catching height; sets its landing point.
int32_t flight_time(MatchBall& ball);

} // namespace orb::match
