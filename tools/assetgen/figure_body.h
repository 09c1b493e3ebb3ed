// The body the figure's motion is designed on: rest offsets and the boxes of the player model.
#pragma once

#include <string>

#include "hwdisplay/model_file.h"

namespace assetgen {

struct BodyBone {
    const char* part;
    float offset[3];  // from the parent, centimetres
    float box_low[3]; // the bone's box, in its own axes
    float box_high[3];
};

// In bone order. Hips at 97 cm (the root at 100), the soles 2 cm up, shoulders at 152, the palm 10 cm past
// the wrist.
inline constexpr BodyBone body_bones[16] = {
    {"pelvis", {0, 0, 0}, {-15, -8, -9}, {15, 8, 9}},
    {"left thigh", {-10, -3, 0}, {-7, -44, -7}, {7, 0, 7}},
    {"left shin", {0, -47, 0}, {-5, -44, -5}, {5, 0, 6}},
    {"left foot", {0, -48, 2}, {-5, -2, -7}, {5, 6, 18}},
    {"right thigh", {10, -3, 0}, {-7, -44, -7}, {7, 0, 7}},
    {"right shin", {0, -47, 0}, {-5, -44, -5}, {5, 0, 6}},
    {"right foot", {0, -48, 2}, {-5, -2, -7}, {5, 6, 18}},
    {"torso", {0, 8, 0}, {-18, 0, -11}, {18, 48, 11}},
    {"head", {0, 52, 1}, {-10, 0, -10}, {10, 25, 12}},
    {"left upper arm", {-20, 44, 0}, {-5, -31, -5}, {5, 3, 5}},
    {"left forearm", {0, -33, 0}, {-4, -28, -4}, {4, 0, 4}},
    {"left hand", {0, -29, 0}, {-3, -14, -5}, {3, 0, 5}},
    {"right upper arm", {20, 44, 0}, {-5, -31, -5}, {5, 3, 5}},
    {"right forearm", {0, -33, 0}, {-4, -28, -4}, {4, 0, 4}},
    {"right hand", {0, -29, 0}, {-3, -14, -5}, {3, 0, 5}},
    {"ball", {0, 20, 32}, {-11, -14, -11}, {11, 14, 11}},
};

orb::hwdisplay::ModelData player_model();
// The 3D display's men and umpires: head style 0 to 3 (short, long, curly, bald), level 0 to 2 (high to
// low detail).
orb::hwdisplay::ModelData hardware_player_model(bool umpire, int head_style, int level);
// Their models under "3d display\pgfs\" and their textures: the shared one and every club's.
bool write_hardware_players(const std::string& root);

} // namespace assetgen
