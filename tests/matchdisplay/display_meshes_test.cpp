// The ground's meshes of the generated data tree through the game's readers, drawn with the sky on the
// headless display: frames saved as PNGs, checked to be the same on a second run, and the loads freed
// without leaving device objects or tracked blocks behind.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "assetgen/palettes.h"
#include "base/fatal.h"
#include "base/heap.h"
#include "gfx2d/ilbm.h"
#include "gfx2d/palette.h"
#include "gfx2d/trig.h"
#include "host/mesh.h"
#include "host/paths.h"
#include "match/records.h"
#include "matchdisplay/display_meshes.h"
#include "matchdisplay/mesh_draw.h"
#include "matchdisplay/x_model_writer.h"
#include "platform/display_fixture.h"
#include "platform/files.h"
#include "platform/mesh_device.h"
#include "presentation/cameras.h"
#include "support/png.h"
#include "support/support.h"

using namespace orb;
using namespace orb::matchdisplay;
using namespace orb::platform;

namespace {

// 64-bit FNV-1a: each byte is xored in before the multiply, so the order of the bytes counts, and
// the product wraps at 64 bits. An empty vector gives the starting value.
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (uint8_t byte : bytes)
        hash = (hash ^ byte) * 0x100000001b3u;
    return hash;
}

// Camera placement and weather for one picture. Angles run 16384 to the full turn, so a yaw of
// 4096 is a quarter turn.
struct View {
    const char* name;
    int32_t x, height, z, yaw, pitch;
    int32_t weather;
};

class StadiumView : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_EQ(bring_up("/nm"), 1);
        gfx2d::build_sin_cos_tables();
    }
    // The meshes are freed while the display still stands, before the base class takes it down.
    // Tests that freed them already come through here too, so a second free must do no harm.
    void TearDown() override {
        free_display_meshes();
        mesh_display.mesh_ready = 0;
        DisplayTest::TearDown();
    }

    // Stores the weather and sets the palette before loading. A failed ASSERT leaves only this
    // helper: the calling test goes on with whatever was loaded.
    void load(int32_t weather) {
        match::match_state.conditions.weather_choice = static_cast<uint8_t>(weather);
        const assetgen::Palette palette = assetgen::match_palette(weather);
        gfx2d::set_palette_range_6bit(palette.data(), 0, gfx2d::PALETTE_SIZE);
        // Must come before the load, which is handed sky_name on the next line.
        select_sky_texture();
        ASSERT_EQ(load_display_meshes(nullptr, display_meshes.sky_name, &display_meshes.sky_picture), 1);
    }

    // Grass below, then the sky, the stadium and the posts as the frame draws them.
    std::vector<uint8_t> render(const View& view) {
        using namespace presentation;
        // The camera is global state and keeps these values after the call; the sky and the meshes
        // are both drawn from it.
        camera_x = view.x;
        camera_height = view.height;
        camera_z = view.z;
        camera_yaw = view.yaw;
        camera_pitch = view.pitch;
        uint8_t* page = platform::lock_surface(0);
        // Bands of 60 rows in indices 141, 142 and 143: row 0 gets 141, row 60 gets 142, row 180
        // is back at 141. The row table gives each start because a surface row may be longer than
        // 640 bytes.
        for (uint32_t y = 0; y < 480; ++y)
            std::memset(page + gfx2d::screen_info.pitch_row_table[y], 141 + static_cast<int>(y / 60) % 3,
                        640);
        // Drawn over the grass, so it has to follow the fill. These checks are EXPECTs because an
        // ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(draw_sky(page, display_meshes.sky_picture), 1);
        // The writing by hand ends here; the surface is given back before the mesh scene begins on
        // it.
        platform::unlock_surface(0, page);
        EXPECT_EQ(begin_mesh_scene(), 1);
        draw_meshes_hw();
        end_mesh_scene();
        platform::flip_screen();
        const host::Frame& shown = headless().capture();
        const std::string folder = orbtest::bin_dir() + "/screenshots";
        host::make_directories(folder);
        // The file is named after the view alone, so a second render of the same view writes over
        // the first picture.
        EXPECT_TRUE(orbtest::write_png(folder + "/meshes_" + view.name + ".png", shown.width, shown.height,
                                       shown.rgb));
        // Returned as a copy, so one frame's pixels outlive the next capture.
        return shown.indices;
    }
};

