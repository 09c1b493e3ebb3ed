/*
 * Holds the settings of the coming match and turns its two club picks into database references on
 * the match teams. bind_match_clubs reads the picks and the table in use at the moment of the
 * call, so a later change to either needs another call.
 */
#include "teams/match_settings.h"

#include <cstring>

#include "match/records.h"
#include "teams/team_database.h"

namespace orb::teams {

uint8_t game_type = 0;
MatchSettings match_settings;

// The two match teams take the database records of the match settings' clubs.
void bind_match_clubs() {
    const int8_t picks[2] = {match_settings.home_team, match_settings.away_team};
    for (int t = 0; t < 2; ++t) {
        match::MatchTeam& team = match::match_state.teams[t];
        team.index = static_cast<uint8_t>(t);
        // A pick outside 0..17 leaves both references at 0.
        const bool known = team_database != nullptr && picks[t] >= 0 && picks[t] < CLUB_LIMIT;
        team.db_team = team.db_team_captains = known ? team_database->teams[picks[t]] : 0;
    }
}

void reset_match_settings() {
    std::memset(&match_settings, 0, sizeof match_settings);
    match_settings.home_team = 0;
    match_settings.away_team = 1;
    match_settings.bench_size = 4;
    match_settings.quarter_length = 4;
    match_settings.ground = 2;
    match_settings.weather = 3;
    match_settings.difficulty = DEFAULT_DIFFICULTY;
}

} // namespace orb::teams
