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
// The day ball of the match.
orb::hwdisplay::ModelData match_ball_model();
// The colour (0xAARRGGBB) of the ground at (x, z) centimetres for a pitch look: the oval, its
// markings, and the apron outside it.
uint32_t field_colour(float x, float z, int32_t look);

// Packs a picture (0xAARRGGBB rows) as FOLDER\NAME.tfz.
bool write_scene_texture(const std::string& root, const std::string& folder, const std::string& name,
                         const std::vector<uint32_t>& pixels, int32_t width, int32_t height);
// The ball, markers, arrows, coin and screen objects of "3d display\tcas\" with their textures.
bool write_scene_objects(const std::string& root);

bool write_scene(const std::string& root);

} // namespace assetgen
