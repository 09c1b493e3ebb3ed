// Model files (".tfk", and ".pgf" for player models): the reader, the writer, the copy a model instance
// makes with its texture-coordinate variants applied, and the frees. Also the skeleton context of a model
// instance that the players' pose code reads and writes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gfx2d/vector_3d.h"

namespace orb::players {

inline constexpr int32_t MAX_MODEL_MESHES = 40;
inline constexpr size_t MODEL_NAME_MAX = 255;
inline constexpr size_t MESH_SECOND_NAME_MAX = 23;
inline constexpr size_t MESH_BONE_NAME_MAX = 25;

struct ModelMesh {
    std::string texture_name;
    uint16_t pass = 65535;
    std::string second_name;
    std::string bone_name;
    // Five vectors; the fourth is the pivot, which the skeleton takes as the bone's rest offset.
    float vectors[15] = {};
    int16_t vertex_count = 0;
    int16_t second_vertex_count = 0;
    int16_t colour_count = 0;
    int16_t face_count = 0;
    std::vector<float> vertices; // 3 a vertex
    std::vector<float> second_vertices;
    std::vector<float> colours;  // 3 a colour
    std::vector<uint16_t> faces; // 4 a face: three vertex indices and a fourth word
    int16_t texcoord_count = 0;
    std::vector<float> texcoords; // 2 a pair
    uint16_t group = 65535;

    const float* pivot() const { return vectors + 9; }
    float* pivot() { return vectors + 9; }
};

struct SkinPart {
    std::string texture_name;
    uint16_t pass = 0;
    int16_t vertex_count = 0;
    std::vector<uint16_t> mesh_indices;
    std::vector<uint16_t> vertex_indices;
    std::vector<float> positions; // work array, 3 a vertex
    std::vector<float> texcoords; // absent without flag T
    std::vector<float> normals;   // absent without flag N
    std::vector<float> second_work;
    int16_t triangle_count = 0;
    std::vector<uint32_t> triangles; // 3 a triangle
};

struct ModelPoint {
    float values[11] = {};
    std::string name;
};

struct PointGroup {
    int16_t point_count = 0;
    std::vector<ModelPoint> points;
};

struct MeshExtras {
    int16_t counts[3] = {};
    // Entries of 3, 4 and 3 floats, each followed by a word.
    std::vector<float> floats[3];
    std::vector<uint32_t> words[3];
};

struct TexCoordVariant {
    uint16_t target_index = 0;
    uint8_t target_kind = 0; // 0: a mesh; otherwise a skin part
    int16_t option_count = 0;
    std::vector<uint16_t> strides; // option count + 1; the last is the number of coordinate sets
    int16_t coord_count = 0;
    std::vector<std::string> option_names;
    std::vector<uint16_t> coord_indices;
    std::vector<float> coord_sets; // sets x coordinates x 2
};

struct ModelData {
    uint8_t version = 0;
    uint16_t flag_a = 0;
    uint16_t flag_b = 0;
    uint16_t zero_word = 0;
    uint16_t flag_n = 0;
    uint16_t flag_t = 0;
    uint16_t flag_g = 0;
    int16_t mesh_count = 0;
    int16_t group_count = 0;
    uint16_t reserved[3] = {};
    uint16_t further = 0;
    std::vector<ModelMesh> meshes;
    std::vector<PointGroup> groups;
    std::vector<MeshExtras> extras;
    int16_t part_count = 0;
    std::vector<SkinPart> parts;
    int16_t variant_count = 0;
    std::vector<TexCoordVariant> variants;
    int16_t option_count = 0;
    std::vector<std::string> options;
};

// The reader proper over a file's bytes: false at a bad magic, a zero version, more than 40 meshes, a
// count of entries the rest of the file cannot hold or an index out of range (the model is then left
// empty).
bool read_model(ModelData& model, std::span<const uint8_t> bytes);
// 1 when the file was read into `model`, 0 when it is missing or bad (nothing is then kept).
int load_model_file(ModelData& model, const char* path);
// The file form of a model; names longer than their fields are cut.
std::vector<uint8_t> write_model_file(const ModelData& model);
void free_model_file(ModelData& model);

// A copy of a loaded model for one instance, with the variant tables applied for the caller's option
// names; free it with free_model_copy.
ModelData* copy_model_with_variants(const ModelData& model, const char* const* option_names,
                                    int option_count);
void free_model_copy(ModelData*& copy);

// One bone's share of a posed player: its points as posed, and the four channel words.
struct BoneBatch {
    std::vector<float> points; // 3 a point
    int32_t count = 0;
    uint32_t channels[4] = {};
};

// One bone of a posed man, as the software sprite renderer reads it.
struct PlayerRenderRecord {
    float position[3] = {};
    double matrix[3][3] = {};
};

inline constexpr int SKELETON_BONES = 16;
inline constexpr int TEXTURE_PASSES = 16;
// The pass of a mesh that binds no texture (beyond the table): never drawn.
inline constexpr uint32_t NO_PASS = 0xFFFFFFFFu;

// The triangles of one texture pass of an instance. Colours are words 0xAARRGGBB (bytes b, g, r, a).
struct RenderBatch {
    std::vector<uint32_t> indices; // 3 a triangle
    int32_t triangle_count = 0;
    std::vector<gfx2d::VECTOR_3D> vertices;
    int32_t vertex_count = 0;
    std::vector<float> texcoords; // 2 a vertex
    int32_t texcoord_count = 0;
    std::vector<uint32_t> colours;
    int32_t colour_count = 0;
    // Skinned batches only: for each vertex, the static batch's vertex it copies each frame.
    std::vector<uint32_t> source_pass;
    std::vector<uint32_t> rigid_indices;
};

struct BatchSizes {
    int32_t triangles = 0;
    int32_t vertices = 0;
    int32_t texcoords = 0;
    int32_t colours = 0;
};

// The skeleton context of a model instance: what the players' sampler and pose read and write, and the
// per-texture batches the hardware scene draws.
struct ModelInstance {
    uint32_t active = 0;
    ModelData* model = nullptr;
    // Set when the instance loaded its model itself and frees it with its batches.
    bool owns_model = false;
    // For each skeleton bone, the model mesh bound to it; -1 when none.
    int32_t bone_index[SKELETON_BONES] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    uint32_t variant = 0; // 0: the tree with WEAPON; 1: without
    float model_scale = 1.0f;
    int32_t root_bone = -1;
    float positions[SKELETON_BONES][3] = {};
    BoneBatch bone_batches[SKELETON_BONES];
    // The software figure's posed bones, written in place by each pose.
    PlayerRenderRecord render_records[SKELETON_BONES] = {};
    int32_t shadow_code = -1;

    uint32_t passes[MAX_MODEL_MESHES] = {};
    uint32_t first_vertex[MAX_MODEL_MESHES] = {};
    // Per skin part: its pass and first vertex in that pass's skinned batch.
    std::vector<uint32_t> part_first_vertex;
    BatchSizes batch_cache[2][TEXTURE_PASSES] = {};
    RenderBatch batches[TEXTURE_PASSES];
    RenderBatch skinned[TEXTURE_PASSES];
    uint8_t light_colour[4] = {255, 255, 255, 255}; // red, green, blue, alpha
    float position[3] = {};
    float rotation[3] = {};
    float scale[3] = {1.0f, 1.0f, 1.0f};
};

// Fills the instance's 16 bone slots by name; the root's mesh becomes its root bone.
void bind_model_bones(ModelInstance& instance);

} // namespace orb::players
