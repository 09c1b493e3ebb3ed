// The match options, the display options and the replay memory screens. Each choice goes both to the
// live variable the match reads and to the live settings, which are saved when the front end ends.
#pragma once

#include <cstdint>

#include "base/lists.h"
#include "frontend/controls.h"
#include "frontend/icons.h"

namespace orb::frontend {

inline constexpr int32_t DISPLAY_ROWS = 10;
inline constexpr int32_t QUARTER_LENGTHS[] = {4, 6, 8, 10, 15, 20, 2};
// The most replay memory the Replay Memory screen offers, in kilobytes.
inline constexpr int32_t REPLAY_MAXIMUM_KB = 8192;

struct OptionScreenState {
    base::A_LLIST* panel = nullptr;
    A_CONTROL* selects[DISPLAY_ROWS] = {};
    char titles[DISPLAY_ROWS][96] = {};
    int32_t replay_kb = 0;
    int32_t replay_minimum = 0;
    int32_t replay_maximum = 0;
    char replay_text[32] = {};
    Icon replay_value;
    Icon captions[2];
    uint8_t last_result = 0;
};
extern OptionScreenState option_screens;

// The display row's current value, and its items.
int32_t get_display_option(int32_t row);
const char* const* display_row_items(int32_t row);
// Index of `text` among the items, 0 when absent.
int32_t option_index(const char* const* items, const char* text);
void next_display_option(void* owner, Icon* icon, int32_t argument);
void store_display_options(int32_t state, Icon* icon, ScreenDef* def);
void store_match_options();
// The quarter length and the weather the match options keep in the settings (4 minutes and random
// when what is kept is none of the screen's choices).
uint32_t configured_quarter_length();
uint8_t configured_weather();
void store_replay_memory(int32_t state, Icon* icon, ScreenDef* def);

extern ScreenDef match_options_screen;
extern ScreenDef display_options_screen;
extern ScreenDef replay_memory_screen;

} // namespace orb::frontend
