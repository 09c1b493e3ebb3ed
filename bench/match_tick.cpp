// Headless match ticks per second over a whole scripted match: set up by the match set-up, then the toss,
// bounces, a goal, a behind and its kick-in, the quarter breaks, half time and the final siren, with the
// ball's flight prediction, the AI tick and the umpire paid for on every tick.
#include <benchmark/benchmark.h>

#include <memory>

#include "../tests/match/scripted_run.h"
#include "app/layers.h"
#include "host/backend.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"

namespace {

void scripted_match(benchmark::State& state) {
    host::install_backend(std::make_unique<host::HeadlessBackend>());
    orb::app::connect_layers();
    host::use_virtual_clock(0);
    orbtest::ScriptedWorld world;
    int64_t ticks = 0;
    for (auto _ : state) {
        orbtest::ScriptedMatch match;
        if (!orbtest::run_scripted_match(match))
            state.SkipWithError("the scripted match stopped short of the final siren");
        ticks += match.ticks;
        benchmark::DoNotOptimize(orb::match::match_state.ball.x);
    }
    state.counters["ticks_per_second"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
}

// From the first open play of a match, 6000 ticks of the players' own play with their figures and
// animations, started again from the same state each time.
void open_play(benchmark::State& state) {
    using namespace orb::match;
    host::install_backend(std::make_unique<host::HeadlessBackend>());
    orb::app::connect_layers();
    host::use_virtual_clock(0);
    orbtest::PlayerFigures figures;
    orbtest::ScriptedWorld world;
    orbtest::ScriptedMatch match;
    orbtest::start_scripted_match(1);
    if (!match.run_until(PHASE_OPEN_PLAY, 5000)) {
        state.SkipWithError("no open play");
        return;
    }
    static MatchState saved;
    saved = match_state;
    constexpr int TICKS = 6000;
    int64_t ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        match_state = saved;
        state.ResumeTiming();
        for (int i = 0; i < TICKS; ++i)
            match_update(match.ticks + i);
        ticks += TICKS;
        benchmark::DoNotOptimize(match_state.ball.x);
    }
    state.counters["ticks_per_second"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
}

// A whole computer match, nobody scripted: the officials, the set pieces and open play on every tick.
// Arguments: the seed and the quarters' minutes (a full-length match has 20).
void computer_match(benchmark::State& state) {
    const auto seed = static_cast<uint32_t>(state.range(0));
    const auto minutes = static_cast<int>(state.range(1));
    host::install_backend(std::make_unique<host::HeadlessBackend>());
    orb::app::connect_layers();
    host::use_virtual_clock(0);
    orbtest::PlayerFigures figures;
    orbtest::ScriptedWorld world;
    int64_t ticks = 0;
    for (auto _ : state) {
        int32_t played = 0;
        if (!orbtest::play_computer_match(seed, minutes, played, [](int32_t) { return true; }))
            state.SkipWithError("the computer match stopped short of the final siren");
        ticks += played;
        benchmark::DoNotOptimize(orb::match::match_state.ball.x);
    }
    state.counters["ticks_per_second"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(scripted_match);
BENCHMARK(computer_match)
    ->Args({7, 2})
    ->Args({1, 20})
    ->ArgNames({"seed", "minutes"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(open_play)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
