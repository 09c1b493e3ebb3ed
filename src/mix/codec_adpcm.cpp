#include "mix/codec_adpcm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orb::mix {

namespace {

constexpr float K0[4] = {0.0f, 0.9375f, 1.796875f, 1.53125f};
constexpr float K1[4] = {0.0f, 0.0f, -0.8125f, -0.859375f};

// The signed nibble k times 2^(12 - shift), by shift 0..12.
struct NibbleTable {
    float v[13][16];
};
constexpr NibbleTable make_nibble_table() {
    NibbleTable t{};
    for (int32_t s = 0; s < 13; ++s)
        for (int32_t k = 0; k < 16; ++k)
            t.v[s][k] = static_cast<float>((static_cast<int32_t>(static_cast<uint32_t>(k) << 28) >> 16) >> s);
    return t;
}
constexpr NibbleTable nibble_table = make_nibble_table();

// A damaged block may name filters 4..15 and shifts 13..15: the tables have 4 filters and 13 shifts.
int32_t filter_of(int32_t f) {
    return f & 3;
}
int32_t shift_of(int32_t s) {
    return std::min(s, 12);
}

// One channel's run of a block: each nibble (from `nibble_at`) plus the filter's prediction from the
// last two outputs, with the history in locals (out might alias it as far as the compiler knows).
template <class NibbleAt>
void predict_run(int32_t frames, int32_t filter, int32_t shift, float* history, float* out, int32_t stride,
                 NibbleAt nibble_at) {
    const float* values = nibble_table.v[shift];
    const float k0 = K0[filter], k1 = K1[filter];
    float h0 = history[0], h1 = history[1];
    for (int32_t i = 0; i < frames; ++i) {
        const float y = values[nibble_at(i)] + k0 * h0 + k1 * h1;
        h1 = h0;
        h0 = y;
        out[i * stride] = y;
    }
    history[0] = h0;
    history[1] = h1;
}

template <int Ch> void store(const float* from, int32_t count, void* out, int32_t at) {
    if (mixerstate().mmx != 0) {
        int16_t* to = static_cast<int16_t*>(out) + static_cast<size_t>(at) * Ch;
        for (int32_t i = 0; i < count * Ch; ++i)
            to[i] = sample16(from[i]);
    } else {
        std::memcpy(static_cast<float*>(out) + static_cast<size_t>(at) * Ch, from,
                    static_cast<size_t>(count) * Ch * sizeof(float));
    }
}

template <int Ch> void silence(void* out, int32_t at, int32_t count) {
    if (count <= 0)
        return;
    const size_t size = mixerstate().mmx != 0 ? sizeof(int16_t) : sizeof(float);
    std::memset(static_cast<uint8_t*>(out) + static_cast<size_t>(at) * Ch * size, 0,
                static_cast<size_t>(count) * Ch * size);
}

// Frames the block holds before the sound's end (a one-shot's last block may be partial).
int32_t block_frames(const AdpcmState& s, int32_t block) {
    return std::min(ADPCM_BLOCK_FRAMES, s.end - block * ADPCM_BLOCK_FRAMES);
}

template <int Ch> void load_block(AdpcmState& s, int32_t block) {
    adpcm_decode_block<Ch>(s.data + static_cast<size_t>(block) * adpcm_block_bytes(Ch),
                           block_frames(s, block), s.history, s.carry);
    s.carryblock = block;
}

// Hands out `count` frames from the position, which the sound's frames must hold.
template <int Ch> void take(AdpcmState& s, int32_t count, void* out, int32_t at) {
    while (count > 0) {
        const int32_t block = s.position / ADPCM_BLOCK_FRAMES;
        if (block != s.carryblock)
            load_block<Ch>(s, block);
        const int32_t offset = s.position - block * ADPCM_BLOCK_FRAMES;
        const int32_t n = std::min(count, block_frames(s, block) - offset);
        store<Ch>(s.carry + offset * Ch, n, out, at);
        at += n;
        count -= n;
        s.position += n;
    }
}

template <int Ch> int32_t oneshot_decode(void* state, int32_t n, void* out) {
    AdpcmState& s = *static_cast<AdpcmState*>(state);
    if (s.position >= s.end)
        return -1;
    const int32_t count = std::min(n, s.end - s.position);
    take<Ch>(s, count, out, 0);
    silence<Ch>(out, count, n - count);
    s.position += n - count;
    return 1;
}

// A packet starts with the channels' history as 16-bit words; its blocks follow.
template <int Ch> int32_t packet_decode(void* state, int32_t n, void* out) {
    AdpcmState& s = *static_cast<AdpcmState*>(state);
    const int32_t done = iSNDfeedpackets(
        s.feed, n,
        [&](const uint8_t* data, int32_t frames, int32_t) {
            for (int32_t ch = 0; ch < Ch; ++ch)
                for (int32_t k = 0; k < 2; ++k) {
                    const uint8_t* w = data + 4 * ch + 2 * k;
                    s.history[ch][k] = static_cast<float>(static_cast<int16_t>(w[0] | w[1] << 8));
                }
            s.data = data + 4 * Ch;
            s.end = std::max(frames, 0);
            s.position = 0;
            s.carryblock = -1;
            return s.end;
        },
        [&](int32_t count, int32_t at) { take<Ch>(s, count, out, at); });
    if (done == 0)
        return 0;
    silence<Ch>(out, done, n - done);
    return done;
}

// Plays the loop region over and over; each pass starts from the history the first pass had at the
// loop's first block, so every pass sounds the same.
template <int Ch> int32_t loop_decode(void* state, int32_t n, void* out) {
    AdpcmState& s = *static_cast<AdpcmState*>(state);
    const int32_t loopblock = s.loopstart / ADPCM_BLOCK_FRAMES;
    int32_t done = 0;
    while (done < n) {
        if (s.position > s.loopend) {
            s.position = s.loopstart;
            std::memcpy(s.history, s.loophistory, sizeof s.history);
            load_block<Ch>(s, loopblock);
        }
        const int32_t count = std::min(n - done, s.loopend + 1 - s.position);
        take<Ch>(s, count, out, done);
        done += count;
    }
    return 1;
}

// The first pass: plays from the start until the loop's first block is due, then keeps its history and
// hands over to the loop routine.
template <int Ch> int32_t first_pass_decode(void* state, int32_t n, void* out) {
    AdpcmState& s = *static_cast<AdpcmState*>(state);
    const int32_t loopframe = s.loopstart / ADPCM_BLOCK_FRAMES * ADPCM_BLOCK_FRAMES;
    int32_t done = 0;
    if (s.position < loopframe) {
        done = std::min(n, loopframe - s.position);
        take<Ch>(s, done, out, 0);
    }
    if (s.position < loopframe)
        return 1;
    std::memcpy(s.loophistory, s.history, sizeof s.history);
    *s.slot = loop_decode<Ch>;
    if (done == n)
        return 1;
    const size_t size = mixerstate().mmx != 0 ? sizeof(int16_t) : sizeof(float);
    return loop_decode<Ch>(state, n - done,
                           static_cast<uint8_t*>(out) + static_cast<size_t>(done) * Ch * size);
}

// No buffer callback is installed here, and a bad loop has nothing to play.
int32_t nothing_decode(void*, int32_t, void*) {
    return -1;
}

int32_t position(void* state) {
    return static_cast<AdpcmState*>(state)->position;
}

template <int Ch, int Type>
int32_t adpcm_init(int32_t voice, void* state, intptr_t a, int32_t b, int32_t c, int32_t d,
                   CodecDecode* decode, CodecPosition* positionout) {
    AdpcmState& s = *static_cast<AdpcmState*>(state);
    std::memset(&s, 0, sizeof s);
    s.data = reinterpret_cast<const uint8_t*>(a);
    s.end = s.data != nullptr ? std::max(b, 0) : 0;
    s.loopstart = c;
    s.loopend = d;
    s.carryblock = -1;
    s.slot = decode;
    *positionout = position;
    if constexpr (Type == 0) {
        *decode = oneshot_decode<Ch>;
    } else if constexpr (Type == 1) {
        // The loop must lie within the data.
        const bool valid = s.data != nullptr && c >= 0 && d >= c && d < s.end;
        *decode = valid ? first_pass_decode<Ch> : nothing_decode;
    } else if constexpr (Type == 3) {
        s.feed.player = iSNDpktplayfindvoice(voice);
        *decode = s.feed.player >= 0 ? packet_decode<Ch> : nothing_decode;
    } else {
        *decode = nothing_decode;
    }
    return sizeof(AdpcmState);
}

} // namespace

