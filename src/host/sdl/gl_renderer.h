// The hardware 3D device's GPU under SDL: an OpenGL 3.3 core context on a hidden window of its own,
// drawing into an off-screen framebuffer of the render size.
#pragma once

#include <memory>

#include "host/renderer3d.h"

namespace host {

// Whether a 3.3 core context can be made here (asked once, then remembered).
bool gl_renderer_available();
// A renderer on a fresh context, or null when none can be made.
std::unique_ptr<Renderer3D> make_gl_renderer();

} // namespace host
