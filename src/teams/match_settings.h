// The coming match as the menus and the competitions set it: the game type, the two clubs, the bench,
// the ground and weather, and each side's team sheet.
#pragma once

#include <cstdint>

namespace orb::teams {

// The current game type.
inline constexpr uint8_t GAME_DEMO = 0;
inline constexpr uint8_t GAME_LOAD = 1;
inline constexpr uint8_t GAME_REPLAY = 2;
inline constexpr uint8_t GAME_SINGLE = 3;
inline constexpr uint8_t GAME_PREMIERSHIP = 4;
inline constexpr uint8_t GAME_PRE_SEASON = 5;
inline constexpr uint8_t GAME_FINAL_EIGHT = 6;
inline constexpr uint8_t GAME_TRAINING = 7;
extern uint8_t game_type;

inline constexpr int SHEET_FIELD_ENTRIES = 18;
inline constexpr int SHEET_BENCH_ENTRIES = 6;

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
    // The six zone lines in percent: the first two of the half-width, the other four of the half-length.
    float zone_lines[6];
    SheetEntry lineup[SHEET_FIELD_ENTRIES];
    int32_t bench[SHEET_BENCH_ENTRIES];
    int32_t role_numbers[4]; // field slots of roles 3, 2, 4 and 5
    int32_t fifth_role;      // role 1's
    int32_t captain;         // slots of roles 6 and 7
    int32_t vice_captain;
    int32_t unused_464;
    int32_t captain_player;      // squad players of roles 6 and 7
    int32_t vice_captain_player; // -1 when the sheet names no vice-captain
    int32_t option_476;
};
static_assert(sizeof(TeamSheet) == 480);

// What a fresh program plays at until a difficulty is chosen.
inline constexpr int32_t DEFAULT_DIFFICULTY = 50;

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
    uint32_t match_mode;
    int32_t control_setting;
    int32_t player_ai_percentage;
    uint32_t turbo_mode;
    TeamSheet sheets[2];   // home first
    uint32_t replay;       // a replay is running: phase changes run no entry actions
    uint32_t carrier_pace; // a carrier keeps his full pace
    uint32_t drawn_matches_go_on;
    uint32_t automatic_toss;
    uint8_t loaded_game_bytes[2]; // per team, the byte a saved game sets too
    // Per controller (by list index): the database index of the team it plays for, or -1; and its name.
    int16_t controller_teams[30];
    char controller_names[30][32];
};
extern MatchSettings match_settings;
// The two match teams take the database records of the match settings' clubs.
void bind_match_clubs();
void reset_match_settings();

} // namespace orb::teams
