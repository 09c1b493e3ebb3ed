// The welcome screen and the configuration menu: the way from the title into the menus, and from the
// configuration menu to every settings screen.
#pragma once

#include "frontend/icons.h"

namespace orb::frontend {

// Results of the welcome screen and the configuration menu.
inline constexpr uint8_t RESULT_PLAY = 5;
inline constexpr uint8_t RESULT_HINTS = 10;
inline constexpr uint8_t RESULT_CONFIGURATION = 11;
inline constexpr uint8_t RESULT_SOUND = 15;
inline constexpr uint8_t RESULT_JOYSTICK_SCREEN = 16;
inline constexpr uint8_t RESULT_KEY_SCREEN = 17;
inline constexpr uint8_t RESULT_MATCH_OPTIONS = 18;
inline constexpr uint8_t RESULT_DISPLAY_OPTIONS = 19;
inline constexpr uint8_t RESULT_REPLAY_MEMORY = 20;
inline constexpr uint8_t RESULT_DATA_DIRECTORY = 21;
inline constexpr uint8_t RESULT_DELETE_FILES = 22;

extern ScreenDef welcome_screen;
extern ScreenDef configuration_screen;

// A menu screen of centred text entries with the pointer, a background and a title.
ScreenDef menu_screen(const char* name, const char* const* background, ScreenItem* items, int16_t count,
                      const char* title);

// The single match the title sets up.
void set_single_match_defaults();
void welcome_flow();
void configuration_flow();

} // namespace orb::frontend
