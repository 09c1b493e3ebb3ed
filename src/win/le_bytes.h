// Little-endian stores into a byte buffer, for the library's file writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orb::win {

inline void put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int b = 0; b < 4; ++b)
        out[at + b] = static_cast<uint8_t>(v >> (8 * b));
}

} // namespace orb::win
