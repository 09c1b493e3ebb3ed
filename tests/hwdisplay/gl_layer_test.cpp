// The GL-style layer on a context of its own whose driver records what it is sent.
#include "hwdisplay/gl_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/raster.h"
#include "support/hw_layer_probe.h"

namespace {

using namespace orb::hwdisplay;

Matrix4 matrix(uint32_t mode) {
    Matrix4 m{};
    gl_get_matrix(mode, m.data());
    return m;
}

Matrix4 identity() {
    Matrix4 m{};
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    return m;
}

class GlLayer : public testing::Test {
protected:
    // A 90-degree square view onto a 200 x 200 viewport, looking down -z from the origin.
    void perspective() {
        gl_viewport(0, 0, 200, 200);
        set_perspective(90.0f, 1.0f, 1.0f, 100.0f);
        gl_matrix_mode(GL_MODELVIEW);
        gl_load_identity();
    }
    int draw(const std::vector<float>& positions, const std::vector<uint32_t>& indices) {
        gl_vertex_array(int32_t(positions.size() / 3), 1, positions.data());
        return gl_draw_elements(int32_t(indices.size()), indices.data());
    }
    orbtest::HwLayerProbe probe;
};

TEST_F(GlLayer, MatrixOperationsFollowTheModeAndTheStackLimits) {
    // Before any mode is chosen nothing changes.
    gl_translate(1, 2, 3);
    gl_rotate(30, 0, 0, 1);
    EXPECT_EQ(matrix(GL_MODELVIEW), identity());
    gl_matrix_mode(0x1234);
    gl_translate(1, 2, 3);
    EXPECT_EQ(matrix(GL_MODELVIEW), identity());

    gl_matrix_mode(GL_MODELVIEW);
    gl_rotate(37, 1, 2, 3);
    const Matrix4 turned = matrix(GL_MODELVIEW);
    gl_push_matrix();
    gl_translate(5, 6, 7);
    gl_scale(2, 2, 2);
    gl_pop_matrix();
    EXPECT_EQ(matrix(GL_MODELVIEW), turned) << "push then pop restores exactly";
    gl_pop_matrix();
    EXPECT_EQ(matrix(GL_MODELVIEW), turned) << "a pop at depth 0 changes nothing";

    // 33 pushes keep 32; the pops give them back newest first, and the 33rd pop changes nothing.
    gl_load_identity();
    for (int i = 1; i <= 33; ++i) {
        gl_translate(1, 0, 0);
        gl_push_matrix();
    }
    EXPECT_EQ(probe.context->modelview_depth, 32);
    for (int i = 0; i < 32; ++i)
        gl_pop_matrix();
    EXPECT_FLOAT_EQ(matrix(GL_MODELVIEW)[12], 1.0f);
    gl_pop_matrix();
    EXPECT_FLOAT_EQ(matrix(GL_MODELVIEW)[12], 1.0f);

    // A frustum with near 0 and a turn about no axis leave the matrix.
    gl_matrix_mode(GL_PROJECTION);
    gl_load_identity();
    gl_frustum(-1, 1, -1, 1, 0, 10);
    gl_rotate(90, 0, 0, 0);
    EXPECT_EQ(matrix(GL_PROJECTION), identity());
    gl_frustum(-1, 1, -1, 1, 1, 3);
    EXPECT_FLOAT_EQ(matrix(GL_PROJECTION)[10], -2.0f);
    EXPECT_FLOAT_EQ(matrix(GL_PROJECTION)[14], -3.0f);
    EXPECT_FLOAT_EQ(matrix(GL_PROJECTION)[11], -1.0f);
}

TEST_F(GlLayer, ViewportIsClampedToTheLargestDisplayMode) {
    const struct {
        int32_t w, h, want_w, want_h;
    } cases[] = {{0, 5000, 1, 1280}, {1600, 1280, 1600, 1280}, {2000, -3, 1600, 1}, {640, 480, 640, 480}};
    for (const auto& c : cases) {
        gl_viewport(3, 4, c.w, c.h);
        EXPECT_EQ(probe.context->viewport[2], c.want_w) << c.w;
        EXPECT_EQ(probe.context->viewport[3], c.want_h) << c.h;
        EXPECT_FLOAT_EQ(probe.context->offset[0], 3 + c.want_w / 2.0f);
        EXPECT_FLOAT_EQ(probe.context->offset[1], 4 + c.want_h / 2.0f);
    }
}

TEST_F(GlLayer, UnsupportedCapsAndParametersAreIgnored) {
    GlContext& c = *probe.context;
    gl_enable(0x0BE2); // blending: not in the set
    gl_enable(GL_LIGHT0 + 8);
    EXPECT_EQ(c.lighting, 0u);
    EXPECT_EQ(c.colour_material, 0u);
    EXPECT_FALSE(c.depth_test);
    for (const GlLight& light : c.lights)
        EXPECT_FALSE(light.enabled);

    const struct {
        uint32_t pname;
        float value;
        bool taken;
    } cases[] = {{GL_SPOT_CUTOFF, 120, false},          {GL_SPOT_CUTOFF, 90, true},
                 {GL_SPOT_CUTOFF, 180, true},           {GL_SPOT_CUTOFF, -1, false},
                 {GL_SPOT_EXPONENT, 129, false},        {GL_SPOT_EXPONENT, 64, true},
                 {GL_LINEAR_ATTENUATION, -0.5f, false}, {GL_QUADRATIC_ATTENUATION, 0.25f, true}};
    for (const auto& k : cases) {
        const GlLight before = c.lights[2];
        gl_light(GL_LIGHT0 + 2, k.pname, &k.value);
        const GlLight& after = c.lights[2];
        const float stored = k.pname == GL_SPOT_CUTOFF          ? after.spot_cutoff
                             : k.pname == GL_SPOT_EXPONENT      ? after.spot_exponent
                             : k.pname == GL_LINEAR_ATTENUATION ? after.linear
                                                                : after.quadratic;
        const float old = k.pname == GL_SPOT_CUTOFF          ? before.spot_cutoff
                          : k.pname == GL_SPOT_EXPONENT      ? before.spot_exponent
                          : k.pname == GL_LINEAR_ATTENUATION ? before.linear
                                                             : before.quadratic;
        EXPECT_EQ(stored, k.taken ? k.value : old) << k.pname << " " << k.value;
    }
    EXPECT_FLOAT_EQ(c.lights[2].spot_cosine, -1.0f) << "cutoff 180 has cosine -1";
    EXPECT_FLOAT_EQ(c.lights[2].spot_table[256], float(std::pow(256 / 511.0, 64))) << "exponent 64's table";
    const float twelve = 12.0f;
    gl_light(GL_LIGHT0 + 8, GL_SPOT_CUTOFF, &twelve);
    gl_light(GL_LIGHT0, 0x1300, &twelve);
    EXPECT_FLOAT_EQ(c.lights[0].spot_cutoff, 180.0f);

    const float shine = 300.0f;
    gl_material(GL_FRONT, GL_SHININESS, &shine);
    EXPECT_FLOAT_EQ(c.material[0].shininess, 128.0f);
    EXPECT_FLOAT_EQ(c.material[1].shininess, 0.0f) << "the front face only";
}

TEST_F(GlLayer, CurrentColourIsClampedAndTruncated) {
    gl_enable(GL_LIGHTING);
    gl_enable(GL_COLOR_MATERIAL);
    gl_color(2.0f, -1.0f, 0.5f, 1.0f);
    const uint8_t want[4] = {255, 0, 127, 255};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(probe.context->colour[i], want[i]) << i;
    EXPECT_EQ(probe.context->lighting, 0u);
    EXPECT_EQ(probe.context->colour_material, 0u);
}

// One vertex at eye (x, 0, z) facing the eye (normal 0, 0, 1), lit by one light; material ambient 0.2,
// diffuse 0.8, specular 0.5, shininess 10; model ambient 0.2, so every channel starts at 0.04.
TEST_F(GlLayer, LightsMatchHandWorkedValues) {
    struct Light {
        const char* what;
        float vertex_x, vertex_z;
        float position[4];
        float ambient[4], diffuse[4], specular[4];
        float attenuation[3];
        float cutoff, exponent;
        uint8_t want[3];
    } cases[] = {
        // L = (0, 0, 1), N.L = 1, H = (0, 0, 2): N.H / |H| = 1, s = 1.
        // r = 0.04 + 0.1 x 0.2 + 0.5 x 0.8 + 0.2 x 0.5 = 0.56 -> 142; g 0.36 -> 91; b 0.24 -> 61.
        {"directional",
         0,
         -5,
         {0, 0, 1, 0},
         {0.1f, 0.1f, 0.1f, 1},
         {0.5f, 0.25f, 0.1f, 1},
         {0.2f, 0.2f, 0.2f, 1},
         {1, 0, 0},
         180,
         0,
         {142, 91, 61}},
        // From (0, 3, -1) to (0, 0, -5): d = 5, L = (0, 0.6, 0.8); attenuation 1 / (1 + 5 (0.1 + 5 x 0.02)) =
        // 0.5; 0.04 + 0.5 x 0.8 x 0.8 = 0.36 -> 91 (no specular from this light).
        {"attenuated point",
         0,
         -5,
         {0, 3, -1, 1},
         {0, 0, 0, 1},
         {1, 1, 1, 1},
         {0, 0, 0, 1},
         {1, 0.1f, 0.02f},
         180,
         0,
         {91, 91, 91}},
        // A spot at the eye pointing down -z, cutoff 45, exponent 2; the vertex at (3, 0, -4): L = (-0.6, 0,
        // 0.8), c = 0.8 > cos 45, spot 0.8^2 = 0.64; 0.04 + 0.64 x 0.8 x 0.8 = 0.4496 -> 114.
        {"spot",
         3,
         -4,
         {0, 0, 0, 1},
         {0, 0, 0, 1},
         {1, 1, 1, 1},
         {0, 0, 0, 1},
         {1, 0, 0},
         45,
         2,
         {114, 114, 114}},
        // The same spot narrowed to 30 degrees: c = 0.8 < cos 30, only the scene colour is left.
        {"outside the cone",
         3,
         -4,
         {0, 0, 0, 1},
         {0, 0, 0, 1},
         {1, 1, 1, 1},
         {0, 0, 0, 1},
         {1, 0, 0},
         30,
         2,
         {10, 10, 10}},
    };
    for (const Light& k : cases) {
        SCOPED_TRACE(k.what);
        perspective();
        const float specular[4] = {0.5f, 0.5f, 0.5f, 1}, shininess = 10;
        gl_material(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
        gl_material(GL_FRONT_AND_BACK, GL_SHININESS, &shininess);
        gl_light(GL_LIGHT0, GL_POSITION, k.position);
        gl_light(GL_LIGHT0, GL_AMBIENT, k.ambient);
        gl_light(GL_LIGHT0, GL_DIFFUSE, k.diffuse);
        gl_light(GL_LIGHT0, GL_SPECULAR, k.specular);
        gl_light(GL_LIGHT0, GL_CONSTANT_ATTENUATION, &k.attenuation[0]);
        gl_light(GL_LIGHT0, GL_LINEAR_ATTENUATION, &k.attenuation[1]);
        gl_light(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, &k.attenuation[2]);
        const float direction[3] = {0, 0, -1};
        gl_light(GL_LIGHT0, GL_SPOT_DIRECTION, direction);
        gl_light(GL_LIGHT0, GL_SPOT_CUTOFF, &k.cutoff);
        gl_light(GL_LIGHT0, GL_SPOT_EXPONENT, &k.exponent);
        gl_enable(GL_LIGHT0);
        gl_enable(GL_LIGHTING);
        gl_begin_scene();
        const float normal[3] = {0, 0, 1};
        gl_normal_array(1, 1, normal);
        draw({k.vertex_x, 0, k.vertex_z}, {0, 0, 0});
        uint8_t out[4] = {};
        gl_get_colors(1, 1, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], k.want[i], 1) << i;
        EXPECT_EQ(out[3], 255) << "the material's diffuse alpha";
    }
}

TEST_F(GlLayer, TrianglesAreCulledClippedAndDrawnInOneList) {
    perspective();
    // One winding on the screen draws, the other is culled; a triangle of no area draws.
    draw({-1, -1, -5, 1, -1, -5, 0, 1, -5}, {0, 1, 2});
    ASSERT_EQ(probe.draws.size(), 1u);
    EXPECT_EQ(probe.draws[0].screen.size(), 3u);
    EXPECT_EQ(probe.draws[0].primitives, std::vector<uint32_t>{host::D3DPT_TRIANGLELIST});
    draw({-1, -1, -5, 1, -1, -5, 0, 1, -5}, {0, 2, 1});
    EXPECT_EQ(probe.draws.size(), 1u) << "negative area is culled";
    draw({-1, 0, -5, 0, 0, -5, 1, 0, -5}, {0, 1, 2});
    EXPECT_EQ(probe.draws.size(), 2u) << "area 0 draws";

    // Wholly right of the view: nothing.
    draw({10, 0, -5, 12, 0, -5, 11, 1, -5}, {0, 1, 2});
    EXPECT_EQ(probe.draws.size(), 2u);

    // One corner behind the eye: clipped at the near plane to a fan inside the viewport.
    draw({-1, -1, -5, 0, 3, 5, 1, -1, -5}, {0, 2, 1});
    ASSERT_EQ(probe.draws.size(), 3u);
    const orbtest::HwLayerDraw& fan = probe.draws[2];
    ASSERT_EQ(fan.primitives, std::vector<uint32_t>{host::D3DPT_TRIANGLEFAN});
    EXPECT_GE(fan.screen.size(), 4u);
    EXPECT_LE(fan.screen.size(), 9u);
    // Screen positions put pixel centres on whole numbers: the view's edges lie half a pixel out.
    for (const host::TLVertex& v : fan.screen) {
        EXPECT_GE(v.sx, -0.51f);
        EXPECT_LE(v.sx, 199.51f);
        EXPECT_GE(v.sy, -0.51f);
        EXPECT_LE(v.sy, 199.51f);
        EXPECT_GE(v.sz, 0.0f);
        EXPECT_LE(v.sz, 1.0f);
    }
    EXPECT_EQ(fan.screen.size(), 4u) << "two corners in front, two on the near plane";
    // A triangle around the whole view is cut down to the view's square.
    draw({-40, -30, -5, 40, -30, -5, 0, 50, -5}, {0, 1, 2});
    ASSERT_EQ(probe.draws.size(), 4u);
    ASSERT_EQ(probe.draws[3].screen.size(), 4u);
    for (const host::TLVertex& v : probe.draws[3].screen) {
        EXPECT_NEAR(std::min(std::fabs(v.sx + 0.5f), std::fabs(v.sx - 199.5f)), 0.0f, 0.01f);
        EXPECT_NEAR(std::min(std::fabs(v.sy + 0.5f), std::fabs(v.sy - 199.5f)), 0.0f, 0.01f);
    }
}

TEST_F(GlLayer, IndexListsAreReadOnlyWhereTheyHoldWholeTrianglesInRange) {
    perspective();
    const std::vector<float> square = {-1, -1, -5, 1, -1, -5, 1, 1, -5, -1, 1, -5};
    // Four indices are one triangle (not two reading past the list); an index past the positions is
    // skipped, not read.
    draw(square, {0, 1, 2, 3});
    ASSERT_EQ(probe.draws.size(), 1u);
    EXPECT_EQ(probe.draws[0].screen.size(), 3u);
    draw(square, {0, 1, 2, 0, 3, 7, 0, 2, 3});
    ASSERT_EQ(probe.draws.size(), 2u);
    EXPECT_EQ(probe.draws[1].screen.size(), 6u);

    // More triangles than the list has room for corners: every one is drawn, the list in parts.
    std::vector<float> grid;
    std::vector<uint32_t> strips;
    for (int32_t r = 0; r < 60; ++r)
        for (int32_t c = 0; c < 60; ++c)
            grid.insert(grid.end(), {-2.0f + c / 15.0f, -2.0f + r / 15.0f, -5.0f});
    for (uint32_t r = 0; r + 1 < 60; ++r)
        for (uint32_t c = 0; c + 1 < 60; ++c) {
            const uint32_t a = r * 60 + c;
            strips.insert(strips.end(), {a, a + 1, a + 61, a, a + 61, a + 60});
        }
    ASSERT_GT(strips.size(), size_t(GL_MAX_VERTICES));
    draw(grid, strips);
    size_t corners = 0;
    for (size_t i = 2; i < probe.draws.size(); ++i)
        corners += probe.draws[i].screen.size();
    EXPECT_EQ(corners, strips.size());
    probe.draws.resize(2);

    // A position array above the work stores is refused whole.
    std::vector<float> many(3 * (GL_MAX_VERTICES + 1), -5.0f);
    EXPECT_EQ(draw(many, {0, 1, 2}), 0);
    EXPECT_EQ(probe.draws.size(), 2u);
}

TEST_F(GlLayer, TextureCoordinatesPointsAndColours) {
    const float seven[7] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
    gl_texcoord_array(7, 1, seven);
    EXPECT_EQ(probe.context->uv_pairs, 4);
    EXPECT_FLOAT_EQ(probe.context->work->uv[3][0], 0.7f);
    EXPECT_FLOAT_EQ(probe.context->work->uv[3][1], 0.0f) << "the missing float is 0, not what follows";

    perspective();
    int32_t x = -7, y = -9;
    const float behind[3] = {0, 0, 5};
    EXPECT_EQ(gl_project_point(behind, &x, &y), 0);
    EXPECT_EQ(x, -7);
    EXPECT_EQ(y, -9);
    const float ahead[3] = {2.5f, 0, -5};
    EXPECT_EQ(gl_project_point(ahead, &x, &y), 1);
    EXPECT_EQ(x, 150); // 2.5 / 5 of the half width right of the centre
    EXPECT_EQ(y, 100);

    const float corners[] = {-1, 0, -5, 50, 0, -5};
    EXPECT_EQ(gl_points_visible(2, corners), 1);
    const float right_of_view[] = {50, 0, -5, 60, 1, -5};
    EXPECT_EQ(gl_points_visible(2, right_of_view), 0);
    EXPECT_EQ(gl_points_visible(0, corners), 0);

    // Colour material copies the input colours; otherwise every vertex takes the current colour.
    const uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    gl_color_array(2, 1, rgba);
    gl_enable(GL_COLOR_MATERIAL);
    draw({-1, -1, -5, 1, -1, -5}, {0, 1, 1});
    uint8_t out[8] = {};
    gl_get_colors(2, 1, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(rgba, rgba + 8));
    gl_color(0, 1, 0, 1);
    draw({-1, -1, -5, 1, -1, -5}, {0, 1, 1});
    gl_get_colors(2, 1, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{0, 255, 0, 255, 0, 255, 0, 255}));
}

