// The model files and the skeleton context of a model instance, which the players' figures own, under
// the names the hardware scene uses for them.
#pragma once

#include "hwdisplay/render_layer.h"
#include "players/model_file.h"

namespace orb::hwdisplay {

using players::BatchSizes;
using players::bind_model_bones;
using players::BoneBatch;
using players::copy_model_with_variants;
using players::free_model_copy;
using players::free_model_file;
using players::load_model_file;
using players::MAX_MODEL_MESHES;
using players::MESH_BONE_NAME_MAX;
using players::MESH_SECOND_NAME_MAX;
using players::MeshExtras;
using players::MODEL_NAME_MAX;
using players::ModelData;
using players::ModelInstance;
using players::ModelMesh;
using players::ModelPoint;
using players::NO_PASS;
using players::PlayerRenderRecord;
using players::PointGroup;
using players::read_model;
using players::RenderBatch;
using players::SKELETON_BONES;
using players::SkinPart;
using players::TexCoordVariant;
using players::TEXTURE_PASSES;
using players::write_model_file;

} // namespace orb::hwdisplay
