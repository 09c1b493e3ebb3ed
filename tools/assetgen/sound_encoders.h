// Encoders of the library's sound formats: PCM packets, the 4-bit ADPCM and the speech codec, each coded
// against the library's own decoding so that what the encoder hears is what plays.
#pragma once

#include <cstdint>
#include <vector>

#include "mix/codec_speech.h"

namespace assetgen {

// PCM bytes of interleaved 16-bit samples as 8- or 16-bit little-endian (8-bit keeps the high byte).
std::vector<uint8_t> encode_pcm(const std::vector<int16_t>& samples, int32_t bits);

struct AdpcmEncoder {
    int32_t channels = 1;
    float history[2][2] = {}; // the decoder's history after everything coded so far

    // Codes interleaved samples (a whole number of frames) as 28-frame blocks, the last padded with
    // silence. For each block and channel it keeps the filter and shift with the least squared error,
    // each nibble chosen against the decoder's reconstruction. Appends the library's decoding of the
    // blocks to `decoded` when given.
    std::vector<uint8_t> blocks(const std::vector<int16_t>& samples, std::vector<float>* decoded = nullptr);
    // A packet: the history as 16-bit words (mono y1, y2; stereo left y1, y2, right y1, y2), then the
    // blocks. The history is rounded to those words first, as the decoder will read them.
    std::vector<uint8_t> packet(const std::vector<int16_t>& samples, std::vector<float>* decoded = nullptr);
};

inline constexpr int32_t SPEECH_FRAME = orb::mix::SPEECH_FRAME;

// The speech codec, mono 16-bit. Each 432-sample frame gets a 12th-order analysis quantised to the
// coefficient tables; each 108-sample subframe a pitch lag and gain, then the gain, pulse layout and
// pulses whose synthesis, run from the decoder's own state, comes closest to the sound within a bit
// budget near 51/256 bytes a sample.
struct SpeechEncoder {
    // The set-up: mode, threshold (32 - k1), first gain ((k2 + 1) * 8), gain ratio (1.04 + k3 / 1000).
    int32_t mode = 0, k1 = 0, k2 = 3, k3 = 30;
    orb::mix::SpeechCodec codec; // the decoder's state after everything coded so far
    int32_t saved = 0;           // bits quieter subframes left unspent

    // Fits the gains to the sound's level.
    void choose_setup(const std::vector<int16_t>& samples);
    // A packet of whole frames, the last padded with silence: a flag byte (1 followed by the set-up when
    // `setup`, else 0), then the frames. Appends the library's decoding of the frames to `decoded`.
    std::vector<uint8_t> packet(const std::vector<int16_t>& samples, bool setup,
                                std::vector<float>* decoded = nullptr);
    // A sound for the one-shot member: the set-up, then the frames, with no flag byte.
    std::vector<uint8_t> sound(const std::vector<int16_t>& samples, std::vector<float>* decoded = nullptr);
};

} // namespace assetgen
