/*
 * Runs the program's one rendering window and its render context, from class registration to
 * process exit. The geometry is set first; creating the window then shows it, measures its client
 * area and starts the framework and a context of that size. The loop dispatches messages, runs the
 * idle callback while the device is usable and sleeps otherwise. The window procedure turns
 * messages into the registered callbacks and rebuilds a windowed frame on a resize. All of this
 * shares one library record beside the framework's state, so there is a single current context.
 */
#include "hwdisplay/render_window.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>

#include "base/program.h"
#include "host/backend.h"
#include "host/input.h"
#include "host/process.h"
#include "hwdisplay/d3d_frame.h"
#include "hwdisplay/driver_dialog.h"
#include "hwdisplay/framework.h"
#include "hwdisplay/services.h"

namespace orb::hwdisplay {
namespace {

constexpr uint32_t WM_GETMINMAXINFO = 0x0024;
constexpr uint32_t WM_QUERYNEWPALETTE = 0x030F;
constexpr uint32_t WM_PALETTECHANGED = 0x0311;
constexpr uint32_t WM_PRIVATE_PALETTE = 0x0400;
constexpr uintptr_t SIZE_MAXHIDE = 4;

// left and top are the client corner worked out from the asked position, or the placed window's
// corner when the system chose it. current is owned: release_render_context deletes it.
struct WindowLibrary {
    host::WindowHandle window = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t client_left = 0;
    int32_t client_top = 0;
    bool system_position = false;
    bool class_registered = false;
    ReshapeCallback reshape = nullptr;
    PaintCallback paint = nullptr;
    KeyCallback key = nullptr;
    MouseCallback mouse_down = nullptr;
    MouseCallback mouse_up = nullptr;
    MouseCallback mouse_move = nullptr;
    IdleCallback idle = nullptr;
    ExitCallback exit = nullptr;
    MessageHook hook = nullptr;
    RenderContext* current = nullptr;
};
WindowLibrary library;

// Coordinates are signed 16-bit halves of lparam: 0xFFF6 is -10, which happens when the pointer is
// dragged left of the window under capture.
int16_t low_word(intptr_t value) {
    return int16_t(uint16_t(uintptr_t(value) & 0xFFFF));
}
int16_t high_word(intptr_t value) {
    return int16_t(uint16_t((uintptr_t(value) >> 16) & 0xFFFF));
}

int32_t modifiers() {
    return (host::key_state_down(host::VK_SHIFT) ? KEY_SHIFT : 0) |
           (host::key_state_down(host::VK_CONTROL) ? KEY_CONTROL : 0);
}

// Each key is reported through one message only. Key-down lets through Enter, Escape, Space and
// the four arrows; digits and letters come as WM_CHAR. Pressing A gives -1 for the key-down and
// then 'a' or 'A' for the character. The character '%', which shares 0x25 with the left arrow,
// gives -1.
int32_t key_code(uint32_t message, uintptr_t wparam) {
    if (message == host::WM_KEYDOWN) {
        switch (wparam) {
        case 0x0D:
        case 0x1B:
        case 0x20:
        case 0x25:
        case 0x26:
        case 0x27:
        case 0x28:
            return int32_t(wparam);
        default:
            return -1;
        }
    }
    const bool listed = (wparam >= '0' && wparam <= '9') || (wparam >= 'A' && wparam <= 'Z') ||
                        (wparam >= 'a' && wparam <= 'z');
    return listed ? int32_t(wparam) : -1;
}

void reshape_from_frame() {
    if (library.reshape == nullptr || library.current == nullptr)
        return;
    library.current->width = int32_t(framework.frame.width);
    library.current->height = int32_t(framework.frame.height);
    library.reshape(library.current->width, library.current->height);
    request_redraw(library.window);
}

// The window and the context go, the exit callback runs, and the process ends.
[[noreturn]] void end_process(int code) {
    destroy_render_window();
    // The exit callback is still set at this point because WM_DESTROY does not clear it.
    if (library.exit != nullptr)
        library.exit();
    host::exit_process(code);
}

} // namespace

void set_gl_window_geometry(int32_t x, int32_t y, int32_t width, int32_t height) {
    library.system_position = x == SYSTEM_CHOOSES_POSITION;
    if (library.system_position)
        x = y = 0;
    // Moves the asked outer corner to the client area's corner. With a frame of 4, a border of 1
    // and a caption of 19, (100, 50) becomes (104, 72).
    library.left = x + host::get_system_metrics(host::SM_CXFRAME);
    library.top = y - host::get_system_metrics(host::SM_CYBORDER) +
                  host::get_system_metrics(host::SM_CYFRAME) + host::get_system_metrics(host::SM_CYCAPTION);
    library.width = width;
    library.height = height;
}

int create_gl_window(int32_t x, int32_t y, int32_t width, int32_t height, int full_screen) {
    set_gl_window_geometry(x, y, width, height);
    // Failure does not come back to the caller: the process ends with code 1, so a return means
    // the window and context exist.
    if (create_render_window(RENDER_WINDOW_TITLE, full_screen) == 0)
        end_process(1);
    return 1;
}

void show_error_box(const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    host::message_box("Error", text, host::MB_OK);
}

int create_render_window(const char* title, int full_screen) {
    if (!library.class_registered) {
        host::WindowClass window_class;
        window_class.style = host::CS_HREDRAW | host::CS_VREDRAW;
        window_class.procedure = render_window_procedure;
        window_class.icon = host::IDI_APPLICATION;
        window_class.background = host::BLACK_BRUSH;
        window_class.class_name = RENDER_WINDOW_CLASS;
        if (!host::register_class(window_class)) {
            show_error_box("Failed to register window class\n");
            return 0;
        }
        library.class_registered = true;
    }
    const uint32_t style = full_screen ? RENDER_STYLE_FULL_SCREEN : RENDER_STYLE_WINDOWED;
    host::Rect rect{library.left, library.top, library.left + library.width, library.top + library.height};
    // The asked size is meant for the client area, so a windowed style grows the rectangle by its
    // frame. Only its width and height are used below.
    if (!full_screen)
        host::adjust_window_rect_ex(&rect, style, false, host::WS_EX_APPWINDOW);
    library.window = host::create_window(host::WS_EX_APPWINDOW, RENDER_WINDOW_CLASS, title, style, 0, 0,
                                         rect.right - rect.left, rect.bottom - rect.top, 0);
    if (library.window == 0) {
        show_error_box("create window failed\n");
        return 0;
    }
    host::take_screen(library.window);
    if (library.system_position) {
        host::Rect placed;
        host::get_window_rect(library.window, &placed);
        library.left = placed.left;
        library.top = placed.top;
    }
    host::show_window(library.window, host::SW_SHOW);
    host::update_window(library.window);
    // The context takes the client size the window really got, which can differ from the size
    // asked for.
    host::Rect client;
    host::get_client_rect(library.window, &client);
    const std::string shown = "rendering window " + std::to_string(client.right - client.left) + "x" +
                              std::to_string(client.bottom - client.top) +
                              (full_screen ? " full screen" : " in a window");
    host::trace(shown.c_str());
    create_and_make_current(library.window, 0, client.right - client.left, client.bottom - client.top,
                            full_screen);
    return 1;
}

RenderContext* create_render_context(host::WindowHandle window, uint32_t instance, int32_t width,
                                     int32_t height, int full_screen) {
    auto* context = new (std::nothrow) RenderContext;
    // The assignment yields the new object itself, so framework_start works on the heap context
    // and not on a temporary. A failed allocation stops before it. On failure the context has not
    // been made current, so it is deleted here and end_process cannot release it a second time.
    if (context == nullptr ||
        framework_start(*context = RenderContext{window, instance, nullptr, nullptr, nullptr, nullptr, 0,
                                                 width, height, uint32_t(full_screen != 0), 0xFFFFFF, true,
                                                 nullptr}) == 0) {
        std::fputs(CONTEXT_FAILED_LINE, stdout);
        std::fflush(stdout);
        delete context;
        end_process(1);
    }
    gl_create_context(context);
    return context;
}

RenderContext* create_and_make_current(host::WindowHandle window, uint32_t instance, int32_t width,
                                       int32_t height, int full_screen) {
    RenderContext* context = create_render_context(window, instance, width, height, full_screen);
    make_render_context_current(context);
    return context;
}

// Null just detaches. With a reshape callback set, no viewport is set here: the callback receives
// the size and has to do that itself.
void make_render_context_current(RenderContext* context) {
    library.current = context;
    gl_make_current(context);
    if (context == nullptr)
        return;
    if (library.reshape != nullptr)
        library.reshape(context->width, context->height);
    else
        gl_viewport(0, 0, context->width, context->height);
}

// Releases the framework, which is shared and not per context, then detaches the context before
// deleting it, so that library.current does not point at freed memory.
void release_render_context(RenderContext* context) {
    if (context == nullptr)
        return;
    framework_release();
    if (library.current == context) {
        library.current = nullptr;
        gl_make_current(nullptr);
    }
    delete context;
}

RenderContext* current_render_context() {
    return library.current;
}

void flip_render_context() {
    RenderContext* context = library.current;
    if (context == nullptr || !context->initialised || context->primary == nullptr)
        return;
    if (context->full_screen) {
        context->primary->flip(nullptr, host::DDFLIP_WAIT);
        return;
    }
    if (context->back_buffer == nullptr)
        return;
    const host::Rect source{0, 0, int32_t(framework.frame.width), int32_t(framework.frame.height)};
    host::Rect screen = framework.frame.screen;
    if (context->primary->blt(&screen, context->back_buffer, &source, host::DDBLT_WAIT) ==
        host::DDERR_SURFACELOST) {
        // A lost surface gets its memory back but not its picture, so this frame is not shown and
        // the next one has to be drawn anew.
        context->primary->restore();
        context->back_buffer->restore();
    }
    host::window_frame_shown();
}

void choose_new_driver() {
    if (library.current == nullptr)
        return;
    change_driver(*library.current);
    // A failed change has closed the window and released the context.
    RenderContext* context = library.current;
    if (context == nullptr)
        return;
    if (library.reshape != nullptr)
        library.reshape(context->width, context->height);
    else
        gl_viewport(0, 0, context->width, context->height);
}

void restore_hw_surfaces() {
    d3d_frame_restore_surfaces(framework.frame);
}

int describe_render_context(RenderContext* out) {
    if (library.current == nullptr || out == nullptr)
        return 0;
    *out = *library.current;
    return 1;
}

void run_render_loop() {
    for (;;) {
        host::Message message;
        // The message is only looked at here and removed by get_message, whose 0 for the quit
        // message ends the loop.
        while (host::peek_message(&message, 0, 0, 0, host::PM_NOREMOVE)) {
            if (host::get_message(&message, 0, 0, 0) == 0)
                return;
            host::translate_message(&message);
            host::dispatch_message(&message);
        }
        // Idle work needs an active window, a ready framework and a device that reports DD_OK.
        // Otherwise the loop sleeps until the next message instead of spinning.
        if (framework.active && framework.ready && framework.frame.display != nullptr &&
            framework.frame.display->test_cooperative_level() == host::DD_OK && library.idle != nullptr) {
            library.idle();
            request_redraw(library.window);
        } else {
            host::wait_message();
        }
    }
}

void request_redraw(host::WindowHandle window) {
    host::Message waiting;
    // One waiting WM_PAINT is enough, so no second request is made. The last argument, false,
    // keeps the background from being erased before the paint.
    if (window != 0 &&
        !host::peek_message(&waiting, window, host::WM_PAINT, host::WM_PAINT, host::PM_NOREMOVE))
        host::invalidate_rect(window, nullptr, false);
}

intptr_t render_window_procedure(host::WindowHandle window, uint32_t message, uintptr_t wparam,
                                 intptr_t lparam) {
    // The hook sees each message first; its 0 means handled and skips everything below, even the
    // clean-up for WM_DESTROY.
    if (library.hook != nullptr && library.hook(window, message, wparam, lparam) == 0)
        return 0;
    // A callback's non-zero answer asks for a redraw, made after the switch. For WM_PAINT that is
    // after end_paint, so the new request is not cleared with the painted region.
    int asked = 0;
    switch (message) {
    case host::WM_MOUSEMOVE: {
        const int32_t buttons = ((wparam & host::MK_LBUTTON) ? BUTTON_LEFT : 0) |
                                ((wparam & host::MK_RBUTTON) ? BUTTON_RIGHT : 0) |
                                ((wparam & host::MK_MBUTTON) ? BUTTON_MIDDLE : 0);
        if (library.mouse_move == nullptr)
            return 0;
        asked = library.mouse_move(low_word(lparam), high_word(lparam), buttons);
        break;
    }
    case host::WM_PAINT: {
        host::PaintInfo paint;
        // Both paint calls are needed even without a callback: they mark the region as painted,
        // and without them Windows would keep sending WM_PAINT.
        host::begin_paint(window, &paint);
        if (library.paint != nullptr)
            asked = library.paint();
        host::end_paint(window, &paint);
        break;
    }
    case host::WM_DESTROY:
        // The handle and these callbacks go so that nothing runs for a window that no longer
        // exists; a new window needs them set again. exit and hook stay. The posted quit message
        // ends run_render_loop.
        library.window = 0;
        library.reshape = nullptr;
        library.paint = nullptr;
        library.key = nullptr;
        library.mouse_down = library.mouse_up = library.mouse_move = nullptr;
        library.idle = nullptr;
        host::post_quit_message(1);
        return 0;
    case host::WM_MOVE:
        library.client_left = low_word(lparam);
        library.client_top = high_word(lparam);
        return 0;
    case host::WM_SIZE:
        framework.active = wparam != host::SIZE_MINIMIZED && wparam != SIZE_MAXHIDE;
        if (framework.active && framework.ready && framework.windowed) {
            host::get_window_rect(window, &framework.window_rect);
            // The context holds its own copies of the interface pointers, and flip_render_context
            // draws through them, so they are refreshed straight after a rebuild.
            framework_rebuild(window);
            if (library.current != nullptr)
                framework_copy_interfaces(*library.current);
        }
        reshape_from_frame();
        return 0;
    case host::WM_CLOSE:
        // The player quits: the front end ends its loop, writes the settings and shuts down, which
        // ends through destroy_main_window_and_exit.
        base::request_quit();
        // Not passing the message on matters: the default handler would destroy the window at
        // once.
        return 0;
    case WM_GETMINMAXINFO:
        reshape_from_frame();
        return 0;
    case host::WM_ACTIVATE:
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED:
    case WM_PRIVATE_PALETTE:
        // Every target is 16 or 32 bits deep: no palette to realise.
        return message == WM_QUERYNEWPALETTE ? 0 : host::def_window_proc(window, message, wparam, lparam);
    case host::WM_KEYDOWN:
    case host::WM_CHAR: {
        const int32_t key = key_code(message, wparam);
        if (key < 0 || library.key == nullptr)
            return 0;
        asked = library.key(key, modifiers());
        break;
    }
    case host::WM_LBUTTONDOWN:
    case host::WM_RBUTTONDOWN:
    case host::WM_MBUTTONDOWN:
    case host::WM_LBUTTONUP:
    case host::WM_RBUTTONUP:
    case host::WM_MBUTTONUP: {
        const bool down = message == host::WM_LBUTTONDOWN || message == host::WM_RBUTTONDOWN ||
                          message == host::WM_MBUTTONDOWN;
        const int32_t button = message == host::WM_LBUTTONDOWN || message == host::WM_LBUTTONUP ? BUTTON_LEFT
                               : message == host::WM_RBUTTONDOWN || message == host::WM_RBUTTONUP
                                   ? BUTTON_RIGHT
                                   : BUTTON_MIDDLE;
        // Capture from press to release lets the release arrive even when the pointer has left the
        // window.
        host::set_capture(down ? window : 0);
        MouseCallback callback = down ? library.mouse_down : library.mouse_up;
        if (callback == nullptr)
            return 0;
        asked = callback(low_word(lparam), high_word(lparam), button);
        break;
    }
    default:
        return host::def_window_proc(window, message, wparam, lparam);
    }
    if (asked != 0)
        request_redraw(window);
    return 0;
}

// A new callback replaces the old one and null switches it off. Set it before the window is
// created to receive the first size as well.
void set_reshape_callback(ReshapeCallback callback) {
    library.reshape = callback;
}
void set_paint_callback(PaintCallback callback) {
    library.paint = callback;
}
void set_key_callback(KeyCallback callback) {
    library.key = callback;
}
void set_mouse_down_callback(MouseCallback callback) {
    library.mouse_down = callback;
}
void set_mouse_up_callback(MouseCallback callback) {
    library.mouse_up = callback;
}
void set_mouse_move_callback(MouseCallback callback) {
    library.mouse_move = callback;
}
void set_idle_callback(IdleCallback callback) {
    library.idle = callback;
}
// Called by end_process after the window and context are gone, so it must not use them.
void set_exit_callback(ExitCallback callback) {
    library.exit = callback;
}
void set_message_hook(MessageHook hook) {
    library.hook = hook;
}

void destroy_main_window_and_exit() {
    end_process(0);
}

// Can run twice: the handle is cleared and release_render_context returns at once on null. The
// window goes first, so WM_DESTROY passes through the procedure while the context still exists.
void destroy_render_window() {
    if (library.window != 0)
        host::destroy_window(library.window);
    library.window = 0;
    release_render_context(library.current);
}

host::WindowHandle get_render_window() {
    return library.window;
}

int get_windowed_flag() {
    return framework.windowed ? 1 : 0;
}

void get_window_cursor_position(int32_t* x, int32_t* y) {
    int32_t cx = 0, cy = 0;
    host::get_cursor_pos(&cx, &cy);
    if (x != nullptr)
        *x = cx - library.left;
    if (y != nullptr)
        *y = cy - library.top;
}

void reset_render_window() {
    // The order matters: Windows refuses to unregister a class that still has a window, and
    // clearing the record first would lose the handle and the context to release.
    destroy_render_window();
    if (library.class_registered)
        host::unregister_class(RENDER_WINDOW_CLASS);
    library = WindowLibrary{};
}

} // namespace orb::hwdisplay
