// The 3D display's men the builder writes: every model of the scene's table loads with a mesh on each bone
// and fewer triangles at each lower detail, the skin bands follow vertices that exist, the option names
// the set-up passes pick the hair, skin and number the man should wear from textures that exist for every
// club, and a second run writes the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "assetgen/assetgen.h"
#include "base/data_set.h"
#include "host/paths.h"
#include "hwdisplay/match_scene.h"
#include "hwdisplay/model_file.h"
#include "hwdisplay/texture_table.h"
#include "players/skeleton.h"
#include "support/support.h"

using namespace orb::hwdisplay;

namespace {

class PlayerModels : public testing::Test {
protected:
    static void SetUpTestSuite() {
        tree = new orbtest::TempDir;
        ASSERT_EQ(assetgen::run(tree->path(), {"models"}), 0);
    }
    static void TearDownTestSuite() {
        delete tree;
        tree = nullptr;
    }
    void SetUp() override {
        host::set_install_dir(tree->path());
        set_compressed_textures(1);
    }
    void TearDown() override {
        set_compressed_textures(0);
        host::set_install_dir("");
    }
    static orbtest::TempDir* tree;
};
orbtest::TempDir* PlayerModels::tree = nullptr;

int32_t triangles(const ModelData& model) {
    int32_t count = 0;
    for (const ModelMesh& mesh : model.meshes)
        count += mesh.face_count;
    for (const SkinPart& part : model.parts)
        count += part.triangle_count;
    return count;
}

TEST_F(PlayerModels, EveryRowLoadsOnTheSkeletonWithLessDetailFurtherDown) {
    for (int32_t row = 0; row < MODEL_TABLE_ROWS; row += 3) {
        int32_t previous = 1 << 30;
        for (int32_t level = 0; level < 3; ++level) {
            const char* path = model_table[row + level].path;
            ModelData model;
            ASSERT_EQ(load_model_file(model, path), 1) << path;
            ASSERT_EQ(model.meshes.size(), size_t{orb::players::BONE_COUNT}) << path;
            for (int bone = 0; bone < orb::players::BONE_COUNT; ++bone)
                EXPECT_GE(orb::players::find_bone_index(model, bone), 0) << path << " bone " << bone;
            const int32_t count = triangles(model);
            EXPECT_LT(count, previous) << path;
            previous = count;
            static constexpr int32_t low[3] = {600, 300, 100}, high[3] = {800, 400, 150};
            EXPECT_GE(count, low[level]) << path;
            EXPECT_LE(count, high[level]) << path;
            // Each band's two rings are limb vertices, so the pose carries it with both limbs.
            ASSERT_FALSE(model.parts.empty()) << path;
            for (const SkinPart& part : model.parts) {
                std::set<uint16_t> meshes(part.mesh_indices.begin(), part.mesh_indices.end());
                EXPECT_EQ(meshes.size(), 2u) << path;
                for (size_t v = 0; v < part.mesh_indices.size(); ++v) {
                    ASSERT_LT(part.mesh_indices[v], model.meshes.size());
                    EXPECT_LT(part.vertex_indices[v], model.meshes[part.mesh_indices[v]].vertex_count);
                }
            }
        }
    }
}

// The texel a texture co-ordinate pair names.
uint32_t texel(const std::vector<uint32_t>& pixels, int32_t w, int32_t h, float u, float v) {
    const int32_t x = std::clamp(static_cast<int32_t>(u * static_cast<float>(w)), 0, w - 1);
    const int32_t y = std::clamp(static_cast<int32_t>(v * static_cast<float>(h)), 0, h - 1);
    return pixels[static_cast<size_t>(y) * w + x];
}

int trunk_of(const ModelData& model) {
    return orb::players::find_bone_index(model, orb::players::BONE_THORAX);
}

int brightness(uint32_t colour) {
    return static_cast<int>((colour >> 16 & 0xFF) + (colour >> 8 & 0xFF) + (colour & 0xFF));
}

TEST_F(PlayerModels, OptionNamesChooseHairSkinAndNumber) {
    ModelData model;
    ASSERT_EQ(load_model_file(model, "3d display\\pgfs\\highplayer_shorthair.pgf"), 1);
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> shared = read_texture_image("3d display\\textures\\PLAYER.TGA", &w, &h);
    ASSERT_FALSE(shared.empty());
    const int head = orb::players::find_bone_index(model, orb::players::BONE_HEAD);
    const int arm = orb::players::find_bone_index(model, orb::players::BONE_LHUMERUS);
    // The crown is the head's last vertex (the cap's hub); an arm's colour anywhere on it.
    struct Case {
        const char* hair;
        const char* skin;
        bool light_hair;
        bool light_skin;
    };
    const Case cases[] = {{"BLONDE", "FAIR", true, true},
                          {"BLACK", "FAIR", false, true},
                          {"BLONDE", "DARK", true, false},
                          {"BLACK", "DARK", false, false}};
    for (const Case& k : cases) {
        const char* names[] = {k.hair, k.skin, "NONE", "7"};
        ModelData* copy = copy_model_with_variants(model, names, 4);
        const ModelMesh& crown = copy->meshes[static_cast<size_t>(head)];
        const size_t last = static_cast<size_t>(crown.vertex_count - 1);
        const uint32_t hair = texel(shared, w, h, crown.texcoords[2 * last], crown.texcoords[2 * last + 1]);
        const ModelMesh& limb = copy->meshes[static_cast<size_t>(arm)];
        const uint32_t skin = texel(shared, w, h, limb.texcoords[2], limb.texcoords[3]);
        EXPECT_EQ(brightness(hair) > 300, k.light_hair) << k.hair << " " << std::hex << hair;
        EXPECT_EQ(brightness(skin) > 400, k.light_skin) << k.skin << " " << std::hex << skin;
        free_model_copy(copy);
    }
    // Umpires wear yellow at night: the set-up passes "YELLOW" then.
    ModelData umpire;
    ASSERT_EQ(load_model_file(umpire, "3d display\\pgfs\\field_ump_high.pgf"), 1);
    for (const bool night : {false, true}) {
        const char* names[] = {"STUBBLE", "CREWCUT", "YELLOW"};
        ModelData* copy = copy_model_with_variants(umpire, names, night ? 3 : 2);
        const ModelMesh& shirt = copy->meshes[static_cast<size_t>(trunk_of(*copy))];
        const uint32_t cloth = texel(shared, w, h, shirt.texcoords[2], shirt.texcoords[3]);
        const bool yellow = (cloth & 0xFF) < 120 && (cloth >> 16 & 0xFF) > 180;
        EXPECT_EQ(yellow, night) << std::hex << cloth;
        free_model_copy(copy);
    }
    // The number on the back: one digit takes the middle plate, two the left and right ones. A plate
    // shows its digit when some of its texels are the ink (not the guernsey's colour).
    const std::vector<uint32_t> club =
        read_texture_image("3d display\\team_textures\\gulls\\qcup\\home\\GUERNSEY.TGA", &w, &h);
    ASSERT_FALSE(club.empty());
    const int trunk = orb::players::find_bone_index(model, orb::players::BONE_THORAX);
    const auto plates = [&](const std::vector<const char*>& names) {
        ModelData* copy = copy_model_with_variants(model, names.data(), static_cast<int>(names.size()));
        const ModelMesh& mesh = copy->meshes[static_cast<size_t>(trunk)];
        // The three plates are the trunk's last twelve vertices: middle, left, right.
        std::string shown;
        for (int plate = 0; plate < 3; ++plate) {
            const size_t first = static_cast<size_t>(mesh.vertex_count - 12 + 4 * plate);
            std::set<uint32_t> colours;
            for (int step = 0; step <= 8; ++step)
                for (int across = 0; across <= 8; ++across) {
                    const float a = across / 8.0f, b = step / 8.0f;
                    const float u = mesh.texcoords[2 * first] +
                                    (mesh.texcoords[2 * first + 2] - mesh.texcoords[2 * first]) * a;
                    const float v = mesh.texcoords[2 * first + 1] +
                                    (mesh.texcoords[2 * first + 5] - mesh.texcoords[2 * first + 1]) * b;
                    colours.insert(texel(club, w, h, u, v) & 0xF0F0F0);
                }
            shown += colours.size() > 1 ? '#' : '.';
        }
        free_model_copy(copy);
        return shown;
    };
    EXPECT_EQ(plates({"BROWN", "FAIR", "NONE", "4"}), "#..");
    EXPECT_EQ(plates({"BROWN", "FAIR", "NONE", "L3", "R0"}), ".##");
    EXPECT_EQ(plates({"BROWN", "FAIR", "NONE"}), "...");
}

TEST_F(PlayerModels, EveryClubAndCupHasItsKitAndTheMenBindTwoTextures) {
    for (const auto& club : orb::data_set::clubs)
        for (const char* cup : {"qcup", "prcup"})
            for (const char* side : {"home", "away"}) {
                const std::string path = std::string("3d display\\team_textures\\") + club.folder + "\\" +
                                         cup + "\\" + side + "\\GUERNSEY.TGA";
                int32_t w = 0, h = 0;
                EXPECT_FALSE(read_texture_image(path.c_str(), &w, &h).empty()) << path;
            }
    // With at most 12 of the ground's, the shared picture and two clubs' keep a match within 16 passes.
    std::set<std::string> names;
    for (int32_t row = 0; row < MODEL_TABLE_ROWS; ++row) {
        ModelData model;
        ASSERT_EQ(load_model_file(model, model_table[row].path), 1);
        for (const ModelMesh& mesh : model.meshes)
            names.insert(mesh.texture_name);
        for (const SkinPart& part : model.parts)
            names.insert(part.texture_name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"GUERNSEY.TGA", "PLAYER.TGA"}));
}

TEST_F(PlayerModels, ASecondRunWritesTheSameBytes) {
    orbtest::TempDir again;
    ASSERT_EQ(assetgen::run(again.path(), {"models"}), 0);
    EXPECT_GT(orbtest::files_under(tree->path()).size(), 80u);
    EXPECT_EQ(orbtest::differing_files(tree->path(), again.path()), std::vector<std::string>{});
}

} // namespace
