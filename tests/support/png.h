// Screenshots for people to look at: the host layer's PNG writer, and a reader of what it writes (8-bit
// RGB, no row filters) for tests that look inside a screenshot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "host/png.h"

namespace orbtest {
using host::write_png;

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> rgb; // 0x00RRGGBB, row by row
    uint32_t at(uint32_t x, uint32_t y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

// The picture of a PNG written by `write_png`; empty when the file is not one.
inline Picture read_png(const std::string& bytes) {
    Picture picture;
    const auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3]));
    };
    std::string z;
    uint32_t width = 0;
    uint32_t height = 0;
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const uint32_t length = u32(at);
        const std::string type = bytes.substr(at + 4, 4);
        if (at + 12 + length > bytes.size())
            return {};
        if (type == "IHDR" && length >= 8) {
            width = u32(at + 8);
            height = u32(at + 12);
        } else if (type == "IDAT") {
            z += bytes.substr(at + 8, length);
        }
        at += 12 + length;
    }
    const size_t row = 1 + 3 * static_cast<size_t>(width);
    if (static_cast<uint64_t>(width) * height > (uint64_t{1} << 26))
        return {};
    std::string raw(row * height + 1, '\0');
    uLongf raw_size = static_cast<uLongf>(raw.size());
    if (width == 0 ||
        uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_size, reinterpret_cast<const Bytef*>(z.data()),
                   static_cast<uLong>(z.size())) != Z_OK)
        return {};
    raw.resize(raw_size);
    if (width == 0 || raw.size() != row * height)
        return {};
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        if (raw[y * row] != 0)
            return {};
        for (uint32_t x = 0; x < width; ++x) {
            const size_t p = y * row + 1 + 3 * static_cast<size_t>(x);
            picture.rgb[static_cast<size_t>(y) * width + x] =
                static_cast<uint32_t>(static_cast<uint8_t>(raw[p])) << 16 |
                static_cast<uint32_t>(static_cast<uint8_t>(raw[p + 1])) << 8 |
                static_cast<uint8_t>(raw[p + 2]);
        }
    }
    return picture;
}

} // namespace orbtest
