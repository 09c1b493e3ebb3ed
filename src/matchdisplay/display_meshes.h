// The ground's meshes of a match (the pitch extents, the stadium, the goal and behind posts, the sky
// band), their per-frame drawing on the mesh device, and the sky picture drawn above the skyline.
#pragma once

#include <cstdint>

#include "matchdisplay/x_model.h"

namespace orb::matchdisplay {

inline constexpr int32_t SKY_WIDTH = 320;
inline constexpr int32_t SKY_HEIGHT = 240;
inline constexpr int POST_COUNT = 8;

struct DisplayMeshes {
    x_model_data pitch;
    x_model_data stadium;
    x_model_data goal_post;
    x_model_data behind_post;
    x_model_data sky;
    x_model_data spare[2];
    // The picture of the match's weather, named by select_sky_texture.
    const char* sky_name = nullptr;
    // The decoded sky picture, SKY_WIDTH x SKY_HEIGHT.
    uint8_t* sky_picture = nullptr;
    bool loaded = false;
};
extern DisplayMeshes display_meshes;

// The ground's factors from the pitch extents, with values kept for a ground set-up that reads none.
struct GroundScale {
    double x_factor = 0;
    double z_factor = 0;
    double x_two_thirds = 0;
    double z_two_thirds = 0;
    double constant_a = 0;
    double constant_b = 0;
};
extern GroundScale ground_scale;

inline constexpr const char* SKY_PICTURES[4] = {"sw display\\gfx\\clouds1.lbm", "sw display\\gfx\\dusk.lbm",
                                                "sw display\\gfx\\storm.lbm", "sw display\\gfx\\whisp.lbm"};
inline constexpr const char* PITCH_MESH = "sw display\\mesh\\pitch.x";
inline constexpr const char* STADIUM_MESH = "sw display\\mesh\\stadium.x";
inline constexpr const char* BEHIND_POST_MESH = "sw display\\mesh\\post02.x";
inline constexpr const char* GOAL_POST_MESH = "sw display\\mesh\\post01.x";
inline constexpr const char* SKY_MESH = "sw display\\mesh\\sky.x";

// The sky picture's name for the match's weather (0..3).
void select_sky_texture();
// Loads the meshes (a mesh refused for too few triangles ends the program, code 0), marks the mesh
// device ready and decodes the sky picture `picture_name` into `out_picture` (its colour map not
// applied). Returns 1.
int load_display_meshes(void* unused, const char* picture_name, uint8_t** out_picture);
void free_display_meshes();

// Fills the rows above the skyline with the scrolled sky picture. 1 when drawn (or when there is no
// mesh device), 0 when the sky mesh could not be transformed.
int draw_sky(uint8_t* screen, const uint8_t* sky_picture);
// The last page row draw_sky fills for the sky mesh's bottom row and the view's pitch; below 0 for none.
int32_t sky_last_row(int32_t mesh_bottom_row, int32_t pitch);

// The stadium on the mesh device, then the posts. Returns 0.
int draw_meshes_hw();
// The eight posts (mesh, world x, y, z), in the order they are queued.
struct PostPlace {
    x_model_data* mesh;
    int32_t x, y, z;
};
void post_places(PostPlace out[POST_COUNT]);
void queue_goal_posts();

} // namespace orb::matchdisplay
