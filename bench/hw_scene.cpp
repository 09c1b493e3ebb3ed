// A match frame on the hardware display: both teams of 18 and the five umpires posed from their animations
// on the day ground (posed outside the timing), drawn by `draw_hw_scene` and flipped, on the headless 3D
// device at 640 x 480. Reports the triangles the GL-style layer hands the device each frame and the layer's
// share of the frame (the rest is the device's rasteriser), and the process's peak memory with the match's
// scene loaded. The data tree is ORB99_DATA, else the build's own beside the benchmark. With ORB99_BENCH_GL=1
// the frame is drawn on the window backend's OpenGL device instead (a display is needed; "gpu" says whether
// it drew there), its picture read back at the scene's end as the game's own frames are.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../tests/hwdisplay/posed_match.h"
#include "app/layers.h"
#include "host/device3d.h"
#include "host/device_list.h"
#include "host/mesh.h"
#include "host/paths.h"
#include "host/raster.h"
#include "host/sdl/sdl_backend.h"
#include "hwdisplay/gl_layer.h"
#include "hwdisplay/hw_display.h"
#include "hwdisplay/model_instance.h"
#include "hwdisplay/render_layer.h"
#include "hwdisplay/scene_lighting.h"
#include "hwdisplay/shadows.h"
#include "presentation/hw_scene.h"

namespace {

using namespace orb::hwdisplay;
using Clock = std::chrono::steady_clock;

uint32_t draws = 0;
uint32_t fixed_stream() {
    return (draws++ * 40503u + 7u) & 0xFFFF;
}

// Behind the centre, low over the ground, most of the men in view.
SceneCamera camera{1, 300, 230, 2300, 7942, -200};
SceneCamera* fixed_camera() {
    return &camera;
}

// The device's own draw, timed and counted.
struct Timed {
    GlDriver inner;
    Clock::duration device{};
    uint64_t triangles = 0;
};
Timed timed;
void timed_draw(void*, uint32_t primitive, const host::TLVertex* vertices, uint32_t count) {
    const auto start = Clock::now();
    timed.inner.draw(timed.inner.user, primitive, vertices, count);
    timed.device += Clock::now() - start;
    timed.triangles += primitive == host::D3DPT_TRIANGLEFAN ? (count >= 3 ? count - 2 : 0) : count / 3;
}

std::string data_dir() {
    if (const char* given = std::getenv("ORB99_DATA"))
        return given;
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin").string();
}

bool on_gl() {
    const char* given = std::getenv("ORB99_BENCH_GL");
    return given != nullptr && std::string(given) == "1";
}

bool set_up() {
    static int ready = 0;
    if (ready != 0)
        return ready > 0;
    ready = -1;
    const std::string data = data_dir();
    if (!std::filesystem::exists(std::filesystem::path(data) / "3d display"))
        return false;
    const std::string scratch = std::filesystem::temp_directory_path() / "orb99_bench_hw_scene";
    std::filesystem::create_directories(scratch);
    setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
    if (on_gl())
        host::install_backend(host::make_sdl_backend());
    orb::app::connect_layers();
    host::device_list_host() = host::default_device_list(true);
    setup_hw_display(0, 0, 0, 1);
    host::set_install_dir(data);
    set_compressed_textures(1);
    load_match_figures();
    load_hw_models();
    scene.conditions = SceneConditions{1, 1, 0, 0, false, 1};
    uint8_t weather = 0;
    choose_stadium_folders(scene.conditions, weather, fixed_stream);
    set_default_render_states();
    load_sky_and_pitch();
    load_stadium();
    scene.hooks = SceneHooks{};
    scene.hooks.camera = fixed_camera;
    scene.hooks.overlay_pass = orb::presentation::hw_overlay_pass;
    create_match_models(scene.conditions, 18);
    ready = 1;
    return true;
}

uint32_t tick = 0;
void frame() {
    hw_begin_scene();
    gl_clear(0);
    draw_hw_scene();
    hw_end_scene();
    flip_hw_screen();
}

void posed_match_frame(benchmark::State& state) {
    if (!set_up()) {
        state.SkipWithError("no data tree: build it, or name it in ORB99_DATA");
        return;
    }
    GlContext* context = gl_current_context();
    if (context == nullptr || context->driver.draw == nullptr) {
        state.SkipWithError("no 3D device");
        return;
    }
    timed.inner = context->driver;
    context->driver.draw = timed_draw;
    pose_match_men(18, tick++);
    frame(); // the textures' first use
    timed.device = {};
    timed.triangles = 0;
    Clock::duration total{};
    for (auto _ : state) {
        // The pose belongs to the match's own frame work; the scene's draw and the flip are timed.
        state.PauseTiming();
        pose_match_men(18, tick++);
        state.ResumeTiming();
        const auto start = Clock::now();
        frame();
        total += Clock::now() - start;
    }
    context->driver = timed.inner;
    const double frames = static_cast<double>(state.iterations());
    state.counters["triangles"] = static_cast<double>(timed.triangles) / frames;
    state.counters["layer_share_%"] =
        total.count() > 0
            ? 100.0 * static_cast<double>((total - timed.device).count()) / static_cast<double>(total.count())
            : 0.0;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    host::Device3D* device = get_hw_device();
    state.counters["gpu"] = device != nullptr && device->on_gpu() ? 1 : 0;
}
BENCHMARK(posed_match_frame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
