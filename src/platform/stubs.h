// Platform services the start-up and shutdown call whose full forms are not built yet. Each does the
// least its callers rely on; a module that builds one for real moves its declaration out of here.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace orb::platform {

// CD audio: in use and may be resumed; the pump pauses it while the game is held.
extern uint8_t cd_playing;
void clear_cd_playing();
void pause_cd_audio();
void resume_cd_audio();

} // namespace orb::platform