const View views[] = {
    // Behind a goal: the four posts in front of the end stand and the scoreboard.
    {"goal", 3600, 420, 0, 4096, -250, 0},
    // Across the ground at the stands of one side.
    {"stands", 0, 700, -4500, 0, 300, 1},
    {"corner_wet", -3000, 900, 2000, -6000, 250, 2},
    {"wing_clear", 6000, 300, -5200, 2500, -100, 3},
    {"close_end", 10500, 500, 1600, 4096, 100, 0},
};

} // namespace

TEST_F(StadiumView, GeneratedTreeLoadsThroughTheGameReaders) {
    load(0);
    EXPECT_GT(display_meshes.stadium.quad_count, 1000);
    EXPECT_EQ(display_meshes.pitch.max_x, 9600);
    EXPECT_EQ(display_meshes.pitch.max_z, 6400);
    // The factors stretch the pitch mesh to the ground: 15800 / 6400 is 2.46875 along z, 24200 /
    // 9600 about 2.52 along x.
    EXPECT_DOUBLE_EQ(ground_scale.z_factor, 15800.0 / 6400);
    EXPECT_DOUBLE_EQ(ground_scale.x_factor, 24200.0 / 9600);
    for (const x_model_data* mesh : {&display_meshes.stadium, &display_meshes.goal_post,
                                     &display_meshes.behind_post, &display_meshes.sky}) {
        EXPECT_NE(mesh->clipped_triangle_data, nullptr);
        for (int32_t i = 0; i < mesh->material_count; ++i) {
            // A material with an empty name has no texture, so there is no handle to resolve.
            if (mesh->texture_data[i].texture_name[0] != '\0') {
                EXPECT_NE(host::resolve_texture(mesh->texture_data[i].texture_handle), nullptr)
                    << mesh->texture_data[i].texture_name;
            }
        }
    }
    // The goal posts stand clearly taller than the behind posts.
    EXPECT_GT(display_meshes.goal_post.max_y, display_meshes.behind_post.max_y * 3 / 2);
    // Every weather's sky picture decodes to the sky range.
    for (const char* name : SKY_PICTURES) {
        uint32_t size = 0;
        // The file and the decoded pixels are separate blocks, and this test frees both.
        void* file = platform::load_file(name, &size);
        gfx2d::LbmSize picture;
        uint8_t* pixels = gfx2d::decode_lbm(file, size, nullptr, name, &picture);
        EXPECT_EQ(picture.width, SKY_WIDTH);
        EXPECT_EQ(picture.height, SKY_HEIGHT);
        for (int32_t i = 0; i < SKY_WIDTH * SKY_HEIGHT; ++i)
            ASSERT_TRUE(pixels[i] >= 192 && pixels[i] <= 207) << name;
        base::free_memory(pixels);
        base::free_memory(file);
    }
}

// Both frames come from one load, so a difference can only come from state the first frame left
// behind. The checksum is printed, not compared with a stored value.
TEST_F(StadiumView, FramesOfTheStadiumAndSkyAreDrawnTheSameTwice) {
    for (const View& view : views) {
        load(view.weather);
        const std::vector<uint8_t> first = render(view);
        const std::vector<uint8_t> second = render(view);
        EXPECT_EQ(fnv1a(first), fnv1a(second)) << view.name;
        std::printf("meshes %s checksum 0x%016" PRIx64 "\n", view.name, fnv1a(first));
        EXPECT_EQ(display_meshes.stadium.dropped_polygons, 0) << view.name;
    }
}

