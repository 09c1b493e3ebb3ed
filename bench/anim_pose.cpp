// Posing a match's worth of figures: 41 men (two teams and the officials) a drawn frame, each on its own
// animation and frame, on the generated player model and animations.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/startup.h"
#include "assetgen/figure.h"
#include "figure_data.h"
#include "host/backend.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "host/paths.h"
#include "match/records.h"
#include "players/skeleton.h"

namespace {

using namespace orb::players;

void pose_frame(benchmark::State& state) {
    const std::string root = orbbench::load_generated_figure("orb99_bench_pose");
    if (root.empty()) {
        state.SkipWithError("cannot write the data");
        return;
    }
    static constexpr int32_t anims[] = {1, 2, 3, 4, 6, 7, 8, 9, 0, 194, 21, 40, 193, 155, 239, 46};
    orb::players::ModelInstance& figure = default_skeleton();
    orb::match::AnimSlot slots[41] = {};
    for (int i = 0; i < 41; ++i) {
        // Sixteen animations go round 41 men, so men 0, 16 and 32 share animation 1. The 7-frame
        // stagger in the loop below still sets neighbours in such a group 112 frames apart, before
        // the wrap to the animation's length.
        slots[i].anim = anims[i % 16];
        slots[i].time = 0;
    }
    int32_t frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < 41; ++i) {
            orb::match::AnimSlot& slot = slots[i];
            const uint32_t length = anim_length(*anim_table[slot.anim].paf);
            // Time moves on 16384 units a drawn frame and wraps to stay below the animation's
            // length, which must not be zero. On frame 0 man 1 gets 7 * 16384 = 114688 modulo his
            // length. The sum is unsigned, so a long run wraps at 2^32 instead of overflowing a
            // signed value.
            slot.time = static_cast<int32_t>((static_cast<uint32_t>(frame + i * 7) * 16384u) % length);
            const float position[3] = {float(i * 100), 0.0f, float(i * 50)};
            build_player_pose(figure, slot, position, 0.1f * i, nullptr, 0);
        }
        // The 41 poses are built in turn on one shared figure, and this keeps the compiler from
        // dropping work whose result nothing else reads.
        benchmark::DoNotOptimize(figure.render_records);
        ++frame;
    }
    // Seconds per frame of 41 figures.
    state.counters["time_per_frame"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    reset_player_anims();
    free_player_model();
    std::filesystem::remove_all(root);
}
BENCHMARK(pose_frame);

} // namespace

BENCHMARK_MAIN();
