// 8-bit Windows bitmaps (".bmp"): the reader the mesh textures, bar pictures and other 8-bit pictures go
// through, and the writer of the same subset (screenshots, the tests and the asset builder). Only
// uncompressed 8-bit pictures with rows stored bottom-up are read; everything else is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orb::gfx2d {

inline constexpr size_t BMP_FILE_HEADER_SIZE = 14;
inline constexpr uint32_t BMP_INFO_HEADER_SIZE = 40;
inline constexpr uint32_t BMP_CORE_HEADER_SIZE = 12;
// Neither side may be larger: a bigger picture is no picture of ours.
inline constexpr int32_t BMP_MAX_SIDE = 1024;

// Why a file is refused. The tags of the first two are the ones the texture loader has always used.
enum BmpFault : uint32_t {
    BMP_OK = 0,
    BMP_NOT_BITMAP = 1,   // too short for the headers, or no "BM"
    BMP_BIT_DEPTH = 2,    // not 8 bits a pixel
    BMP_COMPRESSED = 3,   // a compression other than none
    BMP_BAD_SIZE = 4,     // a side of 0, above BMP_MAX_SIDE, or rows stored top-down
    BMP_ROWS_OUTSIDE = 5, // the rows run past the end of the file
    BMP_BAD_HEADER = 6    // an info header of a size this reader does not know
};
const char* bmp_fault_tag(BmpFault fault);

struct BmpHeader {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bit_count = 0;
    uint32_t compression = 0;
    uint32_t data_offset = 0; // of the bottom row
    uint32_t header_size = 0; // 12 for the core header, 40 or more for the info header
    uint32_t row_bytes = 0;   // a stored row, padded to 4 bytes
};

// Reads and checks the headers against the buffer; BMP_OK and `out` filled, or the fault.
BmpFault read_bmp_header(const void* file, size_t size, BmpHeader* out);

// The picture's pixels upright (row 0 at the top), width x height bytes in a new tracked block
// ("bmp_pixels"). A refused file is fatal with `fatal_code`, the fault as sub code and its tag.
uint8_t* decode_bmp(const void* file, size_t size, int32_t* width, int32_t* height, int fatal_code = 0);

// decode_bmp of a block from load_file, which is freed, also when the picture is refused.
uint8_t* decode_loaded_bmp(void* file, uint32_t size, int32_t* width, int32_t* height, int fatal_code = 0);

// Loads a picture of the data tree with decode_bmp (fatal 0 when refused). Returns 1.
int load_bmp_sprite(const char* name, uint8_t** pixels, int32_t* width, int32_t* height);

// A BMP of `width` x `height` 8-bit pixels (rows `pitch` bytes apart, row 0 the top) with the 256-entry
// colour table made from `palette` (256 triples of 8-bit values; grey ramp when null). Rows are written
// bottom-up, each padded to 4 bytes (no padding at all for the usual widths, which are multiples of 4).
std::vector<uint8_t> encode_bmp(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                                const uint8_t* palette);
// encode_bmp into the file `name`; 1 when written whole, else 0.
int write_bmp(const char* name, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
              const uint8_t* palette);

} // namespace orb::gfx2d
