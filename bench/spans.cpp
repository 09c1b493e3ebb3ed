// Time per 640x480 frame of the software match display's span routines and of the mesh device's fans.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "gfx2d/packed_sprite.h"
#include "gfx2d/screen.h"
#include "gfx2d/trig.h"
#include "host/display.h"
#include "host/mesh.h"
#include "matchdisplay/ground_shapes.h"
#include "matchdisplay/spans.h"
#include "matchdisplay/sprite_list.h"
#include "presentation/cameras.h"

using namespace orb;
using namespace orb::matchdisplay;

namespace {

// An 8-bit 640x480 page, one byte a pixel, with the shared state the span routines work from: the
// sine tables, the screen format and a fixed camera. The camera is global, so each benchmark
// builds its own Page to start from the same view.
struct Page {
    Page() : pixels(640 * 480, 0) {
        gfx2d::build_sin_cos_tables();
        gfx2d::set_screen_format(0, 0);
        presentation::camera_x = 0;
        presentation::camera_height = 600;
        presentation::camera_z = -2500;
        presentation::camera_yaw = 700;
        presentation::camera_pitch = 1100;
    }
    std::vector<uint8_t> pixels;
};

// Texels run from 20 to 219, so zero never occurs unless a benchmark writes it in. With seed 1,
// texel 0 is 21 and texel 7 is 38.
std::vector<uint8_t> texture(int32_t side, int32_t seed) {
    std::vector<uint8_t> texels(static_cast<size_t>(side * side));
    for (int32_t i = 0; i < side * side; ++i)
        texels[i] = static_cast<uint8_t>((i * 31 + seed) % 200 + 20);
    return texels;
}

// The far edges lie at 640 and 480, one past the last column and row.
constexpr PolygonVertex FULL_PAGE[4] = {{0, 0}, {640, 0}, {640, 480}, {0, 480}};

void polygon_fill(benchmark::State& state) {
    Page page;
    for (auto _ : state) {
        // The walk leaves each row's ends in span_table, where ground also picks them up, so it
        // has to come before the fill. Both are timed.
        walk_polygon_edges(FULL_PAGE, 4);
        fill_polygon_spans(FULL_PAGE, 9, page.pixels.data(), 4);
        benchmark::DoNotOptimize(page.pixels.data());
    }
}
BENCHMARK(polygon_fill);

void ring_fill(benchmark::State& state) {
    Page page;
    for (int32_t row = 0; row < 480; ++row) {
        const double dy = (row - 240) / 240.0;
        // Half the ellipse's width on this row. Row 120 has dy = -0.5 and a half width of 277, so
        // the outer ends are 43 and 597 and the inner ones, 12 pixels in, 55 and 585.
        const auto outer = static_cast<int16_t>(320 * std::sqrt(std::max(0.0, 1 - dy * dy)));
        const auto inner = static_cast<int16_t>(outer - 12);
        outer_spans.ends[row][0] = static_cast<int16_t>(320 - outer);
        outer_spans.ends[row][1] = static_cast<int16_t>(320 + outer);
        span_table.ends[row][0] = static_cast<int16_t>(320 - inner);
        span_table.ends[row][1] = static_cast<int16_t>(320 + inner);
    }
    // The span tables are set once above, so only the fill is timed.
    for (auto _ : state) {
        fill_ring_spans(page.pixels.data(), 2, 477, 0, 479, 12);
        benchmark::DoNotOptimize(page.pixels.data());
    }
}
BENCHMARK(ring_fill);

// The whole page below row 40 is ground, half of it inside the pitch ellipse.
void ground(benchmark::State& state) {
    Page page;
    pitch_render_quality = static_cast<uint8_t>(state.range(0));
    const std::vector<uint8_t> pitch = texture(128, 1);
    const std::vector<uint8_t> grass = texture(128, 2);
    const PolygonVertex area[4] = {{0, 40}, {640, 40}, {640, 480}, {0, 480}};
    walk_polygon_edges(area, 4);
    // Saves the ground's spans before span_table is reused for the pitch; copying after the loop
    // below would mix the two.
    outer_spans = span_table;
    // The pitch covers 440 by 300 pixels, about 47% of the 640 by 440 ground. Other rows of
    // span_table still hold the ground's ends, which is why the call passes the row range 100 to
    // 399.
    for (int32_t row = 100; row < 400; ++row) {
        span_table.ends[row][0] = 100;
        span_table.ends[row][1] = 540;
    }
    int32_t origin[3];
    // Depends on the camera that Page has set. The camera stays still, so one conversion serves
    // every pass.
    to_camera_space(0, 0, 0, origin);
    for (auto _ : state) {
        map_ground(outer_spans, polygon_rows(area, 4), span_table, {100, 399}, pitch.data(), grass.data(),
                   page.pixels.data(), origin);
        benchmark::DoNotOptimize(page.pixels.data());
    }
}
BENCHMARK(ground)->Arg(1)->Arg(0)->ArgNames({"per_pixel"});

void ground_shape(benchmark::State& state) {
    Page page;
    const std::vector<uint8_t> shadow = texture(64, 3);
    // One entry for every pair of byte values, 65,536 in all, so no pair can index past the end.
    std::vector<uint8_t> blend(256 * 256);
    for (size_t i = 0; i < blend.size(); ++i)
        blend[i] = static_cast<uint8_t>(i * 7);
    for (auto _ : state) {
        scan_circle_spans(320, 240, 32, 32, page.pixels.data(), shadow.data(), 64, 64, blend.data());
        benchmark::DoNotOptimize(page.pixels.data());
    }
}
BENCHMARK(ground_shape);

void rotated_sprite(benchmark::State& state) {
    Page page;
    // Every fifth texel becomes zero, 820 of 4096. As 64 is not a multiple of 5, the zeros shift
    // one column to the right on each row and break up the rows at different places.
    std::vector<uint8_t> picture = texture(64, 4);
    for (size_t i = 0; i < picture.size(); i += 5)
        picture[i] = 0;
    const std::vector<uint8_t> sprite = gfx2d::encode_packed_sprite(picture.data(), 64, 64, 64, 0, 32, 32);
    int32_t angle = 0;
    for (auto _ : state) {
        draw_rotated_sprite(sprite.data(), 64, 64, 32, 32, 65536, 65536, angle, page.pixels.data(), 320, 240,
                            false);
        // The mask wraps the angle to 0 to 16383: 17 steps make 16949, which becomes 565. Since
        // 997 is odd, all 16,384 angles come up before one repeats, and the time averages over the
        // directions.
        angle = (angle + 997) & 16383;
        benchmark::DoNotOptimize(page.pixels.data());
    }
}
BENCHMARK(rotated_sprite);

void mesh_fan(benchmark::State& state) {
    host::Display* display = nullptr;
    host::create_display(&display);
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    desc.flags = host::DDSD_CAPS | host::DDSD_WIDTH | host::DDSD_HEIGHT | host::DDSD_PIXELFORMAT;
    desc.pixel_format.bit_count = 8;
    desc.pixel_format.flags = host::DDPF_RGB | host::DDPF_PALETTEINDEXED8;
    desc.width = 640;
    desc.height = 480;
    desc.caps = host::DDSCAPS_OFFSCREENPLAIN | host::DDSCAPS_3DDEVICE;
    host::Surface* target = nullptr;
    display->create_surface(&desc, &target);
    // The descriptor is reused, so the texture keeps the target's 8-bit palettised format and only
    // its size and caps change.
    desc.width = 64;
    desc.height = 64;
    desc.caps = host::DDSCAPS_TEXTURE;
    host::Surface* texels = nullptr;
    display->create_surface(&desc, &texels);
    host::MeshTexture* texture = nullptr;
    texels->query_texture(&texture);
    host::MeshSystem* mesh = nullptr;
    display->query_mesh_system(&mesh);
    host::MeshDevice* device = nullptr;
    mesh->create_device(host::MeshDeviceClass::Ramp, target, &device);
    host::MeshHandle handle = 0;
    // The handle is issued for one device, so the device must exist before the texture can be
    // selected.
    texture->get_handle(device, &handle);
    device->set_render_state(host::D3DRENDERSTATE_TEXTUREHANDLE, handle);
    device->begin_scene();
    host::TLVertex fan[4];
    // Each row is x, y, u, v. The 64-texel texture repeats 10 times across 640 pixels and 7.5
    // times down 480, which is one texel a pixel.
    const float corners[4][4] = {{0, 0, 0, 0}, {640, 0, 10, 0}, {640, 480, 10, 7.5f}, {0, 480, 0, 7.5f}};
    for (int i = 0; i < 4; ++i) {
        fan[i].sx = corners[i][0];
        fan[i].sy = corners[i][1];
        fan[i].tu = corners[i][2];
        fan[i].tv = corners[i][3];
    }
    // The scene is opened and closed once outside the loop, so only the draw calls are timed.
    for (auto _ : state)
        device->draw_primitive(host::D3DPT_TRIANGLEFAN, host::D3DVT_TLVERTEX, fan, 4, host::D3DDP_DONOTCLIP);
    device->end_scene();
    // Objects are released before the ones they were obtained from, with the display last. The
    // casts to the common base let one loop handle them all.
    for (host::DisplayObject* object :
         {static_cast<host::DisplayObject*>(device), static_cast<host::DisplayObject*>(mesh),
          static_cast<host::DisplayObject*>(texture), static_cast<host::DisplayObject*>(texels),
          static_cast<host::DisplayObject*>(target), static_cast<host::DisplayObject*>(display)})
        object->release();
}
BENCHMARK(mesh_fan);

} // namespace

BENCHMARK_MAIN();
