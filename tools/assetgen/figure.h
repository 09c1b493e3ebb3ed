// The player figure and its motion: the skeleton's model file and the animation files.
#pragma once

#include <string>

namespace assetgen {

bool write_models(const std::string& root);
bool write_anims(const std::string& root);

} // namespace assetgen
