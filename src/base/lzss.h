// The LZSS bit stream of compressed texts and 32-bit images (".caz"). Bits are taken from each byte
// most significant first, and a field of n bits is assembled most significant bit first. Flag 1: an
// 8-bit literal. Flag 0: a 12-bit window position, where 0 ends the stream, then a 4-bit length code:
// code + 2 bytes are copied from the window from that position on, byte by byte (so a copy may read
// what it is producing). The 4096-byte window starts all zero with the write position at 1, and every
// output byte is stored at the write position, which then moves on modulo 4096.
// A compressed image is a u32 width and a u32 height (little-endian), then the stream of its pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

namespace orb::base {

inline constexpr uint32_t LZSS_WINDOW_SIZE = 4096;
inline constexpr uint32_t LZSS_MIN_MATCH = 2;
inline constexpr uint32_t LZSS_MAX_MATCH = 17;

enum class LzssStatus : uint8_t {
    Complete,  // the end marker was reached
    Truncated, // the input ended before the end marker
    Overrun,   // the stream holds more bytes than the output could take
};
struct LzssResult {
    LzssStatus status = LzssStatus::Truncated;
    size_t length = 0; // bytes written to the output
};

// Decodes one stream into `out`, writing at most `capacity` bytes. The file is read from its position
// and left just past the byte holding the end marker.
LzssResult lzss_decode(uint8_t* out, size_t capacity, std::FILE* file);
LzssResult lzss_decode(std::span<const uint8_t> stream, uint8_t* out, size_t capacity);

// A stream that decodes to `data`: the longest match of up to 17 bytes (the nearest among equals), a
// literal where no match of 2 bytes is found, and the end marker. Window position 0 is never referred
// to, as it would read as the end.
std::vector<uint8_t> lzss_encode(std::span<const uint8_t> data);

// Reads a compressed image from an open file and closes it on every path. Returns a tracked block of
// width x height x 4 bytes, or null when the sizes cannot be read, are 0, or ask for more than the
// stream could hold, or when the stream does not decode to exactly that many bytes. The sizes read go
// to `width` and `height` when given.
uint8_t* read_caz_image(std::FILE* file, uint32_t* width, uint32_t* height);
std::vector<uint8_t> encode_caz_image(uint32_t width, uint32_t height, std::span<const uint8_t> pixels);

// Whole-file converters between a text file and its compressed form; 1 on success, 0 when a file cannot
// be read or written or the compressed file does not decode.
int compress_text_file(const char* text_name, const char* caz_name);
int expand_caz_file(const char* caz_name, const char* text_name);

} // namespace orb::base
