// Platform services the start-up and shutdown call whose full forms are not built yet. Each does the
// least its callers rely on; a module that builds one for real moves its declaration out of here.
#pragma once

#include <cstdint>

namespace orb::platform {

// Window handles are small numbers handed out by the host; 0 is none.
using WindowHandle = uint32_t;
using InstanceHandle = uint32_t;

// Main window and display.
int create_main_window(WindowHandle* out_window, InstanceHandle instance);
int initialise_windows(WindowHandle window, InstanceHandle instance, int show_command, int a, int b);
void release_display_objects();
// Returns 0 when it consumed the message, non-zero to pass it on.
int game_message_hook(uint32_t window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Message pump.
void process_messages();
void disable_screen_saver();

// Sound samples.
void initialise_directsound();
void release_directsound();

// Input devices, controllers and recording.
extern uint32_t input_record_mode;
void initialise_mouse(const void* cursor_sprite);
void initialise_input(InstanceHandle instance, WindowHandle window);
void shutdown_input();
inline constexpr int CONTROLLER_COUNT = 30;
// The side of controller record `index` (0 not in play, -1 first team); the keyboard's record index.
void set_controller_side(int index, int side);
int controller_side(int index);
int keyboard_controller_index();
// Clears every controller record (their team choices stay).
void clear_controller_records();
// 256 entries by keyboard scan code, non-zero while the key is held.
extern uint8_t key_state_table[256];
// Counts, for every active controller record, how long each direction and button has been held.
void update_controller_hold_counts();

// CD audio.
void clear_cd_playing();

} // namespace orb::platform
