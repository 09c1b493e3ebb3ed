// Fixed-point sine, cosine and tangent tables over a circle of 16384 steps, rotations of an integer
// point in one plane, and double-precision routines for 3x3 rotation matrices and vectors. Angles are
// in 16384ths of a turn; any integer wraps onto the circle.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orb::gfx2d {

inline constexpr int32_t ANGLE_STEPS = 16384;
inline constexpr int32_t ANGLE_MASK = ANGLE_STEPS - 1;
inline constexpr double RADIANS_PER_STEP = 0.0003834951969714103;
inline constexpr double STEPS_PER_RADIAN = 2607.5945876176133;

// sin, cos and tan of step i times 65536, rounded to nearest (ties to even). The tangent at a quarter
// and three quarters of a turn is out of range and holds INT32_MIN.
extern int32_t FineSineTable[ANGLE_STEPS];
extern int32_t FineCosineTable[ANGLE_STEPS];
extern int32_t FineTangentTable[ANGLE_STEPS];

void build_sin_cos_tables();

// 16.16 product: the 64-bit product shifted down 16 bits (rounding toward minus infinity), kept to 32.
inline int32_t fixed_mul(int32_t a, int32_t b) {
    return static_cast<int32_t>((int64_t{a} * b) >> 16);
}

// The table entries of an angle and of its negation; sums of 16.16 terms wrap as the machine words they
// are. Inline, with the rotations below: the displays turn every vertex of a frame by them.
namespace trig_detail {
inline size_t table_index(int32_t angle) {
    return static_cast<uint32_t>(angle) & ANGLE_MASK;
}
inline size_t negated_index(int32_t angle) {
    return (0u - static_cast<uint32_t>(angle)) & ANGLE_MASK;
}
inline int32_t add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t subtract(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
} // namespace trig_detail

// Rotations in one plane by the tables; the third coordinate is kept. The results may be the caller's
// own input variables.
//   yz: y' = y cos t + z sin t, z' = z cos t - y sin t
//   xz: x' = x cos t - z sin t, z' = z cos t + x sin t
//   xy: x' = x cos t - y sin t, y' = y cos t + x sin t
inline void rotate_point_yz(int32_t x, int32_t y, int32_t z, int32_t* out_x, int32_t* out_y, int32_t* out_z,
                            int32_t angle) {
    using namespace trig_detail;
    const size_t index = negated_index(angle);
    const int32_t s = FineSineTable[index];
    const int32_t c = FineCosineTable[index];
    *out_x = x;
    *out_y = subtract(fixed_mul(y, c), fixed_mul(z, s));
    *out_z = add(fixed_mul(z, c), fixed_mul(y, s));
}
inline void rotate_point_xz(int32_t x, int32_t y, int32_t z, int32_t* out_x, int32_t* out_y, int32_t* out_z,
                            int32_t angle) {
    using namespace trig_detail;
    const size_t index = negated_index(angle);
    const int32_t s = FineSineTable[index];
    const int32_t c = FineCosineTable[index];
    *out_y = y;
    *out_x = add(fixed_mul(x, c), fixed_mul(z, s));
    *out_z = subtract(fixed_mul(z, c), fixed_mul(x, s));
}
inline void rotate_point_xy(int32_t x, int32_t y, int32_t z, int32_t* out_x, int32_t* out_y, int32_t* out_z,
                            int32_t angle) {
    using namespace trig_detail;
    const size_t index = table_index(angle);
    const int32_t s = FineSineTable[index];
    const int32_t c = FineCosineTable[index];
    *out_z = z;
    *out_x = subtract(fixed_mul(x, c), fixed_mul(y, s));
    *out_y = add(fixed_mul(y, c), fixed_mul(x, s));
}

// Row order: m[r][c] at 3r + c.
using Matrix3 = std::array<double, 9>;
using Vector3f = std::array<float, 3>;
using Point3 = std::array<int32_t, 3>;

void matrix_to_angles(const Matrix3& matrix, int32_t* ax, int32_t* ay, int32_t* az);
void matrix_to_radians(const Matrix3& matrix, double* ax, double* ay, double* az);
// out[0] = ax, out[1] = ay, out[2] = az.
void matrix_to_angles_short(const Matrix3& matrix, int16_t out[3]);
void rotate_matrix_x(int32_t angle, Matrix3& matrix);
void rotate_matrix_y(int32_t angle, Matrix3& matrix);
void rotate_matrix_z(int32_t angle, Matrix3& matrix);
void make_matrix_y(int32_t angle, Matrix3& out);
// Identity turned about x by angles[0], then y by angles[1], then z by angles[2].
void make_matrix_from_angles(Matrix3& out, const int16_t angles[3]);
// The axis has unit length.
void make_axis_angle_matrix(Matrix3& out, double ax, double ay, double az, int32_t angle);
// matrix := matrix x the axis-angle matrix.
void rotate_matrix_axis_angle(Matrix3& matrix, double ax, double ay, double az, int32_t angle);
// b := b x a.
void matrix_multiply(const Matrix3& a, Matrix3& b);
// b := b x transpose(a).
void matrix_multiply_transposed(const Matrix3& a, Matrix3& b);
// The matrix seen through a mirror of the first axis.
void mirror_matrix_x(Matrix3& matrix);
// The point in a frame whose first axis is mirrored, by the transpose or by the matrix itself.
void transform_point_by_transpose(const Matrix3& matrix, int32_t* x, int32_t* y, int32_t* z);
void transform_point_by_matrix(const Matrix3& matrix, int32_t* x, int32_t* y, int32_t* z);
// out := Rz(az) Ry(ay) Rx(ax) in, for column vectors.
void rotate_vector_euler(const Vector3f& in, Vector3f& out, int32_t ax, int32_t ay, int32_t az);
// The unit vector from p to q; p and q differ.
void direction_between_points(const Point3& p, const Point3& q, Vector3f& out);
// v is not zero.
void normalise_vector(Vector3f& v);
void cross_product(const Vector3f& a, const Vector3f& b, Vector3f& out);
void dot_product(const Vector3f& a, const Vector3f& b, float* result);
// Nearest integer, ties to even; out of range or NaN gives INT32_MIN, as the processor's conversion does.
int32_t round_to_int_by_library(double value);
inline int32_t round_to_int(double value) {
    // Within 2^51 either way, adding and taking away 1.5 * 2^52 rounds to a whole number in the default
    // rounding mode (ties to even) without a library call; the projection rounds every vertex so.
    if (value > -0x1p51 && value < 0x1p51) {
        const double nearest = (value + 0x1.8p52) - 0x1.8p52;
        if (!(nearest >= -2147483648.0 && nearest <= 2147483647.0))
            return INT32_MIN;
        return static_cast<int32_t>(nearest);
    }
    return round_to_int_by_library(value);
}
// Returns the sine and stores the cosine.
double sin_cos(double radians, double* cosine);
double abs_double(double value);
// x to the power y for x > 0, as 2^(y log2 x) split into a whole and a fractional power.
double power(double x, double y);

} // namespace orb::gfx2d
