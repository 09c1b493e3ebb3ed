// Encoders of the library's sound formats: PCM packets and the 4-bit ADPCM, each coded against the
// library's own decoding so that what the encoder hears is what plays.
#pragma once

#include <cstdint>
#include <vector>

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

} // namespace assetgen
