// The frame object of the hardware display: the display object at its cooperative level and mode, the
// primary surface and back buffer, the depth surface, the 3D device on the render target and its viewport;
// it presents frames and restores lost surfaces.
#pragma once

#include <cstdint>
#include <vector>

#include "host/device3d.h"
#include "host/device_list.h"
#include "host/display.h"
#include "host/window.h"

namespace orb::hwdisplay {

inline constexpr uint32_t FRAME_FULL_SCREEN = 1;
inline constexpr uint32_t FRAME_BACK_BUFFER = 2;
inline constexpr uint32_t FRAME_Z_BUFFER = 4;
inline constexpr uint32_t FRAME_STENCIL = 8;
inline constexpr uint32_t FRAME_NO_FPU_SETUP = 16;
inline constexpr uint32_t DDSCL_FPUSETUP = 0x800;

struct D3DFrame {
    host::WindowHandle window = 0;
    uint32_t full_screen = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    host::Rect screen{};
    host::Rect view{};
    host::Display* display = nullptr;
    host::Surface* primary = nullptr;
    host::Surface* back_buffer = nullptr;
    host::Surface* render_target = nullptr;
    host::Surface* z_buffer = nullptr;
    host::Clipper* clipper = nullptr;
    host::Device3D* device = nullptr;
    host::Device3DDesc device_desc;
    host::PixelFormat z_format{.size = 0}; // size 32 once one was found
};

// 0 or the failure code; on failure nothing of the frame stays. `device_desc` is the chosen device's
// description (its raster caps decide the depth buffer); `mode` is needed full screen.
uint32_t d3d_frame_init(D3DFrame& frame, host::WindowHandle window, const host::Device3DDesc& device_desc,
                        const host::DisplayMode* mode, uint32_t flags);
uint32_t d3d_frame_destroy(D3DFrame& frame);
uint32_t d3d_frame_show(D3DFrame& frame);
uint32_t d3d_frame_restore_surfaces(D3DFrame& frame);
// Windowed: the window's client area now starts at (x, y) on the screen.
void d3d_frame_move(D3DFrame& frame, int32_t x, int32_t y);
// The depth format for the frame flags from the offered ones: flags equal to the z-buffer flag (with
// FRAME_STENCIL, z-buffer and stencil), a later one replacing an earlier, the first 16-bit one ending the
// search. False when none fits.
bool choose_z_buffer_format(const std::vector<host::PixelFormat>& offered, uint32_t frame_flags,
                            host::PixelFormat* out);
// Full screen: shows the desktop's own page, so a dialog over the game is seen. The window has no menu bar
// and its frame is drawn by the window system, so there is nothing else to redraw.
void d3d_frame_flip_to_gdi(D3DFrame& frame);

} // namespace orb::hwdisplay

namespace orb::hwdisplay {

struct Framework {
    D3DFrame frame;
    bool active = false;
    bool ready = false;
    int32_t pause_count = 0;
    bool windowed = true;
    bool want_back_buffer = true;
    bool want_z_buffer = true;
    host::Rect window_rect{}; // kept for windowed mode
};
extern Framework framework;

// Makes the frame for the chosen driver, device and mode and sets the device's defaults. A hardware device
// that fails gets one warning box and one retry on the software device; 0 or the failure code.
uint32_t framework_init_device(host::WindowHandle window);
void framework_set_default_states(host::Device3D* device);
// Every card texture made again, then the defaults; invalid argument without a device.
uint32_t framework_restore_device(host::Device3D* device);

} // namespace orb::hwdisplay
