// A small scene drawn by the span routines and the mesh device into the headless display's page: the
// shown frame is compared with a checksum of this test's own earlier output and saved as a PNG.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <vector>

#include "gfx2d/packed_sprite.h"
#include "gfx2d/palette.h"
#include "gfx2d/palette_map.h"
#include "host/paths.h"
#include "matchdisplay/ground_shapes.h"
#include "matchdisplay/spans.h"
#include "matchdisplay/sprite_list.h"
#include "platform/display_fixture.h"
#include "presentation/cameras.h"
#include "support/png.h"
#include "support/support.h"

using namespace orb;
using namespace orb::matchdisplay;
using namespace orb::platform;

namespace {

// Hashes by XORing in each byte before multiplying, with the product wrapping modulo 2^64, so the
// result depends on the order of the bytes as well as their values. An empty vector returns the
// starting constant.
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (uint8_t byte : bytes)
        hash = (hash ^ byte) * 0x100000001b3u;
    return hash;
}

// Greens for the grass, white lines and their soft ramp, shadow tints, a stadium grey-blue and a kit.
gfx2d::Palette scene_palette() {
    // Zeroed first, so an index that nothing below sets stays black. Components run from 0 to 63,
    // the range set_palette_range_6bit is given.
    gfx2d::Palette palette{};
    const auto set = [&](int i, int r, int g, int b) {
        palette[i * 3] = static_cast<uint8_t>(r);
        palette[i * 3 + 1] = static_cast<uint8_t>(g);
        palette[i * 3 + 2] = static_cast<uint8_t>(b);
    };
    set(11, 20, 36, 56);
    // Three ramps of eight, matching the texels made in the test: 20 to 27 for the grass, 30 to 37
    // for the pitch, 100 to 107 for the stadium texture.
    for (int i = 0; i < 8; ++i) {
        set(20 + i, 6 + i, 22 + i, 6);
        set(30 + i, 10 + i, 32 + i, 8);
        set(100 + i, 30 + 3 * i, 32 + 3 * i, 40 + 2 * i);
    }
    set(12, 63, 63, 63);
    set(128, 62, 62, 60);
    // Indices 129 to 136 darken from near white (56, 60, 54) to green (21, 39, 12).
    for (int i = 0; i < 8; ++i)
        set(129 + i, 56 - 5 * i, 60 - 3 * i, 54 - 6 * i);
    set(51, 8, 16, 4);
    set(60, 60, 10, 10);
    set(61, 63, 60, 20);
    // Applied last, so a shared entry wins over a colour set above at the same index.
    gfx2d::palette_map::apply_shared_entries(palette.data());
    return palette;
}

class SceneDisplay : public DisplayTest {};

