// The match options, the display options and the replay memory screens. Each choice goes both to the
// live variable the match reads and to the live settings, which are saved when the front end ends; a
// match's conditions chosen while that match runs wait for the next one.
#pragma once

#include <cstdint>
#include <optional>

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

// A match's conditions and rules as a settings screen's OK sets them for play; a field left empty is
// not changed. A running match keeps those it was launched with: what is chosen during it is the next
// match's, and holds once the running match is over.
struct MatchChoices {
    std::optional<uint32_t> quarter_length;
    std::optional<uint8_t> weather;
    std::optional<uint32_t> turbo_mode;
    std::optional<uint8_t> push_in_back;
    std::optional<uint32_t> fight_level;
    std::optional<uint32_t> drawn_matches_go_on;
    std::optional<uint32_t> automatic_toss;
};
void choose_for_coming_match(const MatchChoices& choices);
// The running match is over (played out, left or abandoned): the choices that waited for it now hold.
void running_match_over();

extern ScreenDef match_options_screen;
extern ScreenDef display_options_screen;
extern ScreenDef replay_memory_screen;

} // namespace orb::frontend
