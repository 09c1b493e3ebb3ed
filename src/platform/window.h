// The main window and its procedures: the window procedure passes every message through the mouse hook
// and the game hook, then tracks activation, swallows the system commands that would take the window
// away, copies the front page into the window when the display is not exclusive, and posts the quit
// message when the window is destroyed.
#pragma once

#include <cstdint>

#include "host/window.h"

namespace orb::platform {

// Window handles are small numbers handed out by the host; 0 is none.
using WindowHandle = host::WindowHandle;
using InstanceHandle = uint32_t;

// By keyboard code (the scan code, 128 plus the scan code for most extended keys): 128 pressed. Window
// messages record presses here; the keyboard reader records presses and releases.
extern uint8_t key_state_table[256];
// Set when a key goes down (from up), by the same code; whoever reads a latch clears it.
extern uint8_t key_latch_table[256];
// Drops every latched press: a screen or view that takes over the keyboard calls it, so a press is acted
// on only by what was showing when it came, never by what comes after.
void clear_key_latches();
// The window's key messages and the keyboard device's buffer each report every press of a key.
enum class KeySource { window, device };
// A new press of a key as one source reports it: marked down and latched, unless the other source has
// reported this press already.
void press_key(uint32_t code, KeySource source);

struct WindowState {
    uint32_t cursor_shown = 0;
    // The menu mouse: position in window co-ordinates (unsigned 16-bit), buttons 1 left, 2 right.
    uint32_t mouse_x = 0;
    uint32_t mouse_y = 0;
    uint8_t mouse_buttons = 0;
};
extern WindowState window_state;

// The game message hook tells the match loop when a CD track has finished; the start-up registers it.
struct WindowHooks {
    void (*cd_track_ended)() = nullptr;
};
extern WindowHooks window_hooks;
// Clears the key table too.
void reset_window_state();

// 1 with the handle stored; 0 when a window of the same class and title exists (in this process or
// another copy of the program) or creation fails.
int create_main_window(WindowHandle* out_window, InstanceHandle instance);
intptr_t main_window_procedure(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// The hooks return 0 when they have consumed the message, non-zero to pass it on.
int mouse_message_hook(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
int game_message_hook(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);

} // namespace orb::platform
