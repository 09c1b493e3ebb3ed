/*
 * Creates the hardware display's window at one of the tabled sizes and keeps a copy of what its
 * rendering context holds. setup_hw_display comes first: it fixes the size, makes the window,
 * fills the record and then brings the camera and render states in line. The getters read that
 * record and size, and the callback setters and main loop pass straight on to the window
 * framework.
 */
#include "hwdisplay/hw_display.h"

#include "hwdisplay/framework.h"
#include "hwdisplay/gl_layer.h"
#include "hwdisplay/services.h"
#include "platform/display.h"
#include "platform/pump.h"

namespace orb::hwdisplay {

HwDisplayRecord hw_display;
HwDisplaySize hw_display_size;

void refresh_hw_display_description() {
    RenderContext context;
    // With no context to describe, the record keeps its earlier values.
    if (describe_render_context(&context) == 0)
        return;
    hw_display.window = context.window;
    hw_display.instance = context.instance;
    hw_display.primary = context.primary;
    hw_display.back_buffer = context.back_buffer;
    hw_display.device = context.device;
    hw_display.acceleration = context.hardware_acceleration;
    hw_display.windowed = get_windowed_flag();
}

void setup_hw_display(int32_t x, int32_t y, int32_t mode, int32_t windowed) {
    // Before any set-up the size is 0 x 0: a mode out of the table takes the first rather than no size.
    if (mode < 0 || mode > 6)
        mode = 0;
    hw_display_size = {HW_DISPLAY_MODES[mode][0], HW_DISPLAY_MODES[mode][1]};
    // Set before the window is made, so that a reshape during creation already reaches the camera.
    set_reshape_callback(hw_reshape);
    // The window call takes the opposite sense: 0 becomes 1 and 1 becomes 0, while other values
    // pass unchanged.
    const int full_screen = windowed == 0 ? 1 : windowed == 1 ? 0 : windowed;
    create_gl_window(x, y, hw_display_size.width, hw_display_size.height, full_screen);
    hw_display.windowed_argument = windowed;
    refresh_hw_display_description();
    // Needs the window handle that the refresh above has just put in the record.
    platform::set_main_window(hw_display.window);
    // The camera's focal length depends on the screen height fixed above.
    refresh_hw_camera();
    reset_hw_render_states();
    set_reshape_callback(hw_reshape);
}

host::WindowHandle get_hw_window() {
    return hw_display.window;
}
host::Surface* get_hw_primary_surface() {
    return hw_display.primary;
}
host::Surface* get_hw_back_buffer() {
    return hw_display.back_buffer;
}
host::Device3D* get_hw_device() {
    return hw_display.device;
}
int32_t get_hw_acceleration_flag() {
    return hw_display.acceleration;
}
int32_t get_hw_windowed_flag() {
    return hw_display.windowed;
}
uint32_t get_hw_screen_width() {
    return uint32_t(hw_display_size.width);
}
uint32_t get_hw_screen_height() {
    return uint32_t(hw_display_size.height);
}

void set_hw_message_hook(MessageHook hook) {
    set_message_hook(hook);
}
void set_hw_paint_callback(PaintCallback callback) {
    set_paint_callback(callback);
}
void set_hw_frame_callback(IdleCallback callback) {
    set_idle_callback(callback);
}
void set_hw_exit_callback(ExitCallback callback) {
    set_exit_callback(callback);
}
void set_hw_key_callback(KeyCallback callback) {
    set_key_callback(callback);
}

void run_hw_main_loop() {
    run_render_loop();
}

void exit_hw_display() {
    destroy_main_window_and_exit();
}

void flip_hw_screen() {
    flip_render_context();
    gl_clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    platform::process_messages();
}

int pump_hw_messages() {
    host::Message message;
    bool waiting = false;
    // Peeks without removing, so get_message is called only when a message is there to take.
    while ((waiting = host::peek_message(&message, 0, 0, 0, host::PM_NOREMOVE))) {
        if (host::get_message(&message, 0, 0, 0) == 0)
            return 0;
        host::translate_message(&message);
        host::dispatch_message(&message);
    }
    return waiting ? 1 : 0;
}

void reset_hw_display() {
    reset_render_window();
    reset_framework();
    hw_display = HwDisplayRecord{};
    hw_display_size = HwDisplaySize{};
}

} // namespace orb::hwdisplay
