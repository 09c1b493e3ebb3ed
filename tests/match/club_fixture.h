// Two clubs and their team sheets in the shapes of the competition code's records.
#pragma once

#include <algorithm>
#include <cstdint>

#include "competition/competition.h"
#include "teams/team_database.h"

namespace orbtest {

// Database indexes of the two clubs (their name word ids).
inline constexpr uint16_t HOME_CLUB_INDEX = 3;
inline constexpr uint16_t AWAY_CLUB_INDEX = 9;

// Squad number n of club c (0 home, 1 away) runs at speed 100 + 50 c + n; its rating byte is 10 c + n.
inline int16_t squad_speed(int club, int number) {
    return static_cast<int16_t>(100 + 50 * club + number);
}

// Sheet of club c: field position p holds squad number p + 2 (home) or `top` - p (away), the bench the
// six numbers after those; the designated players are positions 4 to 7, the fifth 8; captain 3.
inline void fill_sheet(orb::teams::TeamSheet& sheet, int club, int top = 41) {
    sheet = orb::teams::TeamSheet{};
    for (int p = 0; p < orb::teams::SHEET_FIELD_ENTRIES; ++p) {
        orb::teams::SheetEntry& entry = sheet.lineup[p];
        entry.squad_number = club == 0 ? p + 2 : top - p;
        entry.lineup_byte = 20 + p;
        entry.position_role = p == 9 ? 9 : 30 + p;
        entry.formation_x = static_cast<float>(p * 5 - 40);
        entry.formation_y = static_cast<float>(p % 3 * 25 - 25);
    }
    for (int b = 0; b < orb::teams::SHEET_BENCH_ENTRIES; ++b)
        sheet.bench[b] = club == 0 ? 20 + b : top - 18 - b;
    for (int r = 0; r < 4; ++r)
        sheet.role_numbers[r] = 4 + r;
    sheet.fifth_role = 8;
    sheet.captain = 3;
    sheet.vice_captain = 5;
    sheet.vice_captain_player = 0;
    const float set_play[6] = {50.0f, -25.0f, 12.5f, 10.0f, -100.0f, 0.5f};
    for (int i = 0; i < 6; ++i)
        sheet.zone_lines[i] = set_play[i];
    for (int i = 0; i < 6; ++i)
        sheet.options[i] = 60 + i + 10 * club;
    sheet.option_476 = 77 + club;
}

// Set, the away club plays as the home team and the home club as the away team.
inline bool clubs_swapped = false;

// Set, the two clubs keep the built-in database's own players, every rating drawn from the database's
// ranges (speed, stamina, sprint and the rest), and the sheets name only players the clubs have: a whole
// match played with them is one the game would play. Clear, the clubs' speeds and rating bytes are the
// fixed ones above, which the scripted tests' figures rest on.
inline bool representative_clubs = false;

// Sets `representative_clubs` for its lifetime.
class RepresentativeClubs {
public:
    RepresentativeClubs() : saved_(representative_clubs) { representative_clubs = true; }
    ~RepresentativeClubs() { representative_clubs = saved_; }
    RepresentativeClubs(const RepresentativeClubs&) = delete;
    RepresentativeClubs& operator=(const RepresentativeClubs&) = delete;

private:
    bool saved_;
};

// The two clubs in the built-in table, their sheets in the match settings.
inline void install_two_clubs() {
    using namespace orb::competition;
    using namespace orb::teams;
    reset_database_store();
    reset_match_settings();
    builtin_team_database.count = 2;
    for (int club = 0; club < 2; ++club) {
        TeamRecord& team = database_store.teams[club];
        team.index = club == 0 ? HOME_CLUB_INDEX : AWAY_CLUB_INDEX;
        for (int n = 0; n < SQUAD_SIZE; ++n) {
            if (representative_clubs)
                break;
            const int index = club * SQUAD_SIZE + n;
            PlayerRecord& record = database_store.players[index];
            set_rating_word(record, RATING_SPEED, squad_speed(club, n));
            record.bytes[RECORD_RATING_BYTE] = static_cast<uint8_t>(10 * club + n);
            team.squad[n] = static_cast<RecordRef>(index + 1);
        }
        builtin_team_database.teams[club] = static_cast<RecordRef>(club + 1);
    }
    // Sheets go home first, so with the clubs swapped the away sheet names the home club's players: its
    // numbers must be in both squads (the built-in clubs have 41 and 42).
    const int smallest = std::min(squad_count(database_store.teams[0]), squad_count(database_store.teams[1]));
    for (int club = 0; club < 2; ++club)
        fill_sheet(match_settings.sheets[club], club, representative_clubs ? smallest - 1 : 41);
    match_settings.home_team = clubs_swapped ? 1 : 0;
    match_settings.away_team = clubs_swapped ? 0 : 1;
}

} // namespace orbtest
