// The render layer read from the 3D device's recorded states, and the hardware camera and viewport
// transitions read from the GL-style layer they drive.
#include "hwdisplay/render_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/clock.h"
#include "hw_fixture.h"
#include "hwdisplay/gl_layer.h"
#include "hwdisplay/hw_camera.h"
#include "hwdisplay/hw_display.h"
#include "hwdisplay/texture_table.h"
#include "hwdisplay/view_transitions.h"
#include "platform/timer.h"
#include "support/hw_layer_probe.h"
#include "support/support.h"

namespace {

using namespace orb::hwdisplay;
using host::StateSend;

// False in the first field marks a render state, and true in ts below a texture stage state.
// Direct3D numbers the two kinds separately, so a comparison needs the flag as well as the number.
StateSend rs(uint32_t state, uint32_t value) {
    return StateSend{false, state, value};
}
StateSend ts(uint32_t state, uint32_t value) {
    return StateSend{true, state, value};
}

// The list is compared in order, not as a set. ALPHAOP goes out twice, first as MODULATE and later
// as SELECTARG1, and the later one holds: with ALPHAARG1 set to the texture, alpha then comes from
// the texture alone. Reordering the sends fails the tests even where the device would end in the
// same state.
const std::vector<StateSend> ALPHA_ON = {ts(host::D3DTSS_TEXCOORDINDEX, 0),
                                         ts(host::D3DTSS_COLOROP, host::D3DTOP_MODULATE),
                                         ts(host::D3DTSS_COLORARG1, host::D3DTA_TEXTURE),
                                         ts(host::D3DTSS_COLORARG2, host::D3DTA_CURRENT),
                                         ts(host::D3DTSS_ALPHAOP, host::D3DTOP_MODULATE),
                                         ts(host::D3DTSS_ALPHAARG1, host::D3DTA_TEXTURE),
                                         ts(host::D3DTSS_ALPHAARG2, host::D3DTA_CURRENT),
                                         rs(host::D3DRENDERSTATE_ALPHABLENDENABLE, 1),
                                         rs(host::D3DRENDERSTATE_SRCBLEND, host::D3DBLEND_SRCALPHA),
                                         rs(host::D3DRENDERSTATE_DESTBLEND, host::D3DBLEND_INVSRCALPHA),
                                         ts(host::D3DTSS_ALPHAOP, host::D3DTOP_SELECTARG1),
                                         rs(host::D3DRENDERSTATE_COLORKEYENABLE, 1)};
// Seven states against twelve for on. The colour stage still multiplies the texture by the current
// colour, so textures go on drawing while blending, alpha test and colour key are off. COLOROP
// follows its arguments here but comes before them in the list above.
const std::vector<StateSend> ALPHA_OFF = {ts(host::D3DTSS_TEXCOORDINDEX, 0),
                                          ts(host::D3DTSS_COLORARG1, host::D3DTA_TEXTURE),
                                          ts(host::D3DTSS_COLORARG2, host::D3DTA_CURRENT),
                                          ts(host::D3DTSS_COLOROP, host::D3DTOP_MODULATE),
                                          rs(host::D3DRENDERSTATE_ALPHATESTENABLE, 0),
                                          rs(host::D3DRENDERSTATE_ALPHABLENDENABLE, 0),
                                          rs(host::D3DRENDERSTATE_COLORKEYENABLE, 0)};

class RenderLayer : public orbtest::HeadlessHwDisplay {};

// sent() hands over the states recorded since its last call and empties the record, so a check
// covers just the calls made since the check before it. Leaving one out would let its states spill
// into the next.
TEST_F(RenderLayer, TogglesReachTheDeviceOnlyWhenTheirStateChanges) {
    set_z_buffer(1);
    set_z_buffer(1);
    EXPECT_EQ(sent(), (std::vector<StateSend>{rs(host::D3DRENDERSTATE_ZENABLE, 1),
                                              rs(host::D3DRENDERSTATE_ZWRITEENABLE, 1)}));
    set_bilinear_filter(0);
    set_alpha_blend(0);
    EXPECT_TRUE(sent().empty()) << "off when never on sends nothing";
    set_bilinear_filter(1);
    set_bilinear_filter(0);
    EXPECT_EQ(sent(), (std::vector<StateSend>{ts(host::D3DTSS_MINFILTER, host::D3DTFG_LINEAR),
                                              ts(host::D3DTSS_MAGFILTER, host::D3DTFG_LINEAR),
                                              ts(host::D3DTSS_MINFILTER, host::D3DTFG_POINT),
                                              ts(host::D3DTSS_MAGFILTER, host::D3DTFG_POINT)}));
    set_hw_spare_toggle(0);
    set_hw_spare_toggle(1);
    EXPECT_TRUE(sent().empty()) << "the spare toggle changes no device state";

    set_alpha_blend(1);
    EXPECT_EQ(sent(), ALPHA_ON);
    // Forbidden: off on the device while the getter keeps the request; allowed again: on.
    allow_alpha_blend(0);
    EXPECT_EQ(sent(), ALPHA_OFF);
    // Request and permission are kept apart, and the device is on only when both are 1. That is
    // why the repeated request below sends nothing, and why allowing it again sends the full list
    // without a new request.
    EXPECT_EQ(get_alpha_blend(), 1);
    set_alpha_blend(1);
    EXPECT_TRUE(sent().empty());
    allow_alpha_blend(1);
    EXPECT_EQ(sent(), ALPHA_ON);
    // The filter is off at this point, so forbidding it sends nothing. The request made meanwhile
    // reaches the device with the permission, as two states, one for minifying and one for
    // magnifying.
    allow_bilinear_filter(0);
    set_bilinear_filter(1);
    EXPECT_TRUE(sent().empty());
    allow_bilinear_filter(1);
    EXPECT_EQ(sent().size(), 2u);
}

TEST_F(RenderLayer, BlendFactorsAndColourModes) {
    for (uint32_t index = 0; index <= 11; ++index) {
        // The two factors run against each other: index 3 comes with destination 7, and they are
        // sent as 4 and 8, because Direct3D blend values begin at 1. At index 11 the destination
        // is 10 - 10 = 0, sent as 1.
        set_blend_factors(index, 10 - std::min(index, 10u));
        const std::vector<StateSend> got = sent();
        if (index <= 10)
            EXPECT_EQ(got, (std::vector<StateSend>{rs(host::D3DRENDERSTATE_SRCBLEND, index + 1),
                                                   rs(host::D3DRENDERSTATE_DESTBLEND, 11 - index)}))
                << index;
        else
            EXPECT_EQ(got, (std::vector<StateSend>{rs(host::D3DRENDERSTATE_DESTBLEND, 1)}))
                << "11 sends nothing";
        uint32_t source = 0, destination = 0;
        get_blend_factors(&source, &destination);
        // The getter returns 11 although no source blend was sent for it, so it reports the
        // request and not the device's state.
        EXPECT_EQ(source, index) << "stored in every case";
    }

    GlContext* gl = gl_current_context();
    ASSERT_NE(gl, nullptr);
    // The colour is packed as alpha, red, green, blue from the top byte. FF arrives as 254 and 80
    // as 127, one step low, while 0 stays 0.
    set_hw_colour_mode(1, 0x80FF0000);
    EXPECT_EQ(std::vector<uint8_t>(gl->colour, gl->colour + 4), (std::vector<uint8_t>{254, 0, 0, 127}));
    set_hw_colour_mode(2, 0);
    EXPECT_EQ(gl->colour_material, 1u);
    // Mode 7 is ignored, mode and colour alike. The getter still gives mode 2 with the colour of
    // the mode 1 call, so the 0 passed with mode 2 was not stored either.
    set_hw_colour_mode(7, 0x12345678);
    uint32_t colour = 0;
    EXPECT_EQ(get_hw_colour_mode(&colour), 2u);
    EXPECT_EQ(colour, 0x80FF0000u);
    // Mode 0 gives opaque white, whatever colour is passed with it.
    set_hw_colour_mode(0, 0);
    EXPECT_EQ(std::vector<uint8_t>(gl->colour, gl->colour + 4), (std::vector<uint8_t>(4, 255)));
}

TEST_F(RenderLayer, ResetSendsTheFixedStatesThenEveryToggle) {
    // Index 1 goes to the device as 2, which is D3DBLEND_ONE, the value both blend states have in
    // the list below.
    set_blend_factors(1, 1);
    set_bilinear_filter(1);
    set_hw_spare_toggle(0);
    // Throws away what the three setters sent, so that the next check sees the reset alone.
    sent();
    reset_hw_render_states();
    std::vector<StateSend> want = {rs(host::D3DRENDERSTATE_SHADEMODE, host::D3DSHADE_GOURAUD),
                                   rs(host::D3DRENDERSTATE_CULLMODE, host::D3DCULL_NONE),
                                   rs(host::D3DRENDERSTATE_ZFUNC, host::D3DCMP_LESSEQUAL),
                                   rs(host::D3DRENDERSTATE_TEXTUREPERSPECTIVE, 1),
                                   rs(host::D3DRENDERSTATE_SPECULARENABLE, 0),
                                   rs(host::D3DRENDERSTATE_TEXTUREMAPBLEND, host::D3DTBLEND_MODULATE),
                                   rs(host::D3DRENDERSTATE_SRCBLEND, host::D3DBLEND_ONE),
                                   rs(host::D3DRENDERSTATE_DESTBLEND, host::D3DBLEND_ONE),
                                   ts(host::D3DTSS_MINFILTER, host::D3DTFG_LINEAR),
                                   ts(host::D3DTSS_MAGFILTER, host::D3DTFG_LINEAR)};
    // The toggles follow in the order filter, alpha blend, z buffer. The spare toggle was set too
    // but adds nothing to the list.
    want.insert(want.end(), ALPHA_ON.begin(), ALPHA_ON.end());
    want.push_back(rs(host::D3DRENDERSTATE_ZENABLE, 1));
    want.push_back(rs(host::D3DRENDERSTATE_ZWRITEENABLE, 1));
    EXPECT_EQ(sent(), want);
    // Again with everything off: the off states are sent all the same.
    set_bilinear_filter(0);
    set_alpha_blend(0);
    set_z_buffer(0);
    sent();
    reset_hw_render_states();
    const std::vector<StateSend> again = sent();
    // 8 fixed states, 2 for the filter, 7 for alpha blend off and 2 for the z buffer make 19, so
    // index 8 is the first filter state.
    ASSERT_EQ(again.size(), 8u + 2 + ALPHA_OFF.size() + 2);
    EXPECT_EQ(again[8], ts(host::D3DTSS_MINFILTER, host::D3DTFG_POINT));
    EXPECT_EQ(again.back(), rs(host::D3DRENDERSTATE_ZWRITEENABLE, 0));
}

TEST_F(RenderLayer, NestedScenesBeginAndEndOnce) {
    host::Device3D* device = get_hw_device();
    // Direct3D does not accept a second BeginScene inside a scene, so only the outermost pair may
    // reach the device. The count goes 1, 2 here and back through 1 to 0.
    hw_begin_scene();
    hw_begin_scene();
    EXPECT_TRUE(device->in_scene());
    hw_end_scene();
    EXPECT_TRUE(device->in_scene());
    EXPECT_EQ(get_hw_render_nesting(), 1);
    hw_end_scene();
    EXPECT_FALSE(device->in_scene());
    // An unbalanced end keeps the count at 0, so the next begin still opens a scene.
    hw_end_scene();
    EXPECT_EQ(get_hw_render_nesting(), 0);
    hw_begin_scene();
    EXPECT_TRUE(device->in_scene());
    hw_end_scene();
}

TEST(RenderLayerOverlay, TrianglesUnderTheOverlayCameraAreScaledOnACopy) {
    orbtest::HwLayerProbe probe;
    hw_display_size = {800, 480}; // a wider screen: the correction is not 1
    set_hw_screen_viewport(640, 480);
    push_hw_camera();
    ASSERT_NE(get_hw_overlay_flag(), 0u);
    const float correction = get_hw_aspect_correction();
    // The viewport's shape over the display's: (640 / 480) / (800 / 480) = 0.8.
    EXPECT_FLOAT_EQ(correction, 0.8f);
    VECTOR_3D quad[4] = {{-50, -20, 0}, {50, -20, 0}, {50, 20, 0}, {-50, 20, 0}};
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    // The array is set once for two draws. A correction written into it would be applied again by
    // the second draw, taking x from 50 to 40 and then to 32.
    set_hw_vertex_array(4, 1, quad);
    draw_hw_triangles(6, indices);
    draw_hw_triangles(6, indices);
    ASSERT_EQ(probe.draws.size(), 2u);
    EXPECT_FLOAT_EQ(quad[1].x, 50.0f) << "the caller's array is left alone";
    EXPECT_FLOAT_EQ(probe.draws[0].vertices[1].x, 50.0f * correction);
    ASSERT_EQ(probe.draws[1].screen.size(), probe.draws[0].screen.size());
    for (size_t i = 0; i < probe.draws[0].screen.size(); ++i)
        EXPECT_EQ(probe.draws[1].screen[i].sx, probe.draws[0].screen[i].sx) << "drawn twice, scaled once";
    // This test has no fixture, so the camera, the render layer and the display size, all global,
    // are put back by hand.
    pop_hw_camera();
    reset_hw_camera();
    reset_hw_render_layer();
    hw_display_size = {};
}

TEST(RenderLayerDebug, LinesAndBandsDrawUntexturedAndRestoreTheToggles) {
    orbtest::HwLayerProbe probe;
    gl_viewport(0, 0, 200, 200);
    set_perspective(90.0f, 1.0f, 1.0f, 100.0f);
    gl_matrix_mode(GL_MODELVIEW);
    gl_load_identity();
    set_bilinear_filter(1);
    set_alpha_blend(1);
    set_z_buffer(1);
    // With a field of 90 degrees, 5 units are visible to each side at a distance of 5, so the line
    // and the band below lie wholly in view.
    const float a[3] = {0, 0, -5}, b[3] = {2, 0, -5};
    draw_hw_debug_line(a, b, 0x00112233);
    ASSERT_EQ(probe.draws.size(), 1u);
    const orbtest::HwLayerDraw& line = probe.draws[0];
    EXPECT_EQ(line.texture, -1);
    // The flags are 0 or 1, so a sum of 0 means that all three are off, and the sum of 3 below
    // that all three are on again.
    EXPECT_EQ(line.filter + line.alpha_blend + line.z_buffer, 0) << "all three off for the draw";
    // A line is drawn as a thin triangle: a, b and a third point beside b. Here d is (2, 0, 0)
    // with length 2, so the third point lies 0.2 above b, at (2, 0.2, -5).
    ASSERT_EQ(line.vertices.size(), 3u);
    EXPECT_FLOAT_EQ(line.vertices[2].x, 2.0f); // b + 0.2 (-d.y, d.x, d.z) / |d|
    EXPECT_FLOAT_EQ(line.vertices[2].y, 0.2f);
    EXPECT_EQ(line.colours, std::vector<uint32_t>(3, 0x00332211)) << "bytes 33 22 11 as red, green, blue";
    EXPECT_EQ(get_bilinear_filter() + get_alpha_blend() + get_z_buffer(), 3) << "restored";

    const float c[3] = {0, 0, -5}, d[3] = {0, 4, -5};
    draw_hw_debug_band(c, d, 0xFFFFFF, 2.0f);
    ASSERT_EQ(probe.draws.size(), 2u);
    const std::vector<VECTOR_3D>& band = probe.draws[1].vertices;
    // The width of 2 gives h = 1, so the sides of the band run at x = 1 and x = -1. Corner 0
    // beside c and corner 2 beside d are opposite each other: the corners go round the band, and
    // the two triangles share the edge from 1 to 3.
    ASSERT_EQ(band.size(), 4u);
    EXPECT_FLOAT_EQ(band[0].x, 1.0f); // a - h n with n = (-1, 0)
    EXPECT_FLOAT_EQ(band[2].x, -1.0f);
    EXPECT_FLOAT_EQ(band[2].y, 4.0f);
    EXPECT_EQ(probe.draws[1].indices, (std::vector<uint32_t>{0, 1, 3, 1, 2, 3}));
    reset_hw_render_layer();
}

class HwCameraTest : public testing::Test {
protected:
    void SetUp() override {
        // The focal lengths and pixel positions expected below are worked out for this size, so a
        // test that changes it has to refresh the camera.
        hw_display_size = {640, 480};
        reset_hw_camera();
    }
    void TearDown() override {
        reset_hw_camera();
        reset_view_transitions();
        // Transitions take stopwatches from a global pool, so the pool is reset along with them
        // and the next test starts with all of it.
        orb::platform::reset_timer_state();
        hw_display_size = {};
    }
    std::vector<int32_t> gl_viewport_now() const {
        const int32_t* v = probe.context->viewport;
        return {v[0], v[1], v[2], v[3]};
    }
    // As a member it is built before SetUp and destroyed after TearDown, so the camera calls in
    // both run while it exists.
    orbtest::HwLayerProbe probe;
};

TEST_F(HwCameraTest, LensAndFocalLengthFollowTheFieldOfView) {
    set_hw_projection(45, 0.1f, 2000);
    // Half the height over the tangent of half the field of view: 240 / tan(22.5 degrees) =
    // 579.41, held as a negative number.
    EXPECT_NEAR(get_camera_focal_length(), -579.41125f, 1e-3);
    // 18 / tan(22.5 degrees) = 43.456. Setting that lens must lead back to 45 degrees, so the two
    // conversions are inverses.
    EXPECT_NEAR(get_hw_lens(), 43.456f, 1e-3);
    set_hw_lens(43.456f);
    EXPECT_NEAR(get_hw_fov(), 45.0f, 1e-3);
    hw_display_size = {1600, 1280};
    // The refresh takes up the new size. The focal length follows the height, not the width:
    // 579.41 * 1280 / 480 = 1545.1, where the width would give a factor of 2.5.
    refresh_hw_camera();
    EXPECT_NEAR(get_camera_focal_length(), -579.41125f * 1280 / 480, 1e-2);
}

TEST_F(HwCameraTest, ForcedAspectFitsThePictureInTheViewport) {
    // At 16:9 the picture is 640 wide and 360 high, which leaves 60 lines above and below; at 1:1
    // it is 480 wide with 80 columns on each side. A negative aspect forces nothing. The
    // correction is the picture's aspect over the display's 4:3, so 16:9 gives 4/3 and 1:1 gives
    // 0.75.
    const struct {
        float aspect;
        std::vector<int32_t> gl;
        float wanted_aspect, correction;
    } cases[] = {{16.0f / 9, {0, 60, 640, 360}, 16.0f / 9, 4.0f / 3},
                 {1.0f, {80, 0, 480, 480}, 1.0f, 0.75f},
                 {-1.0f, {0, 0, 640, 480}, 4.0f / 3, 1.0f}};
    set_hw_viewport(0, 0, 640, 480);
    for (const auto& c : cases) {
        set_hw_forced_aspect(c.aspect);
        EXPECT_EQ(gl_viewport_now(), c.gl) << c.aspect;
        HwCamera block;
        get_hw_camera_block(&block);
        EXPECT_NEAR(block.aspect, c.wanted_aspect, 1e-5) << c.aspect;
        EXPECT_NEAR(get_hw_aspect_correction(), c.correction, 1e-5) << c.aspect;
    }
    // The camera is applied whatever the device: the projection is the fitted one.
    float projection[16];
    gl_get_matrix(GL_PROJECTION, projection);
    // Element 5 is the vertical scale, the cotangent of half the 45 degree field, about 2.414.
    EXPECT_NEAR(projection[5], 1.0f / std::tan(45.0 * 3.14159265 / 360.0), 1e-4);
}

TEST_F(HwCameraTest, OverlayCameraNestsAndRestores) {
    const float eye[3] = {10, -20, 30}, target[3] = {0, 0, 0};
    // The outer pop has to bring this camera back; the inner one must not.
    set_hw_camera(eye, target, 0);
    push_hw_camera();
    push_hw_camera();
    EXPECT_EQ(hw_camera_depth(), 2);
    pop_hw_camera();
    EXPECT_EQ(get_hw_overlay_flag(), 1u) << "two pushes and one pop keep the overlay";
    float got_eye[3], got_target[3], roll;
    get_hw_camera(got_eye, got_target, &roll);
    // The overlay eye stands one focal length, 240 / tan(22.5 degrees), from the plane z = 0, and
    // this distance is what makes a unit there cover one pixel.
    EXPECT_FLOAT_EQ(got_eye[2], 579.41125f);
    // One unit of the plane z = 0 is one pixel from the centre.
    int32_t x = 0, y = 0;
    const float point[3] = {100, 50, 0};
    ASSERT_EQ(gl_project_point(point, &x, &y), 1);
    EXPECT_NEAR(x, 320 + 100, 1);
    EXPECT_NEAR(y, 240 + 50, 1);
    pop_hw_camera();
    EXPECT_EQ(get_hw_overlay_flag(), 0u);
    get_hw_camera(got_eye, got_target, &roll);
    EXPECT_FLOAT_EQ(got_eye[0], 10.0f);
    EXPECT_FLOAT_EQ(got_eye[2], 30.0f);
    // A camera change ends the overlay.
    push_hw_camera();
    // No pop follows the last push: changing the field of view clears the flag by itself.
    set_hw_fov(50);
    EXPECT_EQ(get_hw_overlay_flag(), 0u);
}

TEST_F(HwCameraTest, PointsOffTheViewArePlacedOnItsEdge) {
    set_hw_viewport(0, 0, 640, 480);
    const float eye[3] = {0, 0, 0}, target[3] = {0, 0, -1};
    set_hw_camera(eye, target, 0);
    double x = 0, y = 0;
    const double ahead[3] = {0, 0, -10};
    EXPECT_EQ(project_world_to_screen(ahead, &x, &y), 1);
    EXPECT_NEAR(x, 320, 1);
    EXPECT_NEAR(y, 240, 1);
    // Right of the view and ahead: on the right edge at 0.97 of the half width.
    const double right[3] = {100, 0, -10};
    // At depth 10 the view reaches 10 * tan(22.5 degrees) * 4 / 3 = 5.5 to each side, so x = 100
    // is far outside. The result 0 tells the caller that the point was moved to the edge, here to
    // 320 + 310.4 = 630.4.
    EXPECT_EQ(project_world_to_screen(right, &x, &y), 0);
    EXPECT_NEAR(x, 320 + 0.97 * 320, 1);
    EXPECT_NEAR(y, 240, 1);
    // Behind the eye and to the right: the division by a negative w turns it left, the negation back right.
    const double behind[3] = {5, 0, 10};
    EXPECT_EQ(project_world_to_screen(behind, &x, &y), 0);
    EXPECT_NEAR(x, 320 + 0.97 * 320, 1);
    EXPECT_NEAR(y, 240, 1);
    // Straight below, behind: x is 0, so it goes to the top or bottom edge, not to a division by 0.
    const double under[3] = {0, 10, 10};
    EXPECT_EQ(project_world_to_screen(under, &x, &y), 0);
    EXPECT_NEAR(x, 320, 1);
    // 0.97 * 240 = 232.8 from the centre; the absolute value accepts either the top or the bottom
    // edge.
    EXPECT_NEAR(std::fabs(y - 240), 0.97 * 240, 1);
}

TEST_F(HwCameraTest, TransitionsShrinkAndGrowOnTheClock) {
    // Time now moves only through advance_clock, so 500 of 1000 is exactly halfway, however long
    // the test takes to run.
    host::use_virtual_clock(1000);
    set_hw_viewport(0, 0, 640, 480);
    const auto rect = [] {
        std::vector<int32_t> r(4);
        get_hw_draw_rect(&r[0], &r[1], &r[2], &r[3]);
        return r;
    };
    // Each kind halfway and at its end, forward.
    const struct {
        // Kind 0 shrinks both ways towards the centre. Kinds 1 and 2 narrow the view against its
        // right and left edge, 3 and 4 against the edge at y = 0 and the one opposite. Kinds 5 and
        // 6 close on the centre in height alone or width alone.
        int32_t kind;
        // Sizes run down to 4, not to 0. Halfway the width is (640 + 4) / 2 = 322, placed at (640
        // - 322) / 2 = 159 when centred or at 640 - 322 = 318 against the right edge.
        std::vector<int32_t> half, end;
    } cases[] = {{0, {159, 119, 322, 242}, {318, 238, 4, 4}}, {1, {318, 0, 322, 480}, {636, 0, 4, 480}},
                 {2, {0, 0, 322, 480}, {0, 0, 4, 480}},       {3, {0, 0, 640, 242}, {0, 0, 640, 4}},
                 {4, {0, 238, 640, 242}, {0, 476, 640, 4}},   {5, {0, 119, 640, 242}, {0, 238, 640, 4}},
                 {6, {159, 0, 322, 480}, {318, 0, 4, 480}}};
    for (const auto& c : cases) {
        // The case before has left a strip 4 units thin, yet the expected halves are counted from
        // 640 by 480, so a transition starts from the full view and not from what is drawn now.
        start_view_transition(c.kind, 1000, 0);
        EXPECT_EQ(view_transition_active(), 1);
        host::advance_clock(500);
        step_view_transition();
        EXPECT_EQ(rect(), c.half) << c.kind;
        host::advance_clock(500);
        step_view_transition();
        EXPECT_EQ(rect(), c.end) << c.kind;
        EXPECT_EQ(view_transition_active(), 0) << c.kind;
    }
    // Reverse: starts at the end strip and ends at the full view.
    start_view_transition(1, 1000, 1);
    // A step with no time passed shows the first frame, which in reverse is the end strip of kind
    // 1.
    step_view_transition();
    EXPECT_EQ(rect(), (std::vector<int32_t>{636, 0, 4, 480}));
    host::advance_clock(1000);
    step_view_transition();
    EXPECT_EQ(rect(), (std::vector<int32_t>{0, 0, 640, 480}));
    // A duration of 0 ends at the first step.
    start_view_transition(3, 0, 0);
    step_view_transition();
    EXPECT_EQ(view_transition_active(), 0);
    EXPECT_EQ(rect(), (std::vector<int32_t>{0, 0, 640, 4}));
    restore_transition_viewport();
    EXPECT_EQ(rect(), (std::vector<int32_t>{0, 0, 640, 480}));
    // Starting one while another runs finishes the first: no stopwatch is lost.
    for (int i = 0; i < 40; ++i)
        start_view_transition(i % 7, 1000, 0);
    EXPECT_EQ(view_transition_active(), 1);
    finish_view_transition();
    EXPECT_EQ(view_transition_active(), 0);
    // A handle of 0 or more shows that a stopwatch could be had after 40 starts, all but the last
    // of them cut short by the next.
    EXPECT_GE(orb::platform::create_timer(), 0) << "stopwatches are still free";
}

} // namespace
