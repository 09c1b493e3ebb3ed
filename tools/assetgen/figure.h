// The player figure and its motion: the skeleton's model file and the animation files.
#pragma once

#include <string>

namespace assetgen {

// The skeleton's model file alone (all the software display and the motion need), or with the 3D
// display's player models and textures.
bool write_player_model(const std::string& root);
bool write_models(const std::string& root);
bool write_anims(const std::string& root);

} // namespace assetgen
