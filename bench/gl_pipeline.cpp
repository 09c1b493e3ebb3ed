// Vertices a second through the GL-style layer's gl_draw_elements for 12,000-vertex arrays (unlit, lit by
// four lights, and with a fifth of the triangles cut by the view's edge), and the headless 3D device's
// fill rate for a textured 640 x 480 frame. The layer's driver counts the triangles it is handed, so the
// pipeline is timed without the rasteriser.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "host/device3d.h"
#include "host/display.h"
#include "hwdisplay/gl_layer.h"

using namespace orb::hwdisplay;

namespace {

constexpr int32_t COLUMNS = 100;
// With a limit of 12,000 this gives 120 rows. The arrays are handed over with a count of
// GL_MAX_VERTICES, so rows times columns must equal it; a limit that 100 does not divide would
// leave them short.
constexpr int32_t ROWS = GL_MAX_VERTICES / COLUMNS;

struct Counted {
    uint64_t vertices = 0;
};

// Takes the place of a device's draw and adds up the vertices it is handed, without reading them.
// `user` must point to the Counted set in the driver.
void count_draw(void* user, uint32_t, const host::TLVertex*, uint32_t count) {
    static_cast<Counted*>(user)->vertices += count;
}

// A grid of 12,000 vertices filling most of a 640 x 480 view at depth 10, and its triangles. With
// `clipped`, every fifth triangle takes one corner from beyond the right edge of the view.
struct Mesh {
    explicit Mesh(bool clipped) {
        for (int32_t r = 0; r < ROWS; ++r)
            for (int32_t c = 0; c < COLUMNS; ++c) {
                // At depth 10 a 45 degree view reaches about 4.14 up and, at 4:3, 5.52 sideways,
                // so a grid of 3.8 by 5 fits inside it. The depth varies in steps of 0.01 over
                // seven columns, so the vertices do not share one plane.
                positions.push_back(-5.0f + 10.0f * float(c) / (COLUMNS - 1));
                positions.push_back(-3.8f + 7.6f * float(r) / (ROWS - 1));
                positions.push_back(-10.0f - 0.01f * float(c % 7));
                normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
            }
        int32_t triangle = 0;
        for (int32_t r = 0; r + 1 < ROWS; ++r)
            for (int32_t c = 0; c + 1 < COLUMNS; ++c) {
                // Each cell's corners are a and b on row r, d and e on the next. The first cell
                // gives triangles 0, 1, 101 and 0, 101, 100, both wound the same way. In all there
                // are 119 * 99 * 2 = 23,562 triangles.
                const uint32_t a = uint32_t(r * COLUMNS + c), b = a + 1, d = a + COLUMNS, e = d + 1;
                const uint32_t first[3] = {a, b, e}, second[3] = {a, e, d};
                for (const uint32_t* t : {first, second}) {
                    uint32_t corner = t[2];
                    // The far corner of the row's last column lies past the right edge at x = 5.
                    if (clipped && ++triangle % 5 == 0)
                        corner = uint32_t(r * COLUMNS + COLUMNS - 1);
                    indices.insert(indices.end(), {t[0], t[1], corner});
                }
            }
        // Moving the last column's x from 5 to 9 puts it outside the view; in row 0 that is
        // element 99 * 3 = 297. The vertices are shared, so the ordinary triangles of the last
        // column of cells are cut as well as the redirected ones.
        if (clipped)
            for (int32_t r = 0; r < ROWS; ++r)
                positions[size_t(r * COLUMNS + COLUMNS - 1) * 3] = 9.0f;
    }
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<uint32_t> indices;
};

void run_pipeline(benchmark::State& state, bool lit, bool clipped) {
    auto context = gl_new_context();
    Counted counted;
    // The driver keeps a pointer to this local counter, so the context must not draw after this
    // function returns.
    context->driver.user = &counted;
    context->driver.draw = count_draw;
    gl_make_context_current(context.get());
    gl_viewport(0, 0, 640, 480);
    set_perspective(45.0f, 4.0f / 3.0f, 1.0f, 1000.0f);
    gl_matrix_mode(GL_MODELVIEW);
    // With an identity model view the mesh's positions are already eye coordinates, looking down
    // negative z.
    gl_load_identity();
    const Mesh mesh(clipped);
    if (lit) {
        const float colours[4][4] = {
            {0.8f, 0.8f, 0.7f, 1}, {0.3f, 0.2f, 0.1f, 1}, {0.2f, 0.3f, 0.1f, 1}, {0.1f, 0.1f, 0.3f, 1}};
        // A fourth component of 0 makes the first light directional; the other three have 1 and
        // stand at points, so their direction must be worked out for each vertex.
        const float positions[4][4] = {{-1, -1, 1, 0}, {2, -3, -6, 1}, {-2, 3, -6, 1}, {0, 0, -2, 1}};
        for (uint32_t i = 0; i < 4; ++i) {
            gl_light(GL_LIGHT0 + i, GL_POSITION, positions[i]);
            gl_light(GL_LIGHT0 + i, GL_DIFFUSE, colours[i]);
            gl_enable(GL_LIGHT0 + i);
        }
        // Just the second light fades with distance. By OpenGL's formula, with the default
        // constant term of 1, a vertex 4 units away gets 1 / (1 + 0.05 * 4), about 0.83 of its
        // light.
        const float fall_off = 0.05f;
        gl_light(GL_LIGHT0 + 1, GL_LINEAR_ATTENUATION, &fall_off);
        gl_enable(GL_LIGHTING);
        gl_begin_scene();
        gl_normal_array(GL_MAX_VERTICES, 1, mesh.normals.data());
    }
    // The layer is given pointers into the mesh, which therefore has to live until the last draw.
    gl_vertex_array(GL_MAX_VERTICES, 1, mesh.positions.data());
    for (auto _ : state) {
        gl_draw_elements(int32_t(mesh.indices.size()), mesh.indices.data());
        benchmark::DoNotOptimize(counted.vertices);
    }
    // The rate counts the 12,000 vertices of the array once a draw, not the 70,686 indices that
    // refer to them.
    state.counters["vertices/s"] =
        benchmark::Counter(double(state.iterations()) * GL_MAX_VERTICES, benchmark::Counter::kIsRate);
    state.counters["triangles"] = double(mesh.indices.size() / 3);
    // Compare this with three times the triangle count, 70,686, to see how culling and clipping
    // change what reaches the driver.
    state.counters["drawn vertices/draw"] = double(counted.vertices) / double(state.iterations());
    // The context is owned by this function and goes when it returns, so it must stop being the
    // current one first.
    gl_make_context_current(nullptr);
}

void unlit(benchmark::State& state) {
    run_pipeline(state, false, false);
}
void lit_by_four(benchmark::State& state) {
    run_pipeline(state, true, false);
}
void fifth_clipped(benchmark::State& state) {
    run_pipeline(state, false, true);
}
BENCHMARK(unlit)->Unit(benchmark::kMicrosecond);
BENCHMARK(lit_by_four)->Unit(benchmark::kMicrosecond);
BENCHMARK(fifth_clipped)->Unit(benchmark::kMicrosecond);

host::Surface* surface(host::Display* display, uint32_t width, uint32_t height, uint32_t caps, uint32_t bits,
                       bool depth) {
    // The flags name the fields that are filled in. The result starts as null, and the caller has
    // to test for that before using the surface.
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    desc.flags = host::DDSD_CAPS | host::DDSD_WIDTH | host::DDSD_HEIGHT | host::DDSD_PIXELFORMAT;
    desc.width = width;
    desc.height = height;
    desc.caps = caps;
    desc.pixel_format.bit_count = bits;
    if (depth) {
        desc.pixel_format.flags = host::DDPF_ZBUFFER;
    } else {
        desc.pixel_format.flags = host::DDPF_RGB;
        // The masks give red the top five bits, green the middle six and blue the low five, which
        // together fill the 16 bits.
        desc.pixel_format.red_mask = 0xF800;
        desc.pixel_format.green_mask = 0x07E0;
        desc.pixel_format.blue_mask = 0x001F;
    }
    host::Surface* made = nullptr;
    display->create_surface(&desc, &made);
    return made;
}

// Two triangles over a 640 x 480 565 page, textured from a 256 x 256 565 texture, depth tested.
void device_fill(benchmark::State& state) {
    host::Display* display = nullptr;
    host::create_display(&display);
    host::Surface* target =
        surface(display, 640, 480, host::DDSCAPS_OFFSCREENPLAIN | host::DDSCAPS_3DDEVICE, 16, false);
    host::Surface* depth = surface(display, 640, 480, host::DDSCAPS_OFFSCREENPLAIN, 16, true);
    host::Surface* texture = surface(display, 256, 256, host::DDSCAPS_TEXTURE, 16, false);
    host::Device3D* device = nullptr;
    // The tests run left to right, so the device is created just when all three surfaces exist.
    if (target == nullptr || depth == nullptr || texture == nullptr ||
        host::Device3D::create(target, depth, &device) != host::DD_OK) {
        state.SkipWithError("no device");
        return;
    }
    device->set_viewport(host::Viewport3D{0, 0, 640, 480, 0, 1});
    device->set_texture(0, texture);
    device->set_render_state(host::D3DRENDERSTATE_ZENABLE, 1);
    device->set_render_state(host::D3DRENDERSTATE_ZWRITEENABLE, 1);
    device->set_texture_stage_state(0, host::D3DTSS_MAGFILTER, host::D3DTFG_LINEAR);
    // Makes a vertex already in screen coordinates. Its reciprocal w falls with depth, from 0.83
    // at z = 0.2 to 0.625 at z = 0.6, so the texture has to be corrected for perspective down the
    // page.
    const auto vertex = [](float x, float y, float z, float u, float v) {
        host::TLVertex out;
        out.sx = x, out.sy = y, out.sz = z, out.rhw = 1.0f / (1.0f + z), out.colour = 0xFFE0E0E0;
        out.tu = u, out.tv = v;
        return out;
    };
    // The corners run round the page in order, as a fan needs: it draws 0, 1, 2 and 0, 2, 3. Four
    // textures across and three down are 1024 texels over 640 pixels and 768 over 480, the same
    // 1.6 both ways.
    const host::TLVertex quad[4] = {vertex(0, 0, 0.2f, 0, 0), vertex(640, 0, 0.2f, 4, 0),
                                    vertex(640, 480, 0.6f, 4, 3), vertex(0, 480, 0.6f, 0, 3)};
    for (auto _ : state) {
        device->begin_scene();
        // Depth is cleared to the far end, 1, so the quad at 0.2 to 0.6 lies in front of it on
        // each frame. The clear is part of the measured time.
        device->clear(host::D3DCLEAR_TARGET | host::D3DCLEAR_ZBUFFER, 0, 1.0f);
        device->draw_primitive(host::D3DPT_TRIANGLEFAN, host::D3DFVF_TLVERTEX, quad, 4, 0);
        device->end_scene();
    }
    state.counters["pixels/s"] =
        benchmark::Counter(double(state.iterations()) * 640 * 480, benchmark::Counter::kIsRate);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Release runs in the reverse of the order of creation, so the device goes before the surfaces
    // it draws with, and the display last.
    device->release();
    texture->release();
    depth->release();
    target->release();
    display->release();
}
BENCHMARK(device_fill)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
