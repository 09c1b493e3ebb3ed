/*
 * Checks how loaded model data becomes instances whose geometry is merged into one batch per
 * texture pass, and how poses and bar fills later rewrite those batches. Small hand-made models go
 * through the create functions, and the tests then read the batches directly. The instances share
 * one global table of texture passes, so pass numbers depend on which textures were bound first,
 * and the fixture clears the tables around each test. Batches do not hold the mesh data unchanged:
 * x and y are negated and the corners of a face are reversed.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/paths.h"
#include "hwdisplay/model_instance.h"
#include "hwdisplay/texture_table.h"
#include "players/skeleton.h"
#include "support/support.h"

namespace {

using namespace orb::hwdisplay;

// A triangle mesh of n vertices on a bone, with one colour a vertex given as (r, g, b) floats.
ModelMesh mesh_on(const char* bone, const char* texture, int vertices = 3) {
    ModelMesh mesh;
    mesh.texture_name = texture;
    mesh.bone_name = bone;
    mesh.second_name = bone;
    for (int v = 0; v < vertices; ++v) {
        // The coordinates identify a vertex after merging: vertex 1 is (1, 2, 3) and shows up in a
        // batch as (-1, -2, 3).
        mesh.vertices.insert(mesh.vertices.end(), {float(v), float(2 * v), float(3 * v)});
        mesh.texcoords.insert(mesh.texcoords.end(), {0.5f * v, 0.25f});
    }
    mesh.vertex_count = static_cast<int16_t>(vertices);
    mesh.texcoord_count = static_cast<int16_t>(vertices);
    // A face takes four entries, its three corners first, so face_count is a quarter of the
    // length. Corner 2 means a mesh needs at least 3 vertices.
    mesh.faces = {0, 1, 2, 0};
    mesh.face_count = 1;
    return mesh;
}

ModelData model_of(std::initializer_list<ModelMesh> meshes) {
    ModelData model;
    model.version = 2;
    model.meshes = meshes;
    model.mesh_count = static_cast<int16_t>(model.meshes.size());
    return model;
}

// The full figure: one mesh on each of the 16 bones (the weapon last), all on one texture.
ModelData figure(int bones, const char* texture = "PLAYER.TGA") {
    ModelData model;
    model.version = 2;
    // Mesh index equals bone index in these figures. Vertex counts alternate 3, 4, 3, 4, so that a
    // wrong starting offset shows.
    for (int b = 0; b < bones; ++b)
        model.meshes.push_back(mesh_on(orb::players::bone_names[b], texture, 3 + b % 2));
    model.mesh_count = static_cast<int16_t>(model.meshes.size());
    return model;
}

class ModelInstances : public testing::Test {
protected:
    // The expected pass counts and row numbers start from 0, so a pass left over from an earlier
    // test would shift them.
    void SetUp() override {
        reset_texture_table();
        reset_model_instances();
    }
    void TearDown() override {
        release_texture_passes();
        reset_texture_table();
    }
};

TEST_F(ModelInstances, TexturePathsBindPassesOnceAndBatchesKeepTheirFaces) {
    ModelData a =
        model_of({mesh_on("", "grass.tga", 10), mesh_on("", "GRASS.TGA", 3), mesh_on("", "sky.tga")});
    a.meshes[1].colours = {1.0f, 0.5f, 0.0f, 0.2f, 0.4f, 0.6f, 9, 9, 9, 9, 9, 9};
    a.meshes[1].colour_count = 4; // one more than the vertices: ignored
    ModelData b = model_of({mesh_on("", "sky.tga")});
    ModelInstance first, second, third;
    create_static_instance(first, "a.tfk", "3d display\\stadia\\", &a);
    create_static_instance(second, "b.tfk", "3d display\\stadia\\", &b);
    create_static_instance(third, "b.tfk", "3d display\\stadia\\", &b);
    // Five meshes in three instances give only two paths: the case of a name makes no difference,
    // and b.tfk finds the sky pass that a.tfk bound.
    ASSERT_EQ(texture_passes.count, 2);
    EXPECT_STREQ(texture_passes.rows[0].path, "3d display\\stadia\\GRASS.TGA");
    EXPECT_STREQ(texture_passes.rows[1].path, "3d display\\stadia\\SKY.TGA");
    EXPECT_EQ(first.passes[0], 0u);
    EXPECT_EQ(first.passes[1], 0u);
    EXPECT_EQ(second.passes[0], 1u);
    EXPECT_EQ(first.active, 0u);

    // The second mesh starts at vertex 10 of pass 0: its face (0, 1, 2) is turned round.
    const RenderBatch& grass = first.batches[0];
    ASSERT_EQ(grass.triangle_count, 2);
    EXPECT_EQ(grass.indices[3], 12u);
    EXPECT_EQ(grass.indices[4], 11u);
    EXPECT_EQ(grass.indices[5], 10u);
    // 10 vertices from the first grass mesh and 3 from the second.
    EXPECT_EQ(grass.vertex_count, 13);
    EXPECT_EQ(grass.texcoord_count, 13);
    EXPECT_FLOAT_EQ(grass.vertices[11].x, -1.0f);
    EXPECT_FLOAT_EQ(grass.vertices[11].y, -2.0f);
    EXPECT_FLOAT_EQ(grass.vertices[11].z, 3.0f);
    // Colours as the bytes (b, g, r, 255); the third vertex has none of its own and stays white.
    EXPECT_EQ(grass.colours[10], 0xFFFF7F00u);
    EXPECT_EQ(grass.colours[11], 0xFF336699u);
    EXPECT_EQ(grass.colours[12], 0xFFFFFFFFu);
    EXPECT_EQ(grass.colours[0], 0xFFFFFFFFu);
}

TEST_F(ModelInstances, ASeventeenthTexturePathIsNotDrawn) {
    ModelData many;
    many.version = 2;
    // Each mesh brings a new path, so T0 to T15 fill the table and T16 and T17 find no row.
    for (int i = 0; i < 18; ++i)
        many.meshes.push_back(mesh_on("", ("t" + std::to_string(i) + ".tga").c_str()));
    many.mesh_count = 18;
    ModelInstance instance;
    testing::internal::CaptureStderr();
    // A null folder selects the default texture folder, as the last check shows.
    create_static_instance(instance, "many.tfk", nullptr, &many);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("many.tfk"), std::string::npos);
    EXPECT_NE(said.find("T16.TGA"), std::string::npos);
    EXPECT_EQ(texture_passes.count, TEXTURE_PASSES);
    EXPECT_EQ(instance.passes[16], NO_PASS);
    EXPECT_EQ(instance.passes[17], NO_PASS);
    int triangles = 0;
    for (int t = 0; t < TEXTURE_PASSES; ++t)
        triangles += instance.batches[t].triangle_count;
    // The 16 bound meshes keep one triangle each; the two without a pass add nothing to the
    // batches.
    EXPECT_EQ(triangles, 16);
    EXPECT_STREQ(texture_passes.rows[0].path, "3d display\\textures\\T0.TGA");
}

TEST_F(ModelInstances, PlayerModelsBuildTheirVariantsInSkeletonOrder) {
    ModelData full = figure(16);
    // Bone 3 is LFOOT. Its mesh moves to pass 1, so its 4 vertices no longer count in the offsets
    // of pass 0.
    full.meshes[3].texture_name = "guernsey.tga";
    ModelInstance player;
    create_player_model_instance(player, "p.pgf", 1.1f, &full, "qcup\\home\\club\\", nullptr, 0);
    // The shared skin comes from the default folder; the club's own texture from the caller's.
    ASSERT_EQ(texture_passes.count, 2);
    EXPECT_STREQ(texture_passes.rows[0].path, "3d display\\textures\\PLAYER.TGA");
    EXPECT_STREQ(texture_passes.rows[1].path, "qcup\\home\\club\\GUERNSEY.TGA");
    EXPECT_EQ(player.model, &full);
    EXPECT_FLOAT_EQ(player.model_scale, 1.1f);
    EXPECT_EQ(player.variant, 0u);
    // Depth-first from the root: VICON01, LFEMUR, LTIBIA, (LFOOT on pass 1), RFEMUR ...
    EXPECT_EQ(player.first_vertex[0], 0u);
    EXPECT_EQ(player.first_vertex[1], 3u);
    EXPECT_EQ(player.first_vertex[2], 7u);
    // 3 + 4 + 3 = 10 from bones 0 to 2; bone 3 starts its own pass at 0.
    EXPECT_EQ(player.first_vertex[4], 10u);
    EXPECT_EQ(player.first_vertex[3], 0u);
    // The weapon comes last, so its vertices start where the short variant ends, and leaving it
    // out does not move the other bones.
    EXPECT_EQ(player.first_vertex[15], player.batch_cache[1][0].vertices);
    // 16 meshes less the one on pass 1 make 15; variant 1 also drops the weapon, which leaves 14.
    EXPECT_EQ(player.batches[0].triangle_count, 15);
    EXPECT_EQ(player.batch_cache[1][0].triangles, 14);

    orb::players::set_model_variant(player, 1);
    EXPECT_EQ(player.batches[0].triangle_count, 14);
    orb::players::set_model_variant(player, 0);
    EXPECT_EQ(player.batches[0].triangle_count, 15);

    // Without the weapon only the short variant exists, and both name it.
    ModelData short_figure = figure(15);
    ModelInstance other;
    create_player_model_instance(other, "q.pgf", 1.0f, &short_figure, "", nullptr, 0);
    EXPECT_EQ(other.variant, 1u);
    EXPECT_EQ(other.batches[0].triangle_count, 15);
    orb::players::set_model_variant(other, 0);
    EXPECT_EQ(other.batches[0].triangle_count, 15);
    // The second player adds no pass, because its skin resolves to the same default path as the
    // first one's.
    EXPECT_EQ(texture_passes.count, 2);
}

TEST_F(ModelInstances, ABoneWithoutAMeshStillHangsItsChildren) {
    ModelData model = figure(16);
    // LTIBIA's mesh is gone: LFOOT still follows LFEMUR.
    model.meshes[2].bone_name = "XXXX";
    ModelInstance player;
    create_player_model_instance(player, "p.pgf", 1.0f, &model, "", nullptr, 0);
    EXPECT_EQ(player.bone_index[orb::players::BONE_LTIBIA], -1);
    // 3 + 4 = 7, the vertices of bones 0 and 1.
    EXPECT_EQ(player.first_vertex[3], 7u);
    EXPECT_EQ(player.batches[0].triangle_count, 15);
}

TEST_F(ModelInstances, SkinPartsFollowThePosedVertices) {
    ModelData model = figure(16);
    SkinPart part;
    part.texture_name = "player.tga";
    part.vertex_count = 3;
    // Together with the next line this names a mesh and a vertex in it for each skin vertex: (0,
    // 2), (1, 1) and (15, 0).
    part.mesh_indices = {0, 1, 15};
    part.vertex_indices = {2, 1, 0};
    part.texcoords = {0, 0, 1, 0, 1, 1};
    part.triangles = {0, 1, 2};
    part.triangle_count = 1;
    model.parts = {part};
    model.part_count = 1;
    ModelInstance player;
    create_player_model_instance(player, "p.pgf", 1.0f, &model, "", nullptr, 0);
    const RenderBatch& skin = player.skinned[0];
    ASSERT_EQ(skin.vertex_count, 3);
    EXPECT_EQ(skin.indices[0], 2u);
    EXPECT_EQ(skin.indices[2], 0u);
    EXPECT_EQ(skin.rigid_indices[0], 2u);
    // Mesh 1 starts at vertex 3 of the batch, and its vertex 1 is therefore 4.
    EXPECT_EQ(skin.rigid_indices[1], 4u);
    EXPECT_EQ(skin.rigid_indices[2], player.first_vertex[15]);
    // 16 rigid triangles and the one of the skin part.
    EXPECT_EQ(pass_triangles(player, 0), 17);

    // The x of a posed point tells its bone and vertex, 100 * b + v. Four points are stored for
    // each bone, but count gives the 3 or 4 that belong to the mesh.
    for (int b = 0; b < SKELETON_BONES; ++b) {
        BoneBatch& posed = player.bone_batches[b];
        posed.points.clear();
        for (int v = 0; v < 4; ++v)
            posed.points.insert(posed.points.end(), {100.0f * b + v, 1.0f, 2.0f});
        posed.count = 3 + b % 2;
    }
    copy_pose_to_batches(player);
    EXPECT_FLOAT_EQ(player.batches[0].vertices[4].x, -101.0f);
    EXPECT_FLOAT_EQ(player.batches[0].vertices[4].y, -1.0f);
    EXPECT_FLOAT_EQ(skin.vertices[0].x, -2.0f);
    EXPECT_FLOAT_EQ(skin.vertices[1].x, -101.0f);
    // Skin vertex 2 is vertex 0 of bone 15: 100 * 15 + 0 = 1500, negated.
    EXPECT_FLOAT_EQ(skin.vertices[2].x, -1500.0f);
    EXPECT_FLOAT_EQ(skin.vertices[2].z, 2.0f);
}

TEST_F(ModelInstances, BarsFillByKind) {
    orbtest::TempDir install;
    host::set_install_dir(install.path());
    ModelData quad = model_of({mesh_on("", "bar.tga", 4)});
    quad.flag_a = 1;
    quad.flag_t = 1;
    quad.meshes[0].faces = {0, 1, 2, 0, 2, 1, 3, 0};
    quad.meshes[0].face_count = 2;
    quad.meshes[0].texcoords = {0.1f, 0, 0.9f, 0, 0.1f, 1, 0.9f, 1};
    const std::vector<uint8_t> bytes = write_model_file(quad);
    install.write("bar.tfk", std::string(bytes.begin(), bytes.end()));
    // Kinds 0 and 4 fill from one end of the bar, 1 and 5 from the other. Kinds 0 and 1 squeeze
    // the whole texture into the filled part, while 4 and 5 cut it: at 50, kind 4 ends at u = 0.1
    // + 0.8 * 0.5 = 0.5 and kind 5 starts at 0.9 - 0.8 * 0.5 = 0.5.
    struct Case {
        int32_t kind;
        float fill;
        float xs[4];
        float u[4];
    };
    // Screen x is negated in the batch; the bar is 200 wide at position 0.
    const Case cases[] = {
        {0, 0, {-0.0f, 0, -0.0f, 0}, {0.1f, 0.9f, 0.1f, 0.9f}},
        {0, 50, {-0.0f, 100, -0.0f, 100}, {0.1f, 0.9f, 0.1f, 0.9f}},
        {1, 50, {-100, -0.0f, -100, -0.0f}, {0.1f, 0.9f, 0.1f, 0.9f}},
        {4, 50, {-0.0f, 100, -0.0f, 100}, {0.1f, 0.5f, 0.1f, 0.5f}},
        {4, 100, {-0.0f, 200, -0.0f, 200}, {0.1f, 0.9f, 0.1f, 0.9f}},
        {5, 0, {-0.0f, -0.0f, -0.0f, -0.0f}, {0.9f, 0.9f, 0.9f, 0.9f}},
        {5, 50, {-100, -0.0f, -100, -0.0f}, {0.5f, 0.9f, 0.5f, 0.9f}},
    };
    for (const Case& c : cases) {
        ScreenObject bar;
        create_screen_object(bar, "bar.tfk", c.kind);
        ASSERT_EQ(bar.instance.batches[0].triangle_count, 2);
        EXPECT_EQ(bar.instance.batches[0].indices[0], 2u);
        EXPECT_EQ(bar.instance.batches[0].indices[3], 3u);
        const float at[2] = {0, 0};
        set_bar_object(bar, at, 10.0f, 200.0f, c.fill);
        EXPECT_EQ(bar.instance.active, 1u);
        const RenderBatch& b = bar.instance.batches[0];
        for (int v = 0; v < 4; ++v) {
            EXPECT_NEAR(b.vertices[v].x, c.xs[v], 1e-4) << c.kind << " " << c.fill << " " << v;
            EXPECT_NEAR(b.texcoords[2 * v], c.u[v], 1e-5) << c.kind << " " << c.fill << " " << v;
        }
        EXPECT_NEAR(b.vertices[0].y, 10.0f, 1e-4);
        free_screen_object(bar);
    }
    // The install directory is global, and the temporary one ends with this test.
    host::set_install_dir("");
}

} // namespace
