// A competition block as a saved game holds it: read, its ladder sorted, then the round it names played
// and its loser marked, as the competition flows would go on from a loaded game.
#include <cstddef>
#include <cstdint>
#include <span>

#include "competition/competition.h"
#include "fuzz_support.h"
#include "match/maths.h"
#include "match/records.h"

using namespace orb::competition;
using namespace orb::teams;

namespace {

// The rounds run without screens: every screen answers OK and a human match is won by the home team.
const RoundHooks HEADLESS_ROUNDS = {
    [] {},
    [] { return 1; },
    [](int) {
        orb::match::MatchTeam* teams = orb::match::match_state.teams;
        teams[0].score = static_cast<int16_t>(teams[1].score + 1);
        return true;
    },
    [] {},
    [] { return 1; },
    [] {},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    if (!read_competition_state(std::span(data, size), &competition_state))
        return 0;
    orb::match::clear_match_state_block();
    orb::match::seed_random();
    reset_database_store();
    reset_match_settings();
    round_hooks = HEADLESS_ROUNDS;
    // The bytes after the block choose the game type and the season round's match count.
    const uint8_t choice = size > COMPETITION_STATE_BYTES ? data[COMPETITION_STATE_BYTES] : 0;
    game_type = static_cast<uint8_t>(GAME_PREMIERSHIP + choice % 3);
    round_match_count = static_cast<int16_t>(choice / 3 % 20);
    int16_t order[LADDER_SLOTS];
    sort_ladder(order);
    if (game_type == GAME_PREMIERSHIP)
        play_season_round();
    else
        play_finals_round();
    mark_eliminated();
    int losers[4];
    qualifying_final_losers(losers);
    return 0;
}
