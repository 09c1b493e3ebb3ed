// match_run_probe TICKS [SEED]: sets a match up headless, with the players, the ball and its carrier
// placed from the match's random stream, runs the match tick TICKS times and prints a checksum of the
// match state, so that runs can be compared.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "host/backend.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "match_fixture.h"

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

} // namespace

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
    place_from_stream();
    for (long tick = 0; tick < ticks; ++tick)
        match_update(static_cast<int32_t>(tick));
    std::printf("ticks %ld checksum %016" PRIx64 " clock %d quarter_ticks %d random %08x\n", ticks,
                orbtest::match_checksum(), match_state.clock.clock, match_state.globals.quarter_ticks,
                match_state.random.main);
    return 0;
}
