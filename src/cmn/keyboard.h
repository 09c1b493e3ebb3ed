// The library's keyboard and mouse as the window thread feeds them: the key-state table, translating
// mode, scan-code translation through five US tables, the remap of Japanese keyboards, key
// substitutions (functions bound to key codes), the lock keys, the waits that read keys, and the mouse
// with its limits, visibility and hooks.
#pragma once

#include <cstdint>

#include "host/window.h"

namespace orb::cmn {

inline constexpr int32_t SCAN_ESC = 1, SCAN_CTRL = 29, SCAN_LSHIFT = 42, SCAN_RSHIFT = 54, SCAN_ALT = 56,
                         SCAN_CAPS = 58, SCAN_NUMLOCK = 69;
inline constexpr int32_t TRANSLATION_ENTRIES = 91;
inline constexpr int32_t MAX_KEYSUBS = 64;

int32_t iskeydown(int32_t scan);
void clearkeystate();
void initkeys();
void untranslatekeys();
bool translatingkeys();
// The key code a virtual key gives straight away outside translating mode (cursor and function keys),
// or 0.
uint32_t keysubstitution(uintptr_t virtual_key);
// Caps Lock (scan 58) toggles the caps state and gives 0; scans past the tables give 0.
uint32_t translatescan(int32_t scan, int32_t extended);
// The modifiers held now (KEYS_HELD_*), and translatescan with the modifiers held when the key went
// down: a key waiting in the ring keeps the Ctrl, Alt or Shift it was pressed with.
inline constexpr uint8_t KEYS_HELD_ALT = 1, KEYS_HELD_CTRL = 2, KEYS_HELD_SHIFT = 4;
uint8_t heldmodifiers();
uint32_t translatescanheld(int32_t scan, int32_t extended, uint8_t held);
void clearcapsstate();
int32_t capsstate();

// Japanese keyboards: the remap is installed on a type-7 keyboard of subtype 0x0D01..0x0D04 (1 then).
int32_t initjapanesekeys();
int32_t remapscan(int32_t scan);
// The remap table's result for an index, whether installed or not.
int32_t japanesescan(int32_t index);

// The break key (Alt with scan 69 logs a break) and Ctrl+Esc's exit work only once enabled.
void enablebreakkey(int32_t on);
int32_t breakkeyenabled();

// One pass of a library wait: the system tasks, then a millisecond's sleep on the host's clock.
void libwaitpass();

using KeyReader = uint32_t (*)();
using KeyFunction = void (*)();
void setkeyreader(KeyReader reader);
KeyReader getkeyreader();
uint32_t getkey();
uint32_t readkeycode();
uint32_t peekkeycode();
// readkeycode through the key substitutions: a bound key runs its function and gives 0.
uint32_t readkey();
void flushkeys();
// Wait for a key, running the system tasks a pass every millisecond.
uint32_t inkey();
// As inkey, ending with 0 once the timer alarm is reached.
uint32_t keyticks();
// At most `ticks` timer ticks; 0 on time-out.
uint32_t waitkey(int32_t ticks);
void interpretsub(uint32_t code, KeyFunction function);
void removesub(uint32_t code);

// which: 0 Caps Lock, 1 Num Lock, 2 Scroll Lock. A press and release go through the host only when its
// toggle differs.
void setlockkey(int32_t which, int32_t on);
void numlockon();
void numlockoff();

// The mouse.
using MouseHook = void (*)();
using MouseReadHook = int32_t (*)();
using MouseButtonHook = void (*)(int32_t buttons);
struct MouseHooks {
    MouseHook hide = nullptr;
    MouseHook show = nullptr;
    MouseReadHook read = nullptr;
    MouseButtonHook button = nullptr;
};
MouseHooks& mousehooks();
void initmouse();
int32_t mousepresent();
void setmouselimits(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void getmouselimits(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);
void getmouse(int32_t* buttons, int32_t* x, int32_t* y);
// The buttons pressed since the last call, also those let go again since: a click shorter than the
// time between two looks at the buttons is still a click.
int32_t takemousepresses();
void setmouse(int32_t x, int32_t y);
void mouseevent(int32_t x, int32_t y, int32_t buttons, int32_t isbutton);
void hidemouse();
void showmouse();
int32_t mousevisibility();
// The public copies readmouse fills.
extern int32_t mousex, mousey, mousebuttons;

int32_t lib_keydown(void* context, host::WindowHandle window, uint32_t message, uintptr_t wparam,
                    intptr_t lparam, intptr_t* result);
int32_t lib_keyup(void* context, host::WindowHandle window, uint32_t message, uintptr_t wparam,
                  intptr_t lparam, intptr_t* result);

// Tests: tables, substitutions, mouse and modes back to the start.
void resetkeyboard();

} // namespace orb::cmn
