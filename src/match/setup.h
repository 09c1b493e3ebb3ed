// Setting a match up: the reset of each start kind, the draws of ground, time of day and weather, the
// squads bound to their slots from the team sheets, the players, officials and ball placed, and the
// display, sound and commentary resources of the match loaded.
#pragma once

#include <cstdint>

namespace orb::match {

enum StartKind : int {
    START_NEW_MATCH = 0,
    START_NEXT_QUARTER = 1,
    START_NEXT_QUARTER_CONTROLS = 2, // with the controllers assigned again
    START_SHEETS_RELOADED = 3,       // back from the in-match menu
    START_RESTART_PAUSED = 4,
};

inline constexpr int32_t TICKS_PER_MINUTE = 3720;
inline constexpr int RANDOM_TABLE_SIZE = 192;
inline constexpr int BENCH_LIMIT = 6;
// How far a player's target spot wanders round its formation place.
inline constexpr int32_t JITTER_RADIUS = 512;

// Blocks of the set-up that the match teardown frees.
extern uint32_t match_paused;
extern void* sprite_scaling_buffer;
extern void* arrow_alpha_table;
// Seven coloured circles and the target, 64 x 64 each.
inline constexpr int CIRCLE_TEXTURES = 7;
extern void* circle_textures[CIRCLE_TEXTURES];
extern void* target_texture;
// Two rows of eight arrow frames (kick, then pass) and one empty frame.
inline constexpr int ARROW_TEXTURES = 17;
extern void* arrow_textures[ARROW_TEXTURES];
// The radar's oval: a 64 x 64 picture of texel 1 with a rim of texel 2, and three 256-byte rows of its
// blend (the page as it is, darkened toward deep green, lightened toward white).
extern void* radar_texture;
extern void* radar_blend_table;
// Each club's rank (by database index), 1..16: the set-up and the match launch write it, the commentary
// compares the two teams' entries.
extern int8_t club_standing[16];
// What both write there.
inline constexpr int8_t CLUB_RANKS[16] = {5, 16, 11, 14, 8, 15, 12, 13, 4, 1, 10, 9, 6, 3, 7, 2};
void free_marker_textures();

void start_match(int kind);
// The next new match opens with this many ticks on its first quarter's clock instead of the quarter's
// length (the attract mode's short opening quarter); used once. 0 leaves the length.
void set_opening_quarter_clock(int32_t ticks);
void restart_match(int clear_replay);
void change_ends();
void change_ends_and_controls();

// The steps of the start kinds.
void clear_match_state();
void choose_time_and_ground();
// The quarter length, in minutes, the current (or last) match is played at; the coming match's settings
// may already hold another.
uint32_t played_quarter_length();
// Random weather is drawn only when `draw_weather` is set.
void apply_match_settings(bool draw_weather = true);
void init_match_teams();
void load_team_sheet(int team);
void load_team_sheets();
void clear_player_slots();
void bind_squad_players();
void load_formation_positions();
void clear_controllers();
void assign_controllers_to_teams();
void clear_controller_links();
void reset_ball_at(int32_t x, int32_t y, int32_t z);
void reset_hud_flags();
void clear_captions();
void stop_kick_meter();
void reset_quarter_clock();
void place_players_at_start(int team);
void place_players_for_bounce(int team);
void pair_designated_opponents();
void reset_player_states();
void init_morale();
void set_finals_flag();
void load_match_resources(int kind);

// The names of the textures of a player's hardware model: the record's three, his number as one or two
// textures, and "YELLOW" at time of day 0. Returns how many were written (at most 6).
inline constexpr int HW_NAME_LENGTH = 24;
int hw_player_texture_names(const uint8_t* record_bytes, uint8_t guernsey, uint8_t time_of_day,
                            char names[6][HW_NAME_LENGTH]);
// The folder of a team's hardware textures.
void hw_team_texture_folder(int team, const char* club_folder, uint8_t game_type, char* folder, int size);

// The software display keeps no team texture blocks of its own (the kits are sprite sets, freed with the
// match's sprites); the teardown's call frees nothing.
void free_hardware_textures();

// Each team's four option bytes.
extern uint8_t team_option_bytes[2][4];

// The options each team record holds that the settings set.
struct TeamOptions {
    uint8_t auto_offload = 0;
    uint8_t auto_bounce = 0;
    uint32_t displayed_player_name_state = 0;
    uint8_t can_intercept_circle = 0;
    // Players a human controller drives, 1..3.
    uint8_t men_controlled = 2;
};
extern TeamOptions team_options[2];

} // namespace orb::match
