// The movie's video decoder: turns the bitstream of one video chunk into a frame of packed 7-bit Y, Cb, Cr
// pixels, macroblock by macroblock. A frame buffer holds one 32-bit word per two neighbouring pixels
// (byte 3 the left luma, byte 2 the right luma, byte 1 Cb, byte 0 Cr), rows of width / 2 words; rows 2k
// and 2k + 1 carry the same chroma row. Key frames code every 8x8 block as quantised DCT coefficients;
// delta frames may copy displaced blocks of the reference frame with a brightness offset instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace orb::win {

inline constexpr int32_t MACROBLOCK_SIZE = 16;

struct VideoDecoderState {
    // Bit reader: the next bit at the top of a 64-bit window that holds more than 48 valid bits; bytes
    // past the end of the bitstream read as zero.
    const uint8_t* data = nullptr;
    size_t length = 0;
    size_t next = 0; // byte offset of the next word to load
    uint64_t window = 0;
    int32_t valid = 0;
    uint64_t used = 0; // bits taken since the frame started

    int32_t delta = 0;
    int32_t dequant[64] = {};
    // The reference frame as a whole, so that motion can be kept inside it (null: none).
    const uint32_t* reference = nullptr;
    int32_t width = 0;
    int32_t height = 0;

    int32_t coefficients[64] = {};
    // Samples in 16.16: the four luma blocks as one 16x16 area, then Cb and Cr.
    int32_t luma[256] = {};
    int32_t cb[64] = {};
    int32_t cr[64] = {};
};
VideoDecoderState& video_decoder();
void reset_video_decoder();

// Starts a frame: `length` bytes of bitstream, delta non-zero for a frame coded against `reference_frame`
// (width x height pixels), q the frame's quantiser scale. Without a reference frame a copied block is mid
// grey plus its offset.
void decode_frame_start(const uint8_t* bitstream, size_t length, int32_t delta, int32_t q,
                        const uint32_t* reference_frame, int32_t width, int32_t height);
// Decodes the next macroblock into `output` (its top-left word in the frame being written); `reference`
// is the same position in the reference frame (given at the start), `width` the frame width in pixels.
void decode_macroblock(const uint32_t* reference, uint32_t* output, int32_t width);

// Decodes a whole frame in raster order into `output` (width x height / 2 words). False, with nothing
// written, when the size is not a positive multiple of 16 both ways.
bool decode_video_frame(std::span<const uint8_t> bitstream, int32_t delta, int32_t q,
                        const uint32_t* reference, uint32_t* output, int32_t width, int32_t height);

// The steps of a macroblock.
struct CoefficientRead {
    int32_t end; // end of block (also for a pattern that is no code)
    int32_t run;
    int32_t level;
};
void read_bits(int32_t count);
int32_t read_signed_value();
CoefficientRead decode_coefficient();
// Reads an intra block into the coefficients; the number of scan positions used (1: DC only).
int32_t decode_intra_block();
void inverse_dct(int32_t* block, int32_t stride);
void fill_block(int32_t* block, int32_t stride);
// A 16.16 sample as a packed 7-bit value: its integer part clamped to -64..63, plus 64.
uint32_t packed_sample(int32_t sample);

} // namespace orb::win
