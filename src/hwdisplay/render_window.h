// The hardware display's rendering window and its context: a window of its own whose messages reach
// optional callbacks (the game's message hook first), a render loop that calls the idle callback while
// the framework may draw, and the context that starts the 3D framework on the chosen device and presents
// its frames. The rendering window takes the first window's place on the screen; that one stays, hidden.
#pragma once

#include <cstdint>

#include "host/device3d.h"
#include "host/display.h"
#include "host/window.h"
#include "hwdisplay/gl_layer.h"

namespace orb::hwdisplay {

inline constexpr const char* RENDER_WINDOW_TITLE = "ORB 99";
// The first window holds the program's own class name, so the rendering window has a class of its own.
inline constexpr const char* RENDER_WINDOW_CLASS = "The Tallow Forge Ltd 3D";
inline constexpr const char* CONTEXT_FAILED_LINE = "ERROR ( Direct3d non initialize  ) \n\n ";
inline constexpr int32_t SYSTEM_CHOOSES_POSITION = int32_t(0x80000000u);
inline constexpr uint32_t RENDER_STYLE_FULL_SCREEN = 0x80080000;
inline constexpr uint32_t RENDER_STYLE_WINDOWED = 0x80CB0000;

// Key codes and modifiers given to the key callback; mouse buttons.
inline constexpr int32_t KEY_SHIFT = 1;
inline constexpr int32_t KEY_CONTROL = 2;
inline constexpr int32_t BUTTON_LEFT = 1;
inline constexpr int32_t BUTTON_RIGHT = 2;
inline constexpr int32_t BUTTON_MIDDLE = 4;

struct RenderContext {
    host::WindowHandle window = 0;
    uint32_t instance = 0;
    // Borrowed from the framework's frame object, which owns them.
    host::Surface* primary = nullptr;
    host::Surface* back_buffer = nullptr;
    host::Surface* z_buffer = nullptr;
    host::Device3D* device = nullptr;
    int16_t hardware_acceleration = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t full_screen = 0;
    uint32_t clear_colour = 0xFFFFFF;
    bool initialised = false;
    // The GL-style layer's context, made once the device exists.
    std::shared_ptr<GlContext> gl;
};

using ReshapeCallback = void (*)(int32_t width, int32_t height);
using PaintCallback = int (*)();
using KeyCallback = int (*)(int32_t key, int32_t modifiers);
using MouseCallback = int (*)(int32_t x, int32_t y, int32_t buttons);
using IdleCallback = int (*)();
using ExitCallback = void (*)();
using MessageHook = int (*)(host::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Creates the window and its context; a failure shows its box, runs the exit callback and ends the
// process with code 1. Returns 1.
int create_gl_window(int32_t x, int32_t y, int32_t width, int32_t height, int full_screen);
void set_gl_window_geometry(int32_t x, int32_t y, int32_t width, int32_t height);
int create_render_window(const char* title, int full_screen);
// The formatted text (up to 511 characters) in a message box titled "Error".
[[gnu::format(printf, 1, 2)]] void show_error_box(const char* format, ...);
intptr_t render_window_procedure(host::WindowHandle window, uint32_t message, uintptr_t wparam,
                                 intptr_t lparam);

RenderContext* create_render_context(host::WindowHandle window, uint32_t instance, int32_t width,
                                     int32_t height, int full_screen);
void make_render_context_current(RenderContext* context);
// A new context for the window, made current.
RenderContext* create_and_make_current(host::WindowHandle window, uint32_t instance, int32_t width,
                                       int32_t height, int full_screen);
void release_render_context(RenderContext* context);
RenderContext* current_render_context();
void flip_render_context();
void restore_hw_surfaces();
// The player changes the driver in the device dialog; then the view is reshaped to the context's size.
void choose_new_driver();
int describe_render_context(RenderContext* out);
// Returns when the quit message arrives.
void run_render_loop();

void set_reshape_callback(ReshapeCallback callback);
void set_paint_callback(PaintCallback callback);
void set_key_callback(KeyCallback callback);
void set_mouse_down_callback(MouseCallback callback);
void set_mouse_up_callback(MouseCallback callback);
void set_mouse_move_callback(MouseCallback callback);
void set_idle_callback(IdleCallback callback);
void set_exit_callback(ExitCallback callback);
void set_message_hook(MessageHook hook);

// Destroys the window, releases the context, runs the exit callback and ends with code 0.
[[noreturn]] void destroy_main_window_and_exit();
void destroy_render_window();
host::WindowHandle get_render_window();
int get_windowed_flag();
// The cursor relative to the window's stored left and top.
void get_window_cursor_position(int32_t* x, int32_t* y);
// Invalidates the window unless a paint message is already waiting.
void request_redraw(host::WindowHandle window);

// Tests: forgets the window, the context and every callback.
void reset_render_window();

} // namespace orb::hwdisplay
