// How a body-part sprite set is made and read: the one definition of directions that the display and the
// asset builder share. Camera space has x to the right, y up and z away from the eye; orientations are
// row-major and turn row vectors (p x M), their rows being the turned axes.
//
// Frame (row p, column h) of a set shows the part turned by pitch p x 1/16 turn about the camera's x axis,
// then by heading h x 1/32 turn about its vertical axis; any other orientation is that one turned by a
// roll about the view axis. Rows 0..7 are stored; rows 8..15 are the stored row p - 8 at column 16 - h
// turned half a turn on the page.
#pragma once

#include <cstdint>

#include "gfx2d/trig.h"

namespace orb::matchdisplay {

inline constexpr int32_t PART_FRAMES = 256;
inline constexpr int32_t PITCH_ROWS = 8;
inline constexpr int32_t HEADING_COLUMNS = 32;
inline constexpr int32_t DIRECTION_ENTRIES = 512;

// Sprite-set indices of a man's parts.
enum PartSet : int32_t {
    SET_ROOT = 0,
    SET_THORAX = 1,
    SET_LEFT_UPPER_ARM = 2,
    SET_RIGHT_UPPER_ARM = 3,
    SET_LEFT_FOREARM = 4,
    SET_RIGHT_FOREARM = 5,
    SET_SPARE = 6,
    SET_HEAD = 7,
    SET_LEFT_THIGH = 8,
    SET_RIGHT_THIGH = 9,
    SET_LEFT_SHIN = 10,
    SET_RIGHT_SHIN = 11,
    SET_LEFT_FOOT = 12,
    SET_RIGHT_FOOT = 13,
    SET_BALL = 14,
};
inline constexpr int32_t PART_SETS = 15;

// Camera units a sprite pixel spans at depth 0: the body parts, the head (drawn at half scale) and the ball.
inline constexpr double PART_UNITS_PER_PIXEL = 1415.0 * 67.0 / 65536.0;
inline constexpr double HEAD_UNITS_PER_PIXEL = PART_UNITS_PER_PIXEL / 2;
inline constexpr double BALL_UNITS_PER_PIXEL = 1.0;

using gfx2d::Matrix3;

// a x b (a's turn first).
Matrix3 multiply(const Matrix3& a, const Matrix3& b);
Matrix3 transpose(const Matrix3& m);
// Pitch about x, then heading about y, then roll about the view axis; 16384ths of a turn.
Matrix3 orientation_from_angles(int32_t heading, int32_t pitch, int32_t roll);
// The inverse of orientation_from_angles, each angle in 0..16383 (one of the two answers).
void split_orientation(const Matrix3& m, int32_t* heading, int32_t* pitch, int32_t* roll);
// The stored orientation of frame (row, column), roll 0.
Matrix3 frame_orientation(int32_t row, int32_t column);
// World to camera space as the display turns points: by the view's yaw, then its pitch.
Matrix3 view_turn(int32_t yaw, int32_t pitch);
// A part's sprite axes in its bone's own axes. Every part hangs from its joint along the sprite's -y:
// limbs and forearms as the bones run, the thorax and head turned upside down, the feet towards the toes.
const Matrix3& part_axes(int32_t set);
// The sprite's up axis (+y) on the page under an orientation: its angle in 65536ths of a turn, the page's
// y running down, and the sine of its angle to the view axis.
void up_axis_on_page(const Matrix3& orientation, uint16_t* angle, double* foreshortening);
// Frame index from heading and pitch in 256ths (either may reach 256).
inline int32_t part_frame_index(int32_t heading, int32_t pitch) {
    return (((pitch + 8) / 16) & 15) * 32 + (((heading + 4) / 8) & 31);
}

} // namespace orb::matchdisplay
