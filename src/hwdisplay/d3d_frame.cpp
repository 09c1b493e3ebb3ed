/*
 * Builds, shows, moves and tears down the DirectDraw and Direct3D objects behind one window,
 * windowed or full screen. d3d_frame_init goes through create_all, which makes the display,
 * surfaces, optional z-buffer and device in that order, each step using what earlier ones left in
 * the D3DFrame. A failed step returns its code with the frame half built, and d3d_frame_destroy
 * cleans up from there. The framework functions at the end work on the shared `framework`: they
 * turn its settings into frame flags, set up a new device and fall back to software when a
 * hardware device fails.
 */
#include "hwdisplay/d3d_frame.h"

#include "hwdisplay/device_choice.h"
#include "hwdisplay/framework_errors.h"
#include "hwdisplay/services.h"

namespace orb::hwdisplay {

namespace {

constexpr uint32_t ERR_NO_DIRECTDRAW = 0x82000001;
constexpr uint32_t ERR_COOPERATIVE_LEVEL = 0x82000002;
constexpr uint32_t ERR_NO_3D_DEVICE = 0x82000004;
constexpr uint32_t ERR_NO_ZBUFFER = 0x82000005;
constexpr uint32_t ERR_NO_PRIMARY = 0x82000007;
constexpr uint32_t ERR_NO_CLIPPER = 0x82000008;
constexpr uint32_t ERR_BAD_MODE = 0x82000009;
constexpr uint32_t ERR_NO_BACK_BUFFER = 0x8200000A;
constexpr uint32_t ERR_NONZERO_REFCOUNT = 0x8200000B;
constexpr uint32_t ERR_GENERIC = 0x80004005;
constexpr uint32_t ERR_OUT_OF_VIDEO_MEMORY = 0x8876017C;

// Accepts null and clears the caller's pointer, so dropping the same field twice releases it once.
template <typename T> void drop(T*& object) {
    if (object != nullptr)
        object->release();
    object = nullptr;
}

// An out-of-video-memory result is passed on as it is; anything else becomes the step's own code.
uint32_t surface_failure(host::HResult result, uint32_t code) {
    return uint32_t(result) == ERR_OUT_OF_VIDEO_MEMORY ? ERR_OUT_OF_VIDEO_MEMORY : code;
}

// Fills in the primary, back buffer and render target, plus two rectangles: `view` is the area
// drawn in render target coordinates, `screen` the same area on the desktop. `mode` is read only
// in full screen, where d3d_frame_init has already refused a null one.
uint32_t create_surfaces(D3DFrame& frame, const host::DisplayMode* mode, uint32_t flags) {
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    desc.flags = host::DDSD_CAPS;
    if (frame.full_screen) {
        frame.width = mode->width;
        frame.height = mode->height;
        frame.view = frame.screen = {0, 0, int32_t(mode->width), int32_t(mode->height)};
        // The mode has to be switched before the primary is created, because a primary surface
        // takes its size and pixel format from the current display mode.
        if (frame.display->set_display_mode(mode->width, mode->height, mode->bits_per_pixel) != host::DD_OK)
            return ERR_BAD_MODE;
        desc.caps = host::DDSCAPS_PRIMARYSURFACE | host::DDSCAPS_3DDEVICE;
        if (flags & FRAME_BACK_BUFFER) {
            desc.flags |= host::DDSD_BACKBUFFERCOUNT;
            desc.back_buffer_count = 1;
            desc.caps |= host::DDSCAPS_FLIP | host::DDSCAPS_COMPLEX;
        }
        const host::HResult made = frame.display->create_surface(&desc, &frame.primary);
        if (made != host::DD_OK)
            return surface_failure(made, ERR_NO_PRIMARY);
        // The back buffer was made together with the primary as one flipping chain, so it is
        // fetched here rather than created.
        if (flags & FRAME_BACK_BUFFER) {
            if (frame.primary->get_attached_surface(host::DDSCAPS_BACKBUFFER, &frame.back_buffer) !=
                host::DD_OK)
                return ERR_NO_BACK_BUFFER;
        }
    } else {
        host::Rect client{};
        host::get_client_rect(frame.window, &client);
        frame.view = client;
        host::Point corner{0, 0};
        host::client_to_screen(frame.window, &corner);
        // A client rectangle starts at 0, 0, so its right and bottom are the width and height. A
        // 640 x 480 client area whose corner is at 100, 50 on the desktop gives {100, 50, 740,
        // 530}.
        frame.screen = {corner.x, corner.y, corner.x + client.right, corner.y + client.bottom};
        frame.width = uint32_t(client.right - client.left);
        frame.height = uint32_t(client.bottom - client.top);
        // The 3D capability goes on the surface the device will draw on: the primary here, or the
        // off-screen back buffer below.
        desc.caps = host::DDSCAPS_PRIMARYSURFACE | ((flags & FRAME_BACK_BUFFER) ? 0 : host::DDSCAPS_3DDEVICE);
        const host::HResult made = frame.display->create_surface(&desc, &frame.primary);
        if (made != host::DD_OK)
            return surface_failure(made, ERR_NO_PRIMARY);
        // In a window the primary is the whole desktop, so the clipper keeps blits within the
        // visible part of this window.
        if (frame.display->create_clipper(0, &frame.clipper) != host::DD_OK ||
            frame.clipper->set_window(0, frame.window) != host::DD_OK ||
            frame.primary->set_clipper(frame.clipper) != host::DD_OK)
            return ERR_NO_CLIPPER;
        if (flags & FRAME_BACK_BUFFER) {
            host::SurfaceDesc back;
            back.size = host::SURFACE_DESC_SIZE;
            back.flags = host::DDSD_CAPS | host::DDSD_WIDTH | host::DDSD_HEIGHT;
            back.width = frame.width;
            back.height = frame.height;
            back.caps = host::DDSCAPS_OFFSCREENPLAIN | host::DDSCAPS_3DDEVICE;
            const host::HResult made_back = frame.display->create_surface(&back, &frame.back_buffer);
            if (made_back != host::DD_OK)
                return surface_failure(made_back, ERR_NO_BACK_BUFFER);
        } else {
            frame.view = frame.screen;
        }
    }
    // This is a second pointer to a surface the frame already holds. The extra reference lets
    // d3d_frame_destroy release both pointers independently.
    frame.render_target = frame.back_buffer != nullptr ? frame.back_buffer : frame.primary;
    frame.render_target->add_ref();
    return 0;
}

// Needs the render target and `z_format` set beforehand: the depth surface must match the target
// in size. It lives in video memory for a hardware device and in system memory for a software one.
uint32_t create_z_buffer(D3DFrame& frame, bool hardware) {
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    desc.flags = host::DDSD_CAPS | host::DDSD_WIDTH | host::DDSD_HEIGHT | host::DDSD_PIXELFORMAT;
    desc.width = frame.render_target->width();
    desc.height = frame.render_target->height();
    desc.caps =
        host::DDSCAPS_OFFSCREENPLAIN | (hardware ? host::DDSCAPS_VIDEOMEMORY : host::DDSCAPS_SYSTEMMEMORY);
    desc.pixel_format = frame.z_format;
    const host::HResult made = frame.display->create_surface(&desc, &frame.z_buffer);
    return made == host::DD_OK ? 0 : surface_failure(made, ERR_NO_ZBUFFER);
}

// The device goes on the render target, and only on a display of more than 8 bits.
uint32_t d3d_frame_create_device(D3DFrame& frame, const host::Device3DDesc& device_desc) {
    host::SurfaceDesc shown;
    shown.size = host::SURFACE_DESC_SIZE;
    frame.display->get_display_mode(&shown);
    // In full screen this sees the mode create_surfaces has just set, in a window the user's
    // desktop mode. A depth of 8 is refused, 16 passes.
    if (shown.pixel_format.bit_count <= 8)
        return ERR_NEEDS_16_BIT_DESKTOP;
    if (host::Device3D::create(frame.render_target, frame.z_buffer, &frame.device, device_desc.flags != 0) !=
        host::DD_OK)
        return ERR_NO_3D_DEVICE;
    return 0;
}

uint32_t create_all(D3DFrame& frame, const host::Device3DDesc& device_desc, const host::DisplayMode* mode,
                    uint32_t flags) {
    if (host::create_display(&frame.display) != host::DD_OK)
        return ERR_NO_DIRECTDRAW;
    uint32_t level = frame.full_screen ? host::DDSCL_EXCLUSIVE | host::DDSCL_FULLSCREEN : host::DDSCL_NORMAL;
    if ((flags & FRAME_NO_FPU_SETUP) == 0)
        level |= DDSCL_FPUSETUP;
    // The cooperative level must come before the surfaces, since DirectDraw creates none without
    // it, and exclusive full screen is needed for the mode switch and the flipping chain.
    if (frame.display->set_cooperative_level(frame.window, level) != host::DD_OK)
        return ERR_COOPERATIVE_LEVEL;
    frame.device_desc = device_desc;
    if (!choose_z_buffer_format(host::enumerate_z_buffer_formats(), flags, &frame.z_format))
        return ERR_NO_ZBUFFER;
    if (const uint32_t failed = create_surfaces(frame, mode, flags))
        return failed;
    // A device with the ZBUFFERLESSHSR capability removes hidden surfaces without a depth buffer,
    // so none is made for it even when asked for.
    if ((flags & FRAME_Z_BUFFER) && (device_desc.raster_caps & host::D3DPRASTERCAPS_ZBUFFERLESSHSR) == 0) {
        if (const uint32_t failed = create_z_buffer(frame, device_desc.flags != 0))
            return failed;
    }
    return d3d_frame_create_device(frame, device_desc);
}

} // namespace

// Takes the first 16-bit match, otherwise the last match of any depth: offered 24, 16, 32 gives
// 16, while 24, 32 gives 32. Flags must be equal, so a format with stencil bits is passed over
// when no stencil was requested. Without a match `*out` is left untouched.
bool choose_z_buffer_format(const std::vector<host::PixelFormat>& offered, uint32_t frame_flags,
                            host::PixelFormat* out) {
    const uint32_t wanted =
        (frame_flags & FRAME_STENCIL) ? host::DDPF_ZBUFFER | host::DDPF_STENCILBUFFER : host::DDPF_ZBUFFER;
    bool found = false;
    for (const host::PixelFormat& format : offered) {
        if (format.flags != wanted)
            continue;
        *out = format;
        out->size = host::PIXEL_FORMAT_SIZE;
        found = true;
        if (format.bit_count == 16)
            break;
    }
    return found;
}

uint32_t d3d_frame_init(D3DFrame& frame, host::WindowHandle window, const host::Device3DDesc& device_desc,
                        const host::DisplayMode* mode, uint32_t flags) {
    if (window == 0 || ((flags & FRAME_FULL_SCREEN) && mode == nullptr))
        return ERR_INVALID_ARGUMENT;
    // Old pointers are overwritten here without being released, so a live frame must go through
    // d3d_frame_destroy first.
    frame = D3DFrame{};
    frame.window = window;
    frame.full_screen = (flags & FRAME_FULL_SCREEN) != 0;
    uint32_t failed = create_all(frame, device_desc, mode, flags);
    if (failed != 0) {
        d3d_frame_destroy(frame);
        return failed == ERR_GENERIC ? ERR_GENERIC_INIT : failed;
    }
    return 0;
}

// Works on a partly built frame and can be called again, since each pointer is checked and then
// cleared. The device goes first because it holds references to its surfaces, and the display last
// because it made them. The result is nonzero when someone else still holds the device or the
// display.
uint32_t d3d_frame_destroy(D3DFrame& frame) {
    bool referenced = false;
    if (frame.device != nullptr)
        referenced = frame.device->release() != 0;
    frame.device = nullptr;
    // Fetching a chain's back buffer took a reference too, so it is given back in both modes.
    drop(frame.back_buffer);
    drop(frame.render_target);
    drop(frame.z_buffer);
    drop(frame.clipper);
    drop(frame.primary);
    if (frame.display != nullptr) {
        // Gives up exclusive mode while the window handle and the display are both still at hand.
        frame.display->set_cooperative_level(frame.window, host::DDSCL_NORMAL);
        referenced |= frame.display->release() != 0;
    }
    frame.display = nullptr;
    return referenced ? ERR_NONZERO_REFCOUNT : 0;
}

// Without a back buffer the picture is already on the primary, so only its lost state is reported.
// Otherwise full screen flips the chain and a window copies `view` to `screen`. DirectDraw's own
// result is returned, which lets the caller notice a lost surface.
uint32_t d3d_frame_show(D3DFrame& frame) {
    if (frame.primary == nullptr)
        return ERR_NO_PRIMARY_TO_SHOW;
    if (frame.back_buffer == nullptr)
        return uint32_t(frame.primary->is_lost());
    if (frame.full_screen)
        return uint32_t(frame.primary->flip(nullptr, host::DDFLIP_WAIT));
    return uint32_t(frame.primary->blt(&frame.screen, frame.back_buffer, &frame.view, host::DDBLT_WAIT));
}

// `x` and `y` are the desktop position of the client area's corner, not of the window's border.
// The size stays as it was at creation.
void d3d_frame_move(D3DFrame& frame, int32_t x, int32_t y) {
    if (frame.full_screen)
        return;
    frame.screen = {x, y, x + int32_t(frame.width), y + int32_t(frame.height)};
    // Without a back buffer the device draws straight into the screen's rectangle.
    if (frame.back_buffer == nullptr)
        frame.view = frame.screen;
}

// The primary comes first, as restoring it also brings back the back buffer attached to it in full
// screen. Restoring returns the memory but not the picture, so the scene has to be drawn again.
// The render target needs no entry, being one of the first two.
uint32_t d3d_frame_restore_surfaces(D3DFrame& frame) {
    for (host::Surface* surface : {frame.primary, frame.back_buffer, frame.z_buffer})
        if (surface != nullptr && surface->is_lost() != host::DD_OK)
            surface->restore();
    return 0;
}

} // namespace orb::hwdisplay

