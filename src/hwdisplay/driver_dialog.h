// The player's change of 3D driver, device and display mode: a dialog of three lists over the device
// choice, and the change itself, which rebuilds the framework on the new choice and remembers a
// full-screen one in "devconfig.dat".
#pragma once

#include <cstdint>

#include "host/dialog.h"
#include "hwdisplay/render_window.h"

namespace orb::hwdisplay {

inline constexpr const char* DRIVER_DIALOG_TITLE = "Select New Direct3D Driver";
inline constexpr const char* WINDOWED_MODE_ITEM = "Windowed mode";
inline constexpr int32_t DRIVER_LIST = 1000;
inline constexpr int32_t DEVICE_LIST = 1001;
inline constexpr int32_t MODE_LIST = 1002;

host::DialogTemplate driver_dialog_template();
// 1 when the player changed the choice (now current), 2 when it is unchanged or the dialog was
// cancelled, -1 without a current driver.
intptr_t run_driver_dialog(host::WindowHandle owner, bool windowed);
// Pauses the framework, runs the dialog and, on a change, restyles the window, rebuilds the framework
// and remembers a full-screen choice; then resumes with the context's interfaces renewed. The dialog's
// result; a rebuild that fails has shown its box and closes the window (the program then quits).
intptr_t change_driver(RenderContext& context);

} // namespace orb::hwdisplay