TEST_F(GlLayer, SeparateTextureIndicesSkipTheModelView) {
    perspective();
    gl_translate(100, 0, 0); // not applied on this path
    const float uv[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    gl_texcoord_array(6, 1, uv);
    const std::vector<float> triangle = {-1, -1, -5, 1, -1, -5, 0, 1, -5};
    gl_vertex_array(3, 1, triangle.data());
    const uint32_t indices[3] = {0, 1, 2}, uv_indices[3] = {2, 0, 1};
    EXPECT_EQ(gl_draw_elements_uv(3, indices, uv_indices), 1);
    ASSERT_EQ(probe.draws.size(), 1u);
    const std::vector<host::TLVertex>& v = probe.draws[0].screen;
    ASSERT_EQ(v.size(), 3u);
    EXPECT_FLOAT_EQ(v[0].sx, 79.5f);
    EXPECT_FLOAT_EQ(v[0].tu, 0.5f);
    EXPECT_FLOAT_EQ(v[0].tv, 0.6f);
    EXPECT_FLOAT_EQ(v[1].tu, 0.1f);
    EXPECT_FLOAT_EQ(v[2].tv, 0.4f);
    EXPECT_EQ(gl_draw_elements_uv(3, indices, nullptr), 0);
}

} // namespace

namespace {

TEST_F(GlLayer, TextureEnvironmentDepthAndHooks) {
    GlContext& c = *probe.context;
    EXPECT_EQ(gl_push_texture(1, 2, 0), 0) << "nothing without c";
    EXPECT_EQ(c.texture_depth, 0);
    EXPECT_EQ(gl_push_texture(1, 2, 3), 1);
    EXPECT_EQ(gl_push_texture(4, 5, 6), 2);
    EXPECT_EQ((std::vector<uint32_t>(c.texture_spare, c.texture_spare + 3)),
              (std::vector<uint32_t>{4, 5, 6}));
    // The hook leaves depth and the spare descriptor as they were, whatever it is given.
    for (const uint32_t value : {0u, 7u, 0xFFFFFFFFu})
        gl_texture_hook(value);
    EXPECT_EQ(c.texture_depth, 2);
    EXPECT_EQ((std::vector<uint32_t>(c.texture_spare, c.texture_spare + 3)),
              (std::vector<uint32_t>{4, 5, 6}));
    gl_pop_texture();
    gl_pop_texture();
    gl_pop_texture();
    EXPECT_EQ(c.texture_depth, 0) << "never below 0";
}

} // namespace
