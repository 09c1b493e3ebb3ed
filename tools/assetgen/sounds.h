// The sounds family: the 47 match effects and the crowd loop synthesised, the commentary's phrases, its
// resident exclamations and the clubs' name banks spoken by espeak-ng, and the sound screen's test sounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

bool write_sounds(const std::string& root);

// A name bank: each recording as a compressed record, one after the other (an empty one for a name
// nobody speaks).
std::vector<unsigned char> make_name_bank(const std::vector<std::vector<int16_t>>& recordings);

} // namespace assetgen
