// A fresh competition world: the built-in database, default match settings, an empty competition block,
// the match records zeroed with the random stream seeded, and the stand-ins' call logs cleared.
#pragma once

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "competition/competition.h"
#include "competition/tribunal.h"
#include "match/maths.h"
#include "match/records.h"
#include "platform/controllers.h"
#include "platform/random.h"

namespace orbtest {

// The screens and the match launch the round runners call, scripted: the controller set-up ends with the
// next of `setup_results` (1, OK, once they run out); a launch leaves the next of `scores` (then a home
// win by a point).
struct FakeRound {
    int reset_controller_slots = 0;
    int controller_setups = 0;
    std::vector<int> setup_results;
    int launches = 0;
    int last_argument = -1;
    std::vector<std::pair<int16_t, int16_t>> scores;
    int post_match_screens = 0;
    int round_results_screens = 0;
    int round_results_result = 1;
    int initial_flow = 0;
    int launches_playing = 1000; // launches after these play nothing
};
inline FakeRound fake_round;

inline void install_fake_round() {
    using namespace orb;
    fake_round = FakeRound{};
    competition::round_hooks = competition::RoundHooks{
        [] { ++fake_round.reset_controller_slots; },
        [] {
            const size_t n = static_cast<size_t>(fake_round.controller_setups++);
            return n < fake_round.setup_results.size() ? fake_round.setup_results[n] : 1;
        },
        [](int more) {
            const size_t n = static_cast<size_t>(fake_round.launches++);
            fake_round.last_argument = more;
            if (fake_round.launches > fake_round.launches_playing)
                return false;
            match::MatchTeam* teams = match::match_state.teams;
            if (n < fake_round.scores.size()) {
                teams[0].score = fake_round.scores[n].first;
                teams[1].score = fake_round.scores[n].second;
            } else {
                teams[0].score = static_cast<int16_t>(teams[1].score + 1);
            }
            return true;
        },
        [] { ++fake_round.post_match_screens; },
        [] {
            ++fake_round.round_results_screens;
            return fake_round.round_results_result;
        },
        [] { ++fake_round.initial_flow; },
    };
}

inline void reset_competition_world() {
    using namespace orb;
    match::clear_match_state_block();
    match::seed_random();
    teams::reset_database_store();
    teams::reset_match_settings();
    teams::competition_state = teams::CompetitionState{};
    competition::human_in_competition = 0;
    competition::last_human_match = competition::LastHumanMatch{};
    std::fill(std::begin(competition::slot_tallies), std::end(competition::slot_tallies),
              competition::SlotTally{});
    competition::round_match_count = competition::SEASON_ROUND_MATCHES;
    teams::game_type = teams::GAME_PREMIERSHIP;
    teams::current_human_player = 0;
    competition::reset_absences();
    install_fake_round();
    platform::seed_random(1);
    platform::reset_controllers();
}

// Every attribute of the club's whole squad set to `value`, and its grade.
inline void set_club(int club, int32_t value, int16_t grade) {
    using namespace orb::competition;
    using namespace orb::teams;
    TeamRecord& team = database_store.teams[club];
    team.grade = grade;
    for (int p = 0; p < SQUAD_SIZE; ++p)
        if (PlayerRecord* record = player_record(team.squad[p]))
            for (int a = 0; a < ATTRIBUTE_COUNT; ++a)
                set_player_attribute(*record, a, value);
}

} // namespace orbtest
