/*
 * Checks ground shadows: which pitch tile a shadow falls on, the vertices, indices and texture
 * coordinates it adds to that tile's batch, and how lights follow the time of day, detail and sun.
 * Each test calls start(), which creates the lists for a setup and then reads the tiles from a
 * small made-up pitch. Casters are registered for an entry number and then cast, once for each
 * light. All results land in the shared shadow state, so tests empty the counts between cases and
 * the fixture resets everything around each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "hwdisplay/model_instance.h"
#include "hwdisplay/shadows.h"
#include "hwdisplay/texture_table.h"
#include "players/skeleton.h"

namespace {

using namespace orb::hwdisplay;
using namespace orb::players;

// Makes a one-triangle mesh on the ground. The tile name goes into second_name and the texture
// file into texture_name, so tests can vary the two separately; faces hold four numbers each.
ModelMesh tile(const char* name, const char* texture) {
    ModelMesh mesh;
    mesh.texture_name = texture;
    mesh.second_name = name;
    mesh.vertices = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    mesh.vertex_count = 3;
    mesh.faces = {0, 1, 2, 0};
    mesh.face_count = 1;
    return mesh;
}

ModelData pitch_of(std::initializer_list<ModelMesh> meshes) {
    ModelData model;
    model.version = 2;
    model.meshes = meshes;
    // Taken from the list itself, so the count and the meshes cannot disagree.
    model.mesh_count = static_cast<int16_t>(model.meshes.size());
    return model;
}

// The stand comes first so that it takes texture pass 0 without being a pitch tile. The four
// corners share one texture and the two middles have their own, which makes three batches for six
// tiles.
ModelData full_pitch() {
    return pitch_of({tile("stand", "wall.tga"), tile("pitch_corner1", "a.tga"),
                     tile("pitch_corner2", "a.tga"), tile("pitch_corner3", "a.tga"),
                     tile("pitch_corner4", "a.tga"), tile("pitch_middle_L", "b.tga"),
                     tile("pitch_middle_R", "c.tga")});
}

// A standing figure at (x, z): feet on the ground, hips at 90, shoulders at 150, arms out to the sides.
ModelInstance figure_at(float x, float z) {
    // Heights stay as listed whatever x and z are, so the length of a cast shadow depends only on
    // the light.
    ModelInstance man;
    const float bones[SKELETON_BONES][3] = {{0, 95, 0},   {-10, 90, 0},  {-10, 45, 0},  {-10, 5, 0},
                                            {10, 90, 0},  {10, 45, 0},   {10, 5, 0},    {0, 120, 0},
                                            {0, 170, 0},  {-20, 150, 0}, {-35, 120, 0}, {-40, 95, 0},
                                            {20, 150, 0}, {35, 120, 0},  {40, 95, 0},   {40, 95, 10}};
    for (int b = 0; b < SKELETON_BONES; ++b) {
        man.positions[b][0] = bones[b][0] + x;
        man.positions[b][1] = bones[b][1];
        man.positions[b][2] = bones[b][2] + z;
    }
    return man;
}

// The default sun (-1, 1.5, 1) moves a shadow 1 along negative x and 1 along z for each 1.5 of
// height. Its length is sqrt(4.25), which is where K comes from.
ShadowSetup day(float sun_x = -1.0f, float sun_z = 1.0f) {
    ShadowSetup setup;
    setup.time_of_day = 2;
    setup.detail = 1;
    setup.sun_flag = 1;
    setup.sun[0] = sun_x;
    setup.sun[1] = 1.5f;
    setup.sun[2] = sun_z;
    return setup;
}

// Sums one counter, picked by member pointer, over all batches, because shadows from different
// lights can fall on different tiles and so into different batches.
int32_t total(int32_t ShadowBatch::*count) {
    int32_t n = 0;
    for (const ShadowBatch& b : shadows.batches)
        n += b.*count;
    return n;
}

// Builds a full pitch for each test. The instance is given the address of pitch_model, so the
// model is declared first and outlives it, and the instance is freed before the texture passes and
// table are let go.
class Shadows : public testing::Test {
protected:
    void SetUp() override {
        reset_texture_table();
        reset_model_instances();
        reset_shadows();
        pitch_model = full_pitch();
        create_static_instance(pitch, "pitch.tfk", nullptr, &pitch_model);
    }
    void TearDown() override {
        free_instance(pitch, true);
        reset_shadows();
        release_texture_passes();
        reset_texture_table();
    }
    void start(const ShadowSetup& setup) {
        // The lists must exist before the corners are read, because reading assigns a batch to
        // each tile. Calling this again begins afresh with empty batches, which the tests rely on
        // when they change the setup.
        create_shadow_lists(setup);
        read_pitch_corners(pitch);
    }
    ModelData pitch_model;
    ModelInstance pitch;
};

constexpr float K = 0.48507125f; // 1 / sqrt(4.25)

TEST_F(Shadows, PitchTilesGiveTheBatchesAndTheirTexturePasses) {
    start(day());
    EXPECT_EQ(shadows.passes[0], 1);
    EXPECT_EQ(shadows.passes[1], 2);
    EXPECT_EQ(shadows.passes[2], 3);
    const uint16_t batches[PITCH_TILES] = {0, 0, 0, 0, 1, 2};
    for (int t = 0; t < PITCH_TILES; ++t)
        EXPECT_EQ(shadows.tiles[t].batch, batches[t]) << t;

    // Thresholds, flips and the texture pair of a round shadow's centre, by where it lands.
    struct Case {
        float x, z;
        int tile;
        float u, v;
    };
    // The middle tiles span x from -4272 to 4272, but the switch to a corner tile comes earlier:
    // 4144 is still tile 4 and 4145 is tile 2. There v is (4145 - 4272) / 8544, slightly below
    // zero. On a flipped tile v is one minus the ratio: for tile 4 at x = 4144 it is 1 - (4144 +
    // 4272) / 8544.
    const Case cases[] = {
        {-4100, 4224, 0, 0.5f, 1.0f - 8716.0f / 8544.0f},
        {-4000, 4224, 5, 0.5f, 272.0f / 8544.0f},
        {4144, -100, 4, 8348.0f / 8448.0f, 1.0f - 8416.0f / 8544.0f},
        {4145, -100, 2, 1.0f - 8348.0f / 8448.0f, -127.0f / 8544.0f},
        {8544, 4224, 1, 0.5f, 4272.0f / 8544.0f},
        {-8544, -4224, 3, 0.5f, 1.0f - 4272.0f / 8544.0f},
    };
    for (const Case& c : cases) {
        const float point[3] = {c.x, 0, c.z};
        add_round_shadow_large(point, 10);
        EXPECT_EQ(shadows.current_tile, c.tile) << c.x;
        const ShadowBatch& b = shadows.batches[shadows.tiles[c.tile].batch];
        // A large round shadow adds 17 vertices with the centre first, so the newest centre is 17
        // from the end.
        const int32_t centre = b.vertex_count - 17;
        EXPECT_NEAR(b.texcoords[2 * centre], c.u, 1e-4) << c.x;
        EXPECT_NEAR(b.texcoords[2 * centre + 1], c.v, 1e-4) << c.x;
        EXPECT_EQ(b.texcoord_count, b.vertex_count);
    }
}

TEST_F(Shadows, RoundShadowsAndTheWindingFix) {
    start(day());
    const float point[3] = {100, 0, 50};
    add_round_shadow_large(point, 14);
    const ShadowBatch& b = shadows.batches[shadows.current];
    // One centre and 16 ring vertices make a fan of 16 triangles, or 48 indices. Ring vertices 1,
    // 5 and 9 are quarter turns apart: x + 14, z + 14 and x - 14, with x stored negated.
    ASSERT_EQ(b.vertex_count, 17);
    ASSERT_EQ(b.index_count, 48);
    EXPECT_FLOAT_EQ(b.vertices[0].x, -100);
    EXPECT_FLOAT_EQ(b.vertices[1].x, -114);
    EXPECT_FLOAT_EQ(b.vertices[9].x, -86);
    EXPECT_FLOAT_EQ(b.vertices[5].z, 64);
    for (int v = 0; v < 17; ++v)
        EXPECT_FLOAT_EQ(b.vertices[v].y, SHADOW_HEIGHT);
    EXPECT_EQ(b.indices[0], 0u);
    EXPECT_EQ(b.indices[1], 2u);
    EXPECT_EQ(b.indices[2], 1u);
    // The last triangle closes the ring by going from vertex 16 back to vertex 1.
    EXPECT_EQ(b.indices[45], 0u);
    EXPECT_EQ(b.indices[46], 1u);
    EXPECT_EQ(b.indices[47], 16u);

    add_round_shadow_small(point, 14);
    // The small shadow adds a centre and 8 ring vertices, so 17 + 9 = 26, and 8 triangles, so 48 +
    // 24 = 72. Vertex 19 is its second ring vertex, at 45 degrees.
    ASSERT_EQ(b.vertex_count, 26);
    EXPECT_EQ(b.index_count, 72);
    EXPECT_FLOAT_EQ(b.vertices[19].x, -(100 + 0.707f * 14));
    EXPECT_FLOAT_EQ(b.texcoords[2 * 20], 0.0f);

    // The ring's triangles all turn one way already; a reversed one is turned back.
    std::vector<uint32_t> before(b.indices.begin(), b.indices.begin() + b.index_count);
    // The argument counts triangles: 72 / 3 = 24 covers both shadows.
    fix_shadow_winding(24);
    EXPECT_EQ(std::vector<uint32_t>(b.indices.begin(), b.indices.begin() + b.index_count), before);
    ShadowBatch& edit = shadows.batches[shadows.current];
    // Swapping the first and third index of the second triangle reverses it. The result is
    // compared index by index, so the fix has to turn it back by the same swap, not by another one
    // that winds equally.
    std::swap(edit.indices[3], edit.indices[5]);
    fix_shadow_winding(24);
    EXPECT_EQ(std::vector<uint32_t>(b.indices.begin(), b.indices.begin() + b.index_count), before);
}

TEST_F(Shadows, CastersLeaveTheirShapesForEveryLight) {
    struct Case {
        int32_t code;
        int32_t ball;
        int32_t vertices;
        int32_t triangles;
    };
    // The code sets how much of the figure is drawn, from nothing for 1 to the whole body for -1.
    // The ball adds a large round shadow on top: 20 + 17 = 37 vertices and 14 + 16 = 30 triangles.
    const Case cases[] = {{1, 0, 0, 0},    {-3, 0, 12, 6},  {-2, 0, 20, 14},
                          {-1, 0, 33, 29}, {-2, 1, 37, 30}, {7, 0, 12, 6}};
    for (const auto& setup : {day(), [] {
                                  ShadowSetup night;
                                  night.time_of_day = 0;
                                  night.detail = 2;
                                  return night;
                              }()}) {
        start(setup);
        const int32_t lights = shadows.light_count;
        EXPECT_EQ(lights, setup.time_of_day == 0 ? 4 : 1);
        EXPECT_EQ(shadows.colour, setup.time_of_day == 0 ? 0xFFE8E8E8u : 0xFFBEBEBEu);
        for (const Case& c : cases) {
            ModelInstance man = figure_at(300, 200);
            const int32_t entry = register_shadow_caster(c.code);
            cast_object_shadow(man, entry, c.ball);
            // Every light repeats the whole shape, so four lights at night give four times the
            // counts of the single one by day.
            EXPECT_EQ(total(&ShadowBatch::vertex_count), c.vertices * lights) << c.code << " " << lights;
            EXPECT_EQ(total(&ShadowBatch::index_count), 3 * c.triangles * lights) << c.code << " " << lights;
            // Emptying the batches by hand lets each case be counted from zero without starting
            // again.
            for (ShadowBatch& b : shadows.batches)
                b.index_count = b.vertex_count = 0;
        }
    }
}

TEST_F(Shadows, StickAndLimbShadowsLieAlongTheSun) {
    start(day());
    ModelInstance man = figure_at(0, 0);
    cast_object_shadow(man, register_shadow_caster(-3), 0);
    const ShadowBatch& b = shadows.batches[shadows.current];
    // RHUMERUS at height 150 falls 100 along x and z; x is stored negated.
    EXPECT_NEAR(b.vertices[0].x, -(20.0f - 100.0f), 1e-3);
    EXPECT_NEAR(b.vertices[0].z, 100.0f, 1e-3);
    // Every triangle winds the same way once fixed.
    for (int32_t t = 0; t < b.index_count / 3; ++t) {
        const VECTOR_3D &p = b.vertices[b.indices[3 * t]], &q = b.vertices[b.indices[3 * t + 1]],
                        &r = b.vertices[b.indices[3 * t + 2]];
        // Twice the signed area of the triangle in the ground plane. Zero is allowed because a
        // thin shape may collapse to a line.
        EXPECT_LE((p.z - q.z) * (q.x - r.x) - (p.x - q.x) * (q.z - r.z), 0.0f) << t;
    }

    for (ShadowBatch& batch : shadows.batches)
        batch.index_count = batch.vertex_count = 0;
    // The hips on the ground do not move: the pelvis is 20 back along the light and 10 beyond each hip.
    man.positions[BONE_RFEMUR][1] = man.positions[BONE_LFEMUR][1] = 0;
    cast_object_shadow(man, register_shadow_caster(-1), 0);
    const ShadowBatch& full = shadows.batches[shadows.current];
    ASSERT_EQ(full.vertex_count, 33);
    // The step back follows the light's unit vector in three dimensions, so 20 units along it move
    // x and z by 20 * K = 9.70 each. The negated x makes both stored values differ only in sign
    // here.
    EXPECT_NEAR(full.vertices[12].x, -(20 * K), 1e-3);
    EXPECT_NEAR(full.vertices[12].z, -20 * K, 1e-3);
    // A hip 10 out along x lies 5 in x and 5 in z across the light. 5 / K turns that into a length
    // along the same scale, so each coordinate becomes 5 + 10 * K = 14.85 before the sign.
    const float reach = 5.0f / K + 10.0f; // half the hips' spread across the light, plus 10
    EXPECT_NEAR(full.vertices[13].x, reach * K, 1e-2);
    EXPECT_NEAR(full.vertices[13].z, -reach * K, 1e-2);
    // The trunk joins the pelvis's side vertices.
    EXPECT_EQ(full.indices[3 * 15 + 1], 14u);
    EXPECT_EQ(full.indices[3 * 15 + 2], 13u);
}

TEST_F(Shadows, LightsFollowTimeDetailAndSun) {
    struct Case {
        ShadowSetup setup;
        int32_t lights;
        uint32_t grey;
        float x;
    };
    // With only 0.2 along x this sun is not used as given: the light comes out as the default
    // direction, just as with the sun flag off.
    ShadowSetup weak_sun = day(0.2f, 1.0f);
    // This sun is used as given and only scaled to unit length: x is -1.1 / sqrt(4.27), about
    // -0.53.
    ShadowSetup morning = day(-1.1f, 0.9f);
    morning.time_of_day = 1;
    ShadowSetup night_low;
    // At night, detail 1 gives one light with grey 210, where detail 2 gives four with the lighter
    // grey 232.
    night_low.time_of_day = 0;
    night_low.detail = 1;
    ShadowSetup no_sun = day();
    no_sun.sun_flag = 0;
    const Case cases[] = {
        {day(), 1, 190, -K},
        {weak_sun, 1, 190, -K},
        {morning, 1, 180, -1.1f / std::sqrt(1.1f * 1.1f + 2.25f + 0.81f)},
        {night_low, 1, 210, -K},
        {no_sun, 1, 190, -K},
    };
    for (const Case& c : cases) {
        start(c.setup);
        EXPECT_EQ(shadows.light_count, c.lights);
        EXPECT_EQ(shadows.colour & 0xFF, c.grey);
        EXPECT_NEAR(shadows.lights[0].direction[0], c.x, 1e-5);
        EXPECT_EQ(shadows.lights[0].flags & 1, 1u);
    }
}

TEST_F(Shadows, DetailZeroCastsNothing) {
    ShadowSetup off = day();
    off.detail = 0;
    start(off);
    ModelInstance man = figure_at(0, 0);
    // Both ways in are tried, a whole figure with a ball and a lone round shadow; neither may
    // leave a vertex.
    cast_object_shadow(man, register_shadow_caster(-1), 1);
    const float ball[3] = {0, 50, 0};
    add_shadow_polygon(14, 1, ball);
    EXPECT_EQ(total(&ShadowBatch::vertex_count), 0);
}

TEST_F(Shadows, FullBatchesAndUntexturedTilesStopAdding) {
    start(day());
    const float point[3] = {0, 0, 100};
    for (int i = 0; i < 400; ++i)
        add_shadow_polygon(14, 1, point);
    const ShadowBatch& b = shadows.batches[shadows.current];
    // One light's room: 1350 triangles hold 84 round shadows.
    EXPECT_EQ(b.index_count, 4050 / 48 * 48);
    EXPECT_EQ(b.vertex_count, 4050 / 48 * 17);

    // A pitch whose tile walk ends early: the rectangles are still set, the tiles it missed cast nothing.
    free_instance(pitch, true);
    pitch_model = pitch_of(
        {tile("pitch_middle_R", "c.tga"), tile("pitch_oops", "a.tga"), tile("pitch_middle_L", "b.tga")});
    create_static_instance(pitch, "pitch.tfk", nullptr, &pitch_model);
    start(day());
    EXPECT_EQ(shadows.tiles[5].batch, 0);
    EXPECT_EQ(shadows.tiles[4].batch, 0xFFFF);
    EXPECT_EQ(shadows.passes[1], -1);
    EXPECT_FLOAT_EQ(shadows.tiles[4].corner1[0], -4272);
    EXPECT_EQ(shadows.tiles[4].flip_v, 1u);
    // Negative z falls on tile 4, which has no batch, so nothing is added; positive z falls on
    // tile 5, which has one.
    const float left[3] = {0, 0, -100};
    add_shadow_polygon(14, 1, left);
    EXPECT_EQ(total(&ShadowBatch::vertex_count), 0);
    add_shadow_polygon(14, 1, point);
    EXPECT_EQ(total(&ShadowBatch::vertex_count), 17);
    // Registering stops at 499 entries.
    for (int i = 0; i < 498; ++i)
        ASSERT_EQ(register_shadow_caster(-1), i);
    EXPECT_EQ(register_shadow_caster(-1), 498);
    EXPECT_EQ(register_shadow_caster(-1), -1);
}

TEST_F(Shadows, OperationsNothingCallsYet) {
    struct Case {
        float height;
        float size;
    };
    // The size goes evenly from 20 at the ground to 10 at height 2000 and stays there: at 1000 it
    // is half way, 15.
    for (const Case& c : {Case{0, 20}, Case{1000, 15}, Case{2000, 10}, Case{5000, 10}})
        EXPECT_FLOAT_EQ(fading_shadow_size(20, 10, c.height), c.size) << c.height;
    // Each channel, alpha too, goes two thirds of the way from the first colour to the second:
    // 0xFF gives 0xAA and 0x90 gives 0x60.
    EXPECT_EQ(blend_two_thirds(0x00000000u, 0xFF9030F0u), 0xAA6020A0u);
    start(day());
    add_shadow_light(0, 1, 0);
    add_point_light(5, -100, 5);
    EXPECT_EQ(get_shadow_light_count(), 3);
    // Lights are numbered from 1 in these calls but stored from 0. Removing number 1 takes out the
    // sun and moves the others down, so the light added with direction (0, 1, 0) is now at index
    // 0.
    remove_shadow_light(1);
    EXPECT_FLOAT_EQ(shadows.lights[0].direction[1], 1.0f);
    set_shadow_light(2, 7, 8, 9);
    EXPECT_FLOAT_EQ(shadows.lights[1].position[2], 9);
    clear_shadow_lights();
    EXPECT_EQ(get_shadow_light_count(), 0);
    set_shadow_colour_pair(0xFF101010u, 0xFF202020u);
    EXPECT_EQ(shadows.batches[2].colours[2699], 0xFF101010u);
    add_shadow_light(0, 1, 0);
    const float point[3] = {0, 0, 100};
    // A 0 as second argument asks for the small shadow, which takes 24 indices and 9 vertices.
    add_shadow_polygon(14, 0, point);
    add_quad_indices(0);
    const ShadowBatch& b = shadows.batches[shadows.current];
    EXPECT_EQ(b.index_count, 24 + 6);
    // The quad's six indices start and end on vertex 5, the first of the last four of the nine
    // vertices.
    EXPECT_EQ(b.indices[24], 5u);
    EXPECT_EQ(b.indices[29], 5u);
}

} // namespace
