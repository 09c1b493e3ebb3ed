/*
 * Checks the fixed-point and floating-point geometry helpers. A full circle is 16384 steps, so
 * 4096 is a quarter turn, and 65536 stands for 1 in the integer tables and products. Matrices are
 * nine doubles in row order. Many tests reach one result by two routes, such as a direct turn
 * against a product with a turned identity, so that a slip in sign or order in one of them shows.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gfx2d/trig.h"

using namespace orb::gfx2d;

namespace {

class Trig : public testing::Test {
protected:
    // Built once, before the first test of the suite; the tests only read the tables.
    static void SetUpTestSuite() { build_sin_cos_tables(); }
};

Matrix3 identity() {
    return {1, 0, 0, 0, 1, 0, 0, 0, 1};
}

// Compares entry by entry within 1e-12, since two routes to the same matrix may round differently.
void expect_near(const Matrix3& a, const Matrix3& b, const char* what) {
    for (size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-12) << what << " entry " << i;
}

Matrix3 transpose(const Matrix3& m) {
    return {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
}

// A matrix that is no rotation and not symmetric, so that order mistakes show.
const Matrix3 lopsided = {1, 2, 3, -4, 5, 6, 7, -8, 9.5};

TEST_F(Trig, TableValues) {
    EXPECT_EQ(FineSineTable[0], 0);
    EXPECT_EQ(FineCosineTable[0], 65536);
    // One step is 2 pi / 16384, and its sine times 65536 is about 25.13, stored as the nearest
    // integer.
    EXPECT_EQ(FineSineTable[1], 25);
    EXPECT_EQ(FineSineTable[4096], 65536);
    EXPECT_EQ(FineCosineTable[4096], 0);
    EXPECT_EQ(FineSineTable[8192], 0);
    EXPECT_EQ(FineCosineTable[8192], -65536);
    EXPECT_EQ(FineSineTable[12288], -65536);
    EXPECT_EQ(FineTangentTable[2048], 65536);
    // The tangent has no finite value at a quarter and at three quarters of the circle; INT32_MIN
    // marks both places.
    EXPECT_EQ(FineTangentTable[4096], INT32_MIN);
    EXPECT_EQ(FineTangentTable[12288], INT32_MIN);
    EXPECT_EQ(FineTangentTable[4095], 170891311); // the largest finite entry
    EXPECT_EQ(FineTangentTable[4097], -170891311);
    // The odd stride of 97 keeps the samples from landing only on round angles. The tolerance of
    // 0.5 demands rounding to the nearest integer.
    for (int i = 0; i < ANGLE_STEPS; i += 97) {
        EXPECT_NEAR(FineSineTable[i], std::sin(i * RADIANS_PER_STEP) * 65536, 0.5) << i;
        EXPECT_EQ(FineCosineTable[i], FineSineTable[(i + 4096) & ANGLE_MASK]) << i;
    }
}

TEST_F(Trig, FixedMultiplyRoundsDown) {
    // The product -1 is shifted down by 16 bits and stays -1, where rounding towards zero would
    // give 0.
    EXPECT_EQ(fixed_mul(-1, 1), -1);
    EXPECT_EQ(fixed_mul(1, 1), 0);
    // 3.0 times -0.5 is -1.5, which is -98304 in this format.
    EXPECT_EQ(fixed_mul(3 << 16, -(1 << 15)), -(3 << 15));
    for (int32_t b : {0, 1, -1, 12345, INT32_MAX, INT32_MIN})
        EXPECT_EQ(fixed_mul(65536, b), b);
    EXPECT_EQ(fixed_mul(INT32_MIN, INT32_MIN), 0); // 2^46 kept to 32 bits
}

TEST_F(Trig, PointRotations) {
    int32_t x, y, z;
    rotate_point_xy(65536, 0, 7, &x, &y, &z, 4096);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 65536);
    EXPECT_EQ(z, 7);
    // A quarter turn takes +y to -z here, while rotate_point_xy takes +x to +y: the two do not
    // turn in the same sense.
    rotate_point_yz(7, 65536, 0, &x, &y, &z, 4096);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(z, -65536);
    rotate_point_xz(65536, 7, 0, &x, &y, &z, 4096); // x' = x cos t - z sin t, z' = z cos t + x sin t
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 7);
    EXPECT_EQ(z, 65536);

    // Angles wrap onto the circle, and inputs may be the outputs.
    using Rotation = void (*)(int32_t, int32_t, int32_t, int32_t*, int32_t*, int32_t*, int32_t);
    for (Rotation rotate :
         {Rotation{rotate_point_yz}, Rotation{rotate_point_xz}, Rotation{rotate_point_xy}}) {
        for (int32_t n : {0, 1000, 5000, 16383}) {
            int32_t ex, ey, ez, wx, wy, wz;
            rotate(1000, -2000, 3000, &ex, &ey, &ez, n);
            // Adding or taking away whole circles must leave the result bit for bit the same, so
            // the comparison is exact.
            for (int32_t wrapped : {n + ANGLE_STEPS, n - ANGLE_STEPS, n + 1000 * ANGLE_STEPS}) {
                rotate(1000, -2000, 3000, &wx, &wy, &wz, wrapped);
                EXPECT_EQ(std::tie(wx, wy, wz), std::tie(ex, ey, ez)) << n;
            }
            x = 1000, y = -2000, z = 3000;
            rotate(x, y, z, &x, &y, &z, n);
            EXPECT_EQ(std::tie(x, y, z), std::tie(ex, ey, ez));
        }
        rotate(INT32_MAX, INT32_MIN, INT32_MAX, &x, &y, &z, INT32_MIN); // wraps rather than overflows
    }
}

TEST_F(Trig, MatrixRotationsAreProductsWithTheTurnedIdentity) {
    using Turn = void (*)(int32_t, Matrix3&);
    for (Turn turn : {Turn{rotate_matrix_x}, Turn{rotate_matrix_y}, Turn{rotate_matrix_z}}) {
        // Turning the identity yields the rotation matrix itself, which can then be multiplied in
        // by hand.
        Matrix3 r = identity();
        turn(1234, r);
        Matrix3 direct = lopsided;
        turn(1234, direct);
        Matrix3 product = lopsided;
        matrix_multiply(r, product); // b := b x a
        expect_near(direct, product, "turn");
        Matrix3 by_transpose = lopsided;
        // This function transposes its first argument, so passing the transpose of r must bring
        // back the same product.
        matrix_multiply_transposed(transpose(r), by_transpose);
        expect_near(by_transpose, product, "transposed");
    }
    Matrix3 m = identity();
    rotate_matrix_z(4096, m);
    expect_near(m, {0, -1, 0, 1, 0, 0, 0, 0, 1}, "z quarter turn");
    // m still holds the z turn, so this also shows that make_matrix_y overwrites the matrix and
    // does not multiply into it.
    make_matrix_y(1000, m);
    Matrix3 y = identity();
    rotate_matrix_y(1000, y);
    expect_near(m, y, "make_matrix_y");
}

TEST_F(Trig, AxisAngleMatchesTheAxisTurns) {
    const int32_t angle = 2500;
    struct Case {
        double ax, ay, az;
        void (*turn)(int32_t, Matrix3&);
        // The y turn runs opposite to the axis-angle formula, hence the -1 in its row.
        int32_t sign;
    } cases[] = {
        {1, 0, 0, rotate_matrix_x, 1}, {0, 1, 0, rotate_matrix_y, -1}, {0, 0, 1, rotate_matrix_z, -1}};
    for (const Case& c : cases) {
        Matrix3 by_axis = lopsided;
        rotate_matrix_axis_angle(by_axis, c.ax, c.ay, c.az, angle);
        Matrix3 by_turn = lopsided;
        c.turn(c.sign * angle, by_turn);
        expect_near(by_axis, by_turn, "axis");
    }
    // A general axis keeps the matrix a rotation that leaves the axis in place.
    const double k = 1 / std::sqrt(3.0);
    Matrix3 r;
    // The axis must have unit length: three components of 1 / sqrt(3) have squares that add up to
    // 1.
    make_axis_angle_matrix(r, k, k, k, 3000);
    Matrix3 check = r;
    // A rotation times its own transpose is the identity, so this tests that the rows are
    // perpendicular and of unit length.
    matrix_multiply_transposed(r, check);
    expect_near(check, identity(), "orthonormal");
    for (int column = 0; column < 3; ++column)
        EXPECT_NEAR(k * (r[column] + r[3 + column] + r[6 + column]), k, 1e-12);
}

TEST_F(Trig, AnglesFromMatrices) {
    // Starting at -1 shows up an output that is never written.
    int32_t ax = -1, ay = -1, az = -1;
    matrix_to_angles(identity(), &ax, &ay, &az);
    EXPECT_EQ(std::tie(ax, ay, az), std::make_tuple(0, 0, 0));
    const int16_t quarter[3] = {0, 0, 4096};
    Matrix3 m;
    make_matrix_from_angles(m, quarter);
    matrix_to_angles(m, &ax, &ay, &az);
    EXPECT_EQ(std::tie(ax, ay, az), std::make_tuple(0, 0, 4096));

    // A rotation about x and about z alone come back as their angles; negative ones masked.
    const int16_t about_x[3] = {-700, 0, 0};
    make_matrix_from_angles(m, about_x);
    int16_t back[3];
    matrix_to_angles_short(m, back);
    // The integer angles are masked into 0 to 16383, so -700 returns as 15684, while
    // matrix_to_radians below keeps the sign.
    EXPECT_EQ(back[0], 16384 - 700);
    EXPECT_EQ(back[1], 0);
    EXPECT_EQ(back[2], 0);
    double rx, ry, rz;
    matrix_to_radians(m, &rx, &ry, &rz);
    EXPECT_NEAR(rx, -700 * RADIANS_PER_STEP, 1e-12);
}

TEST_F(Trig, MirroredPointTransforms) {
    const int16_t angles[3] = {1000, -2500, 7000};
    Matrix3 m;
    make_matrix_from_angles(m, angles);
    // By the matrix, then by its transpose, is the identity for a rotation.
    for (auto [px, py, pz] : {std::tuple{1000, -2000, 30000}, std::tuple{-65536, 7, 123456}}) {
        int32_t x = px, y = py, z = pz;
        transform_point_by_matrix(m, &x, &y, &z);
        // Without this check two functions that do nothing would pass the round trip.
        EXPECT_NE(std::tie(x, y, z), std::tie(px, py, pz));
        transform_point_by_transpose(m, &x, &y, &z);
        // Both passes round to integers, so the round trip may be off by a unit or two.
        EXPECT_NEAR(x, px, 2);
        EXPECT_NEAR(y, py, 2);
        EXPECT_NEAR(z, pz, 2);
    }
    // The first axis is mirrored: F M F, as mirror_matrix_x gives.
    Matrix3 mirrored = lopsided;
    mirror_matrix_x(mirrored);
    // The first row and the first column change sign. Their shared corner is flipped twice and
    // stays 1.
    expect_near(mirrored, {1, -2, -3, 4, 5, 6, -7, -8, 9.5}, "mirror");
    int32_t x = 1, y = 0, z = 0;
    transform_point_by_matrix(lopsided, &x, &y, &z);
    // The unit x vector picks out the first column, 1, -4, 7, with the mirror's signs applied.
    EXPECT_EQ(std::tie(x, y, z), std::make_tuple(1, 4, -7));
    x = 0, y = 1, z = 0;
    transform_point_by_transpose(lopsided, &x, &y, &z);
    // The transpose picks out the second row instead, -4, 5, 6, whose first entry is mirrored.
    EXPECT_EQ(std::tie(x, y, z), std::make_tuple(4, 5, 6));
}

TEST_F(Trig, Vectors) {
    Vector3f out;
    rotate_vector_euler({1, 0, 0}, out, 0, 0, 4096);
    EXPECT_NEAR(out[0], 0, 1e-6);
    EXPECT_NEAR(out[1], 1, 1e-6);
    // Here a positive x angle takes +y to +z, the opposite of rotate_point_yz.
    rotate_vector_euler({0, 1, 0}, out, 4096, 0, 0);
    EXPECT_NEAR(out[1], 0, 1e-6);
    EXPECT_NEAR(out[2], 1, 1e-6);
    rotate_vector_euler({0, 0, 1}, out, 0, 4096, 0);
    EXPECT_NEAR(out[0], 1, 1e-6);
    EXPECT_NEAR(out[2], 0, 1e-6);

    direction_between_points({10, 20, 30}, {13, 24, 30}, out);
    // The difference is (3, 4, 0) with length 5.
    EXPECT_EQ(out, (Vector3f{0.6f, 0.8f, 0.0f}));
    // The difference is 2^32 - 1, too large for 32-bit integers, so it has to be formed in a wider
    // type to keep its sign.
    direction_between_points({INT32_MIN, 0, 0}, {INT32_MAX, 0, 0}, out);
    EXPECT_EQ(out, (Vector3f{1, 0, 0}));
    Vector3f v{0, -3, 4};
    normalise_vector(v);
    EXPECT_EQ(v, (Vector3f{0, -0.6f, 0.8f}));
    cross_product({1, 0, 0}, {0, 1, 0}, out);
    EXPECT_EQ(out, (Vector3f{0, 0, 1}));
    float dot = 0;
    dot_product({1, 2, 3}, {4, -5, 6}, &dot);
    EXPECT_EQ(dot, 12.0f);
}

TEST_F(Trig, Scalars) {
    const struct {
        double in;
        int32_t out;
    } rounds[] = {{2.5, 2},
                  {3.5, 4},
                  {-2.5, -2},
                  {-0.6, -1},
                  {2147483647.4, INT32_MAX},
                  {-2147483648.0, INT32_MIN},
                  {1e12, INT32_MIN},
                  {NAN, INT32_MIN}};
    // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Values out of range and NaN
    // give INT32_MIN.
    for (const auto& r : rounds)
        EXPECT_EQ(round_to_int(r.in), r.out) << r.in;
    double c = 0;
    // The sine is the return value and the cosine goes through the pointer.
    EXPECT_DOUBLE_EQ(sin_cos(M_PI / 6, &c), 0.5);
    EXPECT_DOUBLE_EQ(c, std::sqrt(3.0) / 2);
    EXPECT_EQ(abs_double(-2.25), 2.25);
    EXPECT_EQ(power(2, 10), 1024);
    EXPECT_EQ(power(2, -1), 0.5);
    EXPECT_NEAR(power(9, 0.5), 3, 1e-12);
    EXPECT_NEAR(power(10, 2.5), std::pow(10, 2.5), 1e-9);
    EXPECT_EQ(power(2, 5000), HUGE_VAL);
}

} // namespace