namespace orb::hwdisplay {

Framework framework;

// GDI draws on one surface of the flipping chain, which may not be the one on display. Flipping to
// it makes dialogs and menus visible; a window has no chain and needs nothing.
void d3d_frame_flip_to_gdi(D3DFrame& frame) {
    if (frame.full_screen && frame.display != nullptr)
        frame.display->flip_to_gdi_surface();
}

// Filtering is set for texture stage 0 only; other stages keep what they have.
void framework_set_default_states(host::Device3D* device) {
    if (device == nullptr)
        return;
    device->set_texture_stage_state(0, host::D3DTSS_MINFILTER, host::D3DTFG_LINEAR);
    device->set_texture_stage_state(0, host::D3DTSS_MAGFILTER, host::D3DTFG_LINEAR);
    device->set_render_state(host::D3DRENDERSTATE_DITHERENABLE, 1);
    device->set_render_state(host::D3DRENDERSTATE_TEXTUREPERSPECTIVE, 1);
    device->set_render_state(host::D3DRENDERSTATE_SPECULARENABLE, 0);
}

// Used after a device is created, when the textures' surfaces must be made again for it from their
// kept bitmaps. The result does not depend on whether each texture could be restored.
uint32_t framework_restore_device(host::Device3D* device) {
    if (device == nullptr)
        return ERR_INVALID_ARGUMENT;
    restore_all_card_textures();
    framework_set_default_states(device);
    return 0;
}

// Tries the selected device and, if that is a hardware one and fails, reports the error and tries
// once more with a software device. Device and mode are read afresh on each pass because
// select_device changes the selection. A failed d3d_frame_init has already cleaned up the frame,
// so the second pass starts from an empty one.
uint32_t framework_init_device(host::WindowHandle window) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DeviceRecord* device = current_device();
        const ModeRecord* mode = current_mode();
        if (device == nullptr)
            return ERR_ENUMERATION_FAILED;
        uint32_t flags = 0;
        if (framework.want_back_buffer)
            flags |= FRAME_BACK_BUFFER;
        if (framework.want_z_buffer)
            flags |= FRAME_Z_BUFFER;
        if (!framework.windowed)
            flags |= FRAME_FULL_SCREEN;
        const uint32_t result = d3d_frame_init(framework.frame, window, device->desc,
                                               mode != nullptr ? &mode->mode : nullptr, flags);
        if (result == 0) {
            framework_restore_device(framework.frame.device);
            return 0;
        }
        // A software device has nothing to fall back to, so its error goes straight to the caller,
        // as does that of the second pass.
        if (attempt == 1 || !device->hardware)
            return result;
        show_framework_error(result, ERROR_KIND_SOFTWARE);
        if (select_device(SELECT_SOFTWARE_ONLY, nullptr) != 0)
            return result;
    }
    return ERR_GENERIC_INIT;
}

} // namespace orb::hwdisplay
