/*
 * Holds the shared `framework` object's life: a start chooses a device and builds the frame, a
 * rebuild destroys the frame and builds it again, a release empties it. Failures travel as a code,
 * 0 meaning success, and the start and rebuild paths show the box for it. The render context works
 * on copies of the frame's interfaces, so framework_copy_interfaces has to follow a rebuild before
 * anything draws through the context.
 */
#include "hwdisplay/framework.h"

#include <algorithm>
#include <string>

#include "host/backend.h"
#include "host/process.h"
#include "hwdisplay/d3d_frame.h"
#include "hwdisplay/device_choice.h"
#include "hwdisplay/framework_errors.h"
#include "hwdisplay/services.h"

namespace orb::hwdisplay {

int framework_start(RenderContext& context) {
    bool windowed = context.full_screen == 0;
    uint32_t failed = choose_start_device(windowed);
    if (failed == 0) {
        framework.windowed = windowed;
        failed = framework_create(context.window);
    }
    if (failed != 0) {
        // A half-built frame is dropped before the box goes up, so a failed start leaves an empty
        // frame with `active` and `ready` false.
        framework_release();
        show_framework_error(failed, ERROR_KIND_EXIT);
        return 0;
    }
    remember_device_choice(!framework.windowed);
    framework.active = true;
    const ModeRecord* mode = current_mode();
    const std::string chosen = "3d device: " + current_driver()->description + " / " +
                               current_device()->name + " / " +
                               (framework.windowed ? std::string("window")
                                : mode != nullptr  ? mode->name
                                                   : std::string("?"));
    host::trace(chosen.c_str());
    framework_copy_interfaces(context);
    const DeviceRecord* device = current_device();
    // A hardware device without perspective texturing counts as unaccelerated too. The player is
    // only warned: the start still returns 1.
    const bool accelerated = device != nullptr && device->hardware &&
                             (device->desc.texture_caps & host::D3DPTEXTURECAPS_PERSPECTIVE) != 0;
    context.hardware_acceleration = accelerated ? 1 : 0;
    if (!accelerated)
        host::message_box(RENDER_WINDOW_TITLE, NO_ACCELERATION_TEXT, host::MB_OK);
    return 1;
}

uint32_t framework_create(host::WindowHandle window) {
    return framework_init_device(window);
}

// A nonzero result has already had its box shown, so the caller need not show another.
uint32_t framework_rebuild(host::WindowHandle window) {
    invalidate_all_card_textures();
    if (const uint32_t failed = d3d_frame_destroy(framework.frame)) {
        show_framework_error(failed, ERROR_KIND_EXIT);
        destroy_render_window();
        return failed;
    }
    if (framework.windowed) {
        // The stored rectangle has edges while the call wants a size: left 100 and right 740 give
        // a width of 640.
        const host::Rect& rect = framework.window_rect;
        host::set_window_pos(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                             host::SWP_NOZORDER);
        host::show_window(window, host::SW_SHOW);
    }
    const uint32_t failed = framework_init_device(window);
    if (failed != 0)
        show_framework_error(failed, ERROR_KIND_EXIT);
    return failed;
}

// Without a current context no box is shown; the caller just gets the generic code.
uint32_t framework_rebuild_current() {
    const RenderContext* context = current_render_context();
    return context != nullptr ? framework_rebuild(context->window) : ERR_GENERIC_INIT;
}

void framework_release() {
    invalidate_all_card_textures();
    d3d_frame_destroy(framework.frame);
    framework.frame = D3DFrame{};
    framework.active = false;
    framework.ready = false;
}

// Pauses nest, and only the first one flips to the GDI surface. Two pauses need two resumes: the
// counter runs 0, 1, 2, 1, 0, and `ready` returns at the last step, provided a device exists.
void framework_pause(bool pause) {
    if (pause && framework.pause_count == 0)
        d3d_frame_flip_to_gdi(framework.frame);
    // An unbalanced resume does not drive the counter below 0, after which nothing would draw again.
    framework.pause_count = pause ? framework.pause_count + 1 : std::max(0, framework.pause_count - 1);
    framework.ready = framework.pause_count == 0 && framework.frame.device != nullptr;
}

void framework_copy_interfaces(RenderContext& context) {
    const D3DFrame& frame = framework.frame;
    context.primary = frame.primary;
    context.back_buffer = frame.back_buffer;
    context.z_buffer = frame.z_buffer;
    context.device = frame.device;
    context.full_screen = frame.full_screen;
    context.width = int32_t(frame.width);
    context.height = int32_t(frame.height);
    framework.ready = frame.device != nullptr;
}

void reset_framework() {
    if (framework.frame.display != nullptr)
        d3d_frame_destroy(framework.frame);
    // Replacing the whole object also puts the pause counter and the flags back to their initial
    // values.
    framework = Framework{};
}

} // namespace orb::hwdisplay
