// The ground's pictures: the pitch and surrounding-ground grass (128 x 128, seamless when tiled) and the
// emblems painted on the pitch (texel 0 transparent). Part of the `pictures` family.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

inline constexpr int32_t GRASS_SIDE = 128;
// Texels of the pitch grass (worn = false) or the surrounding ground (worn = true).
std::vector<uint8_t> grass_texture(bool worn);

// A painted emblem of width x height texels; which = 0 .. 4 for the five pictures.
std::vector<uint8_t> pitch_emblem(int32_t which, int32_t* width, int32_t* height);
// The emblem's file name in the data tree.
const char* pitch_emblem_file(int32_t which);
inline constexpr int32_t PITCH_EMBLEMS = 5;

bool write_ground_pictures(const std::string& root);

} // namespace assetgen
