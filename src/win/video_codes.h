// What the movie's video coder and decoder share: the variable-length codes of the AC coefficients, the
// intra quantiser matrix, the zig-zag scan and the transform's pre-scale.
#pragma once

#include <array>
#include <cstdint>

namespace orb::win {

// Video chunks: key frame, delta frame that becomes the reference, delta frame that may be dropped.
// Behind the tag: size, 4 unread bytes, 16.16 period in ms, width, height, 1 unread byte, quantiser scale,
// 2 unread bytes, then the bitstream.
inline constexpr char KEY_FRAME_TAG[] = "MADk";
inline constexpr char DELTA_FRAME_TAG[] = "MADm";
inline constexpr char DROPPABLE_FRAME_TAG[] = "MADe";
inline constexpr int32_t VIDEO_CHUNK_HEAD_SIZE = 24;

// A coefficient code without its sign bit (which follows it, 1 = negative): `length` bits of `bits`,
// most significant first.
struct CoefficientCode {
    uint16_t bits;
    uint8_t length;
    uint8_t run;
    uint8_t level;
};

inline constexpr int32_t COEFFICIENT_CODE_COUNT = 111;
const std::array<CoefficientCode, COEFFICIENT_CODE_COUNT>& coefficient_codes();

inline constexpr uint32_t END_OF_BLOCK_BITS = 0b10;
inline constexpr int32_t END_OF_BLOCK_LENGTH = 2;
// An escape is followed by a 10-bit two's-complement level and a 6-bit run.
inline constexpr uint32_t ESCAPE_BITS = 0b000001;
inline constexpr int32_t ESCAPE_LENGTH = 6;
inline constexpr int32_t ESCAPE_LEVEL_MIN = -512;
inline constexpr int32_t ESCAPE_LEVEL_MAX = 511;
inline constexpr int32_t ESCAPE_RUN_MAX = 63;

// Row-major (row = vertical frequency).
extern const std::array<uint8_t, 64> intra_quantiser;
// Scan position n -> row-major position.
extern const std::array<uint8_t, 64> zigzag;
// round(8192 / (a(u) a(v))), a(0) = 1, a(k) = sqrt(2) cos(k pi / 16): folded into the dequantisation so
// that the inverse transform needs no input scaling.
const std::array<int32_t, 64>& dct_prescale();

} // namespace orb::win
