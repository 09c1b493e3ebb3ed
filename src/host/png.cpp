/*
 * Builds a complete PNG in memory and writes it in one go. write_png lays the pixels out as rows
 * of bytes, deflates them with zlib and has put_chunk wrap the header, the data and the end mark.
 * The file is opened only after compression has succeeded, so a failure before that leaves an
 * existing file as it was.
 */
#include "host/png.h"

#include <zlib.h>

#include <fstream>

namespace host {
namespace {

// Appends the highest byte first, as PNG requires: 640 becomes 00 00 02 80.
void put_u32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// The length counts the data alone, while the checksum covers the type and the data but not the
// length; hence start is taken after the length is written. The type must have four characters.
void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put_u32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_u32(out,
            static_cast<uint32_t>(::crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

} // namespace

bool write_png(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint32_t>& rgb) {
    // Widened before multiplying, so a large size cannot wrap in 32 bits and pass the check.
    // Surplus pixels are ignored.
    if (rgb.size() < static_cast<size_t>(width) * height)
        return false;
    // Each row behind filter byte 0: a screenshot is mostly flat runs, which deflate packs well as it is.
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t pixel = rgb[static_cast<size_t>(y) * width + x];
            raw.push_back(static_cast<uint8_t>(pixel >> 16));
            raw.push_back(static_cast<uint8_t>(pixel >> 8));
            raw.push_back(static_cast<uint8_t>(pixel));
        }
    }
    // The bound is the worst case; compress2 then sets packed_size to the bytes really used.
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    packed.resize(packed_size);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put_u32(header, width);
    put_u32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", {});
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out);
}

} // namespace host
