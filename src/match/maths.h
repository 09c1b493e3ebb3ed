// The match's integer arithmetic: 256-step angles on an 8.8 sine table, fine angles on the 16.16 tables,
// integer lengths, the stable sorts of the per-tick player lists and the two random streams.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace orb::match {

struct MatchPlayer;
// A player or official named by handle (0 = none); see records.h.
using PlayerRef = uint32_t;

// The two 32-bit random streams: `main` serves everything but the ball's own step, which draws from `ball`.
struct MatchRandom {
    uint32_t main;
    uint32_t ball;
};

// The value both streams start from: fixed, so every run starts alike, and non-zero, because a zero
// state would stay zero for ever.
inline constexpr uint32_t RANDOM_SEED = 41;
inline constexpr uint32_t RANDOM_FEEDBACK = 0x76B553;

// 8.8 sine of 256-step angles; entry a + 64 is the cosine of a.
extern const std::array<int16_t, 320> sine_table_8_8;

// In the header: the tick calls these thousands of times.
inline int32_t sin_mul(uint8_t angle, int32_t value) {
    return static_cast<int32_t>((static_cast<int64_t>(sine_table_8_8[angle]) * value) >> 8);
}
inline int32_t cos_mul(uint8_t angle, int32_t value) {
    return static_cast<int32_t>((static_cast<int64_t>(sine_table_8_8[angle + 64]) * value) >> 8);
}
int16_t sin_mul_short(uint8_t angle, int16_t value);
int16_t cos_mul_short(uint8_t angle, int16_t value);
int32_t sin_fine(int32_t angle, int32_t value);
int32_t cos_fine(int32_t angle, int32_t value);

// The bearing by the library's arctangent, rounded to the nearest step.
uint8_t angle_to_exact(int32_t dx, int32_t dy);

namespace angle_tables {
// The tangents at which the rounded bearing within an octant steps up, tan((k + 0.5) steps) for k = 0..31
// (a step is 1/128 of a half turn), in 1/2^31 units; the last entry, 2, lies beyond any quotient of 0..1.
inline constexpr int TANGENT_SHIFT = 31;
extern const std::array<uint64_t, 33> octant_steps;
// Quotients of 0..1 in 1/1024 buckets: how many step tangents lie below each bucket's start. The tangents
// are more than a bucket apart, so at most one more lies within a bucket, and none lies closer than 1/40000
// below a bucket's start, far wider than any doubt the comparison below can leave. The entry past the last
// bucket (a quotient of 1) lets every bucket see whether a tangent lies within it.
inline constexpr int BUCKET_SHIFT = 10;
extern const std::array<uint8_t, (1 << BUCKET_SHIFT) + 2> steps_below_bucket;
} // namespace angle_tables

// Bearing of (dx, dy) in 256ths of a turn, 0 along +y and 64 along +x, or -1 for the rare vector whose
// quotient lies so near a half step that only the library's arctangent can tell (angle_to_exact). For
// callers that keep that call off their common path; the others use angle_to.
inline int32_t angle_to_unless_near_step(int32_t dx, int32_t dy) {
    using namespace angle_tables;
    const uint32_t ax = dx < 0 ? 0u - static_cast<uint32_t>(dx) : static_cast<uint32_t>(dx);
    const uint32_t ay = dy < 0 ? 0u - static_cast<uint32_t>(dy) : static_cast<uint32_t>(dy);
    const bool steep = ax > ay;
    const uint64_t lo = steep ? ay : ax;
    const uint64_t hi = steep ? ax : ay;
    if (hi == 0)
        return 0;
    // The bucket of lo / hi, then whether the one step tangent that may lie inside it is below the quotient.
    const uint64_t bucket = hi < (uint64_t{1} << 21)
                                ? static_cast<uint32_t>(lo << BUCKET_SHIFT) / static_cast<uint32_t>(hi)
                                : (lo << BUCKET_SHIFT) / hi;
    const uint32_t c = steps_below_bucket[bucket];
    int32_t below = static_cast<int32_t>(c);
    // Most buckets hold no step tangent. Then the first one not below the bucket, octant_steps[c], is at
    // least (bucket + 1) << 21, and as (lo << 10) < (bucket + 1) * hi, the difference below would be at
    // most -2^21: beyond doubt while hi < 2^21, with the quotient below that step.
    if (hi >= (uint64_t{1} << 21) || steps_below_bucket[bucket + 1] != c) {
        // Both products stay below 2^63. The tangent's rounding moves the second by at most hi / 2; a
        // quotient that close to a step goes to the library, whose own rounding decides there.
        const auto d = static_cast<int64_t>((lo << TANGENT_SHIFT) - hi * octant_steps[c]);
        if (static_cast<uint64_t>(d < 0 ? -d : d) <= hi) [[unlikely]]
            return -1;
        below += d > 0 ? 1 : 0;
    }
    const int32_t n = steep ? 64 - below : below;
    const int32_t m = dy < 0 ? 128 - n : n;
    return static_cast<uint8_t>(dx < 0 ? -m : m);
}
// Bearing of (dx, dy) in 256ths of a turn, 0 along +y and 64 along +x. In the header: every man asks it
// several times a tick.
inline uint8_t angle_to(int32_t dx, int32_t dy) {
    const int32_t bearing = angle_to_unless_near_step(dx, dy);
    return bearing >= 0 ? static_cast<uint8_t>(bearing) : angle_to_exact(dx, dy);
}
// Size of the turn from a to b, 0..128.
inline int32_t angle_difference(uint8_t a, uint8_t b) {
    const auto turn = static_cast<int8_t>(static_cast<uint8_t>(b - a));
    return turn < 0 ? -turn : turn;
}
int32_t hypot_int(int32_t x, int32_t y);
inline int32_t octagonal_distance(int32_t dx, int32_t dy) {
    const int64_t ax = dx < 0 ? -int64_t{dx} : dx;
    const int64_t ay = dy < 0 ? -int64_t{dy} : dy;
    return static_cast<int32_t>(ax + ay - (std::min(ax, ay) >> 1));
}
int32_t abs_int(int32_t v);
void rotate_eighth_turns(int32_t& x, int32_t& y, int8_t k);

// Whole part of a 16.16 value, and a whole number as 16.16 (wrapping as the 32-bit arithmetic does).
inline int32_t whole(int32_t value) {
    return value >> 16;
}
inline int32_t from_whole(int32_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) << 16);
}

// Saturating narrowings of wide intermediate results.
inline int32_t clamp32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
inline int16_t clamp16(int64_t value) {
    return static_cast<int16_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// Bubble sorts by ascending key, moving the handles with their keys; equal keys keep their order.
void sort_by_short_key(PlayerRef* list, int16_t* keys, int16_t count);
void sort_by_long_key(PlayerRef* list, int32_t* keys, int16_t count);

// One step of eight bits of a stream state.
uint32_t step_random_state(uint32_t state);
void seed_random();
uint32_t lfsr_random();
uint32_t ball_random();

// 1 when the player cannot take an order this tick.
int player_cannot_act(const MatchPlayer& player);

} // namespace orb::match
