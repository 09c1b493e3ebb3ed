// The match's sound work: one tick's crowd, delayed effect and commentary scheduler with everything
// loaded from the data tree, and the start of a phrase with a player's name spliced behind it.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/layers.h"
#include "app/startup.h"
#include "host/backend.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "host/sound_device.h"
#include "host/window.h"
#include "match/maths.h"
#include "match/phase_ids.h"
#include "match/records.h"
#include "platform/sound.h"
#include "presentation/commentary.h"
#include "presentation/crowd.h"
#include "presentation/sfx.h"
#include "teams/team_database.h"

using namespace orb;

namespace {

// Sound on the headless device, two built-in clubs, a match in open play with everything loaded.
void set_up() {
    host::install_backend(std::make_unique<host::HeadlessBackend>());
    orb::app::connect_layers();
    host::use_virtual_clock(0);
    host::register_class({0, host::def_window_proc, 1, 0, 0, "bench"});
    base::app_description.window =
        host::create_window(0, "bench", "bench", host::WS_POPUP | host::WS_CAPTION, 0, 0, 64, 64, 1);
    platform::initialise_directsound();
    match::clear_match_state_block();
    teams::reset_database_store();
    match::match_state.globals.player_count_per_team = match::TEAM_SLOTS;
    match::match_state.clock.tick_length = 1;
    match::match_state.random.main = 0x1234567;
    for (int t = 0; t < 2; ++t) {
        match::match_state.teams[t].db_team = static_cast<teams::RecordRef>(t + 1);
        for (int p = 0; p < match::TEAM_SLOTS; ++p) {
            match::MatchPlayer& player = match::team_player(t, p);
            player.position = static_cast<uint8_t>(p);
            player.team_index = static_cast<int8_t>(t);
            player.guernsey = static_cast<uint8_t>(p);
            player.record = teams::database_store.teams[t].squad[p];
        }
    }
    presentation::reset_sfx_state();
    presentation::reset_crowd_state();
    presentation::load_sfx();
    presentation::load_crowd_sounds();
    presentation::load_commentary();
    presentation::update_crowd_noise(3);
    match::match_state.phase = match::PHASE_OPEN_PLAY;
}

void tear_down() {
    presentation::free_commentary();
    presentation::free_crowd_sounds();
    presentation::free_sfx();
    platform::release_directsound();
}

void tick_sound_work(benchmark::State& state) {
    set_up();
    int32_t tick = 0;
    for (auto _ : state) {
        // The ball runs up and down the ground; a whistle waits now and then.
        match::match_state.ball.x = match::from_whole((tick * 37) % 49152 - 24576);
        match::match_state.globals.commentary_ticks = tick;
        if (tick % 200 == 0)
            presentation::schedule_sfx(12, 0, 101, 31);
        presentation::update_commentary();
        presentation::update_delayed_sfx();
        presentation::update_crowd_noise(-3);
        ++tick;
    }
    tear_down();
}

void spliced_phrase_start(benchmark::State& state) {
    set_up();
    for (auto _ : state) {
        presentation::commentary.clock = presentation::commentary.phrase_end + presentation::SPEAKING_GRACE;
        presentation::play_commentary(68, 0, 9, -1, -1, 1);
        benchmark::DoNotOptimize(presentation::commentary.phrase_end);
    }
    tear_down();
}

} // namespace

BENCHMARK(tick_sound_work);
BENCHMARK(spliced_phrase_start)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
