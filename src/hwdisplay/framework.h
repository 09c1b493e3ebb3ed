// The 3D framework's operations around its frame object: start on the chosen device (remembering a
// full-screen choice in "devconfig.dat"), rebuild after a size or driver change, pause and release.
#pragma once

#include <cstdint>

#include "host/window.h"
#include "hwdisplay/render_window.h"

namespace orb::hwdisplay {

inline constexpr const char* NO_ACCELERATION_TEXT =
    "Your system doesn't appear to have hardware 3D acceleration.\n\nWe suggest that you exit this "
    "application "
    "which is designed for\n3D accelerated PCs and launch the software version.";

// 1 when the framework runs on the chosen device, with the context filled; 0 after the failure's box.
int framework_start(RenderContext& context);
uint32_t framework_create(host::WindowHandle window);
uint32_t framework_rebuild(host::WindowHandle window);
uint32_t framework_rebuild_current();
void framework_release();
// Pausing raises the counter, resuming lowers it; the framework may draw exactly when it is 0.
void framework_pause(bool pause);
void framework_copy_interfaces(RenderContext& context);
// Tests: forgets the framework (releasing what it holds).
void reset_framework();

} // namespace orb::hwdisplay
