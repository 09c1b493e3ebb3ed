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

#include "app/layers.h"
#include "competition/competition.h"
#include "host/backend.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "match/maths.h"
#include "match/records.h"

using namespace orb::competition;
using namespace orb::teams;

namespace {

// Running hash of the text print() writes, kept at file scope so that the season, the finals and
// the cup all feed one value.
uint64_t checksum = 1469598103934665603ull;

// A line over 255 characters is cut by vsnprintf before it is hashed, so the checksum and stdout
// see the same text. The cast to unsigned char keeps bytes above 127 from being sign-extended
// where char is signed, which would change the hash.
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

void print_round(const char* name, int round, int first, int end) {
    for (int m = first; m < end; ++m) {
        const FixturePair& pair = competition_state.fixtures[m];
        const ScorePair& score = competition_state.scores[m];
        print("%s R%d %d-%d %d-%d\n", name, round, pair.home, pair.away, score.home, score.away);
    }
}

// The caller must have paired the round already. The round number goes into competition_state
// first because play_finals_round() takes no argument. An empty range prints "none", and
// print_round() then loops zero times.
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
    // Each round's matches are read back from index 0, so a round has to be printed before the
    // next one is copied in.
    for (int round = 1; round <= SEASON_ROUNDS; ++round) {
        competition_state.round = static_cast<int8_t>(round);
        copy_fixture_round(round);
        play_season_round();
        print_round("season", round, 0, SEASON_ROUND_MATCHES);
    }
    // Holds slot numbers, best first. The tallies are indexed by slot, and slot_team turns a slot
    // into the team printed.
    int16_t order[LADDER_SLOTS];
    sort_ladder(order);
    for (int place = 0; place < LADDER_SLOTS; ++place) {
        const int s = order[place];
        const CompetitionState& state = competition_state;
        // Whole-number division drops the fraction: 1999 for and 2000 against gives 99. With no
        // points against it is 0.
        const int percentage =
            state.points_against[s] != 0 ? state.points_for[s] * 100 / state.points_against[s] : 0;
        print("ladder %d %d %d %d %d %d %d %d %d\n", place + 1, state.slot_team[s], state.wins[s],
              state.draws[s], state.losses[s], state.points_for[s], state.points_against[s], percentage,
              4 * state.wins[s] + 2 * state.draws[s]);
    }
    // The top eight go on to the finals in ladder order.
    take_top_eight();
}

// There is no reset here, since the teams are those play_season() left behind. Each round is
// paired after the one before it has been played.
void play_final_eight() {
    game_type = GAME_FINAL_EIGHT;
    for (int round = 2; round <= 5; ++round) {
        pair_final_eight_round(round);
        play_finals("final8", round);
    }
    print("premiers %d\n", slot_winner(8));
}

// The seed is the low byte of the program's: 12345 is 0x3039, so the cup gets 57.
void play_cup(uint8_t seed) {
    game_type = GAME_PRE_SEASON;
    reset_competition();
    shuffle_competition_slots(LADDER_SLOTS, seed);
    for (int round = 1; round <= 5; ++round) {
        pair_cup_round(round);
        play_finals("cup", round);
    }
    print("cup winner %d\n", slot_winner(14));
}

} // namespace

int main(int argc, char** argv) {
    host::install_backend(std::make_unique<host::HeadlessBackend>());
    orb::app::connect_layers();
    host::use_virtual_clock(0);
    if (argc < 2)
        return 2;
    // Base 0 accepts decimal, 0x hex and leading-zero octal. Text that is no number gives 0, which
    // selects RANDOM_SEED below.
    const auto seed = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 0));
    orb::match::clear_match_state_block();
    orb::match::match_state.random.main = seed != 0 ? seed : orb::match::RANDOM_SEED;
    reset_database_store();
    reset_match_settings();
    match_settings.quarter_length = 20;
    // No screens here: the round results are printed instead.
    round_hooks.run_round_results_screen = [] { return 1; };
    play_season();
    play_final_eight();
    play_cup(static_cast<uint8_t>(seed));
    // Hashed along with the rest, so a differing random state changes the checksum even when the
    // scores agree. The checksum line itself uses printf to stay out of the hash.
    print("random %08x\n", orb::match::match_state.random.main);
    std::printf("checksum %016" PRIx64 "\n", checksum);
    return 0;
}
