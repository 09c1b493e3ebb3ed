// The road from the welcome screen's Play to a friendly match: the game-type screen, the match
// settings, the friendly team selection with its rating panels, and the main menu whose Play starts the
// match.
#pragma once

#include <cstdint>

#include "frontend/icons.h"

namespace orb::frontend {

// Results of the game-type screen, the friendly selection and the main menu.
inline constexpr uint8_t RESULT_TRAINING = 3;
inline constexpr uint8_t RESULT_EXHIBITION = 6;
inline constexpr uint8_t RESULT_LOAD_GAME = 11;
inline constexpr uint8_t RESULT_VIEW_REPLAY = 12;
inline constexpr uint8_t RESULT_HOME_FORMATION = 6;
inline constexpr uint8_t RESULT_AWAY_FORMATION = 7;
inline constexpr uint8_t RESULT_MATCH_SETTINGS = 8;
inline constexpr uint8_t RESULT_MAIN_MENU_BACK = 3;
inline constexpr uint8_t RESULT_EXIT = 1;
inline constexpr uint8_t RESULT_EDIT_HOME_SQUAD = 11;
inline constexpr uint8_t RESULT_EDIT_AWAY_SQUAD = 12;

extern ScreenDef game_type_screen;
extern ScreenDef match_settings_screen;
extern ScreenDef friendly_screen;
extern ScreenDef main_menu_screen;
extern ScreenDef team_list_screen;

// The match settings screen's choices: indexes into each option's texts, kept for the whole run.
inline constexpr int32_t MATCH_SETTING_SWITCHES = 5;
struct MatchSettingChoices {
    int32_t quarter = 0;
    int32_t weather = 3;
    int32_t speed = 0;
    int32_t location = 2;
    int32_t match_time = 0;
    int32_t replay = 0;
    // Push In Back, One Touch Play, Fights, Draws Go On, Automatic Toss.
    int32_t switches[MATCH_SETTING_SWITCHES] = {};
    int32_t men_controlled[2] = {2, 2};
    int32_t players_to_peel[2] = {1, 1};
};
extern MatchSettingChoices match_setting_choices;
inline constexpr int32_t QUARTER_MINUTES[] = {4, 6, 8, 10, 15, 20, 2};
inline constexpr int32_t REPLAY_SIZES_KB[] = {4096, 8192, 1024, 2048, 3072};

// The entry values of the match settings screen; the choices made stored into the match and the
// settings block.
void setup_match_settings();
void store_match_settings();

// A rating panel: seven shown values moving towards their targets.
inline constexpr int32_t RATING_BARS = 7;
inline constexpr int32_t RATING_STEPS[RATING_BARS] = {1, 10, 10, 1, 10, 19, 8};
int32_t step_towards(int32_t* value, int32_t target, int32_t step);
// The overall value of six rating means (speed, kicking, 2, 3, 5 and the sixth, which it leaves out).
int32_t overall_value(const int32_t means[6]);
// The targets of a club's panel: six means over its whole squad and the overall value.
void club_rating_targets(int club, int32_t targets[RATING_BARS]);
// Cycling through the 16 clubs.
int8_t previous_club(int8_t club);
int8_t next_club(int8_t club);

struct FriendlyState {
    int8_t clubs[2] = {0, 9};
    int32_t shown[2][RATING_BARS] = {};
    int32_t targets[2][RATING_BARS] = {};
};
extern FriendlyState friendly_state;
// In the stored line-up of the first chosen club (side 1) or the second (side 0), players a and b
// change places; nothing changes unless both are in it.
void swap_lineup_players(int side, int32_t a, int32_t b);
// The portrait handles of the two chosen clubs (the third, a list's cursor, stays free here); a side's
// portrait again when its club changes.
void load_team_portraits();
void load_club_portrait(int32_t side, int club);

// Moves both panels one frame towards their targets.
void step_rating_panels();

// The ids (squad record references) of the club on show in the squad editor's list.
inline constexpr int32_t LISTED_PLAYER_IDS = 120;
extern uint16_t listed_player_ids[LISTED_PLAYER_IDS];
void list_club_players(int club);
bool is_player_listed(uint16_t id);

// The Human/CPU list of a season, a pre-season cup or a final eight: on OK the human clubs are entered
// and the competition filled by the draw; otherwise the controller words stay as they were. Its result.
uint8_t run_team_list();

void game_type_flow();
void friendly_selection_flow();
void main_menu_flow();
// Tests: the screens' kept state back to the start.
void reset_friendly_state();

} // namespace orb::frontend
