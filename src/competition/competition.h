// The competition manager: the game type, the settings of the coming match, and the state of a
// premiership season, a pre-season cup or a final eight with the rules that move it from round to round
// (fixtures, results, ladder, finals, elimination, and the simulated matches between computer teams).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "competition/team_database.h"

namespace orb::match {
struct MatchTeam;
}

namespace orb::competition {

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
// A new single match: home 0 v away 9, the match words at their defaults, every line-up and role reset.
void default_game();

inline constexpr int MATCH_SLOTS = 16;
inline constexpr int LADDER_SLOTS = 16;
inline constexpr int SEASON_ROUNDS = 22;
inline constexpr int SEASON_ROUND_MATCHES = 8;
inline constexpr size_t COMPETITION_STATE_BYTES = 392;

// Participation of a database team.
inline constexpr uint32_t TEAM_OUT = 0;
inline constexpr uint32_t TEAM_HUMAN = 1;
inline constexpr uint32_t TEAM_COMPUTER = 2;

struct FixturePair {
    int8_t home;
    int8_t away;
};
struct ScorePair {
    int16_t home;
    int16_t away;
};
struct WinnerFlags {
    uint16_t home;
    uint16_t away;
};

// The competition block a saved game stores: 392 bytes, read and written field by field.
struct CompetitionState {
    FixturePair fixtures[MATCH_SLOTS];
    ScorePair scores[MATCH_SLOTS];
    WinnerFlags winners[MATCH_SLOTS];
    uint8_t reserved_160;
    int8_t round;
    uint8_t reserved_162[2];
    int8_t slot_team[LADDER_SLOTS]; // ladder slot -> database team
    uint8_t reserved_180[4];
    int8_t wins[LADDER_SLOTS];
    uint8_t reserved_200[4];
    int8_t draws[LADDER_SLOTS];
    uint8_t reserved_220[4];
    int8_t losses[LADDER_SLOTS];
    uint8_t reserved_240[4];
    int16_t points_for[LADDER_SLOTS];
    uint8_t reserved_276[8];
    int16_t points_against[LADDER_SLOTS];
    uint8_t reserved_316[8];
    uint32_t team_control[COMPETITION_CLUBS]; // by database team, not by slot
    uint32_t chosen_count;                    // teams chosen so far: the next free ladder slot
};
extern CompetitionState competition_state;
// Each booked match slot's goals and behinds, home first, beside its points (a saved game keeps points
// only, so a slot loaded from a file has none).
struct SlotTally {
    int16_t goals[2];
    int16_t behinds[2];
};
extern SlotTally slot_tallies[MATCH_SLOTS];
// "12.15 (87)": the slot's side told as goals, behinds and points; points alone, as the most goals they
// allow, when the tally does not make those points.
void format_slot_score(int slot, int side, char* out, size_t size);
// 1 while a human team still takes part in the current round or competition.
extern uint8_t human_in_competition;
// Matches the season round plays (kept by the round screen).
extern int16_t round_match_count;
// The two match teams as the last human match of a competition left them.
extern match::MatchTeam match_team_backups[2];
// The clubs of the match the backups hold (-1 before a human match was played) and its elapsed time.
struct LastHumanMatch {
    int8_t clubs[2] = {-1, -1};
    int32_t elapsed_ticks = 0;
};
extern LastHumanMatch last_human_match;
// The final eight's finalists in ladder order and the first bytes of its table of eight values, kept by
// the final-eight screen; a saved game stores both.
extern int8_t final_eight_finalists[8];
extern uint8_t final_eight_table_bytes[8];

// What the round runners ask of the front end and the match launch. The defaults run the real screens;
// tests put their own in.
struct RoundHooks {
    void (*reset_controller_slots)();
    int (*run_controller_setup)();                // the screen's result: 1 OK, 3 abandon the round
    bool (*launch_match)(int more_human_matches); // false when nothing was played
    void (*run_post_match_screens)();
    int (*run_round_results_screen)(); // the screen's result: 3 leaves the competition
    void (*go_to_initial_flow)();
};
extern RoundHooks round_hooks;
void reset_round_hooks();

void write_competition_state(const CompetitionState& state, std::vector<uint8_t>& out);
// False (the state untouched) when fewer than 392 bytes are given.
bool read_competition_state(std::span<const uint8_t> bytes, CompetitionState* state);

// The season draw: 22 rounds of 8 matches {home, away}.
extern const uint8_t fixture_table[SEASON_ROUNDS][SEASON_ROUND_MATCHES][2];

int competition_team_count();
int competition_size();
int competition_extra_count();
int set_match_teams(int8_t home, int8_t away);
bool is_human_team(int team);

void reset_competition();
void shuffle_competition_slots(int16_t count, uint8_t seed);
void copy_fixture_round(int round);
int count_human_matches(int first, int end);
void record_result(uint16_t home, uint16_t away, int16_t slot);
void sort_ladder(int16_t* order);
void simulate_possession(match::MatchTeam& team, const PlayerRecord* kicker);
void simulate_match();
void mark_eliminated();
// The losers of the four qualifying finals (match slots 0..3) by their place among the finalists (the
// first eight ladder slots), best placed first; the first two are spared. Returns how many there are.
int qualifying_final_losers(int losers[4]);
void play_season_round();
void play_finals_round();
// The match slots [first, end) a finals round plays; empty for a round that plays nothing.
void finals_range(uint8_t type, int round, int* first, int* end);

// The winning team of a booked match slot, or -1 on a level score.
int slot_winner(int slot);
// Puts a cup round's pairs into its match slots: round 1 pairs ladder slots 2m and 2m + 1, rounds 2, 3
// and 5 the previous round's winners in order. Other rounds pair nothing.
void pair_cup_round(int round);
// Puts a final-eight round's pairs into its match slots from the finalists in ladder slots 0..7 (ladder
// order): week one 4th v 5th, 3rd v 6th, 2nd v 7th, 1st v 8th; then the two best-placed winners wait a
// week while the other two meet the spared losers; then the waiting pair; then the grand final.
void pair_final_eight_round(int round);
// After the last season round: the ladder's top eight, in ladder order, become the finalists (ladder
// slots 0..7 and the final-eight finalists); clubs outside them leave the competition.
void take_top_eight();

} // namespace orb::competition
