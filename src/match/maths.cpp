#include "match/maths.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

#include "gfx2d/trig.h"
#include "match/records.h"

namespace orb::match {
namespace {

// Truncated toward zero, as the table has always held: entry 32 is 181, not 181.02 rounded.
std::array<int16_t, 320> build_sine_table() {
    std::array<int16_t, 320> table{};
    for (int i = 0; i < 320; ++i)
        table[i] = static_cast<int16_t>(std::trunc(256.0 * std::sin(2.0 * std::numbers::pi * i / 256.0)));
    return table;
}

// Stable, and quick on the lists' nearly sorted order of the last tick.
template <typename Key> void insertion_sort(PlayerRef* list, Key* keys, int16_t count) {
    for (int i = 1; i < count; ++i) {
        const Key key = keys[i];
        if (!(keys[i - 1] > key))
            continue; // already in place, as most are
        const PlayerRef ref = list[i];
        int j = i;
        for (; j > 0 && keys[j - 1] > key; --j) {
            keys[j] = keys[j - 1];
            list[j] = list[j - 1];
        }
        keys[j] = key;
        list[j] = ref;
    }
}

// 32-bit products of values that fit in 16 bits either side, done in 64 bits so no input overflows.
int32_t scale_16_16(int32_t entry, int32_t value) {
    return static_cast<int32_t>((static_cast<int64_t>(entry) * value) >> 16);
}

} // namespace

const std::array<int16_t, 320> sine_table_8_8 = build_sine_table();

int16_t sin_mul_short(uint8_t angle, int16_t value) {
    return static_cast<int16_t>(sin_mul(angle, value));
}
int16_t cos_mul_short(uint8_t angle, int16_t value) {
    return static_cast<int16_t>(cos_mul(angle, value));
}

int32_t sin_fine(int32_t angle, int32_t value) {
    return scale_16_16(gfx2d::FineSineTable[angle & 0x3FFF], value);
}
int32_t cos_fine(int32_t angle, int32_t value) {
    return scale_16_16(gfx2d::FineCosineTable[angle & 0x3FFF], value);
}

uint8_t angle_to_exact(int32_t dx, int32_t dy) {
    const double steps =
        std::atan2(static_cast<double>(dx), static_cast<double>(dy)) * 128.0 / std::numbers::pi;
    return static_cast<uint8_t>(static_cast<int32_t>(std::nearbyint(steps)) & 0xFF);
}

namespace angle_tables {

const std::array<uint64_t, 33> octant_steps = [] {
    std::array<uint64_t, 33> t{};
    for (int k = 0; k < 32; ++k)
        t[static_cast<size_t>(k)] = static_cast<uint64_t>(
            std::nearbyint(std::ldexp(std::tan((k + 0.5) * std::numbers::pi / 128.0), TANGENT_SHIFT)));
    t[32] = uint64_t{2} << TANGENT_SHIFT;
    return t;
}();

const std::array<uint8_t, (1 << BUCKET_SHIFT) + 2> steps_below_bucket = [] {
    std::array<uint8_t, (1 << BUCKET_SHIFT) + 2> below{};
    for (uint64_t i = 0; i < below.size(); ++i) {
        uint8_t n = 0;
        for (int k = 0; k < 32; ++k)
            n = static_cast<uint8_t>(
                n + ((octant_steps[static_cast<size_t>(k)] >> (TANGENT_SHIFT - BUCKET_SHIFT)) < i));
        below[i] = n;
    }
    return below;
}();

} // namespace angle_tables

int32_t hypot_int(int32_t x, int32_t y) {
    const double dx = x;
    const double dy = y;
    // Two 32-bit sides can make a length that 32 bits do not hold: it stops at the longest they do.
    const double length = std::nearbyint(std::sqrt(dx * dx + dy * dy));
    return length < 2147483647.0 ? static_cast<int32_t>(length) : INT32_MAX;
}

int32_t abs_int(int32_t v) {
    // The most negative value has no positive form; it comes back as it went in.
    return v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v;
}

void rotate_eighth_turns(int32_t& x, int32_t& y, int8_t k) {
    if ((k & 1) == 0) {
        const int32_t old_x = x;
        if (k >= 0) {
            x = y;
            y = -old_x;
        } else {
            x = -y;
            y = old_x;
        }
        return;
    }
    // 181/256 stands for the square root of one half.
    const auto a = static_cast<int32_t>((static_cast<int64_t>(x) + y) * 181 >> 8);
    const auto b = static_cast<int32_t>((static_cast<int64_t>(x) - y) * 181 >> 8);
    if (k >= 0) {
        x = a;
        y = b;
    } else {
        x = b;
        y = a;
    }
}

void sort_by_short_key(PlayerRef* list, int16_t* keys, int16_t count) {
    insertion_sort(list, keys, count);
}
void sort_by_long_key(PlayerRef* list, int32_t* keys, int16_t count) {
    insertion_sort(list, keys, count);
}

namespace {

// One step of the register, a bit at a time.
constexpr uint32_t step_random_bit(uint32_t state) {
    return (state & 0x80000000u) != 0 ? ((state ^ RANDOM_FEEDBACK) << 1) | 1u : state << 1;
}

// A step is linear in the state's bits (its feedback is XORed in when the top bit is set), and the low
// 24 bits only shift in eight steps: what the top byte feeds back is looked up once for all eight.
constexpr std::array<uint32_t, 256> random_feedback_by_top_byte = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t state = b << 24;
        for (int bit = 0; bit < 8; ++bit)
            state = step_random_bit(state);
        table[b] = state;
    }
    return table;
}();

} // namespace

uint32_t step_random_state(uint32_t state) {
    // A zero state would never leave zero; whoever stored it, the stream starts again from the seed.
    if (state == 0)
        state = RANDOM_SEED;
    return (state << 8) ^ random_feedback_by_top_byte[state >> 24];
}

void seed_random() {
    match_state.random.main = RANDOM_SEED;
    match_state.random.ball = RANDOM_SEED;
}

uint32_t lfsr_random() {
    match_state.random.main = step_random_state(match_state.random.main);
    return match_state.random.main;
}

uint32_t ball_random() {
    match_state.random.ball = step_random_state(match_state.random.ball);
    return match_state.random.ball;
}

int player_cannot_act(const MatchPlayer& player) {
    if ((player.flags & (0x01 | 0x80 | 0x2000)) != 0)
        return 1;
    if (player.ai_state == 23 || player.ai_state == 9)
        return 1;
    return player.off_field != 0 || player.busy != 0 ? 1 : 0;
}

} // namespace orb::match
