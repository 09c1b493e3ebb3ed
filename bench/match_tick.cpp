// Headless match ticks per second: the match the match tests use, players and carrier placed from the
// random stream, the ball kicked loose now and then so the flight prediction and the bounces are paid for.
#include <benchmark/benchmark.h>

#include <memory>

#include "../tests/match/match_fixture.h"
#include "host/backend.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "match/ball.h"

namespace {

using namespace orb::match;

// The carrier, or whoever is nearest, kicks the ball towards the middle.
void kick_loose() {
    MatchPlayer* kicker = player_at(match_state.roles.ball_carrier);
    if (kicker == nullptr)
        kicker = &team_player(0, 0);
    set_ball_carrier(nullptr);
    launch_kick(*kicker, 40, -kicker->x, -kicker->y, angle_to(-kicker->x, -kicker->y), 6000, 384,
                BALL_AIMED_KICK);
}

void match_ticks(benchmark::State& state) {
    host::install_backend(std::make_unique<host::HeadlessBackend>());
    host::use_virtual_clock(0);
    orbtest::reset_match_world();
    orbtest::set_up_match();
    orbtest::place_from_stream();
    int32_t tick = 0;
    for (auto _ : state) {
        if (tick % 300 == 0)
            kick_loose();
        match_update(tick++);
        benchmark::DoNotOptimize(match_state.ball.x);
    }
    state.counters["ticks_per_second"] =
        benchmark::Counter(static_cast<double>(tick), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(match_ticks);
BENCHMARK_MAIN();
