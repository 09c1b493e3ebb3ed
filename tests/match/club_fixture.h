// Two clubs and their team sheets in the shapes of the competition code's records.
#pragma once

#include <cstdint>

#include "competition/competition.h"
#include "competition/team_database.h"

namespace orbtest {

// Database indexes of the two clubs (their name word ids).
inline constexpr uint16_t HOME_CLUB_INDEX = 3;
inline constexpr uint16_t AWAY_CLUB_INDEX = 9;

// Squad number n of club c (0 home, 1 away) runs at speed 100 + 50 c + n; its rating byte is 10 c + n.
inline int16_t squad_speed(int club, int number) {
    return static_cast<int16_t>(100 + 50 * club + number);
}

// Sheet of club c: field position p holds squad number p + 2 (home) or 41 - p (away), the bench the
// six numbers after those; the designated players are positions 4 to 7, the fifth 8; captain 3.
inline void fill_sheet(orb::competition::TeamSheet& sheet, int club) {
    sheet = orb::competition::TeamSheet{};
    for (int p = 0; p < orb::competition::SHEET_FIELD_ENTRIES; ++p) {
        orb::competition::SheetEntry& entry = sheet.lineup[p];
        entry.squad_number = club == 0 ? p + 2 : 41 - p;
        entry.lineup_byte = 20 + p;
        entry.position_role = p == 9 ? 9 : 30 + p;
        entry.formation_x = static_cast<float>(p * 5 - 40);
        entry.formation_y = static_cast<float>(p % 3 * 25 - 25);
    }
    for (int b = 0; b < orb::competition::SHEET_BENCH_ENTRIES; ++b)
        sheet.bench[b] = club == 0 ? 20 + b : 41 - 18 - b;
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

// The two clubs in the built-in table, their sheets in the match settings.
inline void install_two_clubs() {
    using namespace orb::competition;
    reset_database_store();
    reset_match_settings();
    builtin_team_database.count = 2;
    for (int club = 0; club < 2; ++club) {
        TeamRecord& team = database_store.teams[club];
        team.index = club == 0 ? HOME_CLUB_INDEX : AWAY_CLUB_INDEX;
        for (int n = 0; n < SQUAD_SIZE; ++n) {
            const int index = club * SQUAD_SIZE + n;
            PlayerRecord& record = database_store.players[index];
            set_rating_word(record, RATING_SPEED, squad_speed(club, n));
            record.bytes[RECORD_RATING_BYTE] = static_cast<uint8_t>(10 * club + n);
            team.squad[n] = static_cast<RecordRef>(index + 1);
        }
        builtin_team_database.teams[club] = static_cast<RecordRef>(club + 1);
        fill_sheet(match_settings.sheets[club], club);
    }
    match_settings.home_team = clubs_swapped ? 1 : 0;
    match_settings.away_team = clubs_swapped ? 0 : 1;
}

} // namespace orbtest
