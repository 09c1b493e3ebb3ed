// Drawable objects of the hardware scene: instances of models whose triangles are sorted into one batch
// per texture pass, the table of those passes, and the screen objects (bars and overlay quads).
#pragma once

#include <cstdint>

#include "hwdisplay/model_file.h"
#include "hwdisplay/texture_table.h"

namespace orb::hwdisplay {

inline constexpr const char* DEFAULT_TEXTURE_FOLDER = "3d display\\textures\\";

struct TexturePass {
    char path[256] = {};
    TextureHandle slot = -1;
};

struct TexturePassTable {
    TexturePass rows[TEXTURE_PASSES];
    int32_t count = 0;
};
extern TexturePassTable texture_passes;

// Marks every row free without releasing anything (start-up).
void clear_texture_passes();
// Releases every row's texture for good and empties the table.
void release_texture_passes();

TextureHandle load_named_texture(const char* path);

// A model loaded once and shared by the instances built from it; null when it cannot be read.
ModelData* load_shared_model(const char* path);
void free_shared_model(ModelData*& model);

// Static objects: the model's meshes copied into per-pass batches and moved as a whole. The instance
// starts inactive.
void create_static_instance(ModelInstance& instance, const char* path, const char* folder, ModelData* shared);
// Skinned player models: bone-bound meshes in skeleton order and the skin parts, for variant 1 and, with
// a full 16-mesh model, variant 0 (left current).
void create_player_model_instance(ModelInstance& instance, const char* path, float scale, ModelData* shared,
                                  const char* folder, const char* const* option_names, int option_count);
void free_instance(ModelInstance& instance, bool keep_model);

// Sets the static batches' counts from the variant's cached sizes.
void apply_variant_counts(ModelInstance& instance);
// The pose's last step: each posed bone's points into its mesh's place in the static batches, then every
// skin vertex from the posed vertex it follows.
void copy_pose_to_batches(ModelInstance& instance);
// Moves a static instance by its own position, rotation and scale.
void transform_instance(ModelInstance& instance);

void draw_object_pass(const ModelInstance& instance, int pass);
void draw_player_object_pass(const ModelInstance& instance, int pass);
// Triangles of the instance's batch of that pass (static and skinned).
int32_t pass_triangles(const ModelInstance& instance, int pass);

struct ScreenObject {
    ModelInstance instance;
    int32_t kind = 0;
    float corners[4][3] = {};
    TextureHandle texture = -1;
};

void create_screen_object(ScreenObject& object, const char* path, int32_t kind);
void free_screen_object(ScreenObject& object);
void set_bar_object(ScreenObject& object, const float position[2], float y_factor, float x_factor,
                    float fill);

// Tests: the pass table as at start (nothing released).
void reset_model_instances();

} // namespace orb::hwdisplay
