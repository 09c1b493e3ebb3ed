// Platform services the start-up and shutdown call whose full forms are not built yet. Each does the
// least its callers rely on; a module that builds one for real moves its declaration out of here.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace orb::platform {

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
// Counts, for every active controller record, how long each direction and button has been held.
void update_controller_hold_counts();

// CD audio: in use and may be resumed; the pump pauses it while the game is held.
extern uint8_t cd_playing;
void clear_cd_playing();
void pause_cd_audio();
void resume_cd_audio();

} // namespace orb::platform
