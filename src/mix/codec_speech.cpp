/*
 * Decodes a bit-packed speech stream into mono samples, one 432-sample frame at a time. The init
 * routine prepares a SpeechState and picks a decode routine; that routine pulls samples through
 * take and hand_out, which call speech_frame whenever the buffered frame is spent. Each frame
 * builds an excitation from its own past and coded pulses, then runs it through the all-pole
 * filter. Excitation history, filter outputs and coefficients carry over between frames, so frames
 * must be decoded in stream order, after speech_setup has filled the gains.
 */
#include "mix/codec_speech.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "mix/codec_adpcm.h"

namespace orb::mix {

// Entries 1..63 are antisymmetric around entry 32, with finer steps towards the ends; entry 0 is 0
// as well. All lie strictly inside (-1, 1), which the stability of the filter depends on.
const float SPEECH_T6[64] = {
    0.0f,       -0.996776f, -0.990327f, -0.983879f, -0.977431f, -0.970982f, -0.964534f, -0.958085f,
    -0.951637f, -0.930754f, -0.90496f,  -0.879167f, -0.853373f, -0.827579f, -0.801786f, -0.775992f,
    -0.750198f, -0.724405f, -0.698611f, -0.670635f, -0.619048f, -0.56746f,  -0.515873f, -0.464286f,
    -0.412698f, -0.361111f, -0.309524f, -0.257937f, -0.206349f, -0.154762f, -0.103175f, -0.051587f,
    0.0f,       0.051587f,  0.103175f,  0.154762f,  0.206349f,  0.257937f,  0.309524f,  0.361111f,
    0.412698f,  0.464286f,  0.515873f,  0.56746f,   0.619048f,  0.670635f,  0.698611f,  0.724405f,
    0.750198f,  0.775992f,  0.801786f,  0.827579f,  0.853373f,  0.879167f,  0.90496f,   0.930754f,
    0.951637f,  0.958085f,  0.964534f,  0.970982f,  0.977431f,  0.983879f,  0.990327f,  0.996776f};

namespace {

// The half-band taps that fill the samples between pulses.
constexpr float HALFBAND[3] = {0.59738597f, -0.11459156f, 0.01803268f};
// Zero margin on both sides of the subframe for the widest tap: filling sample 0 reads x[-5] and
// filling sample 107 reads x[112], the last element of the buffer.
constexpr int32_t SPARE = 5;
constexpr int32_t PULSES_MODE1 = SPEECH_SUBFRAME / 2;

// Leaves at least 25 bits buffered, so a 16-bit read cannot run short. At count 24 the new byte
// lands in the top 8 bits; one more pass would overflow the word. Past the end count still grows,
// with zero bits.
void refill(SpeechBits& b) {
    while (b.count <= 24) {
        const uint32_t byte = b.data < b.end ? *b.data++ : 0;
        b.buffer |= byte << b.count;
        b.count += 8;
    }
}

// The tail shared by both states of the variable-length code, after its leading 1 bits: 0 and a sign
// for 2..6, seven 1s in all for a large value, eight for a zero run. Answers the zeros of a run, else 0.
int32_t code_tail(SpeechBits& bits, float& value, int32_t& state) {
    // Counts the 1s after those the caller consumed: two in state 0, one in state 1. In state 1
    // the bits 1 1 1 0 1 give ones = 2 and a value of +4.
    int32_t ones = 0;
    while (ones < 6 && bits.read(1) == 1)
        ++ones;
    if (ones < 5) {
        const float magnitude = static_cast<float>(2 + ones);
        value = bits.read(1) != 0 ? magnitude : -magnitude;
        state = 1;
        return 0;
    }
    if (ones == 5) {
        // Past its packet the reader gives 0 bits, which ends the count.
        int32_t m = 7;
        // Each further 1 adds one to the magnitude: 1 1 0 and a sign bit of 0 give -9.
        while (bits.read(1) == 1)
            ++m;
        value = bits.read(1) != 0 ? static_cast<float>(m) : static_cast<float>(-m);
        state = 1;
        return 0;
    }
    // A run is 7 to 70 zeros, so its length cannot be mistaken for the 0 that marks a single
    // value.
    state = 0;
    return 7 + static_cast<int32_t>(bits.read(6));
}

void read_pulses(SpeechBits& bits, bool variable, float* out, int32_t count) {
    if (!variable) {
        for (int32_t i = 0; i < count; ++i)
            out[i] = bits.read(1) == 0 ? 0.0f : bits.read(1) != 0 ? 2.0f : -2.0f;
        return;
    }
    // State 1 follows a magnitude of 2 or more and changes the short codes. In state 0, 00 is 0,
    // 01 is -1 and 10 is +1; in state 1, 00 is 0, 01 plus a sign is 1 or -1, and a leading 1 goes
    // straight to the tail.
    int32_t state = 0;
    for (int32_t i = 0; i < count;) {
        float value = 0.0f;
        int32_t zeros = 0;
        const uint32_t first = bits.read(1);
        if (first == 0) {
            const uint32_t second = bits.read(1);
            if (state == 0)
                value = second != 0 ? -1.0f : 0.0f;
            else if (second != 0)
                value = bits.read(1) != 0 ? 1.0f : -1.0f;
            state = 0;
        } else if (state == 0 && bits.read(1) == 0) {
            value = 1.0f;
        } else {
            zeros = code_tail(bits, value, state);
        }
        if (zeros == 0) {
            out[i++] = value;
            continue;
        }
        // A run stops at the end of the subframe and its remainder is dropped: 7 zeros starting at
        // pulse 50 of 54 write 4.
        for (; zeros > 0 && i < count; --zeros)
            out[i++] = 0.0f;
    }
}

void subframe_pulses(SpeechCodec& codec, SpeechBits& bits, bool variable, float* pulses, float& gain) {
    if (codec.mode == 0) {
        read_pulses(bits, variable, pulses, SPEECH_SUBFRAME);
        return;
    }
    // In this mode 54 pulses sit on the even or the odd samples, as offset says; the second flag
    // leaves the samples between them at zero.
    const int32_t offset = static_cast<int32_t>(bits.read(1));
    const bool zeros = bits.read(1) != 0;
    float values[PULSES_MODE1];
    read_pulses(bits, variable, values, PULSES_MODE1);
    float buffer[SPEECH_SUBFRAME + 2 * SPARE] = {};
    float* x = buffer + SPARE;
    for (int32_t j = 0; j < PULSES_MODE1; ++j)
        x[offset + 2 * j] = values[j];
    if (!zeros) {
        // Starts on the parity without pulses. The taps reach odd distances, so they read decoded
        // pulses or the zero margin and not samples filled by this loop.
        for (int32_t i = 1 - offset; i < SPEECH_SUBFRAME; i += 2)
            x[i] = HALFBAND[0] * (x[i - 1] + x[i + 1]) + HALFBAND[1] * (x[i - 3] + x[i + 3]) +
                   HALFBAND[2] * (x[i - 5] + x[i + 5]);
        gain *= 0.5f;
    }
    std::memcpy(pulses, x, sizeof(float) * SPEECH_SUBFRAME);
}

void synthesise(SpeechCodec& codec, const float* a, const float* e, float* out, int32_t count) {
    float* past = codec.past;
    for (int32_t n = 0; n < count; ++n) {
        float y = e[n];
        for (int32_t i = 0; i < SPEECH_ORDER; ++i)
            y -= a[i] * past[i];
        // Past outputs stay in the codec, so the next call, with other coefficients, continues the
        // same signal.
        std::memmove(past + 1, past, sizeof(float) * (SPEECH_ORDER - 1));
        past[0] = y;
        out[n] = y;
    }
}

template <class Out> void hand_out(SpeechState& s, int32_t count, Out out) {
    while (count > 0) {
        if (s.used >= SPEECH_FRAME) {
            speech_frame(s.codec, s.bits, s.frame);
            s.used = 0;
        }
        // A frame may be split over calls: with used at 400, a request for 100 takes 32 samples,
        // decodes a new frame and takes 68 from it.
        const int32_t n = std::min(count, SPEECH_FRAME - s.used);
        out(s.frame + s.used, n);
        s.used += n;
        count -= n;
    }
}

void store(const float* from, int32_t count, void* out, int32_t at) {
    if (mixerstate().mmx != 0) {
        int16_t* to = static_cast<int16_t*>(out) + at;
        for (int32_t i = 0; i < count; ++i)
            to[i] = sample16(from[i]);
    } else {
        std::memcpy(static_cast<float*>(out) + at, from, sizeof(float) * static_cast<size_t>(count));
    }
}

void silence(void* out, int32_t at, int32_t count) {
    if (count <= 0)
        return;
    const size_t size = mixerstate().mmx != 0 ? sizeof(int16_t) : sizeof(float);
    std::memset(static_cast<uint8_t*>(out) + static_cast<size_t>(at) * size, 0,
                static_cast<size_t>(count) * size);
}

void take(SpeechState& s, int32_t count, void* out, int32_t at) {
    hand_out(s, count, [&](const float* from, int32_t n) {
        store(from, n, out, at);
        // Moves the target on, so that samples from a following frame land behind these.
        at += n;
    });
}

int32_t oneshot_decode(void* state, int32_t n, void* out) {
    SpeechState& s = *static_cast<SpeechState*>(state);
    if (s.position >= s.end)
        return -1;
    const int32_t count = std::min(n, s.end - s.position);
    take(s, count, out, 0);
    silence(out, count, n - count);
    s.position += n;
    return 1;
}

// Every packet starts with a flag byte: 0 keeps the codec's state, any other value is followed by a new
// set-up. Each packet starts on a frame.
int32_t packet_decode(void* state, int32_t n, void* out) {
    SpeechState& s = *static_cast<SpeechState*>(state);
    const int32_t done = iSNDfeedpackets(
        s.feed, n,
        [&](const uint8_t* data, int32_t frames, int32_t bytes) {
            const uint8_t* end = data + std::max(bytes, 0);
            const uint8_t flag = bytes > 0 ? data[0] : 0;
            // The min keeps the start within an empty packet, which then reads as zero bits. The
            // reader must start before speech_setup, whose bits follow the flag byte.
            s.bits.start(std::min(data + 1, end), end);
            if (flag != 0)
                speech_setup(s.codec, s.bits);
            // Drops what is left of the previous packet's last frame, so the next take decodes
            // from this packet.
            s.used = SPEECH_FRAME;
            return frames;
        },
        [&](int32_t count, int32_t at) { take(s, count, out, at); });
    if (done == 0)
        return 0;
    silence(out, done, n - done);
    return done;
}

// No buffer callback is installed here.
int32_t nothing_decode(void*, int32_t, void*) {
    return -1;
}

int32_t position(void* state) {
    return static_cast<SpeechState*>(state)->position;
}

template <int Type>
int32_t speech_init(int32_t voice, void* state, intptr_t a, int32_t b, int32_t c, int32_t,
                    CodecDecode* decode, CodecPosition* positionout) {
    auto& s = *new (state) SpeechState{};
    // Marks the frame as spent; at 0 the first 432 samples handed out would be the empty buffer.
    s.used = SPEECH_FRAME;
    *positionout = position;
    *decode = nothing_decode;
    if constexpr (Type == 0) {
        s.data = reinterpret_cast<const uint8_t*>(a);
        if (s.data == nullptr)
            return sizeof(SpeechState);
        s.end = std::max(b, 0);
        // Here c is a length in bytes while b counts samples. The frames follow the 15 set-up bits
        // without padding, so the same reader must go on to speech_frame.
        s.bits.start(s.data, s.data + std::max(c, 0));
        speech_setup(s.codec, s.bits);
        *decode = oneshot_decode;
    } else if constexpr (Type == 3) {
        s.feed.player = iSNDpktplayfindvoice(voice);
        if (s.feed.player >= 0)
            *decode = packet_decode;
    }
    return sizeof(SpeechState);
}

} // namespace

void SpeechBits::start(const uint8_t* from, const uint8_t* to) {
    data = from;
    end = to;
    buffer = 0;
    count = 0;
    refill(*this);
}

uint32_t SpeechBits::read(int32_t n) {
    // Takes the low n bits: from a byte B4, read(4) gives 4 and the next read(4) gives 11.
    const uint32_t value = buffer & ((1u << n) - 1);
    buffer >>= n;
    count -= n;
    refill(*this);
    return value;
}

void speech_setup(SpeechCodec& codec, SpeechBits& bits) {
    codec.mode = static_cast<int32_t>(bits.read(1));
    // Gives 17..32; speech_frame compares it with a frame's first table index to choose the pulse
    // code.
    codec.threshold = 32 - static_cast<int32_t>(bits.read(4));
    codec.gains[0] = static_cast<float>((bits.read(4) + 1) * 8);
    const float ratio = 1.04f + 0.001f * static_cast<float>(bits.read(6));
    // Gains grow geometrically from a first value of 8..128. Fields 3 and 10 give 32 and a ratio
    // of 1.05, so the next gain is 33.6.
    for (int32_t i = 1; i < 64; ++i)
        codec.gains[i] = codec.gains[i - 1] * ratio;
    std::fill(std::begin(codec.reflection), std::end(codec.reflection), 0.0f);
    std::fill(std::begin(codec.increment), std::end(codec.increment), 0.0f);
    std::fill(std::begin(codec.history), std::end(codec.history), 0.0f);
    std::fill(std::begin(codec.past), std::end(codec.past), 0.0f);
}

void speech_predictor(const float* k, float* a) {
    float previous[SPEECH_ORDER];
    for (int32_t m = 0; m < SPEECH_ORDER; ++m) {
        // The update reads the old a from both ends, so it needs a copy. With k = 0.5, 0.2 the
        // second pass gives a[0] = 0.5 + 0.2 * 0.5 = 0.6 and a[1] = 0.2.
        std::copy(a, a + m, previous);
        for (int32_t i = 0; i < m; ++i)
            a[i] = previous[i] + k[m] * previous[m - 1 - i];
        a[m] = k[m];
    }
}

void speech_frame(SpeechCodec& codec, SpeechBits& bits, float* out) {
    float target[SPEECH_ORDER];
    const uint32_t first = bits.read(6);
    target[0] = SPEECH_T6[first];
    for (int32_t j = 1; j < 4; ++j)
        target[j] = SPEECH_T6[bits.read(6)];
    for (int32_t j = 4; j < SPEECH_ORDER; ++j)
        target[j] = SPEECH_T6[16 + bits.read(5)];
    for (int32_t j = 0; j < SPEECH_ORDER; ++j)
        codec.increment[j] = (target[j] - codec.reflection[j]) * 0.25f;
    // One choice for all four subframes: with threshold 24, first indices 0..23 select the
    // variable-length code.
    const bool variable = static_cast<int32_t>(first) < codec.threshold;

    float x[SPEECH_HISTORY + SPEECH_FRAME];
    std::memcpy(x, codec.history, sizeof codec.history);
    for (int32_t k = 0; k < 4; ++k) {
        // The lag is 108..363, so e[n - lag] lies before this subframe and is already complete;
        // the longest lag at the first sample reaches x[0].
        const int32_t lag = SPEECH_SUBFRAME + static_cast<int32_t>(bits.read(8));
        const float pitch = static_cast<float>(bits.read(4)) / 15.0f;
        float gain = codec.gains[bits.read(6)];
        float pulses[SPEECH_SUBFRAME];
        subframe_pulses(codec, bits, variable, pulses, gain);
        float* e = x + SPEECH_HISTORY + k * SPEECH_SUBFRAME;
        for (int32_t n = 0; n < SPEECH_SUBFRAME; ++n)
            e[n] = pitch * e[n - lag] + gain * pulses[n];
    }
    // Keeps the newest 363 excitation samples, x[432] to x[794], as the past of the next frame.
    std::memcpy(codec.history, x + SPEECH_FRAME, sizeof codec.history);

    // The coefficients move to the frame's values in four steps over its first 36 samples.
    const float* e = x + SPEECH_HISTORY;
    float a[SPEECH_ORDER];
    for (int32_t step = 0; step < 4; ++step) {
        // A coefficient going from 0 to 0.8 takes 0.2, 0.4, 0.6 and 0.8. The last step copies the
        // target, so rounding does not build up over frames.
        for (int32_t j = 0; j < SPEECH_ORDER; ++j)
            codec.reflection[j] = step == 3 ? target[j] : codec.reflection[j] + codec.increment[j];
        speech_predictor(codec.reflection, a);
        // Three runs of 12 samples, then the remaining 396 with the final coefficients.
        const int32_t at = step * SPEECH_ORDER, count = step == 3 ? SPEECH_FRAME - at : SPEECH_ORDER;
        synthesise(codec, a, e + at, out + at, count);
    }
}

void iSNDfillspeechcodecs(CodecInit* table) {
    table[24] = speech_init<0>;
    table[26] = speech_init<2>;
    table[27] = speech_init<3>;
}

} // namespace orb::mix