// Walks 9 x 7 x 8 x 4 = 2016 camera placements and runs the transform and the clip without drawing
// the meshes.
TEST_F(StadiumView, ClipsFromEveryViewStayInsideTheirBuffers) {
    load(0);
    std::vector<uint8_t> page(640 * 480, 0);
    int views_with_stands = 0;
    for (int32_t x = -14000; x <= 14000; x += 3500)
        for (int32_t z = -9000; z <= 9000; z += 3000)
            for (int32_t yaw = 0; yaw < 16384; yaw += 2048)
                for (const int32_t pitch : {-3000, 0, 700, 4000}) {
                    presentation::camera_x = x;
                    presentation::camera_height = 600;
                    presentation::camera_z = z;
                    presentation::camera_yaw = yaw;
                    presentation::camera_pitch = pitch;
                    x_model_data& stadium = display_meshes.stadium;
                    // The transform reads the camera set just above and must run before the clip,
                    // which works on its results.
                    transform_x_model_vertices(&stadium);
                    clip_x_model(&stadium, 1);
                    ASSERT_EQ(stadium.dropped_polygons, 0);
                    ASSERT_LE(stadium.clipped_triangle_count, stadium.clipped_triangle_capacity);
                    ASSERT_LE(stadium.clipped_vertex_count, stadium.clipped_vertex_capacity);
                    for (int32_t i = 0; i < stadium.clipped_vertex_count; ++i) {
                        const MeshVertex& v = stadium.clipped_vertex_data[i];
                        ASSERT_GE(v.z, 0);
                    }
                    // Counts the views that kept some triangles. Without it, a clip that threw
                    // everything away would pass all the checks above.
                    views_with_stands += stadium.clipped_triangle_count > 0 ? 1 : 0;
                    // The sky never writes past the page (the page is exactly 640 x 480).
                    ASSERT_EQ(draw_sky(page.data(), display_meshes.sky_picture), 1);
                }
    EXPECT_GT(views_with_stands, 1000);
}

TEST_F(StadiumView, SkyScrollsWithPitchAndYawAndWraps) {
    load(3);
    const uint8_t* sky = display_meshes.sky_picture;
    std::vector<uint8_t> page(640 * 480, 0);
    struct Case {
        int32_t yaw, pitch;
    } cases[] = {{0, 0}, {1000, 300}, {16000, -500}, {5000, 100}, {9000, -4000}};
    for (const Case& c : cases) {
        using namespace presentation;
        camera_x = 0;
        camera_height = 400;
        camera_z = 0;
        camera_yaw = c.yaw;
        camera_pitch = c.pitch;
        // Sky pixels lie in 192 to 207, so a 0 left on the page marks a place the sky did not
        // touch.
        std::fill(page.begin(), page.end(), 0);
        ASSERT_EQ(draw_sky(page.data(), sky), 1);
        // Pitch moves the picture 0.28125 rows a unit: 300 gives row 84. A negative pitch wraps as
        // unsigned before the remainder: -500 gives -140, which lands on row 116, not on 100 as a
        // signed wrap would.
        const uint32_t row = static_cast<uint32_t>(static_cast<int32_t>(c.pitch * 14.0625 / 50)) % 240;
        // Yaw moves it 0.2109375 columns a unit: 1000 gives column 210, and 16000 gives 3375,
        // which wraps to 175.
        const uint32_t column =
            static_cast<uint32_t>(static_cast<int32_t>(c.yaw * 480 * 0.02197265625 / 50)) % 320;
        const int32_t last = sky_last_row(display_meshes.sky.bottom_row, c.pitch);
        ASSERT_GE(last, 1) << c.yaw << "," << c.pitch;
        // The first and last sky rows are compared in full. The 320 x 240 picture repeats both
        // across and down the page.
        for (const int32_t y : {0, last}) {
            const uint8_t* line = sky + ((row + y) % 240) * 320;
            for (int32_t x = 0; x < 640; ++x)
                ASSERT_EQ(page[y * 640 + x], line[(column + x) % 320]) << c.yaw << "," << c.pitch << " " << x;
        }
        // The row under the sky must be untouched; when the sky reaches row 479 there is none to
        // look at.
        if (last < 479) {
            EXPECT_EQ(page[(last + 1) * 640], 0);
        }
    }
    // The last row: the smaller of the mesh's bottom row and the horizon, never past the page, and
    // nothing at all when it is above the page.
    EXPECT_EQ(sky_last_row(480, -3000), 479);
    EXPECT_EQ(sky_last_row(100, -3000), 100);
    // A level camera puts the horizon at the middle of the 480 rows.
    EXPECT_EQ(sky_last_row(480, 0), 240);
    EXPECT_LT(sky_last_row(480, 3500), 0);
    presentation::camera_pitch = 4000; // looking at the ground: no sky
    std::fill(page.begin(), page.end(), 0);
    // Drawing no sky still counts as success and returns 1.
    ASSERT_EQ(draw_sky(page.data(), sky), 1);
    EXPECT_EQ(std::count(page.begin(), page.end(), 0), 640 * 480);
}

