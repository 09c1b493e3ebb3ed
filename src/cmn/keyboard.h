// The library's keyboard as the window thread feeds it: the key-state table, translating mode, the
// key-down and key-up handlers, scan-code translation, the lock keys and mouse events.
#pragma once

#include <cstdint>

#include "host/window.h"

namespace orb::cmn {

int32_t iskeydown(int32_t scan);
void clearkeystate();
void initkeys();
void untranslatekeys();
bool translatingkeys();
// The key code a virtual key gives straight away (cursor and function keys), or 0.
uint32_t keysubstitution(uintptr_t virtual_key);
uint32_t translatescan(int32_t scan, int32_t extended);
void clearcapsstate();
// which: 0 Caps Lock, 1 Num Lock, 2 Scroll Lock.
void setlockkey(int32_t which, int32_t on);
void mouseevent(int32_t x, int32_t y, int32_t buttons, int32_t isbutton);
void getmouse(int32_t* buttons, int32_t* x, int32_t* y);

int32_t lib_keydown(void* context, host::WindowHandle window, uint32_t message, uintptr_t wparam,
                    intptr_t lparam, intptr_t* result);
int32_t lib_keyup(void* context, host::WindowHandle window, uint32_t message, uintptr_t wparam,
                  intptr_t lparam, intptr_t* result);

void resetkeyboard();

} // namespace orb::cmn
