// The sounds family: the 47 match effects and the crowd loop synthesised, the commentary's phrases, its
// resident exclamations and the clubs' name banks spoken by espeak-ng, and the sound screen's test sounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

bool write_sounds(const std::string& root);

// The effect files by index, as the game names them ("CATCH3" ...).
extern const char* const EFFECT_NAMES[47];

} // namespace assetgen
