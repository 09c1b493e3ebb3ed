// A tick of contact planning for a kick falling among twelve men: the ball code's five candidates run
// their pick-up, gather, tap-on and catch planners, and all twelve test their contest leaps. The
// prediction is re-indexed each tick, as a new flight would be. Reports the time a tick.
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
#include "match/awards.h"
#include "match/ball.h"
#include "match/ball_flight.h"
#include "match/maths.h"
#include "match/phases.h"
#include "match/records.h"
#include "players/anim_control.h"
#include "players/anim_table.h"
#include "players/ball_options.h"
#include "players/contact_planning.h"
#include "players/skeleton.h"

namespace {

using namespace orb::match;
using namespace orb::players;

constexpr int MEN = 12;
constexpr int CANDIDATES = 5;

// Fills the shared match state and hands back pointers to the twelve men of the ring. The state is
// cleared first because everything after it builds on that block; the figure's data must already
// be loaded by the caller.
void set_up(MatchPlayer* men[MEN]) {
    clear_match_state_block();
    match_state.globals.player_count_per_team = FIELD_POSITIONS;
    match_state.phase = 1;
    for (int t = 0; t < TEAM_COUNT; ++t) {
        MatchTeam& team = match_state.teams[t];
        team.index = static_cast<uint8_t>(t);
        team.team_side = static_cast<uint8_t>(t == 0 ? 2 : 1);
        team.opponent = team_ref(1 - t);
        for (int s = 0; s < FIELD_POSITIONS; ++s) {
            MatchPlayer& p = team.players[s].player;
            p.position = static_cast<uint8_t>(s);
            p.team_index = static_cast<int8_t>(t);
            p.team = team_ref(t);
            p.side = team.team_side;
            // The teams start in two lines at y = -9000 and 9000, spaced 800 apart from x =
            // -15000. Man 17 stands at x = -1400, well away from the ring round x = 6000.
            p.x = static_cast<int16_t>(-15000 + s * 800);
            p.y = static_cast<int16_t>(t == 0 ? -9000 : 9000);
        }
    }
    // Twelve men in a ring round where the kick comes down, facing it.
    for (int i = 0; i < MEN; ++i) {
        // Even numbers come from team 0 and odd ones from team 1, so the ring holds men 0 to 5 of
        // both teams.
        MatchPlayer& p = team_player(i % 2, i / 2);
        // A full turn is 256 units: man 3 stands at 3 * 256 / 12 = 64, a quarter turn. The
        // distance cycles through 150, 240, 330 and 420, so the men differ in how far they must go
        // to the ball.
        const auto around = static_cast<uint8_t>(i * 256 / MEN);
        const int32_t r = 150 + 90 * (i % 4);
        p.x = clamp16(6000 + sin_mul(around, r));
        p.y = clamp16(cos_mul(around, r));
        p.facing = angle_to(6000 - p.x, -p.y);
        men[i] = &p;
    }
    reset_player_poses();
    // The kick, well into its fall.
    MatchPlayer& kicker = team_player(1, 17);
    // The kicker is man 17 of team 1, who is not in the ring, so moving him to the origin leaves
    // the twelve as placed.
    kicker.x = 0;
    kicker.y = 0;
    set_ball_carrier(&kicker);
    launch_kick(kicker, 36, 6000, 0, 64, 6000, 45, BALL_AIMED_KICK);
    phase_flags.ball_kicked = 1;
    // The kicker carries the ball just for the launch; it must be loose before the flight is
    // stepped.
    set_ball_carrier(nullptr);
    for (int i = 0; i < 100; ++i)
        ball_update(match_state.ball, 0);
    // The prediction is made after the 100 ticks so that it starts from the falling ball. The
    // timed loop does not move the ball, so each iteration plans for this same moment.
    refresh_ball_prediction(match_state.ball);
}

void contact_planning(benchmark::State& state) {
    const std::string root = orbbench::load_generated_figure("orb99_bench_contact_planning");
    if (root.empty()) {
        state.SkipWithError("cannot write the data");
        return;
    }
    build_action_anim_tables();
    MatchPlayer* men[MEN];
    set_up(men);
    int64_t options = 0;
    int64_t leaps = 0;
    for (auto _ : state) {
        // Without this the index built in the first iteration could serve the later ones, and the
        // cost of indexing would drop out of the time.
        invalidate_prediction_index();
        // Slots are emptied each tick so that the count below sees this tick's options and not
        // those left from the one before.
        clear_ball_option_slots();
        for (int i = 0; i < CANDIDATES; ++i)
            plan_player_intercepts(*men[i]);
        // Twelve men with four kinds each make 48 leap tests a tick; the results are summed so
        // that the calls have a use.
        for (int i = 0; i < MEN; ++i)
            for (int kind : {60, 58, 59, 57})
                leaps += plan_contest_leap(*men[i], kind, nullptr, 0);
        // Just the catch table of the five candidates is counted, though their other planners have
        // run too. The counting is inside the timed loop and is part of the tick's time.
        for (int i = 0; i < CANDIDATES; ++i)
            for (int s = 0; s < CATCH_SLOTS; ++s)
                options += option_slots(*men[i], OptionTable::Catch)[s].used;
    }
    // The total is averaged over the ticks, so 3000 used slots in 1000 iterations report 3. The
    // floor of 1 keeps the divisor from being zero.
    state.counters["options_a_tick"] =
        static_cast<double>(options) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["leaps_a_tick"] =
        static_cast<double>(leaps) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    // The inverted rate is elapsed time over iterations: 1000 ticks in 2 seconds report 0.002
    // seconds.
    state.counters["time_per_tick"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    reset_player_anims();
    free_player_model();
    std::filesystem::remove_all(root);
}
BENCHMARK(contact_planning)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
