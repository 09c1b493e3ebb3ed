// The hints and tips screen: the hints file's text in a scrolling list, read afresh on every entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/lists.h"
#include "frontend/controls.h"
#include "frontend/icons.h"

namespace orb::frontend {

inline constexpr size_t HINT_LINE_LIMIT = 256;
inline constexpr size_t HINT_FLOW_LENGTH = 53;
inline constexpr int32_t HINTS_WIDTH = 400;
inline constexpr const char* NO_HINTS_TEXT = "No Hints and Tips File Found.";

// The file's lines joined: a line longer than 53 characters flows into the next with a blank, a shorter
// one keeps its break. A line longer than 256 characters is taken in pieces of at most 256. Zeros and
// text codes show as blanks.
std::string build_hints_text(const uint8_t* data, size_t size);

struct HintsState {
    base::A_LLIST* panel = nullptr;
    A_CONTROL* list = nullptr;
    char* lines[500] = {};
    int32_t count = 0;
};
extern HintsState hints_state;

void fill_hints_list(char* const* strings, int32_t count);
void enter_hints_screen(ScreenDef* def);
void enter_ingame_hints_screen(ScreenDef* def);
void leave_hints_screen(ScreenDef* def);
void hints_key(ScreenDef* def);

extern ScreenDef hints_tips_screen;
extern ScreenDef ingame_hints_screen;
// The flow: the hints screen until it is left by OK or back.
void hints_screen();

} // namespace orb::frontend
