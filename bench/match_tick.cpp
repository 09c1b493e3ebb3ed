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

void place_from_stream() {
    const int used = match_state.globals.player_count_per_team;
    for (int t = 0; t < TEAM_COUNT; ++t) {
        for (int slot = 0; slot < FIELD_POSITIONS && slot < used; ++slot) {
            MatchPlayer& player = team_player(t, slot);
            player.x = static_cast<int16_t>(static_cast<int32_t>(lfsr_random() & 0x7FFF) - 0x4000);
            player.y = static_cast<int16_t>(static_cast<int32_t>(lfsr_random() & 0x3FFF) - 0x2000);
            player.facing = static_cast<uint16_t>(lfsr_random() & 0xFF);
        }
    }
    const uint32_t pick = lfsr_random() % (2 * FIELD_POSITIONS);
    const PlayerRef carrier =
        player_ref(static_cast<int>(pick / FIELD_POSITIONS), static_cast<int>(pick % FIELD_POSITIONS));
    const MatchPlayer& holder = *player_at(carrier);
    match_state.roles.ball_carrier = carrier;
    match_state.ball.x = holder.x * 65536;
    match_state.ball.y = holder.y * 65536;
    match_state.random.ball = match_state.random.main;
}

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
    place_from_stream();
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
