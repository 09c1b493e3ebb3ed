// The SDL audio device behind the sound device: the mix runs in SDL's audio callback.
#pragma once

#include "host/backend.h"

namespace host {

AudioOutput sdl_open_audio(uint32_t rate, uint16_t channels, uint16_t bits, AudioPull pull);
void sdl_close_audio();

} // namespace host
