/*
 * Translates SDL's physical key positions into PC keyboard codes. key_code_for looks a scancode up
 * in a fixed table and returns its scan code, extended flag and Windows virtual key together;
 * keyboard_code then folds such a KeyCode into a single byte, with the extended flag as the top
 * bit. Both are plain lookups with no state, so the order of calls does not matter beyond feeding
 * one result into the other.
 */
#include "host/sdl/keymap.h"

#include <SDL.h>

namespace host {
namespace {

// Named because keyboard_code compares against these two keys as well as the table holding them.
constexpr uint8_t VK_PAUSE = 0x13;
constexpr uint8_t VK_NUMLOCK = 0x90;

// The extended flag separates keys that share a scan code: 28 is Return without it and keypad
// Enter with it.
struct KeyEntry {
    SDL_Scancode sdl;
    uint8_t scan_code;
    bool extended;
    uint8_t virtual_key;
};

// Several keys share a virtual key, such as both Shifts with 0x10, and are told apart by scan code
// (42 and 54) or by the extended flag, as with the two Ctrl keys on 29. The keypad digits carry
// their numeric virtual keys (0x60 to 0x69) whatever the Num Lock state, while the separate arrow
// and editing keys reuse the same scan codes as extended ones.
constexpr KeyEntry key_table[] = {
    {SDL_SCANCODE_ESCAPE, 1, false, 0x1B},
    {SDL_SCANCODE_1, 2, false, '1'},
    {SDL_SCANCODE_2, 3, false, '2'},
    {SDL_SCANCODE_3, 4, false, '3'},
    {SDL_SCANCODE_4, 5, false, '4'},
    {SDL_SCANCODE_5, 6, false, '5'},
    {SDL_SCANCODE_6, 7, false, '6'},
    {SDL_SCANCODE_7, 8, false, '7'},
    {SDL_SCANCODE_8, 9, false, '8'},
    {SDL_SCANCODE_9, 10, false, '9'},
    {SDL_SCANCODE_0, 11, false, '0'},
    {SDL_SCANCODE_MINUS, 12, false, 0xBD},
    {SDL_SCANCODE_EQUALS, 13, false, 0xBB},
    {SDL_SCANCODE_BACKSPACE, 14, false, 0x08},
    {SDL_SCANCODE_TAB, 15, false, 0x09},
    {SDL_SCANCODE_Q, 16, false, 'Q'},
    {SDL_SCANCODE_W, 17, false, 'W'},
    {SDL_SCANCODE_E, 18, false, 'E'},
    {SDL_SCANCODE_R, 19, false, 'R'},
    {SDL_SCANCODE_T, 20, false, 'T'},
    {SDL_SCANCODE_Y, 21, false, 'Y'},
    {SDL_SCANCODE_U, 22, false, 'U'},
    {SDL_SCANCODE_I, 23, false, 'I'},
    {SDL_SCANCODE_O, 24, false, 'O'},
    {SDL_SCANCODE_P, 25, false, 'P'},
    {SDL_SCANCODE_LEFTBRACKET, 26, false, 0xDB},
    {SDL_SCANCODE_RIGHTBRACKET, 27, false, 0xDD},
    {SDL_SCANCODE_RETURN, 28, false, 0x0D},
    {SDL_SCANCODE_LCTRL, 29, false, 0x11},
    {SDL_SCANCODE_A, 30, false, 'A'},
    {SDL_SCANCODE_S, 31, false, 'S'},
    {SDL_SCANCODE_D, 32, false, 'D'},
    {SDL_SCANCODE_F, 33, false, 'F'},
    {SDL_SCANCODE_G, 34, false, 'G'},
    {SDL_SCANCODE_H, 35, false, 'H'},
    {SDL_SCANCODE_J, 36, false, 'J'},
    {SDL_SCANCODE_K, 37, false, 'K'},
    {SDL_SCANCODE_L, 38, false, 'L'},
    {SDL_SCANCODE_SEMICOLON, 39, false, 0xBA},
    {SDL_SCANCODE_APOSTROPHE, 40, false, 0xDE},
    {SDL_SCANCODE_GRAVE, 41, false, 0xC0},
    {SDL_SCANCODE_LSHIFT, 42, false, 0x10},
    {SDL_SCANCODE_BACKSLASH, 43, false, 0xDC},
    {SDL_SCANCODE_Z, 44, false, 'Z'},
    {SDL_SCANCODE_X, 45, false, 'X'},
    {SDL_SCANCODE_C, 46, false, 'C'},
    {SDL_SCANCODE_V, 47, false, 'V'},
    {SDL_SCANCODE_B, 48, false, 'B'},
    {SDL_SCANCODE_N, 49, false, 'N'},
    {SDL_SCANCODE_M, 50, false, 'M'},
    {SDL_SCANCODE_COMMA, 51, false, 0xBC},
    {SDL_SCANCODE_PERIOD, 52, false, 0xBE},
    {SDL_SCANCODE_SLASH, 53, false, 0xBF},
    {SDL_SCANCODE_RSHIFT, 54, false, 0x10},
    {SDL_SCANCODE_KP_MULTIPLY, 55, false, 0x6A},
    {SDL_SCANCODE_LALT, 56, false, 0x12},
    {SDL_SCANCODE_SPACE, 57, false, 0x20},
    {SDL_SCANCODE_CAPSLOCK, 58, false, 0x14},
    {SDL_SCANCODE_F1, 59, false, 0x70},
    {SDL_SCANCODE_F2, 60, false, 0x71},
    {SDL_SCANCODE_F3, 61, false, 0x72},
    {SDL_SCANCODE_F4, 62, false, 0x73},
    {SDL_SCANCODE_F5, 63, false, 0x74},
    {SDL_SCANCODE_F6, 64, false, 0x75},
    {SDL_SCANCODE_F7, 65, false, 0x76},
    {SDL_SCANCODE_F8, 66, false, 0x77},
    {SDL_SCANCODE_F9, 67, false, 0x78},
    {SDL_SCANCODE_F10, 68, false, 0x79},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69, true, VK_NUMLOCK},
    {SDL_SCANCODE_SCROLLLOCK, 70, false, 0x91},
    {SDL_SCANCODE_KP_7, 71, false, 0x67},
    {SDL_SCANCODE_KP_8, 72, false, 0x68},
    {SDL_SCANCODE_KP_9, 73, false, 0x69},
    {SDL_SCANCODE_KP_MINUS, 74, false, 0x6D},
    {SDL_SCANCODE_KP_4, 75, false, 0x64},
    {SDL_SCANCODE_KP_5, 76, false, 0x65},
    {SDL_SCANCODE_KP_6, 77, false, 0x66},
    {SDL_SCANCODE_KP_PLUS, 78, false, 0x6B},
    {SDL_SCANCODE_KP_1, 79, false, 0x61},
    {SDL_SCANCODE_KP_2, 80, false, 0x62},
    {SDL_SCANCODE_KP_3, 81, false, 0x63},
    {SDL_SCANCODE_KP_0, 82, false, 0x60},
    {SDL_SCANCODE_KP_PERIOD, 83, false, 0x6E},
    {SDL_SCANCODE_NONUSBACKSLASH, 86, false, 0xE2},
    {SDL_SCANCODE_F11, 87, false, 0x7A},
    {SDL_SCANCODE_F12, 88, false, 0x7B},
    {SDL_SCANCODE_PAUSE, 69, false, VK_PAUSE},
    {SDL_SCANCODE_KP_ENTER, 28, true, 0x0D},
    {SDL_SCANCODE_RCTRL, 29, true, 0x11},
    {SDL_SCANCODE_KP_DIVIDE, 53, true, 0x6F},
    {SDL_SCANCODE_PRINTSCREEN, 55, true, 0x2C},
    {SDL_SCANCODE_RALT, 56, true, 0x12},
    {SDL_SCANCODE_HOME, 71, true, 0x24},
    {SDL_SCANCODE_UP, 72, true, 0x26},
    {SDL_SCANCODE_PAGEUP, 73, true, 0x21},
    {SDL_SCANCODE_LEFT, 75, true, 0x25},
    {SDL_SCANCODE_RIGHT, 77, true, 0x27},
    {SDL_SCANCODE_END, 79, true, 0x23},
    {SDL_SCANCODE_DOWN, 80, true, 0x28},
    {SDL_SCANCODE_PAGEDOWN, 81, true, 0x22},
    {SDL_SCANCODE_INSERT, 82, true, 0x2D},
    {SDL_SCANCODE_DELETE, 83, true, 0x2E},
    {SDL_SCANCODE_LGUI, 91, true, 0x5B},
    {SDL_SCANCODE_RGUI, 92, true, 0x5C},
    {SDL_SCANCODE_APPLICATION, 93, true, 0x5D},
};

} // namespace

// A linear search that stops at the first match, so a scancode should be listed once; a second
// entry would never be reached.
KeyCode key_code_for(int sdl_scancode) {
    for (const KeyEntry& entry : key_table)
        if (entry.sdl == sdl_scancode)
            return {entry.scan_code, entry.extended, entry.virtual_key};
    // A key missing from the table yields a default KeyCode and no error.
    return {};
}

uint8_t keyboard_code(const KeyCode& key) {
    // Num Lock and Pause share scan code 69, and in the single-byte codes their extended flags are
    // the other way round from the table. The general sum would give Num Lock 197 and Pause 69, so
    // both are settled by virtual key first.
    if (key.virtual_key == VK_NUMLOCK)
        return 69;
    if (key.virtual_key == VK_PAUSE)
        return 197;
    // Up, extended 72, becomes 200, and keypad Enter becomes 156. The table's highest scan code is
    // 93, giving 221, so the sum fits in a byte.
    return static_cast<uint8_t>(key.scan_code + (key.extended ? 128 : 0));
}

} // namespace host
