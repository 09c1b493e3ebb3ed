// A fresh competition world: the built-in database, default match settings, an empty competition block,
// the match records zeroed with the random stream seeded, and the stand-ins' call logs cleared.
#pragma once

#include <cstring>

#include "competition/competition.h"
#include "competition/stubs.h"
#include "competition/tribunal.h"
#include "frontend/stubs.h"
#include "match/maths.h"
#include "match/records.h"
#include "platform/controllers.h"
#include "platform/runtime_random.h"

namespace orbtest {

inline void reset_competition_world() {
    using namespace orb;
    match::clear_match_state_block();
    match::seed_random();
    competition::reset_database_store();
    competition::reset_match_settings();
    competition::competition_state = competition::CompetitionState{};
    competition::human_in_competition = 0;
    competition::round_match_count = competition::SEASON_ROUND_MATCHES;
    competition::game_type = competition::GAME_PREMIERSHIP;
    competition::current_human_player = 0;
    competition::reset_absences();
    competition::reset_launch_calls();
    frontend::reset_round_screen_calls();
    platform::reset_runtime_rand();
    platform::reset_controllers();
}

// Every attribute of the club's whole squad set to `value`, and its grade.
inline void set_club(int club, int32_t value, int16_t grade) {
    using namespace orb::competition;
    TeamRecord& team = database_store.teams[club];
    team.grade = grade;
    for (int p = 0; p < SQUAD_SIZE; ++p)
        if (PlayerRecord* record = player_record(team.squad[p]))
            for (int a = 0; a < ATTRIBUTE_COUNT; ++a)
                set_player_attribute(*record, a, value);
}

} // namespace orbtest
