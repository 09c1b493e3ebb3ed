// The oval field: its boundary tables, the inside test and the clamp, and the avoidance step that steers
// a moving player round another.
#pragma once

#include <array>
#include <cstdint>

namespace orb::match {

struct MatchPlayer;

inline constexpr int32_t FIELD_HALF_LENGTH = 24576; // x, goal to goal
inline constexpr int32_t FIELD_HALF_WIDTH = 16384;  // y, across
inline constexpr int32_t GOAL_LINE_X = 24562;
// The field of play for a kick's spot or a run's target: x this far from the middle at most (five metres
// short of the goal lines), and this far inside the boundary at the spot's y.
inline constexpr int32_t PLAY_LIMIT_X = 23282;
inline constexpr int32_t PLAY_BOUNDARY_MARGIN = 256;
// Room kept round another player when a mover steers past him.
inline constexpr int32_t SIDE_STEP_CLEARANCE = 340;
// detour_x while no detour point has been worked out.
inline constexpr int32_t NO_DETOUR = 2147483647;

struct FieldPoint {
    int32_t x;
    int32_t y;
};

struct FieldState {
    // Half-width in y at |x| = 16 i, and half-length in x at |y| = 16 i.
    std::array<int16_t, 1537> field_half_width;
    std::array<int16_t, 1025> field_half_length;
    // The two points round an obstacle of the last side_step_points.
    FieldPoint side_step_left;
    FieldPoint side_step_right;
};
extern FieldState field_state;

// Fills the boundary tables; the start-up runs it once.
void build_field_tables();
// The oval's half-width at x and half-length at y (any value; beyond the ends they are 0).
int16_t boundary_half_width(int32_t x);
int16_t boundary_half_length(int32_t y);

// 1 when (x, y) is on the oval or inside it.
int inside_field(int16_t x, int16_t y);
void clamp_to_field(int16_t& x, int16_t& y);
// Moves a set kick's spot (or the point a kicker walks back to) into the field of play: onto the oval,
// then x within the goal-line limit and inside the boundary at its y. A point already there stays.
void keep_in_play(int32_t& x, int32_t& y);
// A set kick's taker walking to his walk back stops once he is within this of it in x and in y, or twice
// this when he was standing arrived as he set off: he may stand that far off it along either axis.
inline constexpr int32_t MARK_ARRIVAL_RADIUS = 42;
inline constexpr int32_t WALK_BACK_REACH = 2 * MARK_ARRIVAL_RADIUS;
// How far from the mark a kicker's walk back must end, however the field of play cuts it: nearer, he and
// the man on the mark are pushed apart at every step and he never arrives.
inline constexpr int32_t WALK_BACK_CLEARANCE = 1024;
// The point `length` from the mark along `away`, kept in play. When the field's edge cuts the walk back to
// under WALK_BACK_CLEARANCE, it turns along the edge (the smallest turn, nearer the cut point on a tie) to
// the first point in play that far from the mark; failing that, the farthest one found. Near the side
// boundary the point is kept in so far that the taker, stopping anywhere within WALK_BACK_REACH of it in x
// and in y, stands in the field.
void walk_back_point(int32_t mark_x, int32_t mark_y, uint8_t away, int32_t length, int32_t& x, int32_t& y);

// The points 340 units either side of (px, py), across the mover's bearing to it; both (0, 0) without
// an obstacle.
void side_step_points(const MatchPlayer& mover, const MatchPlayer* obstacle, int32_t px, int32_t py);
// Sends the mover round the point where his path meets the other player's, when they would meet.
void collision_check(MatchPlayer& mover, const MatchPlayer& other);

} // namespace orb::match
