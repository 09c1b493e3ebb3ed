// Software frame time at 640 x 480: each layer of the frame (match_frame_scenes.h) and the whole frame,
// over the `bounce` scene, or the scene ORB99_FRAME_SCENE names. Run with --benchmark_repetitions=20 for the
// medians.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "../tests/presentation/match_frame_scenes.h"
#include "app/layers.h"
#include "host/backend.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"

namespace {

void time_layer(benchmark::State& state, void (*draw)()) {
    for (auto _ : state) {
        draw();
        benchmark::ClobberMemory();
    }
}

// One tick's snapshot into a full ring, as every tick of a long match records it.
void time_recording(benchmark::State& state) {
    namespace p = orb::presentation;
    if (p::replay_buffer.node_count == 0)
        p::resize_replay_buffer(p::REPLAY_STARTUP_BUDGET);
    int32_t tick = 0;
    while (p::replay_frame_count() < p::replay_buffer.node_count)
        p::record_replay_frame(tick++);
    for (auto _ : state) {
        p::record_replay_frame(tick++);
        benchmark::ClobberMemory();
    }
}

// The viewer's frame: the replay scene is set up once, on the first run.
void time_replay_frame(benchmark::State& state, orbtest::ScriptedMatch* match) {
    static bool ready = false;
    if (!ready) {
        const orbtest::FrameScene* scene = orbtest::find_frame_scene("replay");
        ready = scene != nullptr && orbtest::play_to_scene(*scene, *match);
        if (!ready) {
            state.SkipWithError("the replay scene could not be set up");
            return;
        }
    }
    for (auto _ : state) {
        orb::presentation::render_match_frame();
        benchmark::ClobberMemory();
    }
}

} // namespace

int main(int argc, char** argv) {
    host::install_backend(std::make_unique<host::HeadlessBackend>());
    orb::app::connect_layers();
    host::use_virtual_clock(0);
    orbtest::FrameWorld world;
    orbtest::ScriptedMatch match;
    const char* wanted = std::getenv("ORB99_FRAME_SCENE");
    const std::string name = wanted != nullptr && *wanted != '\0' ? wanted : "bounce";
    const orbtest::FrameScene* scene = orbtest::find_frame_scene(name);
    if (!world.ready || scene == nullptr || !orbtest::play_to_scene(*scene, match)) {
        std::fprintf(stderr, "bench_match_frame: the %s scene could not be set up\n", name.c_str());
        return 1;
    }
    for (const orbtest::FrameLayer& layer : orbtest::frame_layers())
        benchmark::RegisterBenchmark((name + "/" + layer.name).c_str(), time_layer, layer.draw)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("bounce/record_replay_frame", time_recording)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("replay/whole_frame", time_replay_frame, &match)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