// The order of drawing is the layering: sky, ground, line, shadows and men go straight into the
// locked page, then the band and roof go through the mesh device once the page is unlocked. The
// frame is captured only after the flip.
TEST_F(SceneDisplay, GroundMarkingsShapesSpritesAndMeshFans) {
    ASSERT_EQ(bring_up("/nm"), 1);
    gfx2d::build_sin_cos_tables();
    const gfx2d::Palette palette = scene_palette();
    gfx2d::set_palette_range_6bit(palette.data(), 0, gfx2d::PALETTE_SIZE);
    presentation::camera_x = 0;
    presentation::camera_height = 700;
    presentation::camera_z = -2600;
    presentation::camera_yaw = 600;
    presentation::camera_pitch = 1300;
    pitch_render_quality = 1;

    std::vector<uint8_t> grass(128 * 128);
    std::vector<uint8_t> pitch(128 * 128);
    for (int v = 0; v < 128; ++v)
        for (int u = 0; u < 128; ++u) {
            // The remainder keeps this within 20 to 27: u 10, v 5 gives 135 >> 3 = 16, and so 20.
            grass[v * 128 + u] = static_cast<uint8_t>(20 + ((u * 7 + v * 13) >> 3) % 8);
            // Bands of 16 rows alternate between shades 30 to 33 and 34 to 37.
            pitch[v * 128 + u] = static_cast<uint8_t>(30 + ((v / 16) % 2) * 4 + (u * 3 + v) % 4);
        }
    std::vector<uint8_t> shadow(16 * 16);
    // A disc of ones about the centre 7.5. The outermost rows and columns stay 0, since 7.5
    // squared is 56.25, already over the limit.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            shadow[y * 16 + x] = (x - 7.5) * (x - 7.5) + (y - 7.5) * (y - 7.5) < 56 ? 1 : 0;
    std::vector<uint8_t> tint(2 * 256);
    // The first 256 entries leave a colour as it is, the second 256 turn every colour into 51; the
    // shadow mask holds just 0 and 1.
    for (int p = 0; p < 256; ++p) {
        tint[p] = static_cast<uint8_t>(p);
        tint[256 + p] = 51;
    }
    std::vector<uint8_t> kit(12 * 30, 0);
    // A round head of 61 in the top six rows, then a body of 60 in columns 2 to 9. The rest stays
    // 0.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 12; ++x)
            if (y < 6 ? (x - 5.5) * (x - 5.5) + (y - 3) * (y - 3) < 9 : (x > 1 && x < 10))
                kit[y * 12 + x] = y < 6 ? 61 : 60;
    const std::vector<uint8_t> sprite = gfx2d::encode_packed_sprite(kit.data(), 12, 30, 12, 0, 6, 30);

    uint8_t* page = platform::lock_surface(0);
    std::vector<uint8_t> sky(640, 11);
    // Row starts come from the table because the page's rows need not be 640 bytes apart.
    for (int y = 0; y < 480; ++y)
        std::copy(sky.begin(), sky.end(), page + gfx2d::screen_info.pitch_row_table[y]);
    // The ground: a big quad below the horizon, with an ellipse of pitch texture about the middle.
    const PolygonVertex ground[4] = {{-20, 60}, {660, 60}, {660, 480}, {-20, 480}};
    // The walk leaves its result in span_table, which must be copied to outer_spans before the
    // loop below overwrites rows 160 to 340 with the ellipse.
    ASSERT_NE(walk_polygon_edges(ground, 4), 0);
    outer_spans = span_table;
    // At dy 0 the half-width is 260, giving columns 60 to 580; at dy -90 and 90 it is 0 and both
    // ends meet at 320.
    for (int dy = -90; dy <= 90; ++dy) {
        const auto half = static_cast<int16_t>(260 * std::sqrt(1.0 - dy * dy / 8100.0));
        span_table.ends[250 + dy][0] = static_cast<int16_t>(320 - half);
        span_table.ends[250 + dy][1] = static_cast<int16_t>(320 + half);
    }
    int32_t origin[3];
    to_camera_space(0, 0, 0, origin);
    map_ground(outer_spans, polygon_rows(ground, 4), span_table, {160, 340}, pitch.data(), grass.data(), page,
               origin);
    // A white line with soft edges.
    const PolygonVertex line[4] = {{120, 300}, {520, 280}, {521, 290}, {121, 310}};
    walk_polygon_edges_soft(line, 4);
    fill_polygon_spans_soft(line, 128, page, 4);
    // Only the two long sides are softened, and they run in opposite directions: the first left to
    // right, the second right to left.
    draw_soft_edge(line[0], line[1], page, 0);
    draw_soft_edge(line[2], line[3], page, 1);
    // Shadows under three men, and the men.
    for (int i = 0; i < 3; ++i) {
        const int32_t x = -300 + 300 * i;
        draw_world_shape_c(x, 0, -600 + 200 * i, 60, page, shadow.data(), 16, 16, tint.data());
        int32_t at[3];
        int32_t sx = 0;
        int32_t sy = 0;
        to_camera_space(x, 0, -600 + 200 * i, at);
        project_point(at[0], at[1], at[2], &sx, &sy);
        // The size falls with depth: at[2] of 0 gives 262144, and 686 gives half that.
        const auto scale = static_cast<int32_t>(686.0 / (686 + at[2]) * 65536 * 4);
        draw_rotated_sprite(sprite.data(), 12, 30, 6, 30, scale, scale, 16384 - 300 * i, page, sx, sy,
                            i == 1);
    }
    platform::unlock_surface(0, page);

    // The stadium: a textured band and a flat roof through the mesh device.
    host::SurfaceDesc desc = mesh_display.texture_format.desc;
    // The description starts as a copy of the device's texture format, so the pixel format carries
    // over while the fields set here describe a 16 x 16 texture.
    desc.size = host::SURFACE_DESC_SIZE;
    desc.flags = host::DDSD_CAPS | host::DDSD_WIDTH | host::DDSD_HEIGHT | host::DDSD_PIXELFORMAT;
    desc.width = 16;
    desc.height = 16;
    desc.caps = host::DDSCAPS_TEXTURE | host::DDSCAPS_SYSTEMMEMORY;
    host::Surface* texture_surface = nullptr;
    ASSERT_EQ(display().direct_draw->create_surface(&desc, &texture_surface), host::DD_OK);
    host::SurfaceDesc locked;
    // The size must be filled in before the lock, which then supplies the surface pointer and
    // pitch used below.
    locked.size = host::SURFACE_DESC_SIZE;
    ASSERT_EQ(texture_surface->lock(nullptr, &locked, 0), host::DD_OK);
    // Every fourth row is a solid 107; the others hold slanting stripes of 100 to 105.
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            static_cast<uint8_t*>(locked.surface)[y * locked.pitch + x] =
                static_cast<uint8_t>(100 + (y % 4 == 0 ? 7 : (x / 2 + y) % 6));
    texture_surface->unlock(nullptr);
    host::MeshTexture* texture = nullptr;
    ASSERT_EQ(texture_surface->query_texture(&texture), host::DD_OK);
    host::MeshHandle handle = 0;
    texture->get_handle(mesh_display.device, &handle);
    mesh_display.mesh_ready = 1;
    begin_mesh_render_states();
    ASSERT_EQ(begin_mesh_scene(), 1);
    host::MeshDevice* device = mesh_display.device;
    device->set_render_state(host::D3DRENDERSTATE_TEXTUREHANDLE, handle);
    const auto vertex = [](float x, float y, float u, float v, uint32_t colour) {
        host::TLVertex made;
        made.sx = x;
        made.sy = y;
        made.tu = u;
        made.tv = v;
        made.colour = colour;
        return made;
    };
    // Texture coordinates beyond 1 ask for repeats: 12 across, and one and a half down.
    const host::TLVertex band[4] = {vertex(0, 20, 0, 0, 0xFFFFFFFF), vertex(639, 40, 12, 0, 0xFFFFFFFF),
                                    vertex(639, 75, 12, 1.5f, 0xFFFFFFFF),
                                    vertex(0, 62, 0, 1.5f, 0xFFFFFFFF)};
    EXPECT_EQ(
        device->draw_primitive(host::D3DPT_TRIANGLEFAN, host::D3DVT_TLVERTEX, band, 4, host::D3DDP_DONOTCLIP),
        host::DD_OK);
    // Handle 0 unbinds the texture, so the roof is drawn from vertex colours alone.
    device->set_render_state(host::D3DRENDERSTATE_TEXTUREHANDLE, 0);
    const uint32_t roof_colour = 0x00F0F0E8;
    // Only the first vertex carries the colour; it is the one all three triangles of the fan
    // share.
    const host::TLVertex roof[5] = {vertex(0, 10, 0, 0, roof_colour), vertex(200, 0, 0, 0, 0),
                                    vertex(640, 24, 0, 0, 0), vertex(639, 40, 0, 0, 0),
                                    vertex(0, 20, 0, 0, 0)};
    EXPECT_EQ(
        device->draw_primitive(host::D3DPT_TRIANGLEFAN, host::D3DVT_TLVERTEX, roof, 5, host::D3DDP_DONOTCLIP),
        host::DD_OK);
    EXPECT_EQ(end_mesh_scene(), 1);
    // The query gave a reference of its own, so texture and surface are each released.
    texture->release();
    texture_surface->release();
    platform::flip_screen();

    const host::Frame& shown = headless().capture();
    ASSERT_EQ(shown.width, 640u);
    ASSERT_EQ(shown.height, 480u);
    const std::string folder = orbtest::bin_dir() + "/screenshots";
    ASSERT_TRUE(host::make_directories(folder));
    // Saved before the checksum is compared, so a mismatch still leaves a picture to look at.
    EXPECT_TRUE(orbtest::write_png(folder + "/match_scene.png", shown.width, shown.height, shown.rgb));
    // Taken over the palette indices, while the PNG is written from the RGB values.
    const uint64_t checksum = fnv1a(shown.indices);
    std::printf("match scene checksum 0x%016" PRIx64 "\n", checksum);
    EXPECT_EQ(checksum, 0x5076b4c1048d2f98u);
}

} // namespace
