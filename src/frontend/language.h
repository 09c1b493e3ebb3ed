// The language file "front_en\lang\english.dat": a table of u16 little-endian offsets, one per string,
// counted from the start of the file, then the zero-terminated strings. The string count is not stored:
// it is the first offset / 2, since string 0 begins where the table ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orb::frontend {

// The file image of `strings` in id order. Empty when there are no strings or when a string would
// start at or beyond 65,536, where its u16 offset cannot reach it.
std::vector<uint8_t> encode_language_file(const std::vector<std::string>& strings);

} // namespace orb::frontend
