// Model files: the player model, in the hardware or the software display's name. What loads is bound to
// the skeleton, copied with its variant tables for option names the file itself offers (and some it does
// not), and the copy's meshes and skin parts are walked as the renderer follows them; a figure is posed
// on it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/startup.h"
#include "fuzz_support.h"
#include "hwdisplay/model_file.h"
#include "match/records.h"
#include "players/anim_table.h"
#include "players/skeleton.h"

using namespace orb::hwdisplay;

namespace {

volatile float sink;

// Every index the model holds, followed to what it names.
void walk(const ModelData& model) {
    float sum = 0.0f;
    for (const ModelMesh& mesh : model.meshes) {
        const float* vertices = mesh.vertices.data();
        for (size_t f = 0; f + 3 < mesh.faces.size(); f += 4)
            for (size_t j = 0; j < 3; ++j)
                sum += vertices[size_t{mesh.faces[f + j]} * 3 + 2];
        for (float value : mesh.texcoords)
            sum += value;
    }
    for (const SkinPart& part : model.parts) {
        for (size_t i = 0; i < part.mesh_indices.size(); ++i)
            sum += model.meshes[part.mesh_indices[i]].vertices.data()[size_t{part.vertex_indices[i]} * 3 + 2];
        for (uint32_t index : part.triangles) {
            sum += part.positions.data()[size_t{index} * 3 + 2];
            if (!part.normals.empty())
                sum += part.normals.data()[size_t{index} * 3 + 2];
            if (!part.texcoords.empty())
                sum += part.texcoords.data()[size_t{index} * 2 + 1];
        }
    }
    sink = sum;
}

// The second word of each option text chooses its first value; then names no text offers.
std::vector<std::string> option_names(const ModelData& model) {
    std::vector<std::string> names;
    for (const std::string& text : model.options) {
        const size_t blank = text.find(' ');
        if (blank != std::string::npos && names.size() < 8)
            names.push_back(text.substr(blank + 1, text.find(' ', blank + 1) - blank - 1));
    }
    names.insert(names.end(), {"long", "", "x"});
    return names;
}

void pose(ModelInstance& instance) {
    constexpr uint32_t slot = orb::players::FIRST_BLEND_SLOT;
    orb::players::anim_table[slot].paf = orb::players::make_blend_anim();
    orb::match::AnimSlot main{};
    main.anim = static_cast<int32_t>(slot);
    const float position[3] = {1.0f, 0.0f, 2.0f};
    for (const int hardware : {0, 1}) {
        orb::base::switches.hardware_mode = hardware;
        orb::players::build_player_pose(instance, main, position, 1.0f, &main, 0);
    }
    orb::players::free_paf(orb::players::anim_table[slot].paf);
    orb::players::anim_table[slot] = orb::players::AnimRecord{};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    if (size == 0)
        return 0;
    const int hardware = data[0] & 1;
    orbfuzz::write_file(hardware != 0 ? "3d display/pgfs/midplayer_shorthair.pgf" : "sw display/tarntest.pgf",
                        std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    orb::base::switches.hardware_mode = hardware;
    orbfuzz::refused_or_done([] {
        orb::players::load_player_model();
        const ModelData& model = *orb::players::default_skeleton().model;
        walk(model);
        const std::vector<std::string> names = option_names(model);
        std::vector<const char*> pointers;
        for (const std::string& name : names)
            pointers.push_back(name.c_str());
        pointers.push_back(nullptr);
        for (size_t first = 0; first < pointers.size(); ++first) {
            ModelData* copy = copy_model_with_variants(model, pointers.data() + first,
                                                       static_cast<int>(pointers.size() - first));
            walk(*copy);
            ModelInstance instance;
            instance.model = copy;
            bind_model_bones(instance);
            const float at[3] = {1.0f, 2.0f, 3.0f};
            const float turn[3] = {0.1f, 0.2f, 0.3f};
            orb::players::transform_model_vertices(instance, at, turn, at);
            orb::players::scale_model_bones(instance, 1.1f);
            pose(instance);
            free_model_copy(copy);
        }
    });
    orb::players::free_player_model();
    orb::base::switches.hardware_mode = 0;
    return 0;
}
