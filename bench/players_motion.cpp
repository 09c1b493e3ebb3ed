// Animation and locomotion of a match's men, all running: 36 players and 5 officials sent back and forth
// across the ground, each tick the steering, the motion steps and both animation clocks. The players are
// bound to squad records of two clubs, as the match set-up binds them, so that their acceleration,
// stamina and sprint come from the database as in a match. Reports the time a tick.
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
#include "match/maths.h"
#include "match/records.h"
#include "players/anim_control.h"
#include "players/anim_table.h"
#include "players/locomotion.h"
#include "players/skeleton.h"
#include "players/steering.h"
#include "teams/team_database.h"

namespace {

using namespace orb::match;
using namespace orb::players;

// Each man runs between two points of his own lane and turns at each end.
struct Lane {
    int16_t from_x;
    int16_t to_x;
    int16_t y;
};

void send(MatchPlayer& p, int16_t x, int16_t y) {
    p.target_x = x;
    p.target_y = y;
    p.arrived = 0;
    p.ai_state = 6;
}

// False when the database lacks a squad player.
bool set_up_match(Lane lanes[41]) {
    orb::teams::reset_database_store();
    clear_match_state_block();
    match_state.globals.player_count_per_team = FIELD_POSITIONS;
    match_state.phase = 1;
    int n = 0;
    for (int t = 0; t < TEAM_COUNT; ++t) {
        MatchTeam& team = match_state.teams[t];
        team.index = static_cast<uint8_t>(t);
        team.team_side = static_cast<uint8_t>(t == 0 ? 2 : 1);
        team.opponent = team_ref(1 - t);
        team.db_team = static_cast<orb::teams::RecordRef>(t + 1);
        const orb::teams::TeamRecord& club = orb::teams::database_store.teams[t];
        for (int s = 0; s < FIELD_POSITIONS; ++s) {
            MatchPlayer& p = team.players[s].player;
            p.position = static_cast<uint8_t>(s);
            p.team_index = static_cast<int8_t>(t);
            p.team = team_ref(t);
            p.side = team.team_side;
            p.guernsey = static_cast<uint8_t>(s);
            p.record = club.squad[s];
            const orb::teams::PlayerRecord* record = orb::teams::player_record(p.record);
            if (record == nullptr)
                return false;
            p.top_speed = static_cast<uint16_t>(orb::teams::rating_word(*record, orb::teams::RATING_SPEED));
            p.rating_byte = record->bytes[orb::teams::RECORD_RATING_BYTE];
            p.speed_percent = 100;
            lanes[n] = {static_cast<int16_t>(-15000 + (s % 3) * 2000),
                        static_cast<int16_t>(15000 - (s % 4) * 1500),
                        static_cast<int16_t>(-14000 + (t * FIELD_POSITIONS + s) * 760)};
            p.x = lanes[n].from_x;
            p.y = lanes[n].y;
            send(p, lanes[n].to_x, lanes[n].y);
            match_state.lists.player_array[n] = player_ref(t, s);
            ++n;
        }
    }
    match_state.lists.player_array_count = static_cast<int8_t>(n);
    for (int i = 0; i < OFFICIAL_COUNT; ++i) {
        MatchPlayer& u = official(i);
        u.position = static_cast<uint8_t>(OFFICIAL_POSITION_BASE + i);
        u.top_speed = 23;
        u.speed_percent = 90;
        lanes[n] = {-12000, 12000, static_cast<int16_t>(-15000 + i * 7000)};
        u.x = lanes[n].from_x;
        u.y = lanes[n].y;
        send(u, lanes[n].to_x, lanes[n].y);
        ++n;
    }
    reset_player_poses();
    return true;
}

void players_motion(benchmark::State& state) {
    const std::string root = orbbench::load_generated_figure("orb99_bench_players_motion");
    if (root.empty()) {
        state.SkipWithError("cannot write the data");
        return;
    }
    static Lane lanes[41];
    if (!set_up_match(lanes)) {
        state.SkipWithError("no squad records");
        return;
    }
    MatchPlayer* men[41];
    for (int i = 0; i < 36; ++i)
        men[i] = &team_player(i / FIELD_POSITIONS, i % FIELD_POSITIONS);
    for (int i = 0; i < OFFICIAL_COUNT; ++i)
        men[36 + i] = &official(i);
    int64_t moving = 0;
    for (auto _ : state) {
        update_players_motion();
        update_officials_motion();
        for (int i = 0; i < 41; ++i) {
            MatchPlayer& p = *men[i];
            if (p.arrived != 0) {
                const bool at_far_end = std::abs(p.x - lanes[i].to_x) < 100;
                send(p, at_far_end ? lanes[i].from_x : lanes[i].to_x, lanes[i].y);
            }
            steer_player(p, 42);
            update_player_steering(p);
            moving += player_speed(p) != 0 ? 1 : 0;
        }
    }
    state.counters["moving_share"] =
        static_cast<double>(moving) / static_cast<double>(std::max<int64_t>(1, state.iterations() * 41));
    // Seconds per tick of 41 men.
    state.counters["time_per_tick"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    reset_player_anims();
    free_player_model();
    std::filesystem::remove_all(root);
}
BENCHMARK(players_motion)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
