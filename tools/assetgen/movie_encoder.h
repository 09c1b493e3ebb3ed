// The `movie` family's video encoder: 7-bit Y, Cb, Cr pictures into the bitstreams of video chunks, key
// frames as quantised DCT blocks and delta frames as displaced copies of the previous decoded frame where
// those fit better.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace assetgen {

// Luma at full size, Cb and Cr at half size both ways; samples 0..127.
struct YuvPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> y, cb, cr;
};
YuvPicture flat_picture(int32_t width, int32_t height, uint8_t y, uint8_t cb, uint8_t cr);
// The planes of a decoded frame (width x height / 2 packed words).
YuvPicture frame_planes(const uint32_t* frame, int32_t width, int32_t height);

enum class SamplePicture { Gradients, DiscsAndBars, Noise };
YuvPicture sample_picture(SamplePicture kind, int32_t width, int32_t height, uint32_t seed = 1);

// Bits in 16-bit little-endian words, most significant bit first.
class BitWriter {
public:
    void put(uint32_t value, int32_t count);
    size_t bit_count() const { return total_; }
    // The words, the last one filled with zeros, and two zero words after them.
    std::vector<uint8_t> finish() const;

private:
    std::vector<uint16_t> words_;
    uint32_t pending_ = 0;
    int32_t pending_bits_ = 0;
    size_t total_ = 0;
};

// The pieces of a bitstream.
void write_signed_value(BitWriter& out, int32_t value);
// A coefficient's code from the table, or an escape when the table has none.
void write_coefficient(BitWriter& out, int32_t run, int32_t level);
void write_escape(BitWriter& out, int32_t run, int32_t level);
void write_end_of_block(BitWriter& out);
struct RunLevel {
    int32_t run;
    int32_t level;
};
void write_intra_block(BitWriter& out, int32_t dc, const std::vector<RunLevel>& coefficients);
// Codes 64 samples (row-major) at quantiser scale q; `decoded`, when given, receives what the decoder
// will make of them (give or take a unit of rounding).
void write_block_samples(BitWriter& out, const int32_t* samples, int32_t q, int32_t* decoded = nullptr);

// Pictures are whole macroblocks (sizes multiples of 16); q is 1..127.
std::vector<uint8_t> encode_key_frame(const YuvPicture& picture, int32_t q);

// How a delta frame coded one macroblock: pattern bit n set when block n is a copy.
struct DeltaMacroblock {
    int32_t pattern = 0;
    int32_t dx = 0;
    int32_t dy = 0;
    std::array<int32_t, 6> offsets{};
};
struct DeltaFrame {
    std::vector<uint8_t> bitstream;
    std::vector<DeltaMacroblock> macroblocks;
};
// `reference` is the previous frame as the decoder has it (see frame_planes).
DeltaFrame encode_delta_frame(const YuvPicture& picture, const YuvPicture& reference, int32_t q);

// A whole video chunk: head and bitstream. `period` is 16.16 milliseconds per frame.
std::vector<uint8_t> video_chunk(const char* tag, const std::vector<uint8_t>& bitstream, uint32_t period,
                                 int32_t width, int32_t height, int32_t q);

} // namespace assetgen
