// The `meshes` family: the ground's scenery as text-format meshes with their 8-bit BMP textures (the
// stadium round the oval, the goal and behind posts, the sky band, the pitch's extent) and the four
// sky pictures of the weathers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "matchdisplay/x_model_writer.h"

namespace assetgen {

// The meshes as written, for the tests.
orb::matchdisplay::XMeshSource stadium_mesh();
orb::matchdisplay::XMeshSource goal_post_mesh(bool goal);
orb::matchdisplay::XMeshSource sky_mesh();
orb::matchdisplay::XMeshSource pitch_mesh();
// A sky picture of 320 x 240 indices in the sky range, tiling both ways, for weather 0..3.
std::vector<uint8_t> sky_picture(int32_t weather);

bool write_meshes(const std::string& root);

} // namespace assetgen
