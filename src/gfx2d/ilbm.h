// Pictures in IFF ILBM form (".lbm"): a bitmap header, a colour map and an interleaved bit-plane body,
// plain or packed with ByteRun1, decoded to one byte per pixel. The writer makes the same subset for the
// tests and the asset builder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orb::gfx2d {

// The colour map copied into the caller's palette is cut to 256 entries.
inline constexpr size_t LBM_PALETTE_BYTES = 768;
inline constexpr int32_t LBM_MAX_PLANES = 8;

// Fatal code and sub codes of a picture the decoder refuses; the tag names the file.
inline constexpr int32_t LBM_BAD_FILE = 202;
enum LbmFault : uint32_t {
    LBM_NO_HEADER = 1,       // no "BMHD" with its fields inside the file
    LBM_NO_COLOURS = 2,      // no "CMAP", or its bytes run past the end
    LBM_NO_BODY = 3,         // no "BODY"
    LBM_EMPTY = 4,           // width, height or plane count 0
    LBM_BODY_SHORT = 5,      // the packed rows run past the end of the file
    LBM_RUN_TOO_LONG = 6,    // a run crosses the end of a plane row
    LBM_COMPRESSION = 7,     // a body packed other than plainly (0) or with ByteRun1 (1)
    LBM_MASK_PLANE = 8,      // a masking plane interleaved with the bit-planes
    LBM_HAM_OR_HALFBRITE = 9 // a "CAMG" display mode whose pixels are not colour-map indices
};

struct LbmSize {
    int32_t width = 0;
    int32_t height = 0;
};

// Rows of the decoded buffer are as wide as the file's plane rows: the width rounded up to 16.
inline int32_t lbm_row_width(int32_t width) {
    return (width + 15) & ~15;
}

// Decodes the file image `file` of `size` bytes into a new tracked block ("iff_buffer") of
// lbm_row_width(width) x height bytes, bit p of each byte from plane p (planes past the eighth add
// nothing). The colour map goes to `palette` as 6-bit values (each byte shifted right by 2; a short map
// changes only its first entries; none when null). `size_out` receives the width and height. A file the
// decoder cannot read whole is fatal LBM_BAD_FILE with a fault above and "decode_lbm: <name>" as tag.
uint8_t* decode_lbm(const void* file, size_t size, uint8_t* palette, const char* name,
                    LbmSize* size_out = nullptr);

// An ILBM file of `planes` (1 to 8) planes holding the low bits of `width` x `height` pixels (rows
// `pitch` bytes apart), with a colour map of `colours` 6-bit triples from `palette` (0 to 256; none
// gives an empty map) and a ByteRun1 body. Padding bits of the plane rows are 0. Empty when an argument
// is out of range.
std::vector<uint8_t> encode_lbm(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                                int32_t planes, const uint8_t* palette, int32_t colours);
// encode_lbm into the file `name`; 1 when written, 0 otherwise.
int write_lbm(const char* name, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
              int32_t planes, const uint8_t* palette, int32_t colours);

// One plane row of `count` bytes packed with ByteRun1, appended to `out`; runs never cross the row.
void pack_byte_run(const uint8_t* row, size_t count, std::vector<uint8_t>& out);

} // namespace orb::gfx2d
