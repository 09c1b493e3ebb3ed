// The speech codec (compression 9): 432-sample frames of a 12th-order all-pole filter, set by reflection
// coefficients, driven by an excitation of a pitch repeat and coded pulses in four 108-sample subframes.
//
// The frame routine is shared with the asset builder's encoder, which decodes what it writes to keep its
// own state equal to the library's.
#pragma once

#include <cstdint>

#include "mix/pktplay.h"
#include "mix/smixer.h"

namespace orb::mix {

inline constexpr int32_t SPEECH_FRAME = 432;
inline constexpr int32_t SPEECH_SUBFRAME = 108;
inline constexpr int32_t SPEECH_ORDER = 12;
// The pitch repeat reaches 108 + 255 samples back.
inline constexpr int32_t SPEECH_HISTORY = 363;

// The reflection coefficient table: 64 values, entries 16..47 also serve as the 32-value table.
extern const float SPEECH_T6[64];

// Bits least significant first; past `end` every bit reads 0.
struct SpeechBits {
    const uint8_t* data = nullptr;
    const uint8_t* end = nullptr;
    uint32_t buffer = 0;
    int32_t count = 0; // bits in the buffer

    void start(const uint8_t* from, const uint8_t* to);
    uint32_t read(int32_t n); // n <= 16, the first bit read in bit 0
};

struct SpeechCodec {
    int32_t mode = 0;
    int32_t threshold = 32;
    float gains[64] = {};
    float reflection[SPEECH_ORDER] = {};
    float increment[SPEECH_ORDER] = {};
    float history[SPEECH_HISTORY] = {}; // excitation, oldest first
    float past[SPEECH_ORDER] = {};      // the filter's last outputs, latest first
};

// The 15 set-up bits: mode, threshold, first gain, gain ratio; clears the filter and the history.
void speech_setup(SpeechCodec& codec, SpeechBits& bits);
// Decodes one frame into out (the synthesis output, floats on the 16-bit scale).
void speech_frame(SpeechCodec& codec, SpeechBits& bits, float* out);
// Step-up from reflection coefficients to the direct-form filter: y[n] = e[n] - sum a[i] y[n-1-i]. Stable
// for coefficients inside (-1, 1).
void speech_predictor(const float* reflection, float* a);

struct SpeechState {
    SpeechCodec codec;
    SpeechBits bits;
    const uint8_t* data;
    int32_t end;      // one-shot: samples of the sound
    int32_t position; // samples handed out
    int32_t used;     // samples of `frame` handed out; SPEECH_FRAME when it is spent
    PacketFeed feed;
    float frame[SPEECH_FRAME];
};
static_assert(sizeof(SpeechState) <= CODEC_STATE_SIZE);

// Fills the speech members (24 one-shot, 26 callback-fed, 27 packets; 25 stays empty: no looping).
// The one-shot member reads the c bytes at a, which start with the set-up, and plays b samples.
void iSNDfillspeechcodecs(CodecInit* table);

} // namespace orb::mix
