// The SDL2 backend: the real window, audio device and input devices. Only this folder includes SDL.
#pragma once

#include <memory>

#include "host/backend.h"

namespace host {

std::unique_ptr<Backend> make_sdl_backend();

} // namespace host
