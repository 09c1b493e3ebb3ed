// Flat shadows on the pitch: pieces of the pitch drawn again in a constant grey, projected from the
// casters' joints along each light onto the ground, in three batches, one per pitch texture.
#pragma once

#include <cstdint>
#include <vector>

#include "hwdisplay/model_file.h"

namespace orb::hwdisplay {

inline constexpr int32_t SHADOW_LIGHTS = 10;
inline constexpr int32_t SHADOW_CASTERS = 500;
inline constexpr int32_t SHADOW_BATCHES = 3;
inline constexpr int32_t PITCH_TILES = 6;
inline constexpr float SHADOW_HEIGHT = -3.0f;

struct ShadowLight {
    uint32_t flags = 0; // bit 0: directional
    float position[3] = {};
    float direction[3] = {};
};

struct ShadowBatch {
    std::vector<uint32_t> indices;
    int32_t index_count = 0;
    std::vector<VECTOR_3D> vertices;
    int32_t vertex_count = 0;
    std::vector<float> texcoords;
    int32_t texcoord_count = 0;
    std::vector<uint32_t> colours;
    int32_t colour_count = 0;
};

struct PitchTile {
    uint16_t batch = 0xFFFF; // none
    float corner1[3] = {};
    float corner2[3] = {};
    uint32_t flip_v = 0;
    uint32_t flip_u = 0;
};

// What the lights are made from: the match's time of day, the detail setting and the stadium's sun.
struct ShadowSetup {
    int32_t time_of_day = 1;
    uint32_t detail = 1;
    uint32_t sun_flag = 0;
    float sun[3] = {};
};

struct ShadowState {
    std::vector<int32_t> casters; // method codes
    ShadowLight lights[SHADOW_LIGHTS];
    int32_t light_count = 0;
    ShadowBatch batches[SHADOW_BATCHES];
    int32_t passes[SHADOW_BATCHES] = {-1, -1, -1};
    PitchTile tiles[PITCH_TILES];
    uint32_t colour = 0xFFBEBEBE;
    uint32_t detail = 1;
    int32_t current = -1; // the batch the caster adds to; -1 adds nothing
    int32_t current_tile = -1;
    int32_t vertex_room = 0;
    int32_t index_room = 0;
    bool created = false;
};
extern ShadowState shadows;

void create_shadow_lists(const ShadowSetup& setup);
void free_shadow_lists();
void read_pitch_corners(const ModelInstance& pitch);
int32_t register_shadow_caster(int32_t code);
void cast_object_shadow(ModelInstance& instance, int32_t entry, int32_t ball);
void add_shadow_polygon(float size, int32_t large, const float point[3]);
void add_shadow_light(float x, float y, float z);
void add_point_light(float x, float y, float z);
void clear_shadow_lights();
int32_t get_shadow_light_count();
void remove_shadow_light(int32_t position);
void set_shadow_light(int32_t position, float x, float y, float z);
void set_shadow_colour_pair(uint32_t first, uint32_t second);
void draw_shadow_batches();

// Geometry. Points are the casters' own (x, height, z); stored vertices have x negated and y -3.
void project_to_ground(const float point[3], const float direction[3], float out[3]);
void choose_shadow_tile(float x, float z);
void add_round_shadow_large(const float point[3], float size);
void add_round_shadow_small(const float point[3], float size);
void fix_shadow_winding(int32_t count);
void set_shadow_texcoords(int32_t first_vertex);
// The size of a fading round shadow at a height: the maximum at the ground, the minimum from 2000 up.
float fading_shadow_size(float maximum, float minimum, float height);
void add_fading_round_shadow(float maximum, float minimum, int32_t large, const float point[3]);
void add_quad_indices(int32_t order);
// A colour two thirds of the way from one to the other, per byte.
uint32_t blend_two_thirds(uint32_t from, uint32_t to);

void reset_shadows();

} // namespace orb::hwdisplay
