// The in-game menu: "Runner's Report" while a match is paused or stopped at half time (mode 0), the
// "Locker Room Debrief" after it (mode 1), and the menu between a competition's rounds (mode 2). Each
// item sets a result that `run_in_game_menu` acts on until the menu is left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/icons.h"

namespace orb::frontend {

inline constexpr int32_t MENU_PAUSED = 0;
inline constexpr int32_t MENU_AFTER_MATCH = 1;
inline constexpr int32_t MENU_BETWEEN_ROUNDS = 2;

// The items' results.
inline constexpr uint8_t MENU_RESUME = 1;
inline constexpr uint8_t MENU_EXIT = 3;
inline constexpr uint8_t MENU_SAVE_REPLAY = 6;
inline constexpr uint8_t MENU_HOME_STATISTICS = 8;
inline constexpr uint8_t MENU_AWAY_STATISTICS = 9;
inline constexpr uint8_t MENU_HOME_INTERCHANGE = 10;
inline constexpr uint8_t MENU_AWAY_INTERCHANGE = 11;
inline constexpr uint8_t MENU_MATCH_SETTINGS = 12;
inline constexpr uint8_t MENU_MATCH_STATISTICS = 13;
inline constexpr uint8_t MENU_CONFIGURATION = 14;
inline constexpr uint8_t MENU_SAVE_GAME = 15;

struct MenuItem {
    std::string text;
    uint8_t result;
};
// The mode's items, in order, with the clubs' names in theirs.
std::vector<MenuItem> ingame_menu_items(int32_t mode);
const char* ingame_menu_title(int32_t mode);

// The difficulty shown in the paused menu of a single match or training, and its word.
bool menu_shows_difficulty(int32_t mode);
int32_t difficulty_from_slider(int32_t slider);
int32_t slider_from_difficulty(int32_t difficulty);
const char* difficulty_word(int32_t level);

struct IngameMenuState {
    int32_t mode = MENU_PAUSED;
    int32_t slider = 0;
};
extern IngameMenuState ingame_menu_state;
extern ScreenDef ingame_menu_screen;

// Runs the menu until it is left: 1 to go on (resume, continue), 3 when the player left the match.
int32_t run_in_game_menu(int32_t mode);
// The paused match's menu as a flow: it writes no next flow.
void pause_menu_flow();
// After a competition round with a human match: the caricatures and the debrief.
void run_post_match_screens();

} // namespace orb::frontend
