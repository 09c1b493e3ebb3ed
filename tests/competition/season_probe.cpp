// season_probe SEED: plays a premiership of 22 rounds between computer teams from the built-in database,
// then a final eight from its top eight and a pre-season cup, and prints every round's scores, the ladder
// and a checksum of what it printed, so that runs can be compared.
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "competition/competition.h"
#include "host/backend.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "match/maths.h"
#include "match/records.h"

using namespace orb::competition;

namespace {

uint64_t checksum = 1469598103934665603ull;

void print(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    for (const char* c = line; *c != 0; ++c) {
        checksum ^= static_cast<unsigned char>(*c);
        checksum *= 1099511628211ull;
    }
    std::fputs(line, stdout);
}

void set_pair(int slot, int home, int away) {
    competition_state.fixtures[slot] = FixturePair{static_cast<int8_t>(home), static_cast<int8_t>(away)};
}

int winner(int slot) {
    const ScorePair& score = competition_state.scores[slot];
    const FixturePair& pair = competition_state.fixtures[slot];
    return score.home > score.away ? pair.home : pair.away;
}

int place_of(int team) {
    for (int i = 0; i < 8; ++i)
        if (competition_state.slot_team[i] == team)
            return i;
    return 8;
}

void print_round(const char* name, int round, int first, int end) {
    for (int m = first; m < end; ++m) {
        const FixturePair& pair = competition_state.fixtures[m];
        const ScorePair& score = competition_state.scores[m];
        print("%s R%d %d-%d %d-%d\n", name, round, pair.home, pair.away, score.home, score.away);
    }
}

void play_finals(const char* name, int round) {
    competition_state.round = static_cast<int8_t>(round);
    play_finals_round();
    int first = 0;
    int end = 0;
    finals_range(game_type, round, &first, &end);
    if (first >= end)
        print("%s R%d none\n", name, round);
    print_round(name, round, first, end);
}

void play_season() {
    game_type = GAME_PREMIERSHIP;
    reset_competition();
    for (int team = 0; team < COMPETITION_CLUBS; ++team)
        competition_state.team_control[team] = TEAM_COMPUTER;
    for (int round = 1; round <= SEASON_ROUNDS; ++round) {
        competition_state.round = static_cast<int8_t>(round);
        copy_fixture_round(round);
        play_season_round();
        print_round("season", round, 0, SEASON_ROUND_MATCHES);
    }
    int16_t order[LADDER_SLOTS];
    sort_ladder(order);
    for (int place = 0; place < LADDER_SLOTS; ++place) {
        const int s = order[place];
        const CompetitionState& state = competition_state;
        const int percentage =
            state.points_against[s] != 0 ? state.points_for[s] * 100 / state.points_against[s] : 0;
        print("ladder %d %d %d %d %d %d %d %d %d\n", place + 1, state.slot_team[s], state.wins[s],
              state.draws[s], state.losses[s], state.points_for[s], state.points_against[s], percentage,
              4 * state.wins[s] + 2 * state.draws[s]);
    }
    // The finalists in ladder order.
    int8_t finalists[8];
    for (int i = 0; i < 8; ++i)
        finalists[i] = competition_state.slot_team[order[i]];
    for (int i = 0; i < 8; ++i)
        competition_state.slot_team[i] = finalists[i];
}

void play_final_eight() {
    game_type = GAME_FINAL_EIGHT;
    const int8_t* f = competition_state.slot_team;
    set_pair(0, f[3], f[4]);
    set_pair(1, f[2], f[5]);
    set_pair(2, f[1], f[6]);
    set_pair(3, f[0], f[7]);
    play_finals("final8", 2);
    int spared[4];
    qualifying_final_losers(spared);
    int winners[4] = {winner(0), winner(1), winner(2), winner(3)};
    std::sort(winners, winners + 4, [](int a, int b) { return place_of(a) < place_of(b); });
    // The two best placed winners wait a week; the other two meet the spared losers.
    set_pair(4, winners[2], spared[1]);
    set_pair(5, winners[3], spared[0]);
    play_finals("final8", 3);
    set_pair(6, winners[0], winner(5));
    set_pair(7, winners[1], winner(4));
    play_finals("final8", 4);
    set_pair(8, winner(6), winner(7));
    play_finals("final8", 5);
    print("premiers %d\n", winner(8));
}

void play_cup(uint8_t seed) {
    game_type = GAME_PRE_SEASON;
    reset_competition();
    shuffle_competition_slots(LADDER_SLOTS, seed);
    for (int m = 0; m < 8; ++m)
        set_pair(m, competition_state.slot_team[2 * m], competition_state.slot_team[2 * m + 1]);
    play_finals("cup", 1);
    for (int m = 0; m < 4; ++m)
        set_pair(8 + m, winner(2 * m), winner(2 * m + 1));
    play_finals("cup", 2);
    set_pair(12, winner(8), winner(9));
    set_pair(13, winner(10), winner(11));
    play_finals("cup", 3);
    play_finals("cup", 4);
    set_pair(14, winner(12), winner(13));
    play_finals("cup", 5);
    print("cup winner %d\n", winner(14));
}

} // namespace

int main(int argc, char** argv) {
    host::install_backend(std::make_unique<host::HeadlessBackend>());
    host::use_virtual_clock(0);
    if (argc < 2)
        return 2;
    const auto seed = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 0));
    orb::match::clear_match_state_block();
    orb::match::match_state.random.main = seed != 0 ? seed : orb::match::RANDOM_SEED;
    reset_database_store();
    reset_match_settings();
    match_settings.quarter_length = 20;
    play_season();
    play_final_eight();
    play_cup(static_cast<uint8_t>(seed));
    print("random %08x\n", orb::match::match_state.random.main);
    std::printf("checksum %016" PRIx64 "\n", checksum);
    return 0;
}
