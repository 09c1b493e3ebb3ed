// The `scene` family: the 3D display's ground. The sky dome, the pitch's six tiles and every ground's
// stadium as model files, with their textures (".tfz") in each folder the match may choose by weather,
// time of day and occasion, and the floodlit light map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hwdisplay/model_file.h"

namespace assetgen {

orb::hwdisplay::ModelData sky_model();
orb::hwdisplay::ModelData pitch_model();
orb::hwdisplay::ModelData stadium_model();
// The colour (0xAARRGGBB) of the ground at (x, z) centimetres for a pitch look: the oval, its
// markings, and the apron outside it.
uint32_t field_colour(float x, float z, int32_t look);

bool write_scene(const std::string& root);

} // namespace assetgen
