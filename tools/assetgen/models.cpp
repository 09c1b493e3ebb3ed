// The software figure's skeleton model: one plain box per bone, hung on rest offsets of a man about 185 cm
// tall standing on y = 0 and facing +z, his right side on +x.
#include "assetgen/assetgen.h"
#include "assetgen/figure.h"
#include "assetgen/figure_body.h"
#include "hwdisplay/model_file.h"
#include "players/skeleton.h"

namespace assetgen {
namespace {

// A box from `low` to `high` (bone-local centimetres) with its 12 triangles and a texture pair a corner.
void add_box(orb::hwdisplay::ModelMesh& mesh, const float low[3], const float high[3]) {
    for (int corner = 0; corner < 8; ++corner) {
        mesh.vertices.push_back((corner & 1) != 0 ? high[0] : low[0]);
        mesh.vertices.push_back((corner & 2) != 0 ? high[1] : low[1]);
        mesh.vertices.push_back((corner & 4) != 0 ? high[2] : low[2]);
        mesh.texcoords.push_back((corner & 1) != 0 ? 1.0f : 0.0f);
        mesh.texcoords.push_back((corner & 2) != 0 ? 1.0f : 0.0f);
    }
    static constexpr uint16_t faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6},
                                              {0, 1, 4}, {1, 5, 4}, {2, 6, 3}, {3, 6, 7},
                                              {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& face : faces) {
        mesh.faces.insert(mesh.faces.end(), {face[0], face[1], face[2], 0});
    }
    mesh.vertex_count = 8;
    mesh.face_count = 12;
    mesh.texcoord_count = 8;
}

} // namespace

orb::hwdisplay::ModelData player_model() {
    orb::hwdisplay::ModelData model;
    model.version = 1;
    model.flag_a = 1;
    model.flag_t = 1;
    for (int b = 0; b < orb::players::BONE_COUNT; ++b) {
        const BodyBone& bone = body_bones[b];
        orb::hwdisplay::ModelMesh mesh;
        mesh.texture_name = "PLAYER.TGA";
        mesh.second_name = bone.part;
        mesh.bone_name = orb::players::bone_names[b];
        for (int i = 0; i < 3; ++i)
            mesh.pivot()[i] = bone.offset[i];
        add_box(mesh, bone.box_low, bone.box_high);
        model.meshes.push_back(mesh);
    }
    model.mesh_count = static_cast<int16_t>(model.meshes.size());
    return model;
}

bool write_player_model(const std::string& root) {
    return write_file(root, "sw display/tarntest.pgf", orb::hwdisplay::write_model_file(player_model()));
}

bool write_models(const std::string& root) {
    return write_player_model(root) && write_hardware_players(root);
}

} // namespace assetgen
