// Floodlit night matches: a small map of light levels made from a picture of the ground seen from above,
// sampled under the players' feet and under the ball.
#pragma once

#include <cstdint>
#include <vector>

#include "players/model_file.h"

namespace orb::hwdisplay {

struct LightMap {
    std::vector<uint8_t> cells; // row-major; empty when there is no map
    int32_t width = 0;
    int32_t height = 0;
    int32_t centre_row = 0;
    int32_t centre_column = 0;
    float row_scale = 0.0f;
    float column_scale = 0.0f;
};

extern LightMap light_map;
// Set at night and cleared in daylight or when the map cannot be read.
extern uint32_t floodlight_flag;

void load_light_map(const char* path);
// The same from 32-bit pixels (0xAARRGGBB); a picture under 2 pixels either way gives no map.
void build_light_map(const uint32_t* pixels, int32_t width, int32_t height);
void free_light_map();
void remap_light_map(int32_t level, int32_t mode);
// (v, v, v, 255) for the level under the point; white without a map or outside it.
void sample_light_map(const float point[3], uint8_t colour[4]);
void normalise_vector(float vector[3]);

// Per-vertex normals of a model, for lighting it by its shape: for each mesh, one unit normal a vertex
// (3 floats), the sum of the normals of the faces that use the vertex, normalised; a vertex of no face
// keeps (0, 0, 0). The arrays come from the tracked heap; a mesh without vertices has none.
struct LightingNormals {
    std::vector<float*> meshes;
    std::vector<int32_t> vertex_counts;
};
LightingNormals build_lighting_normals(const players::ModelInstance& instance);
void free_lighting_normals(LightingNormals& normals);

void reset_scene_lighting();

} // namespace orb::hwdisplay