TEST_F(StadiumView, LoadingAndFreeingGivesBackEveryObjectAndBlock) {
    load(0);
    free_display_meshes();
    // The baseline is taken after one full load and free, so anything set up once and kept is not
    // mistaken for a leak.
    const size_t objects = host::live_display_objects();
    const uint32_t blocks = base::tracked_block_count();
    for (int i = 0; i < 4; ++i) {
        load(i);
        // Shows that the load did make device objects, without which the equal counts after the
        // free would prove nothing.
        EXPECT_GT(host::live_display_objects(), objects);
        free_display_meshes();
        EXPECT_EQ(host::live_display_objects(), objects);
        EXPECT_EQ(base::tracked_block_count(), blocks);
    }
}

// Loaded again once the mesh device has gone, the meshes load for their geometry alone, as with no display,
// instead of asking the device that has gone for their materials.
TEST_F(StadiumView, AfterTheDeviceIsReleasedTheMeshesLoadForTheirGeometryAlone) {
    load(0);
    EXPECT_EQ(mesh_display.mesh_ready, 1u);
    free_display_meshes();
    platform::release_mesh_objects();
    load(0);
    // The load itself brings the flag down to 0 and still reports success, which load() asserts.
    EXPECT_EQ(mesh_display.mesh_ready, 0u);
    EXPECT_TRUE(display_meshes.loaded);
}

TEST_F(StadiumView, AMeshOfOneTriangleEndsTheProgram) {
    orbtest::TempDir install;
    const std::string tree = orbtest::bin_dir();
    // The recursive copy makes the last folder of its target but not the parents, so "sw display"
    // has to exist first.
    std::filesystem::create_directories(install.path() + "/sw display");
    for (const char* folder : {"sw display/mesh", "sw display/gfx"})
        std::filesystem::copy(tree + "/" + folder, install.path() + "/" + folder,
                              std::filesystem::copy_options::recursive);
    XMeshSource one;
    one.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    one.triangles = {{0, 1, 2}};
    one.face_materials = {0};
    one.materials = {{1, 1, 1, ""}};
    one.texture_coords.assign(3, {0, 0});
    const std::string text = encode_x_mesh(one);
    // Replaces one mesh in an otherwise complete copy of the tree, so the refusal can be laid to
    // this file.
    install.write("sw display/mesh/post02.x", text);
    host::set_install_dir(install.path());
    try {
        load(0);
        // ADD_FAILURE does not return as FAIL would, so the paths are still reset below.
        ADD_FAILURE() << "a mesh without clip buffers was kept";
    } catch (const base::FatalError& error) {
        EXPECT_EQ(error.code, 0);
        EXPECT_EQ(error.sub_code, X_MESH_REFUSED);
    }
    // The install folder is a local of this test; the paths must stop pointing at it before it
    // goes.
    host::reset_paths();
}
