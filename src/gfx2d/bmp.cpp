/*
 * Reads and writes 8-bit uncompressed bitmaps held in memory. The header check comes first and
 * proves that the pixel rows lie inside the buffer, so decoding can copy them without bounds tests
 * of its own. Decoding turns the stored bottom-up rows upright in a new block, and encoding does
 * the reverse with a header that the reader accepts. A refused picture ends in a fatal error when
 * decoding, but in an empty result when encoding.
 */
#include "gfx2d/bmp.h"

#include <cstring>

#include "base/fatal.h"
#include "base/heap.h"
#include "platform/files.h"

namespace orb::gfx2d {
namespace {

constexpr uint32_t BITMAP_FILE_TYPE = 0x4D42; // "BM"
constexpr uint32_t COLOUR_TABLE_BYTES = 256 * 4;

// Built byte by byte, so neither the buffer's alignment nor the host's byte order matters: the
// bytes 42 4D give 0x4D42. The caller must have checked the length.
uint32_t u16_at(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8);
}
uint32_t u32_at(const uint8_t* p) {
    return u16_at(p) | u16_at(p + 2) << 16;
}
void put_u16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

} // namespace

const char* bmp_fault_tag(BmpFault fault) {
    switch (fault) {
    case BMP_OK:
        return "";
    case BMP_NOT_BITMAP:
        return "bitmap_file_header.bfType != BITMAP_FILE_TYPE";
    case BMP_BIT_DEPTH:
        return "colour_bit_depth > 8";
    case BMP_COMPRESSED:
        return "bitmap compressed";
    case BMP_BAD_SIZE:
        return "bitmap size";
    case BMP_ROWS_OUTSIDE:
        return "bitmap rows past the end of the file";
    case BMP_BAD_HEADER:
        return "bitmap header size";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

// `out` is written only when every check has passed; on a fault the caller's header keeps what it
// held.
BmpFault read_bmp_header(const void* file, size_t size, BmpHeader* out) {
    const auto* data = static_cast<const uint8_t*>(file);
    // These 26 bytes cover every field of the core header, whose last one read ends at byte 25.
    if (data == nullptr || size < BMP_FILE_HEADER_SIZE + BMP_CORE_HEADER_SIZE ||
        u16_at(data) != BITMAP_FILE_TYPE)
        return BMP_NOT_BITMAP;
    BmpHeader header;
    header.data_offset = u32_at(data + 10);
    header.header_size = u32_at(data + 14);
    // The core header has 16-bit sides and no compression field, so `compression` keeps its 0 and
    // passes the test below.
    if (header.header_size == BMP_CORE_HEADER_SIZE) {
        header.width = static_cast<int32_t>(u16_at(data + 18));
        header.height = static_cast<int32_t>(u16_at(data + 20));
        header.bit_count = u16_at(data + 24);
    } else if (header.header_size >= BMP_INFO_HEADER_SIZE) {
        // The first test promised only 26 bytes, and the fields below reach up to byte 33.
        if (size < BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE)
            return BMP_NOT_BITMAP;
        // The casts to signed turn a stored top-down height into a negative number, which the size
        // test then refuses.
        header.width = static_cast<int32_t>(u32_at(data + 18));
        header.height = static_cast<int32_t>(u32_at(data + 22));
        header.bit_count = u16_at(data + 28);
        header.compression = u32_at(data + 30);
    } else {
        return BMP_BAD_HEADER;
    }
    if (header.bit_count != 8)
        return BMP_BIT_DEPTH;
    if (header.compression != 0)
        return BMP_COMPRESSED;
    // A negative height would be rows stored top-down.
    if (header.width <= 0 || header.height <= 0 || header.width > BMP_MAX_SIDE ||
        header.height > BMP_MAX_SIDE)
        return BMP_BAD_SIZE;
    // Rounds up to a multiple of 4: a width of 5 gives 8, a width of 8 stays 8.
    header.row_bytes = (static_cast<uint32_t>(header.width) + 3u) & ~3u;
    // The last stored row counts without its padding, so a file that ends right after its last
    // pixel is accepted. With offset 1078, width 5 and height 3 the end is 1078 + 8 * 2 + 5 =
    // 1099. The 64-bit sum keeps a huge offset from wrapping past the test.
    const uint64_t end = uint64_t{header.data_offset} + uint64_t{header.row_bytes} * (header.height - 1) +
                         static_cast<uint64_t>(header.width);
    if (end > size)
        return BMP_ROWS_OUTSIDE;
    *out = header;
    return BMP_OK;
}

uint8_t* decode_bmp(const void* file, size_t size, int32_t* width, int32_t* height, int fatal_code) {
    BmpHeader header;
    const BmpFault fault = read_bmp_header(file, size, &header);
    if (fault != BMP_OK)
        base::fatal_error_detail(fatal_code, fault, bmp_fault_tag(fault), 0);
    const auto w = static_cast<size_t>(header.width);
    auto* pixels = static_cast<uint8_t*>(base::allocate_memory(w * header.height, "bmp_pixels"));
    const uint8_t* rows = static_cast<const uint8_t*>(file) + header.data_offset;
    // Row 0 of the result comes from the last stored row; with a height of 3 the stored rows are
    // taken as 2, 1, 0. Only `w` bytes are copied, which drops the padding.
    for (int32_t row = 0; row < header.height; ++row)
        std::memcpy(pixels + row * w, rows + static_cast<size_t>(header.height - 1 - row) * header.row_bytes,
                    w);
    *width = header.width;
    *height = header.height;
    return pixels;
}

uint8_t* decode_loaded_bmp(void* file, uint32_t size, int32_t* width, int32_t* height, int fatal_code) {
    // The fatal error does not return: the file's block goes back first, or it would outlive the refusal.
    BmpHeader header;
    // decode_bmp repeats this check, but by then it would be too late to free the block before the
    // fatal error.
    const BmpFault fault = read_bmp_header(file, size, &header);
    if (fault != BMP_OK) {
        base::free_memory(file);
        base::fatal_error_detail(fatal_code, fault, bmp_fault_tag(fault), 0);
    }
    uint8_t* pixels = decode_bmp(file, size, width, height, fatal_code);
    // The pixels have been copied into a block of their own, so the file's block is no longer
    // needed; the returned one belongs to the caller.
    base::free_memory(file);
    return pixels;
}

int load_bmp_sprite(const char* name, uint8_t** pixels, int32_t* width, int32_t* height) {
    uint32_t size = 0;
    void* file = platform::load_file(name, &size);
    *pixels = decode_loaded_bmp(file, size, width, height, 0);
    return 1;
}

std::vector<uint8_t> encode_bmp(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                                const uint8_t* palette) {
    std::vector<uint8_t> out;
    if (pixels == nullptr || width <= 0 || height <= 0 || width > BMP_MAX_SIDE || height > BMP_MAX_SIDE)
        return out;
    const uint32_t row_bytes = (static_cast<uint32_t>(width) + 3u) & ~3u;
    // 14 + 40 + 1024 = 1078 bytes stand before the pixels.
    const uint32_t offset = BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE + COLOUR_TABLE_BYTES;
    const uint32_t image = row_bytes * static_cast<uint32_t>(height);
    out.reserve(offset + image);
    put_u16(out, BITMAP_FILE_TYPE);
    put_u32(out, offset + image);
    put_u32(out, 0);
    put_u32(out, offset);
    // The info header: its size, both sides (a positive height means bottom-up rows), one plane, 8
    // bits, no compression, image size, resolution in pixels per metre, and two zero colour counts
    // that stand for the full table.
    put_u32(out, BMP_INFO_HEADER_SIZE);
    put_u32(out, static_cast<uint32_t>(width));
    put_u32(out, static_cast<uint32_t>(height));
    put_u16(out, 1);
    put_u16(out, 8);
    put_u32(out, 0);
    put_u32(out, image);
    put_u32(out, 2834);
    put_u32(out, 2834);
    put_u32(out, 0);
    put_u32(out, 0);
    for (int i = 0; i < 256; ++i) {
        const uint8_t grey = static_cast<uint8_t>(i);
        // The palette holds red first, while the file wants blue, green, red and a zero byte.
        const uint8_t* rgb = palette != nullptr ? palette + i * 3 : nullptr;
        out.push_back(rgb != nullptr ? rgb[2] : grey);
        out.push_back(rgb != nullptr ? rgb[1] : grey);
        out.push_back(rgb != nullptr ? rgb[0] : grey);
        out.push_back(0);
    }
    // Going from the last row up gives the bottom-up order. Each row gets 0 to 3 zero bytes of
    // padding, 3 for a width of 5.
    for (int32_t row = height - 1; row >= 0; --row) {
        const uint8_t* source = pixels + static_cast<ptrdiff_t>(row) * pitch;
        out.insert(out.end(), source, source + width);
        out.insert(out.end(), row_bytes - static_cast<uint32_t>(width), 0);
    }
    return out;
}

int write_bmp(const char* name, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
              const uint8_t* palette) {
    const std::vector<uint8_t> bytes = encode_bmp(pixels, width, height, pitch, palette);
    // encode_bmp gives an empty result only for a null picture or sides out of range, so no file
    // is written then.
    if (bytes.empty())
        return 0;
    return platform::write_file(name, bytes.data(), bytes.size());
}

} // namespace orb::gfx2d
