// Competition services the start-up and the match set-up use, until competitions and squads are built:
// the settings of the coming match with its two team sheets, and the team database as the match reads it.
#pragma once

#include <cstdint>

namespace orb::match {
struct MatchTeam;
}

namespace orb::competition {

void use_builtin_teams();
// The current game type: 0 is the attract-mode demo, 7 training.
extern uint8_t game_type;
// The round of the competition in progress.
extern int32_t competition_round;

inline constexpr int CLUB_LIMIT = 18;
inline constexpr int SQUAD_SIZE = 42;
inline constexpr int PLAYER_RECORD_BYTES = 136;
inline constexpr int PLAYER_RECORD_LIMIT = CLUB_LIMIT * SQUAD_SIZE;
inline constexpr int SHEET_FIELD_ENTRIES = 18;
inline constexpr int SHEET_BENCH_ENTRIES = 6;

// References to database records: 1 + the record's index in its store, 0 for none.
using RecordRef = uint32_t;

// A player of the database as its 136 bytes; ratings are 16-bit words by index.
struct PlayerRecord {
    uint8_t bytes[PLAYER_RECORD_BYTES];
};
int16_t rating_word(const PlayerRecord& record, int word);
void set_rating_word(PlayerRecord& record, int word, int16_t value);
inline constexpr int RATING_SPEED = 16;
inline constexpr int RATING_HEIGHT = 26;
inline constexpr int RECORD_RATING_BYTE = 58;

// A club: its database index (also its name's word id), the captain numbers the match writes back,
// and its squad by squad number.
struct TeamRecord {
    uint16_t index;
    uint8_t captain;
    uint8_t vice_captain;
    uint32_t reserved;
    RecordRef squad[SQUAD_SIZE];
};

// The clubs a match can be played between.
struct TeamDatabase {
    uint16_t count;
    RecordRef teams[CLUB_LIMIT];
};

// Where the records live. The built-in database fills it; tests put their own clubs in.
struct DatabaseStore {
    PlayerRecord players[PLAYER_RECORD_LIMIT];
    TeamRecord teams[CLUB_LIMIT];
};
extern DatabaseStore database_store;
extern TeamDatabase builtin_team_database;
// The table the match set-up picks its two clubs from.
extern TeamDatabase* team_database;
// A club's folder of team pictures and textures, ending in a backslash ("" until the data set names them).
const char* club_folder(int index);
void reset_database_store();
// The record a reference names, or null for none or a reference out of range.
PlayerRecord* player_record(RecordRef ref);
TeamRecord* team_record(RecordRef ref);

// One field position of a team sheet: the squad number of the player, his two line-up bytes, and his
// formation spot in percent of the half-length and half-width.
struct SheetEntry {
    int32_t squad_number;
    int32_t lineup_byte;
    int32_t position_role;
    float formation_x;
    float formation_y;
};

// A team's 480-byte sheet: line-up, bench, designated players, captains, set-play spots and options.
struct TeamSheet {
    int32_t options[6]; // bytes 0..23
    int32_t word_24;
    float set_play_percent[6]; // x, y pairs
    SheetEntry lineup[SHEET_FIELD_ENTRIES];
    int32_t bench[SHEET_BENCH_ENTRIES];
    int32_t role_numbers[4];
    int32_t fifth_role;
    int32_t captain;
    int32_t vice_captain;
    int32_t words_464[2];
    int32_t vice_captain_in_use; // -1 when the sheet names no vice-captain
    int32_t option_476;
};
static_assert(sizeof(TeamSheet) == 480);

// The settings of the coming match.
struct MatchSettings {
    int8_t home_team; // indexes into the team database
    int8_t away_team;
    uint8_t bench_size;  // 0..6
    uint8_t ground;      // 0..6, 7 random
    uint8_t time_of_day; // 0..2, 3 random
    uint8_t weather;     // 0..3, 4 random
    uint8_t conditions[2];
    uint32_t quarter_length; // minutes
    int32_t difficulty;      // 0..100
    uint32_t fight_level;
    uint32_t human_control;
    uint32_t commentary;
    uint32_t match_mode;
    int32_t control_setting;
    int32_t player_ai_percentage;
    uint32_t turbo_mode;
    TeamSheet sheets[2];   // home first
    uint32_t replay;       // a replay is running: phase changes run no entry actions
    uint32_t carrier_pace; // a carrier keeps his full pace
    uint32_t drawn_matches_go_on;
    uint32_t automatic_toss;
};
extern MatchSettings match_settings;
void reset_match_settings();

// Binds a controller record to the team's selectable players.
void assign_player_to_team(match::MatchTeam& team, int controller);

// What a pick-up reads of the database until its records name them: a player's handling and reach (the
// height he gathers a loose ball below is five sixths of it), and a club's handling factor in percent.
// One value for everybody; tests set them.
struct PickupAttributes {
    int32_t handling;
    int32_t reach;
    int32_t handling_factor;
};
extern PickupAttributes pickup_attributes;
void reset_pickup_attributes();
int32_t player_handling(RecordRef player);
int32_t player_reach(RecordRef player);
int32_t team_handling_factor(RecordRef team);

} // namespace orb::competition
