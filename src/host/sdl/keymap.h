// The keyboard as the game sees it: for each SDL scan code, the set-1 scan code with its extended flag
// and the virtual key the window messages carry, and from those the keyboard code of the key table.
#pragma once

#include <cstdint>

namespace host {

struct KeyCode {
    uint8_t scan_code = 0;
    bool extended = false;
    uint8_t virtual_key = 0; // 0: a key the game does not know
};

// `sdl_scancode` is an SDL_Scancode value.
KeyCode key_code_for(int sdl_scancode);

// The keyboard code of the key table: the scan code, plus 128 for extended keys, with the exceptions
// the keyboard itself makes (Num Lock reads 69, Pause 197).
uint8_t keyboard_code(const KeyCode& key);

} // namespace host
