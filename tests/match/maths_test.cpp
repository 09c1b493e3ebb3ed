#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include <climits>
#include <vector>

#include "match_fixture.h"

using namespace orb::match;

namespace {

class MatchMaths : public testing::Test {
protected:
    void SetUp() override { orbtest::reset_match_world(); }
};

TEST_F(MatchMaths, RandomStreamsStepEightBitsACall) {
    match_state.random.main = 1;
    EXPECT_EQ(lfsr_random(), 256u); // eight plain shifts
    EXPECT_EQ(match_state.random.main, 256u);

    // With bit 31 set a step is ((s ^ feedback) << 1) | 1; the XOR keeps bit 31, so it is a rotation.
    uint32_t expected = 0x80000000u;
    for (int bit = 0; bit < 8; ++bit)
        expected = (expected & 0x80000000u) != 0 ? ((expected ^ RANDOM_FEEDBACK) << 1) | 1u : expected << 1;
    EXPECT_EQ(step_random_state(0x80000000u), expected);
    EXPECT_EQ(step_random_state(0x80000000u) & 0x80u, 0x80u); // the first step shifted a 1 in

    // Every top byte under a few low patterns (which only shift): eight single-bit steps each.
    for (uint32_t top = 0; top < 256; ++top)
        for (uint32_t low : {0x000001u, 0x5a5a5au, 0xffffffu, 0x800000u, 0x400000u}) {
            const uint32_t state = (top << 24) | low;
            uint32_t bitwise = state;
            for (int bit = 0; bit < 8; ++bit)
                bitwise =
                    (bitwise & 0x80000000u) != 0 ? ((bitwise ^ RANDOM_FEEDBACK) << 1) | 1u : bitwise << 1;
            ASSERT_EQ(step_random_state(state), bitwise) << std::hex << state;
        }

    // The ball stream is separate: drawing from one leaves the other alone.
    match_state.random.main = 5;
    match_state.random.ball = 1;
    EXPECT_EQ(ball_random(), 256u);
    EXPECT_EQ(match_state.random.main, 5u);
}

TEST_F(MatchMaths, SeedIsFixedAndNeverZero) {
    match_state.random = MatchRandom{};
    seed_random();
    EXPECT_NE(match_state.random.main, 0u);
    EXPECT_EQ(match_state.random.main, match_state.random.ball);
    const uint32_t first = lfsr_random();
    seed_random();
    EXPECT_EQ(lfsr_random(), first);

    // A zeroed stream would stay zero for ever: it restarts from the seed instead.
    match_state.random.main = 0;
    match_state.random.ball = 0;
    EXPECT_EQ(lfsr_random(), step_random_state(RANDOM_SEED));
    EXPECT_EQ(ball_random(), step_random_state(RANDOM_SEED));
    // And a live stream never reaches zero on its own.
    for (int i = 0; i < 100000; ++i)
        ASSERT_NE(lfsr_random(), 0u);
}

TEST_F(MatchMaths, SineTableIsTruncatedTowardZero) {
    struct Case {
        int index;
        int16_t value;
    } cases[] = {
        {0, 0},    {1, 6},    {16, 97}, // 97.97: truncated, not rounded
        {32, 181}, {48, 236}, {64, 256}, {128, 0}, {144, -97}, {192, -256}, {256, 0}, {288, 181}, {319, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sine_table_8_8[c.index], c.value) << c.index;
    for (int a = 0; a < 64; ++a)
        EXPECT_EQ(sine_table_8_8[a + 256], sine_table_8_8[a]) << a;
}

TEST_F(MatchMaths, TableProducts) {
    EXPECT_EQ(sin_mul(64, 1000), 1000);
    EXPECT_EQ(sin_mul(32, 256), 181);
    EXPECT_EQ(cos_mul(0, 1000), 1000);
    EXPECT_EQ(cos_mul(128, 1000), -1000);
    EXPECT_EQ(cos_mul(255, 256), 255);        // the cosine reads entry 319
    EXPECT_EQ(sin_mul(192, 1), -1);           // arithmetic shift: -256 >> 8
    EXPECT_EQ(sin_mul(144, 3), -2);           // -291 >> 8 rounds toward minus infinity
    EXPECT_EQ(sin_mul(64, INT_MAX), INT_MAX); // the product is taken in 64 bits
    EXPECT_EQ(sin_mul_short(64, -32768), -32768);
    EXPECT_EQ(cos_mul_short(0, 12345), 12345);

    EXPECT_EQ(sin_fine(4096, 1000), 1000);
    EXPECT_EQ(cos_fine(0, 1000), 1000);
    EXPECT_EQ(sin_fine(-4096, 1000), -1000); // the fine angle wraps through its mask
    EXPECT_EQ(cos_fine(8192 + 16384, 7), -7);
}

TEST_F(MatchMaths, AngleToAndDifference) {
    struct Case {
        int32_t dx, dy;
        uint8_t angle;
    } cases[] = {
        {0, 1, 0},     {1, 0, 64},   {0, -1, 128},  {-1, 0, 192},      {0, 0, 0},   {1, 1, 32}, {1, -1, 96},
        {-1, -1, 160}, {-1, 1, 224}, {1000, 1, 64}, {-20000, -1, 192}, {3, 100, 1}, // 0.98 steps rounds to 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(angle_to(c.dx, c.dy), c.angle) << c.dx << "," << c.dy;
    // The fast bearing is the library's rounded arctangent everywhere: near every half step, at the
    // extremes and over a sweep of field-sized vectors.
    auto library = [](int32_t dx, int32_t dy) {
        const double steps = std::atan2(static_cast<double>(dx), static_cast<double>(dy)) * 128.0 / M_PI;
        return static_cast<uint8_t>(static_cast<int32_t>(std::nearbyint(steps)) & 0xFF);
    };
    uint32_t state = 12345;
    int mismatches = 0;
    for (int i = 0; i < 2000000; ++i) {
        state = state * 1664525u + 1013904223u;
        const int32_t range = (i & 3) == 0 ? 70000 : (i & 3) == 1 ? 600 : 40;
        const auto dx = static_cast<int32_t>(state >> 8) % range - range / 2;
        state = state * 1664525u + 1013904223u;
        const auto dy = static_cast<int32_t>(state >> 8) % range - range / 2;
        mismatches += angle_to(dx, dy) != library(dx, dy) ? 1 : 0;
    }
    for (int k = 0; k < 256; ++k) {
        const double a = (k + 0.5) * M_PI / 128;
        for (const double r : {1000.0, 30000.0, 2000000.0}) {
            for (int ex = -1; ex <= 1; ++ex) {
                const auto dx = static_cast<int32_t>(std::lround(r * std::sin(a))) + ex;
                const auto dy = static_cast<int32_t>(std::lround(r * std::cos(a)));
                mismatches += angle_to(dx, dy) != library(dx, dy) ? 1 : 0;
            }
        }
    }
    for (const int32_t big : {INT32_MAX, INT32_MIN, INT32_MIN + 1})
        for (const int32_t other : {0, 1, -1, 12345, INT32_MAX, INT32_MIN})
            mismatches +=
                (angle_to(big, other) != library(big, other)) + (angle_to(other, big) != library(other, big));
    EXPECT_EQ(mismatches, 0);
    // Every vector of a small box, all signs; then for every longer side up to twice the ground's length,
    // the shorter sides on either side of each step's tangent, the only places a bearing can change.
    for (int32_t dx = -300; dx <= 300; ++dx)
        for (int32_t dy = -300; dy <= 300; ++dy)
            mismatches += angle_to(dx, dy) != library(dx, dy) ? 1 : 0;
    for (int32_t hi = 1; hi <= 100000; ++hi) {
        for (int k = 0; k < 32; ++k) {
            const auto edge = static_cast<int32_t>(std::floor(std::tan((k + 0.5) * M_PI / 128) * hi));
            for (int32_t lo = edge; lo <= edge + 1; ++lo) {
                const int32_t sx = (hi & 1) ? -1 : 1;
                const int32_t sy = (hi & 2) ? -1 : 1;
                mismatches += (angle_to(sx * lo, sy * hi) != library(sx * lo, sy * hi)) +
                              (angle_to(sx * hi, sy * lo) != library(sx * hi, sy * lo));
            }
        }
    }
    EXPECT_EQ(mismatches, 0);

    struct Turn {
        uint8_t a, b;
        int32_t size;
    } turns[] = {{0, 0, 0}, {0, 128, 128}, {0, 129, 127}, {10, 250, 16}, {250, 10, 16}, {64, 192, 128}};
    for (const Turn& t : turns)
        EXPECT_EQ(angle_difference(t.a, t.b), t.size) << int(t.a) << "," << int(t.b);
}

TEST_F(MatchMaths, Lengths) {
    struct Case {
        int32_t dx, dy, octagonal, straight;
    } cases[] = {
        {3, 4, 6, 5}, {10, 0, 10, 10}, {10, 10, 15, 14}, {-3, -4, 6, 5},
        {0, 0, 0, 0}, {2, 3, 4, 4},    {-5, 12, 15, 13},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(octagonal_distance(c.dx, c.dy), c.octagonal) << c.dx << "," << c.dy;
        EXPECT_EQ(hypot_int(c.dx, c.dy), c.straight) << c.dx << "," << c.dy;
    }
    EXPECT_EQ(abs_int(-5), 5);
    EXPECT_EQ(abs_int(7), 7);
    EXPECT_EQ(abs_int(INT_MIN), INT_MIN); // no positive form: comes back unchanged, without overflow
    EXPECT_EQ(hypot_int(INT_MIN, INT_MIN), INT_MAX); // longer than 32 bits hold: the longest they do
    EXPECT_EQ(hypot_int(INT_MAX, 0), INT_MAX);
}

TEST_F(MatchMaths, EighthTurns) {
    struct Case {
        int32_t x, y;
        int8_t k;
        int32_t out_x, out_y;
    } cases[] = {
        {3, 4, 0, 4, -3}, // an even k, 0 included, is a quarter turn
        {3, 4, 2, 4, -3},       {3, 4, -2, -4, 3},       {256, 0, 1, 181, 181}, {256, 0, -1, 181, 181},
        {0, 256, 1, 181, -181}, {0, 256, -1, -181, 181}, {-1, 0, 1, -1, -1}, // the shift rounds toward minus
                                                                             // infinity
    };
    for (const Case& c : cases) {
        int32_t x = c.x;
        int32_t y = c.y;
        rotate_eighth_turns(x, y, c.k);
        EXPECT_EQ(x, c.out_x) << c.x << "," << c.y << " k " << int(c.k);
        EXPECT_EQ(y, c.out_y) << c.x << "," << c.y << " k " << int(c.k);
    }
}

TEST_F(MatchMaths, SortsAreStableAndSigned) {
    PlayerRef refs[] = {1, 2, 3, 4, 5, 6};
    int32_t long_keys[] = {5, 3, 5, -1, 3, -70000};
    sort_by_long_key(refs, long_keys, 5); // the sixth entry lies outside the count
    EXPECT_EQ(std::vector<int32_t>(long_keys, long_keys + 6), (std::vector<int32_t>{-1, 3, 3, 5, 5, -70000}));
    EXPECT_EQ(std::vector<PlayerRef>(refs, refs + 6), (std::vector<PlayerRef>{4, 2, 5, 1, 3, 6}));

    PlayerRef short_refs[] = {10, 11, 12, 13};
    int16_t short_keys[] = {0, -300, 0, -300};
    sort_by_short_key(short_refs, short_keys, 4);
    EXPECT_EQ(std::vector<PlayerRef>(short_refs, short_refs + 4), (std::vector<PlayerRef>{11, 13, 10, 12}));

    // Sorting an already sorted list, or one of 0, 1 or a negative count, changes nothing.
    sort_by_short_key(short_refs, short_keys, 4);
    EXPECT_EQ(std::vector<PlayerRef>(short_refs, short_refs + 4), (std::vector<PlayerRef>{11, 13, 10, 12}));
    int16_t one_key[] = {9, 1};
    PlayerRef one_ref[] = {1, 2};
    sort_by_short_key(one_ref, one_key, 1);
    sort_by_short_key(one_ref, one_key, -3);
    EXPECT_EQ(one_ref[0], 1u);
}

TEST_F(MatchMaths, PlayerCannotAct) {
    struct Case {
        uint16_t flags;
        uint16_t ai_state;
        uint32_t off_field;
        uint32_t busy;
        int expected;
    } cases[] = {
        {0, 0, 0, 0, 0},  {0x01, 0, 0, 0, 1}, {0x80, 0, 0, 0, 1}, {0x2000, 0, 0, 0, 1}, {0x0102, 8, 0, 0, 0},
        {0, 23, 0, 0, 1}, {0, 9, 0, 0, 1},    {0, 0, 1, 0, 1},    {0, 0, 0, 7, 1},
    };
    for (const Case& c : cases) {
        MatchPlayer player{};
        player.flags = c.flags;
        player.ai_state = c.ai_state;
        player.off_field = c.off_field;
        player.busy = c.busy;
        EXPECT_EQ(player_cannot_act(player), c.expected)
            << std::hex << c.flags << std::dec << " state " << c.ai_state << " off " << c.off_field;
    }
}

} // namespace
