#include "players/contact_planning.h"

#include <algorithm>
#include <cmath>

#include "match/ball.h"
#include "match/field.h"
#include "match/maths.h"
#include "match/records.h"
#include "players/anim_table.h"
#include "players/steering.h"

namespace orb::players {

using match::MatchPlayer;

namespace {

constexpr uint32_t STANDING_CATCH_ANIM = 41;
constexpr uint32_t RUNNING_CATCH_ANIM = 44;
constexpr int32_t GOAL_LINE_LIMIT = 23282;
constexpr int32_t BOUNDARY_MARGIN = 256;
constexpr double GRAVITY = 42824.0;

// A man's catch spot for an animation at its contact frame, were he facing `facing`.
void catch_spot(const MatchPlayer& p, uint32_t anim, uint8_t facing, int32_t& x, int32_t& y) {
    MatchPlayer turned = p;
    turned.facing = facing;
    int32_t point[3];
    match::anim_contact_point(point, turned, anim, anim_table[anim].contact_frame);
    x = p.x + point[0];
    y = p.y + point[2];
}

int64_t fixed_of(int16_t whole, uint16_t frac) {
    return (int64_t{whole} << 16) | frac;
}

} // namespace

int32_t flight_ticks(int32_t elevation, int32_t distance) {
    if (elevation < 1 || elevation > 63)
        return 0;
    const double s = match::sin_mul(static_cast<uint8_t>(elevation), 256);
    const double c = match::cos_mul(static_cast<uint8_t>(elevation), 256);
    if (c <= 0.0)
        return 0;
    const double t = std::sqrt(8.0 * 961.0 * std::max(distance, 0) * s / (2511.0 * c));
    return static_cast<int32_t>(std::lround(t + 0.5)) + 1;
}

void handball_lead_point(const MatchPlayer& handballer, const MatchPlayer& receiver, uint16_t& kind,
                         int32_t& dx, int32_t& dy) {
    const match::MatchBall& ball = match::match_state.ball;
    const int32_t bx = match::whole(ball.x);
    const int32_t by = match::whole(ball.y);
    if (match::player_speed(receiver) == 0) {
        int32_t x = 0, y = 0;
        catch_spot(receiver, STANDING_CATCH_ANIM,
                   match::angle_to(handballer.x - receiver.x, handballer.y - receiver.y), x, y);
        dx = x - bx;
        dy = y - by;
        return;
    }
    int32_t base_x = 0, base_y = 0;
    catch_spot(receiver, RUNNING_CATCH_ANIM, static_cast<uint8_t>(receiver.facing), base_x, base_y);
    dx = base_x - bx;
    dy = base_y - by;
    if (match::hypot_int(dx, dy) < 512)
        kind = 30;
    for (int i = 0; i < 16; ++i) {
        const int32_t t = flight_ticks(kind, match::hypot_int(dx, dy));
        dx = base_x + t * receiver.vel_x - bx;
        dy = base_y + t * receiver.vel_y - by;
    }
}

void kick_lead_point(MatchPlayer& kicker, const MatchPlayer& receiver, int32_t& dx, int32_t& dy,
                     int32_t from_x, int32_t from_y) {
    const int32_t rx = receiver.x - from_x;
    const int32_t ry = receiver.y - from_y;
    const int32_t length = match::hypot_int(rx, ry);
    int32_t x = receiver.x;
    int32_t y = receiver.y;
    if (length > 0) {
        x -= static_cast<int32_t>(int64_t{rx} * 512 / length);
        y -= static_cast<int32_t>(int64_t{ry} * 512 / length);
    }
    if (receiver.run_speed != 0) {
        const int32_t lead = match::player_speed(receiver) * match::octagonal_distance(rx, ry) / 180;
        const auto heading = static_cast<uint8_t>(receiver.facing);
        x = clamp_x_to_goal_lines(x + match::sin_mul(heading, lead));
        y += match::cos_mul(heading, lead);
        x = clamp_x_inside_boundary(x, y);
        kicker.target_x = match::clamp16(x);
        kicker.target_y = match::clamp16(y);
    }
    dx = x - from_x;
    dy = y - from_y;
}

void deflect_spoiled_ball(MatchPlayer& spoiler) {
    match::MatchBall& ball = match::match_state.ball;
    const auto length3 = [](double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); };
    const double own = length3(static_cast<double>(fixed_of(spoiler.vel_x, spoiler.vel_x_frac)),
                               static_cast<double>(fixed_of(spoiler.vel_y, spoiler.vel_y_frac)),
                               static_cast<double>(fixed_of(spoiler.vel_z, spoiler.vel_z_frac)));
    const double of_ball = length3(ball.vx, ball.vy, ball.vz);
    MatchPlayer* mate = match::player_at(spoiler.target_player);
    if (mate != nullptr && (mate == &spoiler || mate->team != spoiler.team))
        mate = nullptr;
    double to_x = 0.0, to_y = 0.0, distance = 0.0;
    double speed = own + of_ball / 2.0;
    if (mate != nullptr) {
        to_x = static_cast<double>(match::from_whole(mate->x)) - ball.x;
        to_y = static_cast<double>(match::from_whole(mate->y)) - ball.y;
        distance = std::hypot(to_x, to_y);
        speed += distance / 256.0;
    } else {
        const auto heading = static_cast<uint8_t>(spoiler.facing);
        to_x = match::sin_mul(heading, 256);
        to_y = match::cos_mul(heading, 256);
    }
    // A spoiler and ball both at rest would give a speed of 0.
    speed = std::max(speed, 65536.0);
    const double direction = std::atan2(to_x, to_y);
    const double n = mate != nullptr ? std::max(1.0, std::ceil(distance / speed)) : 1.0;
    const double target_z = mate != nullptr ? static_cast<double>(match::from_whole(mate->z)) : 0.0;
    ball.vx = static_cast<int32_t>(speed * std::sin(direction));
    ball.vy = static_cast<int32_t>(speed * std::cos(direction));
    const double ticks = mate != nullptr ? n : std::max(1.0, std::ceil(ball.z / std::max(speed, 1.0)));
    ball.vz = static_cast<int32_t>((target_z - ball.z) / ticks + ticks * GRAVITY / 2.0);
    if (mate != nullptr) {
        mate->flags |= 0x880;
        mate->ai_state = 23;
    }
    ball.gravity = static_cast<int32_t>(GRAVITY);
    ball.heading = match::angle_to(ball.vx, ball.vy);
    ball.state = static_cast<uint16_t>((ball.state & match::BALL_REBOUND_KEEP) | 0x200);
    flag_players_by_ball_speed();
}

int32_t clamp_x_to_goal_lines(int32_t x) {
    return std::clamp(x, -GOAL_LINE_LIMIT, GOAL_LINE_LIMIT);
}

int32_t clamp_x_inside_boundary(int32_t x, int32_t y) {
    const int32_t half = std::max(0, match::boundary_half_length(y) - BOUNDARY_MARGIN);
    return std::clamp(x, -half, half);
}

} // namespace orb::players
