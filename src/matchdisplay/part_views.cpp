#include "matchdisplay/part_views.h"

#include <cmath>
#include <numbers>

namespace orb::matchdisplay {
namespace {

constexpr double STEP = 2 * std::numbers::pi / 16384.0;

double& at(Matrix3& m, int r, int c) {
    return m[static_cast<size_t>(r * 3 + c)];
}
double at(const Matrix3& m, int r, int c) {
    return m[static_cast<size_t>(r * 3 + c)];
}

Matrix3 turn_x(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {1, 0, 0, 0, c, s, 0, -s, c};
}
Matrix3 turn_y(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {c, 0, -s, 0, 1, 0, s, 0, c};
}
Matrix3 turn_z(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {c, s, 0, -s, c, 0, 0, 0, 1};
}

int32_t steps(double radians) {
    const auto v = static_cast<int32_t>(std::lround(radians / STEP));
    return v & gfx2d::ANGLE_MASK;
}

} // namespace

Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            at(out, r, c) = at(a, r, 0) * at(b, 0, c) + at(a, r, 1) * at(b, 1, c) + at(a, r, 2) * at(b, 2, c);
    return out;
}

Matrix3 transpose(const Matrix3& m) {
    Matrix3 out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            at(out, r, c) = at(m, c, r);
    return out;
}

Matrix3 orientation_from_angles(int32_t heading, int32_t pitch, int32_t roll) {
    return multiply(multiply(turn_x(pitch * STEP), turn_y(heading * STEP)), turn_z(roll * STEP));
}

void split_orientation(const Matrix3& m, int32_t* heading, int32_t* pitch, int32_t* roll) {
    // Row 0 is (ch cr, ch sr, -sh); column 2 is (-sh, sp ch, cp ch).
    const double ch = std::hypot(at(m, 0, 0), at(m, 0, 1));
    const double h = std::atan2(-at(m, 0, 2), ch);
    double p = 0;
    double r = 0;
    if (ch > 1e-9) {
        p = std::atan2(at(m, 1, 2), at(m, 2, 2));
        r = std::atan2(at(m, 0, 1), at(m, 0, 0));
    } else {
        // Seen along the sprite's x axis pitch and roll turn alike: all of it is roll.
        r = std::atan2(-at(m, 1, 0), at(m, 1, 1));
    }
    *heading = steps(h);
    *pitch = steps(p);
    *roll = steps(r);
}

Matrix3 frame_orientation(int32_t row, int32_t column) {
    return orientation_from_angles(column * (16384 / HEADING_COLUMNS), row * (16384 / 16), 0);
}

Matrix3 view_turn(int32_t yaw, int32_t pitch) {
    // The display's point turns: x' = x cos - z sin, z' = z cos + x sin (yaw), then y' = y cos + z sin,
    // z' = z cos - y sin (pitch).
    const double cy = std::cos(yaw * STEP), sy = std::sin(yaw * STEP);
    const double cp = std::cos(pitch * STEP), sp = std::sin(pitch * STEP);
    const Matrix3 by_yaw = {cy, 0, sy, 0, 1, 0, -sy, 0, cy};
    const Matrix3 by_pitch = {1, 0, 0, 0, cp, -sp, 0, sp, cp};
    return multiply(by_yaw, by_pitch);
}

const Matrix3& part_axes(int32_t set) {
    static const Matrix3 hanging = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    static const Matrix3 upside_down = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
    // Sprite y along the bone's -z, sprite z along its +y: the toes point down the sprite.
    static const Matrix3 toes = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    switch (set) {
    case SET_THORAX:
    case SET_HEAD:
        return upside_down;
    case SET_LEFT_FOOT:
    case SET_RIGHT_FOOT:
        return toes;
    default:
        return hanging;
    }
}

void up_axis_on_page(const Matrix3& orientation, uint16_t* angle, double* foreshortening) {
    const double x = at(orientation, 1, 0);
    const double y = at(orientation, 1, 1);
    *foreshortening = std::hypot(x, y);
    const double a = std::atan2(-y, x);
    *angle = static_cast<uint16_t>(static_cast<int32_t>(std::lround(a / (2 * std::numbers::pi) * 65536.0)) &
                                   0xFFFF);
}

} // namespace orb::matchdisplay
