// match_run_probe TICKS [SEED]: sets a match up headless, with the players, the ball and its carrier
// placed from the match's random stream, runs the match tick TICKS times and prints a checksum of the
// match state and how many players are in each AI state, so that runs can be compared.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "host/backend.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "match_fixture.h"

using namespace orb::match;

int main(int argc, char** argv) {
    host::install_backend(std::make_unique<host::HeadlessBackend>());
    host::use_virtual_clock(0);
    if (argc < 2)
        return 2;
    const long ticks = std::strtol(argv[1], nullptr, 10);
    orbtest::reset_match_world();
    orbtest::set_up_match();
    if (argc >= 3) {
        const auto seed = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0));
        match_state.random.main = seed;
        match_state.random.ball = seed;
    }
    orbtest::place_from_stream();
    for (long tick = 0; tick < ticks; ++tick)
        match_update(static_cast<int32_t>(tick));
    std::printf("ticks %ld checksum %016" PRIx64 " clock %d quarter_ticks %d random %08x\n", ticks,
                orbtest::match_checksum(), match_state.clock.clock, match_state.globals.quarter_ticks,
                match_state.random.main);
    int counts[256] = {};
    for (int t = 0; t < TEAM_COUNT; ++t)
        for (int slot = 0; slot < match_state.globals.player_count_per_team; ++slot)
            ++counts[team_player(t, slot).ai_state & 0xFF];
    std::printf("ai_states");
    for (int state = 0; state < 256; ++state)
        if (counts[state] != 0)
            std::printf(" %d:%d", state, counts[state]);
    std::printf("\n");
    return 0;
}
