/*
 * Hands stored 8- and 16-bit PCM to the mixer, as the stored bytes while mmx is non-zero and as
 * floats otherwise. The codec table maps an index to an init routine, which fills the voice's
 * PcmState and picks the decode routine for later calls. Those routines share the state's position
 * and pad a short result with silence. One-shots answer -1 once spent, loops answer 1, and packets
 * answer the frames delivered.
 */
#include "mix/codec_pcm.h"

#include <algorithm>
#include <cstring>

namespace orb::mix {

namespace {

// Writes `count` frames from `position` in the set's decode form at frame `at` of out.
template <int Bits, int Ch>
void copy_frames(const uint8_t* data, int32_t position, int32_t count, void* out, int32_t at) {
    // Bytes per frame: 4 for 16-bit stereo, so position 10 starts at byte 40.
    constexpr int32_t bytes = Bits / 8 * Ch;
    const uint8_t* from = data + static_cast<size_t>(position) * bytes;
    if (mixerstate().mmx != 0) {
        std::memcpy(static_cast<uint8_t*>(out) + static_cast<size_t>(at) * bytes, from,
                    static_cast<size_t>(count) * bytes);
        return;
    }
    float* to = static_cast<float*>(out) + static_cast<size_t>(at) * Ch;
    if constexpr (Bits == 8) {
        const float* table = iSNDbytetable();
        for (int32_t i = 0; i < count * Ch; ++i)
            to[i] = table[from[i]];
    } else {
        // Low byte first; the cast to int16_t restores the sign, so bytes FF FF give -1 and not
        // 65535.
        for (int32_t i = 0; i < count * Ch; ++i)
            to[i] = static_cast<float>(static_cast<int16_t>(from[2 * i] | from[2 * i + 1] << 8));
    }
}

template <int Bits, int Ch> void silence(void* out, int32_t at, int32_t count) {
    // A request filled whole leaves 0 here; a negative count would turn into a huge size_t.
    if (count <= 0)
        return;
    if (mixerstate().mmx != 0)
        std::memset(static_cast<uint8_t*>(out) + static_cast<size_t>(at) * (Bits / 8) * Ch, 0,
                    static_cast<size_t>(count) * (Bits / 8) * Ch);
    else
        std::fill_n(static_cast<float*>(out) + static_cast<size_t>(at) * Ch, static_cast<size_t>(count) * Ch,
                    0.0f);
}

template <int Bits, int Ch> int32_t oneshot_decode(void* state, int32_t n, void* out) {
    PcmState& s = *static_cast<PcmState*>(state);
    if (s.position >= s.end)
        return -1;
    const int32_t count = std::min(n, s.end - s.position);
    copy_frames<Bits, Ch>(s.data, s.position, count, out, 0);
    silence<Bits, Ch>(out, count, n - count);
    // Advances by n, padding included: with end 100, position 90 and n 64, 10 frames are copied,
    // 54 are silent and position becomes 154, so the next call answers -1.
    s.position += n;
    return 1;
}

template <int Bits, int Ch> int32_t loop_decode(void* state, int32_t n, void* out) {
    PcmState& s = *static_cast<PcmState*>(state);
    int32_t done = 0;
    while (done < n) {
        // loopend is itself played, so the wrap waits until position is past it. With a loop of
        // 10..19, position 0 and n 35, the runs are 20, 10 and 5 frames. Needs loopstart <=
        // loopend, which pcm_init checks; otherwise count could stay at 0 and the loop would not
        // end.
        if (s.position > s.loopend)
            s.position = s.loopstart;
        const int32_t count = std::min(n - done, s.loopend + 1 - s.position);
        copy_frames<Bits, Ch>(s.data, s.position, count, out, done);
        done += count;
        s.position += count;
    }
    return 1;
}

template <int Bits, int Ch> int32_t packet_decode(void* state, int32_t n, void* out) {
    PcmState& s = *static_cast<PcmState*>(state);
    const int32_t done = iSNDfeedpackets(
        s.feed, n,
        [&](const uint8_t* data, int32_t frames, int32_t) {
            // Position restarts with each packet, as it indexes the packet's own data.
            s.data = data;
            s.position = 0;
            return frames;
        },
        [&](int32_t count, int32_t at) {
            copy_frames<Bits, Ch>(s.data, s.position, count, out, at);
            s.position += count;
        });
    if (done == 0)
        return 0;
    silence<Bits, Ch>(out, done, n - done);
    return done;
}

// No buffer callback is installed here, so a callback-fed sound has nothing to play.
int32_t callback_decode(void*, int32_t, void*) {
    return -1;
}

int32_t position(void* state) {
    return static_cast<PcmState*>(state)->position;
}

template <int Bits, int Ch, int Type>
int32_t pcm_init(int32_t voice, void* state, intptr_t a, int32_t b, int32_t c, int32_t d, CodecDecode* decode,
                 CodecPosition* positionout) {
    PcmState& s = *static_cast<PcmState*>(state);
    s = PcmState{reinterpret_cast<const uint8_t*>(a), std::max(b, 0), c, d, 0, {}};
    *positionout = position;
    if constexpr (Type == 0) {
        *decode = oneshot_decode<Bits, Ch>;
    } else if constexpr (Type == 1) {
        // A loop outside the data (a sound of no frames has none inside) or empty plays nothing.
        if (s.data == nullptr || c < 0 || d < c || d >= s.end) {
            *decode = callback_decode;
            return sizeof(PcmState);
        }
        *decode = loop_decode<Bits, Ch>;
    } else if constexpr (Type == 3) {
        s.feed.player = iSNDpktplayfindvoice(voice);
        *decode = s.feed.player >= 0 ? packet_decode<Bits, Ch> : callback_decode;
        return sizeof(PcmState);
    } else {
        *decode = callback_decode;
    }
    // With end 0 a one-shot without data answers -1 on its first call and the null pointer is not
    // read.
    if (s.data == nullptr)
        s.end = 0;
    return sizeof(PcmState);
}

template <int Bits, int Ch> void fill_family(CodecInit* table, int32_t base) {
    table[base + 0] = pcm_init<Bits, Ch, 0>;
    table[base + 1] = pcm_init<Bits, Ch, 1>;
    table[base + 2] = pcm_init<Bits, Ch, 2>;
    table[base + 3] = pcm_init<Bits, Ch, 3>;
}

} // namespace

// The index is four times the family plus the type, so a looping 16-bit stereo sound is 12 + 1 =
// 13.
void iSNDfillcodectable(CodecInit* table) {
    fill_family<8, 1>(table, 0);
    fill_family<8, 2>(table, 4);
    fill_family<16, 1>(table, 8);
    fill_family<16, 2>(table, 12);
}

} // namespace orb::mix