template <int Ch>
void adpcm_decode_block(const uint8_t* block, int32_t frames, float history[2][2], float* out) {
    if constexpr (Ch == 1) {
        predict_run(frames, filter_of(block[0] >> 4), shift_of(block[0] & 15), history[0], out, 1,
                    [&](int32_t i) {
                        const uint8_t byte = block[1 + i / 2];
                        return (i & 1) == 0 ? byte >> 4 : byte & 15;
                    });
    } else {
        predict_run(frames, filter_of(block[0] >> 4), shift_of(block[1] >> 4), history[0], out, 2,
                    [&](int32_t i) { return block[2 + i] >> 4; });
        predict_run(frames, filter_of(block[0] & 15), shift_of(block[1] & 15), history[1], out + 1, 2,
                    [&](int32_t i) { return block[2 + i] & 15; });
    }
}
template void adpcm_decode_block<1>(const uint8_t*, int32_t, float[2][2], float*);
template void adpcm_decode_block<2>(const uint8_t*, int32_t, float[2][2], float*);

void iSNDfilladpcmcodecs(CodecInit* table) {
    table[16] = adpcm_init<1, 0>;
    table[17] = adpcm_init<1, 1>;
    table[18] = adpcm_init<1, 2>;
    table[19] = adpcm_init<1, 3>;
    table[20] = adpcm_init<2, 0>;
    table[21] = adpcm_init<2, 1>;
    table[22] = adpcm_init<2, 2>;
    table[23] = adpcm_init<2, 3>;
}

} // namespace orb::mix
