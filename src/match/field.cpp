#include "match/field.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "match/maths.h"
#include "match/player_flags.h"
#include "match/records.h"

namespace orb::match {
namespace {

// Distances beyond which, or within which, two players are not steered apart.
constexpr int32_t AVOID_RANGE = 2560;
constexpr int32_t AVOID_MINIMUM = 512;
// Slack on a target distance: a mover within it has as good as arrived.
constexpr int32_t ARRIVAL_SLACK = 42;
// A follower this close behind falls in at the leader's pace instead of passing.
constexpr int32_t FALL_IN_GAP = 1023;

int16_t to_short(int32_t value) {
    return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

int32_t distance(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return hypot_int(x1 - x0, y1 - y0);
}

int8_t signed_byte(int32_t value) {
    return static_cast<int8_t>(static_cast<uint8_t>(value & 0xFF));
}

// The point along `heading` at `length` from (x, y), with 32-bit 8.8 products.
FieldPoint along(int32_t x, int32_t y, uint8_t heading, int32_t length) {
    return {x + sin_mul(heading, length), y + cos_mul(heading, length)};
}

void detour_round(MatchPlayer& mover, const MatchPlayer& obstacle, FieldPoint point) {
    side_step_points(mover, &obstacle, point.x, point.y);
    const FieldPoint left = field_state.side_step_left;
    const FieldPoint right = field_state.side_step_right;
    const int32_t via_left =
        distance(mover.x, mover.y, left.x, left.y) + distance(left.x, left.y, mover.target_x, mover.target_y);
    const int32_t via_right = distance(mover.x, mover.y, right.x, right.y) +
                              distance(right.x, right.y, mover.target_x, mover.target_y);
    const FieldPoint chosen = via_left < via_right ? left : right;
    mover.detour_x = chosen.x;
    mover.detour_y = chosen.y;
    if (mover.detouring == 0) {
        mover.saved_target_x = mover.target_x;
        mover.saved_target_y = mover.target_y;
    }
    mover.target_x = to_short(chosen.x);
    mover.target_y = to_short(chosen.y);
    mover.to_target_x = to_short(chosen.x - mover.x);
    mover.to_target_y = to_short(chosen.y - mover.y);
    mover.detouring = 1;
}

// A runs straight at B, and B runs the same way.
void check_following(MatchPlayer& a, const MatchPlayer& b, int32_t ab) {
    const int32_t sa = player_speed(a);
    const int32_t sb = player_speed(b);
    if (sa <= sb)
        return;
    const int32_t gap = ab - SIDE_STEP_CLEARANCE;
    if (gap < 1)
        return;
    const int32_t t = gap / (sa - sb);
    if ((distance(a.x, a.y, a.target_x, a.target_y) - ARRIVAL_SLACK) / sa <= t)
        return;
    if (distance(b.x, b.y, a.target_x, a.target_y) <= distance(b.x, b.y, b.target_x, b.target_y)) {
        if (gap > FALL_IN_GAP)
            return;
        a.move_speed = b.move_speed;
        a.speed_percent = b.speed_percent;
        return;
    }
    detour_round(a, b, along(b.x, b.y, static_cast<uint8_t>(b.steer_facing), t * sb));
}

// A runs straight at B, and B runs straight back at A.
void check_head_on(MatchPlayer& a, const MatchPlayer& b, int32_t ab) {
    const int32_t sa = player_speed(a);
    const int32_t sb = player_speed(b);
    const int32_t gap = ab - SIDE_STEP_CLEARANCE;
    if (distance(a.x, a.y, a.target_x, a.target_y) < gap + ARRIVAL_SLACK)
        return;
    // B's share of the gap, in 16.16.
    const int64_t m = static_cast<int64_t>(gap) * 65536 / (sa + sb) * sb;
    const auto heading = static_cast<uint8_t>(b.steer_facing);
    const int64_t dx = (sine_table_8_8[heading] * m) >> 8;
    const int64_t dy = (sine_table_8_8[heading + 64] * m) >> 8;
    detour_round(a, b, {b.x + static_cast<int32_t>(dx >> 16), b.y + static_cast<int32_t>(dy >> 16)});
}

// Paths that cross: where they cross follows from the law of sines in the triangle A, B, crossing.
void check_crossing(MatchPlayer& a, const MatchPlayer& b, int32_t ab, uint8_t bearing) {
    const int32_t ha = static_cast<uint8_t>(a.steer_facing);
    const int32_t hb = static_cast<uint8_t>(b.steer_facing);
    const int32_t alpha = std::abs(signed_byte(ha - bearing));
    const int32_t beta = std::abs(signed_byte(hb - bearing - 128));
    const int8_t da = signed_byte(bearing - ha);
    const int8_t db = signed_byte(bearing - 128 - hb);
    const int8_t dc = signed_byte(ha - hb);
    const bool converge = da < 0 ? (db >= 0 && dc < 0) : (db < 0 && dc >= 1);
    if (!converge)
        return;
    const int32_t gamma = (-128 - alpha - beta) & 255;
    const int32_t sin_gamma = sine_table_8_8[gamma];
    // Parallel paths (a half turn apart included) never cross.
    if (sin_gamma == 0)
        return;
    const int64_t ratio_b = static_cast<int64_t>(sine_table_8_8[alpha]) * 256 / sin_gamma;
    const int64_t ratio_a = static_cast<int64_t>(sine_table_8_8[beta]) * 256 / sin_gamma;
    const int64_t to_cross_b = std::llabs((ratio_b * ab) >> 8);
    const int64_t to_cross_a = std::llabs((ratio_a * ab) >> 8);
    if (to_cross_b >= AVOID_RANGE || to_cross_a >= AVOID_RANGE)
        return;
    const int32_t sa = player_speed(a);
    const int32_t sb = player_speed(b);
    const int64_t apart = std::llabs(to_cross_b / sb - to_cross_a / sa);
    if (apart > SIDE_STEP_CLEARANCE / sa)
        return;
    detour_round(a, b, along(b.x, b.y, static_cast<uint8_t>(hb), static_cast<int32_t>(to_cross_b)));
}

} // namespace

FieldState field_state;

void build_field_tables() {
    auto& width = field_state.field_half_width;
    for (size_t i = 0; i < width.size(); ++i) {
        const double across = 16.0 * static_cast<double>(i) / FIELD_HALF_LENGTH;
        width[i] = static_cast<int16_t>(std::nearbyint(FIELD_HALF_WIDTH * std::sqrt(1.0 - across * across)));
    }
    auto& length = field_state.field_half_length;
    for (size_t i = 0; i < length.size(); ++i) {
        const double along_y = 16.0 * static_cast<double>(i) / FIELD_HALF_WIDTH;
        length[i] =
            static_cast<int16_t>(std::nearbyint(FIELD_HALF_LENGTH * std::sqrt(1.0 - along_y * along_y)));
    }
}

int16_t boundary_half_width(int32_t x) {
    const int64_t index = std::llabs(x) >> 4;
    return index < 1537 ? field_state.field_half_width[static_cast<size_t>(index)] : 0;
}

int16_t boundary_half_length(int32_t y) {
    const int64_t index = std::llabs(y) >> 4;
    return index < 1025 ? field_state.field_half_length[static_cast<size_t>(index)] : 0;
}

int inside_field(int16_t x, int16_t y) {
    const double dx = x;
    const double dy = y;
    constexpr double inverse_x = 1.0 / (24576.0 * 24576.0);
    constexpr double inverse_y = 1.0 / (16384.0 * 16384.0);
    return dx * dx * inverse_x + dy * dy * inverse_y <= 1.0 ? 1 : 0;
}

void clamp_to_field(int16_t& x, int16_t& y) {
    int32_t cx = std::clamp<int32_t>(x, -FIELD_HALF_LENGTH, FIELD_HALF_LENGTH);
    int32_t cy = std::clamp<int32_t>(y, -FIELD_HALF_WIDTH, FIELD_HALF_WIDTH);
    auto fit_x = [&] {
        const int32_t limit = boundary_half_length(cy);
        if (std::abs(cx) > limit)
            cx = cx < 0 ? -limit : limit;
    };
    auto fit_y = [&] {
        const int32_t limit = boundary_half_width(cx);
        if (std::abs(cy) > limit)
            cy = cy < 0 ? -limit : limit;
    };
    // Near the middle of the width the ends are steep, so x is fitted first; nearer the sides y is.
    if (std::abs(cy) <= 8192) {
        fit_x();
        fit_y();
    } else {
        fit_y();
        fit_x();
    }
    x = static_cast<int16_t>(cx);
    y = static_cast<int16_t>(cy);
}

void keep_in_play(int32_t& x, int32_t& y) {
    int16_t px = clamp16(x);
    int16_t py = clamp16(y);
    clamp_to_field(px, py);
    const int32_t half = std::max(0, boundary_half_length(py) - PLAY_BOUNDARY_MARGIN);
    x = std::clamp<int32_t>(px, -std::min(half, PLAY_LIMIT_X), std::min(half, PLAY_LIMIT_X));
    y = py;
}

namespace {

// keep_in_play, then y kept in so far that the outer corner of the box the taker may stop in (WALK_BACK_REACH
// either way in x and in y) is on the oval or inside it. keep_in_play clamps y onto the boundary itself, and
// x's margin keeps nobody in along the sides. Only a point near the side boundary moves; drawn in along y,
// the point's x stays within its limit, which only widens.
void keep_walk_back_in_play(int32_t& x, int32_t& y) {
    keep_in_play(x, y);
    // The table's step rounds |x| down and its entries to the nearest unit, either to a half-width a hair
    // wider than the oval's: + 15 on x and - 1 on y take both back.
    const int32_t corner_x = std::abs(x) + WALK_BACK_REACH + 15;
    const int32_t limit = std::max(0, boundary_half_width(corner_x) - WALK_BACK_REACH - 1);
    y = std::clamp(y, -limit, limit);
}

} // namespace

void walk_back_point(int32_t mark_x, int32_t mark_y, uint8_t away, int32_t length, int32_t& x, int32_t& y) {
    const auto point = [&](uint8_t bearing, int32_t& px, int32_t& py) {
        px = mark_x + sin_mul(bearing, length);
        py = mark_y + cos_mul(bearing, length);
        keep_walk_back_in_play(px, py);
        // Fitted into play along the edge, a point can end farther off than the walk back: it is drawn
        // back towards the mark.
        const int32_t off = hypot_int(px - mark_x, py - mark_y);
        if (off > length) {
            px = mark_x + static_cast<int32_t>(int64_t{px - mark_x} * length / off);
            py = mark_y + static_cast<int32_t>(int64_t{py - mark_y} * length / off);
            keep_walk_back_in_play(px, py); // a mark on the play limit leaves the line a hair out of play
        }
    };
    const auto from_mark = [&](int32_t px, int32_t py) {
        const int64_t dx = px - mark_x;
        const int64_t dy = py - mark_y;
        return dx * dx + dy * dy;
    };
    constexpr int64_t clear = int64_t{WALK_BACK_CLEARANCE} * WALK_BACK_CLEARANCE;
    point(away, x, y);
    if (from_mark(x, y) >= clear)
        return;
    const int32_t cut_x = x;
    const int32_t cut_y = y;
    int32_t best_x = x;
    int32_t best_y = y;
    for (int turn = 8; turn <= 64; turn += 8) {
        int32_t found_x = 0;
        int32_t found_y = 0;
        bool found = false;
        for (const int sign : {1, -1}) {
            int32_t px = 0;
            int32_t py = 0;
            point(static_cast<uint8_t>(away + sign * turn), px, py);
            if (from_mark(px, py) > from_mark(best_x, best_y)) {
                best_x = px;
                best_y = py;
            }
            const auto nearer_cut = [&](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
                const int64_t adx = ax - cut_x, ady = ay - cut_y, bdx = bx - cut_x, bdy = by - cut_y;
                return adx * adx + ady * ady < bdx * bdx + bdy * bdy;
            };
            if (from_mark(px, py) >= clear && (!found || nearer_cut(px, py, found_x, found_y))) {
                found_x = px;
                found_y = py;
                found = true;
            }
        }
        if (found) {
            x = found_x;
            y = found_y;
            return;
        }
    }
    x = best_x;
    y = best_y;
}

void side_step_points(const MatchPlayer& mover, const MatchPlayer* obstacle, int32_t px, int32_t py) {
    field_state.side_step_left = {0, 0};
    field_state.side_step_right = {0, 0};
    if (obstacle == nullptr)
        return;
    const uint8_t bearing = angle_to(px - mover.x, py - mover.y);
    const auto left = static_cast<uint8_t>(bearing - 64);
    const auto right = static_cast<uint8_t>(bearing + 64);
    field_state.side_step_left = {px + sin_mul_short(left, SIDE_STEP_CLEARANCE),
                                  py + cos_mul_short(left, SIDE_STEP_CLEARANCE)};
    field_state.side_step_right = {px + sin_mul_short(right, SIDE_STEP_CLEARANCE),
                                   py + cos_mul_short(right, SIDE_STEP_CLEARANCE)};
}

void collision_check(MatchPlayer& mover, const MatchPlayer& other) {
    mover.detour_x = NO_DETOUR;
    if ((mover.flags & PLAYER_FLAG_ONE_SHOT) != 0 || player_speed(mover) == 0)
        return;
    const int32_t ab = distance(mover.x, mover.y, other.x, other.y);
    if (ab > AVOID_RANGE || ab < AVOID_MINIMUM)
        return;
    if (player_speed(other) == 0) {
        detour_round(mover, other, {other.x, other.y});
        return;
    }
    const uint8_t bearing = angle_to(other.x - mover.x, other.y - mover.y);
    const auto ha = static_cast<uint8_t>(mover.steer_facing);
    const auto hb = static_cast<uint8_t>(other.steer_facing);
    if (ha == bearing) {
        if (hb == ha) {
            check_following(mover, other, ab);
            return;
        }
        if (hb == static_cast<uint8_t>(ha + 128)) {
            check_head_on(mover, other, ab);
            return;
        }
    }
    check_crossing(mover, other, ab, bearing);
}

} // namespace orb::match
