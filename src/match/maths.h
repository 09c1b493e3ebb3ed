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

// Bearing of (dx, dy) in 256ths of a turn, 0 along +y and 64 along +x.
uint8_t angle_to(int32_t dx, int32_t dy);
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
