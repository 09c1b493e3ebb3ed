/*
 * Builds the fixed-point tables that the inline point rotations read, and does the matrix and
 * vector work in double precision straight from the library's sine and cosine. The tables are zero
 * until build_sin_cos_tables has run, so it has to come before any table rotation; the matrix
 * routines do not depend on it. Matrices are turned by combining their columns, which multiplies
 * by the rotation on the right, and angles are converted between steps and radians at the edges of
 * each routine.
 */
#include "gfx2d/trig.h"

#include <cmath>

namespace orb::gfx2d {

int32_t FineSineTable[ANGLE_STEPS];
int32_t FineCosineTable[ANGLE_STEPS];
int32_t FineTangentTable[ANGLE_STEPS];

namespace {

double radians(int32_t angle) {
    return angle * RADIANS_PER_STEP;
}

// The mask wraps negative results onto the circle: minus a quarter turn rounds to -4096 and
// becomes 12288.
int32_t steps(double radians) {
    return round_to_int(radians * STEPS_PER_RADIAN) & ANGLE_MASK;
}

double at(const Matrix3& m, int row, int column) {
    return m[static_cast<size_t>(3 * row + column)];
}
double& at(Matrix3& m, int row, int column) {
    return m[static_cast<size_t>(3 * row + column)];
}

Matrix3 identity() {
    return {1, 0, 0, 0, 1, 0, 0, 0, 1};
}

// Turns the columns `first` and `second` of every row: (a, b) := (a c - b s, b c + a s).
void rotate_columns(Matrix3& m, int first, int second, double c, double s) {
    for (int row = 0; row < 3; ++row) {
        // Both old values are read before either is written, since each new one needs the pair.
        const double a = at(m, row, first);
        const double b = at(m, row, second);
        at(m, row, first) = a * c - b * s;
        at(m, row, second) = b * c + a * s;
    }
}

} // namespace

void build_sin_cos_tables() {
    for (int32_t i = 0; i < ANGLE_STEPS; ++i) {
        const double angle = i * RADIANS_PER_STEP;
        const double sine = std::sin(angle);
        const double cosine = std::cos(angle);
        FineSineTable[i] = round_to_int(sine * 65536);
        FineCosineTable[i] = round_to_int(cosine * 65536);
        // One step away from a quarter turn the tangent is about 2607.6, or roughly 171 million
        // once scaled, so the entries beside the two poles still fit in 32 bits.
        FineTangentTable[i] = round_to_int(sine / cosine * 65536);
    }
    // The tangent is unbounded there; the entries keep the value the conversion gives out of range.
    FineTangentTable[ANGLE_STEPS / 4] = INT32_MIN;
    FineTangentTable[3 * ANGLE_STEPS / 4] = INT32_MIN;
}

// Undoes make_matrix_from_angles, whose first row is (cos y cos z, -cos y sin z, sin y). The z
// angle comes from the first two elements; turning them back by it leaves the size of cos y, so ay
// lies within a quarter turn of zero. A matrix built with a larger ay comes back as another triple
// for the same rotation. Where cos y is near zero, ax and az can no longer be told apart.
void matrix_to_radians(const Matrix3& m, double* ax, double* ay, double* az) {
    const double h = -std::atan2(at(m, 0, 1), at(m, 0, 0));
    *az = h;
    *ay = std::atan2(at(m, 0, 2), at(m, 0, 0) * std::cos(h) - at(m, 0, 1) * std::sin(h));
    *ax = std::atan2(at(m, 1, 2), at(m, 2, 2));
}

void matrix_to_angles(const Matrix3& m, int32_t* ax, int32_t* ay, int32_t* az) {
    double rx, ry, rz;
    matrix_to_radians(m, &rx, &ry, &rz);
    *az = steps(rz);
    *ay = steps(ry);
    *ax = steps(rx);
}

void matrix_to_angles_short(const Matrix3& m, int16_t out[3]) {
    int32_t ax, ay, az;
    matrix_to_angles(m, &ax, &ay, &az);
    // Masked angles run from 0 to 16383, so the narrowing loses nothing.
    out[0] = static_cast<int16_t>(ax);
    out[1] = static_cast<int16_t>(ay);
    out[2] = static_cast<int16_t>(az);
}

void rotate_matrix_x(int32_t angle, Matrix3& m) {
    rotate_columns(m, 1, 2, std::cos(radians(angle)), std::sin(radians(angle)));
}

void rotate_matrix_y(int32_t angle, Matrix3& m) {
    rotate_columns(m, 0, 2, std::cos(radians(angle)), std::sin(radians(angle)));
}

void rotate_matrix_z(int32_t angle, Matrix3& m) {
    // The other way round from x and y: (a, b) := (a c + b s, b c - a s).
    rotate_columns(m, 0, 1, std::cos(radians(angle)), -std::sin(radians(angle)));
}

// Gives the same matrix as rotate_matrix_y applied to the identity, written out directly.
void make_matrix_y(int32_t angle, Matrix3& out) {
    const double c = std::cos(radians(angle));
    const double s = std::sin(radians(angle));
    out = identity();
    at(out, 0, 0) = c;
    at(out, 2, 2) = c;
    at(out, 0, 2) = s;
    at(out, 2, 0) = -s;
}

void make_matrix_from_angles(Matrix3& out, const int16_t angles[3]) {
    out = identity();
    rotate_matrix_x(angles[0], out);
    rotate_matrix_y(angles[1], out);
    rotate_matrix_z(angles[2], out);
}

// About the first axis this equals rotate_matrix_x; about the second and third it turns the
// opposite way from rotate_matrix_y and rotate_matrix_z for the same angle.
void make_axis_angle_matrix(Matrix3& out, double ax, double ay, double az, int32_t angle) {
    const double c = std::cos(radians(angle));
    const double s = std::sin(radians(angle));
    const double t = 1 - c;
    at(out, 0, 0) = ax * ax + (1 - ax * ax) * c;
    at(out, 1, 1) = ay * ay + (1 - ay * ay) * c;
    at(out, 2, 2) = az * az + (1 - az * az) * c;
    at(out, 0, 1) = ax * ay * t + az * s;
    at(out, 1, 0) = ax * ay * t - az * s;
    at(out, 0, 2) = ax * az * t - ay * s;
    at(out, 2, 0) = ax * az * t + ay * s;
    at(out, 1, 2) = ay * az * t + ax * s;
    at(out, 2, 1) = ay * az * t - ax * s;
}

void rotate_matrix_axis_angle(Matrix3& matrix, double ax, double ay, double az, int32_t angle) {
    Matrix3 turn;
    make_axis_angle_matrix(turn, ax, ay, az, angle);
    matrix_multiply(turn, matrix);
}

void matrix_multiply(const Matrix3& a, Matrix3& b) {
    // The copy lets b be overwritten as the product is formed. There is no copy of a, so a must
    // not be the same object as b.
    const Matrix3 old = b;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            at(b, i, j) =
                at(old, i, 0) * at(a, 0, j) + at(old, i, 1) * at(a, 1, j) + at(old, i, 2) * at(a, 2, j);
}

void matrix_multiply_transposed(const Matrix3& a, Matrix3& b) {
    const Matrix3 old = b;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            at(b, i, j) =
                at(old, i, 0) * at(a, j, 0) + at(old, i, 1) * at(a, j, 1) + at(old, i, 2) * at(a, j, 2);
}

// Negates the first row and the first column. Element (0, 0) lies in both, so its sign is flipped
// twice and stays. Applying this twice restores the matrix.
void mirror_matrix_x(Matrix3& m) {
    at(m, 0, 1) = -at(m, 0, 1);
    at(m, 0, 2) = -at(m, 0, 2);
    at(m, 1, 0) = -at(m, 1, 0);
    at(m, 2, 0) = -at(m, 2, 0);
}

void transform_point_by_transpose(const Matrix3& m, int32_t* x, int32_t* y, int32_t* z) {
    // The inputs are copied first because the results go back into the same variables. For a
    // rotation matrix, this and transform_point_by_matrix undo each other up to rounding.
    const double px = *x, py = *y, pz = *z;
    *x = round_to_int(at(m, 0, 0) * px - at(m, 1, 0) * py - at(m, 2, 0) * pz);
    *y = round_to_int(-at(m, 0, 1) * px + at(m, 1, 1) * py + at(m, 2, 1) * pz);
    *z = round_to_int(-at(m, 0, 2) * px + at(m, 1, 2) * py + at(m, 2, 2) * pz);
}

void transform_point_by_matrix(const Matrix3& m, int32_t* x, int32_t* y, int32_t* z) {
    const double px = *x, py = *y, pz = *z;
    *x = round_to_int(at(m, 0, 0) * px - at(m, 0, 1) * py - at(m, 0, 2) * pz);
    *y = round_to_int(-at(m, 1, 0) * px + at(m, 1, 1) * py + at(m, 1, 2) * pz);
    *z = round_to_int(-at(m, 2, 0) * px + at(m, 2, 1) * py + at(m, 2, 2) * pz);
}

void rotate_vector_euler(const Vector3f& in, Vector3f& out, int32_t ax, int32_t ay, int32_t az) {
    const double c1 = std::cos(radians(ax)), c2 = std::cos(radians(ay)), c3 = std::cos(radians(az));
    // The sines pass through float while the cosines stay double; dropping the casts would change
    // the low bits of the results.
    const double s1 = static_cast<float>(std::sin(radians(ax)));
    const double s2 = static_cast<float>(std::sin(radians(ay)));
    const double s3 = static_cast<float>(std::sin(radians(az)));
    // Reading the input up front allows in and out to be the same vector.
    const double i0 = in[0], i1 = in[1], i2 = in[2];
    out[0] = static_cast<float>(c2 * c3 * i0 + (s1 * s2 * c3 - c1 * s3) * i1 + (c1 * s2 * c3 + s1 * s3) * i2);
    out[1] = static_cast<float>(c2 * s3 * i0 + (s1 * s2 * s3 + c1 * c3) * i1 + (c1 * s2 * s3 - s1 * c3) * i2);
    out[2] = static_cast<float>(-s2 * i0 + s1 * c2 * i1 + c1 * c2 * i2);
}

void direction_between_points(const Point3& p, const Point3& q, Vector3f& out) {
    // Widening before the subtraction keeps far-apart coordinates from overflowing 32 bits.
    const double dx = double(q[0]) - p[0], dy = double(q[1]) - p[1], dz = double(q[2]) - p[2];
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    out = {static_cast<float>(dx / length), static_cast<float>(dy / length), static_cast<float>(dz / length)};
}

void normalise_vector(Vector3f& v) {
    const double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    for (float& component : v)
        component = static_cast<float>(component / length);
}

void cross_product(const Vector3f& a, const Vector3f& b, Vector3f& out) {
    out = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

void dot_product(const Vector3f& a, const Vector3f& b, float* result) {
    *result = a[2] * b[2] + a[1] * b[1] + a[0] * b[0];
}

int32_t round_to_int_by_library(double value) {
    const double nearest = std::nearbyint(value);
    // Written as a negated range test so that NaN, which fails every comparison, is caught as
    // well.
    if (!(nearest >= -2147483648.0 && nearest <= 2147483647.0))
        return INT32_MIN;
    return static_cast<int32_t>(nearest);
}

double sin_cos(double radians, double* cosine) {
    *cosine = std::cos(radians);
    return std::sin(radians);
}

double abs_double(double value) {
    return std::fabs(value);
}

double power(double x, double y) {
    const double t = y * std::log2(x);
    // An infinite exponent, as from x = 0, would turn t - whole into NaN, so it goes to exp2
    // directly: 0 to the power 2 gives 0.
    if (!std::isfinite(t))
        return std::exp2(t);
    // For x = 2 and y = 3.25 the whole part is 3, and the result is 2^0.25 times 8.
    const double whole = std::nearbyint(t);
    return std::exp2(t - whole) * std::exp2(whole);
}

} // namespace orb::gfx2d
