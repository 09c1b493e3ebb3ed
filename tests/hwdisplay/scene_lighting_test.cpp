/*
 * Checks the light map, which is built at half a picture's size and then sampled by world
 * position, and the vertex normals built for a model. The map tests make grey pictures by formula
 * and compare cells or sampled colours with levels worked out by hand. The map and the floodlight
 * flag are shared state, so the fixture resets them before and after each test. The normals test
 * also counts tracked heap blocks to see that building and freeing balance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/heap.h"
#include "hwdisplay/scene_lighting.h"
#include "hwdisplay/texture_table.h"

namespace {

using namespace orb::hwdisplay;

// A grey picture whose level at (row, column) is given by a function.
template <typename F> std::vector<uint32_t> grey_picture(int w, int h, F level) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            // The mask keeps a level from spilling into the next channel. As all three channels
            // are equal, the order of red and blue does not matter.
            const uint32_t v = level(r, c) & 0xFF;
            pixels[static_cast<size_t>(r) * w + c] = 0xFF000000u | v << 16 | v << 8 | v;
        }
    return pixels;
}

class Lighting : public testing::Test {
protected:
    void SetUp() override { reset_scene_lighting(); }
    void TearDown() override { reset_scene_lighting(); }
};

TEST_F(Lighting, TheMapHalvesThePictureAndIsSampledFromTheCentre) {
    // Cell (r, c) averages its four pixels: rows give 2r, 2r+1 and columns alternate 0 and 8.
    const auto pixels = grey_picture(512, 256, [](int r, int c) { return (r / 2) % 200 + (c % 2) * 8; });
    // Cell (64, 128) covers rows 128 and 129, which both give 64, and columns 256 and 257, which
    // give 0 and 8, so its mean is 68.
    build_light_map(pixels.data(), 512, 256);
    ASSERT_EQ(light_map.width, 256);
    ASSERT_EQ(light_map.height, 128);
    EXPECT_EQ(light_map.centre_row, 64);
    EXPECT_EQ(light_map.centre_column, 128);
    const float origin[3] = {0, 0, 0};
    uint8_t colour[4];
    sample_light_map(origin, colour);
    EXPECT_EQ(colour[0], 64 + 4);
    EXPECT_EQ(colour[1], colour[0]);
    EXPECT_EQ(colour[3], 255);
    // x runs up the rows: 200.25 units a row.
    const float ahead[3] = {-201, 0, 0};
    // -201 / 200.25 is just past one row, so the sample comes from row 65 and is one level
    // brighter.
    sample_light_map(ahead, colour);
    EXPECT_EQ(colour[0], 65 + 4);

    // Over the fence and past the boundary the light is plain.
    const float outside[][3] = {{13500, 0, 0}, {-13000, 0, 0}, {0, 0, 8500}, {0, 0, -9000}, {0, 5000, -9500}};
    for (const auto& point : outside) {
        sample_light_map(point, colour);
        EXPECT_EQ(colour[0], 255) << point[0] << " " << point[2];
    }
}

TEST_F(Lighting, RemappingLiftsAndStretchesTheLevels) {
    // Levels 0 to 200 across the columns.
    const auto pixels = grey_picture(402, 4, [](int, int c) { return c / 2; });
    // Columns 2c and 2c + 1 both hold c, so the halved map has 201 columns with exactly the levels
    // 0 to 200, and cells[200] ends the first row.
    build_light_map(pixels.data(), 402, 4);
    remap_light_map(120, 3);
    EXPECT_EQ(light_map.cells.front(), 120);
    EXPECT_EQ(light_map.cells[200], 255);
    // Half way up the range gives 0.5 * 135 + 120 = 187.5, which the cast cuts to 187.
    EXPECT_EQ(light_map.cells[100], static_cast<uint8_t>(100.0f / 200.0f * 135.0f + 120));
    remap_light_map(130, 1);
    EXPECT_EQ(light_map.cells.front(), 130);
    for (uint8_t cell : light_map.cells)
        EXPECT_GE(cell, 130);
    EXPECT_EQ(light_map.cells[200], 255);
    remap_light_map(200, 0);
    EXPECT_EQ(light_map.cells[200], 200);
    // 256 does not fit in a byte cell, so the call has to leave the map as it was.
    remap_light_map(256, 0);
    EXPECT_EQ(light_map.cells[200], 200);
}

TEST_F(Lighting, DegenerateMapsAreLeftAlone) {
    // A uniform map has no range to stretch.
    const auto flat = grey_picture(8, 8, [](int, int) { return 77; });
    build_light_map(flat.data(), 8, 8);
    remap_light_map(120, 3);
    remap_light_map(120, 2);
    for (uint8_t cell : light_map.cells)
        EXPECT_EQ(cell, 77);
    // Under two pixels either way there is no map, and light stays plain.
    const auto thin = grey_picture(1, 64, [](int, int) { return 10; });
    for (auto [w, h] : {std::pair{1, 64}, std::pair{64, 1}}) {
        // The same 64 pixels serve first as one column, then as one row.
        build_light_map(thin.data(), w, h);
        EXPECT_TRUE(light_map.cells.empty());
        const float origin[3] = {};
        uint8_t colour[4];
        sample_light_map(origin, colour);
        EXPECT_EQ(colour[0], 255);
    }
}

TEST_F(Lighting, AMissingMapTurnsTheFloodlightsOff) {
    ASSERT_EQ(floodlight_flag, 1u);
    load_light_map("3d display\\stadia\\lighting\\nowhere.tga");
    EXPECT_EQ(floodlight_flag, 0u);
    EXPECT_TRUE(light_map.cells.empty());
}

TEST_F(Lighting, VertexNormalsSumTheFacesThatShareThem) {
    orb::players::ModelData model;
    orb::players::ModelMesh corner;
    // Vertex 4 belongs to no face; the last face names a vertex the mesh lacks.
    corner.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 9, 9, 9};
    corner.vertex_count = 5;
    // Each face takes four numbers: three vertex indexes and a fourth that is 0 here. The first
    // face points along z and the second along y, so vertices 0 and 1, which lie on both, get (0,
    // 1, 1) scaled to unit length.
    corner.faces = {0, 1, 2, 0, 0, 3, 1, 0, 0, 1, 7, 0};
    corner.face_count = 3;
    model.meshes = {corner, orb::players::ModelMesh{}};
    auto instance = std::make_unique<orb::players::ModelInstance>();
    instance->model = &model;
    const uint32_t blocks = orb::base::tracked_block_count();
    LightingNormals normals = build_lighting_normals(*instance);
    ASSERT_EQ(normals.meshes.size(), 2u);
    EXPECT_EQ(normals.meshes[1], nullptr) << "a mesh without vertices";
    EXPECT_EQ(orb::base::tracked_block_count(), blocks + 1);
    ASSERT_EQ(normals.vertex_counts[0], 5);
    const float h = std::sqrt(0.5f);
    const float expected[5][3] = {{0, h, h}, {0, h, h}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}};
    for (int v = 0; v < 5; ++v)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(normals.meshes[0][v * 3 + i], expected[v][i], 1e-6f) << v << "." << i;
    free_lighting_normals(normals);
    EXPECT_EQ(orb::base::tracked_block_count(), blocks);
    EXPECT_TRUE(build_lighting_normals(orb::players::ModelInstance{}).meshes.empty()) << "no model";
}

} // namespace
