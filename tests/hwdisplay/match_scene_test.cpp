/*
 * Exercises the match scene end to end: the folders and sun it picks, the marker and arrow pools,
 * the texture passes, the draw order, the ball's lighting and the camera. The state under test is
 * global (scene, texture_passes, the render modes), so the Scene fixture resets it around a test.
 * Binding order matters: an instance whose texture is new adds a pass, and passes are drawn in
 * that order. SceneFrame adds a camera, a six-pass stadium and a probe; its drawing tests place
 * objects, call draw_hw_scene and compare what probe.draws recorded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gfx2d/screen.h"
#include "gfx2d/trig.h"
#include "hwdisplay/hw_camera.h"
#include "hwdisplay/match_scene.h"
#include "hwdisplay/render_layer.h"
#include "hwdisplay/scene_lighting.h"
#include "hwdisplay/shadows.h"
#include "hwdisplay/texture_table.h"
#include "matchdisplay/sprite_list.h"
#include "presentation/cameras.h"
#include "support/hw_layer_probe.h"

namespace {

using namespace orb::hwdisplay;

// One small triangle a texture, facing the scene camera at the origin.
ModelData model_on(std::initializer_list<const char*> textures) {
    ModelData model;
    model.version = 2;
    // Moves each further triangle one unit along x, so the meshes do not coincide: the second has
    // its corners at -4, 6 and 1.
    float shift = 0;
    for (const char* texture : textures) {
        ModelMesh mesh;
        mesh.texture_name = texture;
        mesh.second_name = "part";
        mesh.vertices = {-5 + shift, -5, 0, 5 + shift, -5, 0, shift, 5, 0};
        mesh.vertex_count = 3;
        mesh.texcoords = {0, 0, 1, 0, 0.5f, 1};
        mesh.texcoord_count = 3;
        // Both sides, so it shows whichever way it is turned.
        mesh.faces = {0, 2, 1, 0, 0, 1, 2, 0};
        mesh.face_count = 2;
        model.meshes.push_back(mesh);
        shift += 1;
    }
    // Kept equal to the length of the list, since the model carries the count separately.
    model.mesh_count = static_cast<int16_t>(model.meshes.size());
    return model;
}

// Doubles as the position in the fixed sequence: clearing it makes counting_random start again at
// 7, and its size tells how many numbers the code under test asked for.
std::vector<uint32_t> draws_taken;
// Repeats after twelve values, so an expected result can be worked out by hand from the order of
// the draws.
uint32_t counting_random() {
    const uint32_t values[] = {7, 13, 40000, 10000, 6, 9, 3, 60000, 2, 1, 0, 5};
    const uint32_t v = values[draws_taken.size() % std::size(values)];
    draws_taken.push_back(v);
    return v;
}

class Scene : public testing::Test {
protected:
    // The texture table, instances, shadows, lighting and scene outlive a test, so what an earlier
    // one left would shift pass numbers and flags here.
    void SetUp() override {
        reset_texture_table();
        reset_model_instances();
        reset_shadows();
        reset_scene_lighting();
        reset_match_scene();
        scene.hooks = SceneHooks{};
        draws_taken.clear();
    }
    // Frees what the scene's instances hold before reset_match_scene clears the scene that leads
    // to them.
    void TearDown() override {
        free_match_scene();
        reset_match_scene();
        reset_shadows();
        release_texture_passes();
        reset_texture_table();
    }
    // Textures of their own, so every pass selects a different slot.
    void textures(std::initializer_list<const char*> paths) {
        // One opaque white pixel is enough, as the tests look at slots and vertex colours and not
        // at the picture.
        const uint32_t white = 0xFFFFFFFF;
        for (const char* path : paths)
            load_texture_from_image(path, &white, 1, 1);
    }
};

TEST_F(Scene, FoldersAndSunByGroundTimeWeatherAndGame) {
    struct Case {
        SceneConditions c;
        // Weather passed in; 4 asks for a random one, and weather_after is what the call must
        // leave in its place.
        uint8_t weather;
        const char* stadium;
        const char* pitch;
        const char* sky;
        uint8_t weather_after;
        // Numbers drawn in total. This pins the order of the draws too, because one draw more or
        // less would give the later choices different values.
        size_t draws;
        uint32_t floodlit;
        uint32_t sun_flag;
        float sun_x, sun_z;
    };
    // Only these four conditions vary between the cases; the others keep their defaults.
    auto conditions = [](int ground, int time, int type, int round) {
        SceneConditions c;
        c.ground = ground;
        c.time_of_day = time;
        c.game_type = type;
        c.round = round;
        return c;
    };
    const char* S = "3d display\\stadia\\";
    const Case cases[] = {
        // Pitch 7 % 5, sky 13 % 5, then the sun from 40000 and 10000.
        {conditions(2, 2, 0, 0), 0, "southcliff\\normal\\", "pitch\\field\\", "sky\\eve\\", 0, 4, 0, 1,
         40000 * 1.5384616e-05f + 0.75f, -1.25f - 10000 * 7.692308e-06f},
        {conditions(0, 1, 0, 0), 3, "harbour\\normal\\", "pitch\\field\\", "sky\\eve\\", 3, 4, 0, 1,
         40000 * 1.5384616e-05f + 0.25f, -0.75f - 10000 * 7.692308e-06f},
        // A random weather is drawn first (7 & 3 = 3), then the folders and the sun.
        {conditions(1, 2, 0, 0), 4, "ironbark\\normal\\", "pitch\\lawn\\", "sky\\sunny\\", 3, 5, 0, 1,
         -1.25f - 10000 * 1.5384616e-05f, -1.25f - 6 * 7.692308e-06f},
        {conditions(6, 2, 0, 0), 1, "orb\\dull\\", "pitch\\field_dull\\", "sky\\dull\\", 1, 4, 0, 1,
         40000 * 1.5384616e-05f + 0.75f, -1.25f - 10000 * 7.692308e-06f},
        // Night: one draw thrown away; the sun is left as it was.
        {conditions(3, 0, 0, 0), 2, "redgum\\night\\", "pitch\\muddy_night\\", "sky\\night_1\\", 2, 1, 1, 0,
         9, 9},
        // The grand final keeps its folders and a day sky, at night too, and leaves the lights alone.
        {conditions(4, 0, 6, 5), 0, "lakeside\\GrandFinal\\", "pitch\\Grand_Final\\", "sky\\sunny3\\", 0, 1,
         7, 5, 9, 9},
        {conditions(4, 0, 6, 4), 0, "lakeside\\night\\", "pitch\\muddy_night\\", "sky\\night_1\\", 0, 1, 1, 0,
         9, 9},
        // A time of day outside 0 to 2 gets the fixed sun without drawing.
        {conditions(5, 3, 0, 0), 0, "dome\\normal\\", "pitch\\field\\", "sky\\eve\\", 0, 2, 0, 1, -1, 1},
    };
    // For the first case the draws are 7, 13, 40000 and 10000: 7 % 5 = 2 gives the field pitch, 13
    // % 5 = 3 the eve sky, then the sun's x is 0.61538 + 0.75 = 1.36538 and its z is -1.25 -
    // 0.07692 = -1.32692.
    for (const Case& c : cases) {
        draws_taken.clear();
        // Marker values that a real choice does not give here: a 9 in the sun, a 5 in sun_flag or
        // a 7 in floodlight_flag afterwards shows that the call left it alone, as the grand final
        // row expects.
        scene.sun[0] = scene.sun[1] = scene.sun[2] = 9;
        scene.sun_flag = 5;
        floodlight_flag = 7;
        // A copy, because the call writes the drawn weather back through its argument and the
        // table is const.
        uint8_t weather = c.weather;
        choose_stadium_folders(c.c, weather, counting_random);
        const std::string where = c.stadium;
        EXPECT_EQ(std::string(scene.stadium_folder), S + where) << where;
        EXPECT_EQ(std::string(scene.pitch_folder), S + std::string(c.pitch)) << where;
        EXPECT_EQ(std::string(scene.sky_folder), S + std::string(c.sky)) << where;
        EXPECT_EQ(weather, c.weather_after) << where;
        EXPECT_EQ(draws_taken.size(), c.draws) << where;
        EXPECT_EQ(floodlight_flag, c.floodlit) << where;
        EXPECT_EQ(scene.sun_flag, c.sun_flag) << where;
        EXPECT_NEAR(scene.sun[0], c.sun_x, 1e-5) << where;
        EXPECT_NEAR(scene.sun[2], c.sun_z, 1e-5) << where;
        // The height is 1.5 whenever a sun is chosen, including the fixed one, and keeps the 9 at
        // night and in the grand final.
        EXPECT_FLOAT_EQ(scene.sun[1], c.sun_flag == 1 ? 1.5f : 9.0f) << where;
    }
}

TEST_F(Scene, PlacingMarkers) {
    // One model serves the whole pool, so any marker index would show the same vertices.
    ModelData marker = model_on({"mark.tga"});
    for (ModelData*& m : scene.marker_models)
        m = &marker;
    scene.mark_ring_model = &marker;
    rebuild_marker_pool();
    // Fixed point with 16 fraction bits; 65536 * 10 is 10 and ends up as 1000 scene units, a
    // factor of 100.
    const int32_t point[2] = {65536 * 10, -65536 * 20};
    struct Case {
        float age;
        uint32_t colour;
    };
    // The grey falls by 60 a unit of age: 255 - 60 = 195 = 0xC3 at 1.0, and 60 * 4.25 = 255
    // reaches black. At 6.0 it must stay at black and not wrap. The alpha of 0xC0 does not fade.
    for (const Case& c :
         {Case{0, 0xC0FFFFFF}, Case{1.0f, 0xC0C3C3C3}, Case{4.25f, 0xC0000000}, Case{6.0f, 0xC0000000}}) {
        place_fading_marker(point, 42, 2.0f, c.age);
        // The entries of passes are indexes into batches, so the first one leads to the batch that
        // holds this marker's only triangle.
        const RenderBatch& b = scene.markers[42].batches[scene.markers[42].passes[0]];
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ(b.colours[v], c.colour) << c.age;
    }
    const ModelInstance& placed = scene.markers[42];
    EXPECT_EQ(placed.active, 1u);
    // The point in scene units, the width along x and z, 2 above the ground; stored (-x, -y, z).
    const VECTOR_3D& first = placed.batches[placed.passes[0]].vertices[0];
    // The model's first corner is (-5, -5, 0). Width 2 makes x 1000 - 10 = 990, and the height is
    // -5 + 2 = -3, which is stored as 3.
    EXPECT_NEAR(first.x, -(1000 - 10), 1e-3);
    EXPECT_NEAR(first.y, 3.0f, 1e-3);
    EXPECT_NEAR(first.z, -2000, 1e-3);

    // The model is a local of this test while the scene outlives it, so the pointers must go
    // before the test returns.
    for (ModelData*& m : scene.marker_models)
        m = nullptr;
    scene.mark_ring_model = nullptr;
    free_marker_pool();
}

// The toss drops the pass the coin added and nothing else: a coin sharing a texture bound before it must
// leave the last pass, here the away team's guernsey, in the table.
TEST_F(Scene, TheTossDropsOnlyThePassTheCoinAdded) {
    // Full paths, since an instance joins its folder to the mesh's texture name: nullptr stands
    // for the common textures folder and "away\\" for the team's.
    textures({"3d display\\textures\\MARKERS.TGA", "away\\GUERNSEY.TGA", "3d display\\textures\\COIN.TGA"});
    ModelData markers = model_on({"markers.tga"});
    ModelData guernsey = model_on({"guernsey.tga"});
    struct Case {
        const char* coin_texture;
        int32_t passes_after_rebuild;
    };
    // A coin on markers.tga finds its texture among the two passes and adds none; one on coin.tga
    // adds a third.
    const Case cases[] = {{"markers.tga", 2}, {"coin.tga", 3}};
    for (const Case& c : cases) {
        // Bound in this order so that the guernsey is the last row, the one a drop too many would
        // remove.
        ModelInstance marker, player;
        create_static_instance(marker, "marker.tfk", nullptr, &markers);
        create_static_instance(player, "player.tfk", "away\\", &guernsey);
        ASSERT_EQ(texture_passes.count, 2);
        ModelData coin = model_on({c.coin_texture});
        scene.coin_model = &coin;
        reset_phase_object();
        EXPECT_EQ(texture_passes.count, c.passes_after_rebuild) << c.coin_texture;
        // For the first coin this must change nothing, as the count is already 2; for the second
        // it takes the count from 3 back to 2.
        drop_last_texture_pass();
        ASSERT_EQ(texture_passes.count, 2) << c.coin_texture;
        EXPECT_STREQ(texture_passes.rows[1].path, "away\\GUERNSEY.TGA") << c.coin_texture;
        EXPECT_GE(texture_passes.rows[1].slot, 0) << c.coin_texture;
        // The instances go before the coin and the pass table are let go, so the next case starts
        // again from no passes and its count of 2 holds.
        free_instance(scene.coin, true);
        free_instance(marker, true);
        free_instance(player, true);
        scene.coin_model = nullptr;
        release_texture_passes();
    }
}

// Fixture for tests that draw a frame and look at the recorded draws or the resulting camera and
// render states.
class SceneFrame : public Scene {
protected:
    orbtest::HwLayerProbe probe;
    // A stadium with a triangle in each of six passes, and the depth-off passes.
    void six_passes(int32_t depth_off) {
        set_hw_projection(45.0f, 1.0f, 5000.0f);
        // Looking down at the origin from behind and above.
        scene.hooks.camera = [] {
            // Static, because the hook hands out a pointer that must stay good after it returns.
            // Resetting it on each call keeps changes written back by set_scene_camera out of the
            // next frame.
            static SceneCamera camera;
            camera = SceneCamera{};
            // Angles count 4096 to a quarter turn, so this is half a turn of yaw and the pitch
            // below is 22.5 degrees.
            camera.yaw = 8192;
            camera.pitch = 1024;
            camera.z = 100;
            return &camera;
        };
        textures({"3d display\\textures\\P0.TGA", "3d display\\textures\\P1.TGA",
                  "3d display\\textures\\P2.TGA", "3d display\\textures\\P3.TGA",
                  "3d display\\textures\\P4.TGA", "3d display\\textures\\P5.TGA"});
        // A mesh for each texture in the order p0 to p5, so the pass number equals the digit in
        // the name.
        stadium = model_on({"p0.tga", "p1.tga", "p2.tga", "p3.tga", "p4.tga", "p5.tga"});
        create_static_instance(scene.stadium, "stadium.tfk", nullptr, &stadium);
        transform_instance(scene.stadium);
        scene.depth_off_passes = depth_off;
        ShadowSetup setup;
        create_shadow_lists(setup);
        // Uses p1.tga, which already has a pass, so this instance does not add a seventh.
        pitch = model_on({"p1.tga"});
        pitch.meshes[0].second_name = "pitch_middle_R";
        ModelInstance pitch_instance;
        create_static_instance(pitch_instance, "pitch.tfk", nullptr, &pitch);
        read_pitch_corners(pitch_instance);
    }
    // Which slot each draw used and whether depth was on; shadows (at -3) as 's'.
    std::string order() {
        std::string out;
        for (const orbtest::HwLayerDraw& d : probe.draws) {
            // The stadium's triangles are built at heights -5 and 5, so the shadow height of -3
            // tells the two apart.
            const bool shadow = !d.vertices.empty() && d.vertices[0].y == SHADOW_HEIGHT;
            // Counts from the first pass's slot. This gives the pass number only while the six
            // textures sit in consecutive slots, hence the loading in one go by six_passes.
            out += shadow ? std::string("s") : std::to_string(d.texture - texture_passes.rows[0].slot);
            out += d.z_buffer != 0 ? "+" : "-";
        }
        return out;
    }
    // Members and not locals: scene.stadium is made from a pointer to its model and is still used
    // after six_passes returns.
    ModelData stadium, pitch;
};

TEST_F(SceneFrame, PassesDrawInOrderWithTheShadowsBetween) {
    struct Case {
        int32_t depth_off;
        const char* order;
    };
    // Passes below depth_off draw without depth, and the shadows come just before the last of
    // them: with 5, passes 0 to 3, then the shadows, then 4 without depth and 5 with it. A count
    // of 0 gives the same order as 1.
    for (const Case& c : {Case{1, "s-0-1+2+3+4+5+"}, Case{5, "0-1-2-3-s-4-5+"}, Case{0, "s-0-1+2+3+4+5+"}}) {
        probe.draws.clear();
        // Starts the pass numbers at zero again; otherwise the second case would not begin with a
        // fresh table.
        reset_texture_table();
        reset_model_instances();
        six_passes(c.depth_off);
        const float ground[3] = {0, 0, 0};
        add_round_shadow_large(ground, 3);
        draw_hw_scene();
        EXPECT_EQ(order(), c.order) << c.depth_off;
        free_instance(scene.stadium, true);
    }
}

TEST_F(SceneFrame, PoolsShowOnlyWhereAndWhenTheyArePlaced) {
    six_passes(3);
    ModelData markers = model_on({"p2.tga"});
    ModelData other = model_on({"p3.tga"});
    // Only the first marker model is on p2.tga; the others and the ring are on p3.tga. A pool is
    // drawn in the passes its first object has, so this puts marker 5 in a pass that is skipped.
    scene.marker_models[0] = &markers;
    for (int m = 1; m < MARKER_MODELS; ++m)
        scene.marker_models[m] = &other;
    scene.mark_ring_model = &other;
    rebuild_marker_pool();
    ModelData arrows = model_on({"p4.tga"});
    for (int i = 0; i < ARROW_POOL; ++i) {
        create_static_instance(scene.arrow1[i], "arrow1.tfk", nullptr, &arrows);
        create_static_instance(scene.arrow2[i], "arrow2.tfk", nullptr, &arrows);
    }
    // Takes the stadium's six draws out of the count but leaves its passes in the table, so p2 and
    // p4 remain passes 2 and 4.
    free_instance(scene.stadium, true);
    const int32_t point[2] = {0, 0};
    place_fading_marker(point, 0, 1.0f, 0);
    place_fading_marker(point, 5, 1.0f, 0); // pass 3: its pool's first object has none there
    place_arrow1_marker(point, 0, 0);
    place_arrow2_marker(point, 4, 1.0f);
    draw_hw_scene();
    // The marker in pass 2 (alpha on, filtering off) and both arrows in pass 4; the pass-3 marker never.
    ASSERT_EQ(probe.draws.size(), 3u);
    // Passes run upwards, so the first draw is the marker in pass 2, ahead of the arrows in pass
    // 4.
    EXPECT_EQ(probe.draws[0].alpha_blend, 1);
    EXPECT_EQ(probe.draws[0].filter, 0);
    // An arrow1 marker lasts for one frame: drawing it clears its active flag, so it has to be
    // placed again for the next.
    EXPECT_EQ(scene.arrow1[0].active, 0u);
    probe.draws.clear();
    draw_hw_scene();
    EXPECT_EQ(probe.draws.size(), 1u);
    // Without the markers flag nothing of the pools is drawn.
    scene.markers_flag = 0;
    probe.draws.clear();
    draw_hw_scene();
    EXPECT_TRUE(probe.draws.empty());
    for (ModelData*& m : scene.marker_models)
        m = nullptr;
    scene.mark_ring_model = nullptr;
    free_marker_pool();
    free_arrow_pools();
}

TEST_F(SceneFrame, TheBallIsLitOnlyAtNightAtDetailTwo) {
    // Wanted for the camera, projection and pass table; the stadium is freed at once so that the
    // ball is the only draw.
    six_passes(1);
    free_instance(scene.stadium, true);
    ModelData ball = model_on({"p2.tga"});
    create_static_instance(scene.ball, "ball.tfk", nullptr, &ball);
    transform_instance(scene.ball);
    scene.ball.active = 1;
    // A uniform map gives the same light wherever the ball stands.
    std::vector<uint32_t> dark(64 * 64, 0xFF404040u);
    build_light_map(dark.data(), 64, 64);
    struct Case {
        uint32_t detail;
        uint32_t floodlit;
        bool lit;
    };
    // Both conditions are needed, a detail of 2 or more and the floodlight flag: {3, 1} is lit,
    // while {1, 1} and {2, 0} are not.
    for (const Case& c : {Case{2, 1, true}, Case{1, 1, false}, Case{2, 0, false}, Case{3, 1, true}}) {
        scene.conditions.detail = c.detail;
        floodlight_flag = c.floodlit;
        // Sets a known mode before the frame, so the check after it can show that lighting the
        // ball put the mode back.
        set_hw_colour_mode(2, 0);
        probe.draws.clear();
        draw_hw_scene();
        ASSERT_EQ(probe.draws.size(), 1u);
        const uint32_t colour = probe.draws[0].screen[0].colour;
        // Lit, the white vertex comes down to 63, which is 255 * 64 / 256 cut to a whole number;
        // unlit it stays at 255.
        EXPECT_EQ(colour & 0xFF, c.lit ? 0x3Fu : 0xFFu) << c.detail << c.floodlit;
        EXPECT_EQ(get_hw_colour_mode(nullptr), 2u);
    }
}

TEST_F(SceneFrame, CameraClampsAndDefaultStates) {
    static SceneCamera camera;
    scene.hooks.camera = [] { return &camera; };
    struct Case {
        int32_t type;
        uint32_t override_flag, replay;
        int32_t x, z, x_after, z_after;
    };
    // Type 3 limits x to 9200 either way unless the override is set, and leaves z alone. Type 9
    // limits x to 10000 and z to 6800, and only in the replay view. Type 1 is not limited even
    // there.
    const Case cases[] = {{3, 0, 0, 9500, 7000, 9200, 7000},     {3, 1, 0, 9500, 7000, 9500, 7000},
                          {3, 0, 0, -9999, 0, -9200, 0},         {9, 0, 1, 12000, -7000, 10000, -6800},
                          {9, 0, 0, 12000, -7000, 12000, -7000}, {1, 0, 1, 12000, 7000, 12000, 7000}};
    for (const Case& c : cases) {
        camera = SceneCamera{};
        camera.type = c.type;
        camera.override_flag = c.override_flag;
        camera.replay_view = c.replay;
        camera.x = c.x;
        camera.z = c.z;
        camera.height = 150;
        set_scene_camera();
        // The limit is written back into the caller's camera, not just applied to the view.
        EXPECT_EQ(camera.x, c.x_after) << c.type << " " << c.x;
        EXPECT_EQ(camera.z, c.z_after) << c.type << " " << c.x;
        float eye[3], target[3], roll;
        get_hw_camera(eye, target, &roll);
        EXPECT_FLOAT_EQ(target[0], static_cast<float>(-c.x_after));
        EXPECT_FLOAT_EQ(target[1], -150.0f);
        // Level and unturned, the eye stands 100 behind the target.
        EXPECT_FLOAT_EQ(eye[2], static_cast<float>(c.z_after) - 100.0f);
        EXPECT_FLOAT_EQ(get_hw_fov(), 50.0f);
    }
    // A quarter turn of pitch looks straight down: the eye is above the target (up is -y).
    camera = SceneCamera{};
    camera.pitch = 4096;
    set_scene_camera();
    float eye[3], target[3], roll;
    get_hw_camera(eye, target, &roll);
    EXPECT_NEAR(eye[0], 0.0f, 1e-3);
    EXPECT_NEAR(eye[1], -100.0f, 1e-3);
    EXPECT_NEAR(eye[2], 0.0f, 1e-3);

    // Both are set to the opposite of the expected defaults, so the checks below cannot pass on
    // values that were already there.
    set_alpha_blend(1);
    set_bilinear_filter(0);
    set_default_render_states();
    uint32_t source = 0, destination = 0, colour = 0;
    get_blend_factors(&source, &destination);
    EXPECT_EQ(source, 4u);
    EXPECT_EQ(destination, 5u);
    EXPECT_EQ(get_hw_colour_mode(&colour), 2u);
    EXPECT_EQ(get_bilinear_filter(), 1);
    EXPECT_EQ(get_alpha_blend(), 0);
    EXPECT_EQ(get_hw_spare_toggle(), 0);
    float fov, near, far;
    get_hw_projection(&fov, &near, &far);
    // set_scene_camera had left the field of view at 50, so 45 here comes from the default states.
    EXPECT_FLOAT_EQ(fov, 45.0f);
    EXPECT_FLOAT_EQ(near, 100.0f);
    EXPECT_FLOAT_EQ(far, 40000.0f);
}

// The same match camera looks the same way on both displays: a point straight ahead of the software
// view lies at the 3D view's centre, and a point right of and above the view's line stays so.
TEST_F(SceneFrame, CameraLooksWhereTheSoftwareViewLooks) {
    namespace pres = orb::presentation;
    static SceneCamera camera;
    scene.hooks.camera = [] { return &camera; };
    // A global of the software display that other tests share; it is put back at the end.
    const uint32_t saved_row = orb::gfx2d::screen_info.centre_row;
    orb::gfx2d::screen_info.centre_row = 240;
    orb::gfx2d::build_sin_cos_tables();
    struct Case {
        int32_t yaw, pitch;
    };
    // Yaws from all four quarters, and pitches both up and down, so a wrong sign or a swapped axis
    // shows in at least one case.
    const Case cases[] = {{0, 0}, {4096, 300}, {9192, 700}, {12288, -200}, {2000, 1500}, {15000, 650}};
    for (const Case& c : cases) {
        // Well inside the 9200 and 6800 limits of the clamp test, so the 3D camera stays where the
        // software one stands.
        pres::camera_x = -2000, pres::camera_height = 600, pres::camera_z = 3000;
        // The mask brings the pitch of -200 into the table's range. Sine and cosine repeat each
        // turn, so the unmasked angles used below name the same directions.
        pres::camera_yaw = c.yaw & orb::gfx2d::ANGLE_MASK;
        pres::camera_pitch = c.pitch & orb::gfx2d::ANGLE_MASK;
        camera = SceneCamera{};
        camera.x = pres::camera_x, camera.height = pres::camera_height, camera.z = pres::camera_z;
        camera.yaw = pres::camera_yaw, camera.pitch = pres::camera_pitch;
        set_scene_camera();

        // Ahead, right and up of the software view in the game's world (height up).
        const double t = c.yaw * orb::gfx2d::RADIANS_PER_STEP, f = c.pitch * orb::gfx2d::RADIANS_PER_STEP;
        const double ahead[3] = {std::cos(f) * std::sin(t), -std::sin(f), std::cos(f) * std::cos(t)};
        const double right[3] = {std::cos(t), 0.0, -std::sin(t)};
        // The cross product of ahead and right. At zero yaw and pitch, ahead (0, 0, 1) and right
        // (1, 0, 0) give (0, 1, 0).
        const double up[3] = {ahead[1] * right[2] - ahead[2] * right[1],
                              ahead[2] * right[0] - ahead[0] * right[2],
                              ahead[0] * right[1] - ahead[1] * right[0]};
        // Projects one world point, given as distances along the view's own axes, through both
        // displays. The point is rounded to whole units, which is why the centre checks allow 2
        // pixels.
        const auto both = [&](double along, double across, double rise, int32_t* soft, double* hard) {
            const int32_t at[3] = {pres::camera_x, pres::camera_height, pres::camera_z};
            int32_t world[3];
            for (int i = 0; i < 3; ++i)
                world[i] = at[i] + static_cast<int32_t>(
                                       std::lround(along * ahead[i] + across * right[i] + rise * up[i]));
            int32_t view[3];
            orb::matchdisplay::to_camera_space(world[0], world[1], world[2], view);
            orb::matchdisplay::project_point(view[0], view[1], view[2], &soft[0], &soft[1]);
            // The scene stores (-x, -height, z).
            const double scene_point[3] = {-double(world[0]), -double(world[1]), double(world[2])};
            EXPECT_EQ(project_world_to_screen(scene_point, &hard[0], &hard[1]), 1) << c.yaw << " " << c.pitch;
        };
        int32_t soft[2];
        double hard[2];
        both(1500, 0, 0, soft, hard);
        EXPECT_NEAR(soft[0], 320, 2) << c.yaw << " " << c.pitch;
        EXPECT_NEAR(soft[1], 240, 2) << c.yaw << " " << c.pitch;
        EXPECT_NEAR(hard[0], 320, 2) << c.yaw << " " << c.pitch;
        EXPECT_NEAR(hard[1], 240, 2) << c.yaw << " " << c.pitch;
        // Screen rows grow downwards, so a point above the line has a row below 240. The margin of
        // 20 pixels is far more than rounding could cause.
        both(1500, 300, 200, soft, hard);
        EXPECT_GT(soft[0], 340) << c.yaw << " " << c.pitch;
        EXPECT_LT(soft[1], 220) << c.yaw << " " << c.pitch;
        EXPECT_GT(hard[0], 340) << c.yaw << " " << c.pitch;
        EXPECT_LT(hard[1], 220) << c.yaw << " " << c.pitch;
    }
    orb::gfx2d::screen_info.centre_row = saved_row;
}
} // namespace
