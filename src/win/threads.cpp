/*
 * Runs the program's main window on a thread of its own and gives the rest of the library its
 * threads, events, critical sections and keyboard ring. openmainwindow starts the window thread
 * and trades a handshake event with it; from then on its loop takes messages, and
 * library_window_procedure looks each one up in a sorted handler table, falling back to the
 * default procedure. Handlers and callers meet in the shared `window` state, mostly atomics, with
 * separate sections for the handler table and the key ring. Closing goes the other way: a posted
 * stop message makes the window thread destroy its own window, and the closer waits for that.
 */
#include "win/threads.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "cmn/abort.h"
#include "cmn/cpu.h"
#include "cmn/keyboard.h"
#include "host/backend.h"
#include "host/clock.h"
#include "host/process.h"
#include "host/threads.h"
#include "win/ddraw.h"
#include "win/timer.h"

namespace orb::win {

// Nonzero makes checksingleinstance end the program when another copy already holds the name; with
// 0 it returns 1 and the caller decides.
int32_t exitonduplicate = 1;
int32_t windowtrace = 0;

namespace {

constexpr const char* SOURCE = "win\\threads";
constexpr int32_t KEY_RING_MAX = 32;

// One row of the handler table. A removed row is given a message number that sorts last before the
// count drops, so the used rows stay contiguous.
struct HandlerEntry {
    uint32_t message = 0;
    WinMessageHandler handler = nullptr;
};

// A key press as it waits in the ring. A `code` of 0 means the character is still to be worked out
// from scan, extended and held when the key is read.
struct KeyEntry {
    uint8_t extended = 0;
    uint8_t scan = 0;
    uint16_t code = 0;
    uint8_t held = 0; // the modifiers down as the key went into the ring
};

// What is known about the main thread. It has no ThreadRecord, so its id and priority live here.
struct ThreadState {
    std::once_flag registered;
    host::ThreadId main_id = 0;
    // Kept in the system's scale, so a library priority of 3 is stored as 15 and converted back
    // when read.
    int32_t main_priority = 0;
    uint32_t display_section = 0;
    std::atomic<uint32_t> error{0};
};
ThreadState threads;

struct WindowState {
    // The window in use, or 0. The window thread sets and clears it, and both openmainwindow and
    // closemainwindow wait on changes that it makes.
    std::atomic<host::WindowHandle> main_window{0};
    std::atomic<int32_t> fullscreen{0};
    std::atomic<int32_t> width{0};
    std::atomic<int32_t> height{0};
    // Screen position of the client area's top left corner, not of the window frame.
    std::atomic<int32_t> origin_x{0};
    std::atomic<int32_t> origin_y{0};
    // Moves on whenever the main window is moved or sized.
    std::atomic<uint32_t> position_generation{0};
    std::atomic<int32_t> active{0};
    // Counts openings against closings, so that the window class is registered at the first and
    // unregistered at the last.
    int32_t class_refcount = 0;
    bool handlers_installed = false;
    // Set by the stop message's handler and acted on by the message loop once the dispatch has
    // returned.
    std::atomic<int32_t> stop{0};
    // The event the window thread waits on while a window is being opened; nonzero means the
    // thread is parked there, and a return to 0 means it has published its result.
    std::atomic<uint32_t> handshake{0};
    std::atomic<ApplicationQuitFunction> quit_function{nullptr};
    std::atomic<AudioActivationHook> audio_hook{nullptr};
    // Wished records that the program asked for the filter; installed says whether it is in place
    // now. They differ while the window is inactive, because losing activation removes the filter
    // but keeps the wish.
    std::atomic<int32_t> keyhook_wished{0};
    std::atomic<int32_t> keyhook_altkeys{0};
    std::atomic<KeyHookCallback> keyhook_callback{nullptr};
    std::atomic<int32_t> keyhook_installed{0};
    // System settings read before full screen turns them off, valid while saved_settings is true
    // and written back when the window closes.
    uint32_t saved_screensaver = 0;
    uint32_t saved_lowpower = 0;
    bool saved_settings = false;
    ThreadRecord window_thread;
    // Serves as both the class name and the title, so it has to stay the same from registering the
    // class to unregistering it.
    std::string window_name;
    std::atomic<int32_t> frames{0};

    // The handler table, sorted by message number, under its own section.
    uint32_t table_section = 0;
    HandlerEntry handlers[MAX_WINMESSAGE_HANDLERS];
    int32_t handler_count = 0;

    // The ring is empty when read equals write, so one slot stays unused: a ring of 32 holds 31
    // keys.
    uint32_t ring_section = 0;
    KeyEntry ring[KEY_RING_MAX];
    int32_t ring_size = KEY_RING_MAX;
    int32_t ring_write = 0;
    int32_t ring_read = 0;

    // State of the one request in flight: 1 is waiting for an answer, 0 is finished, and -1 is
    // postponed and to be sent again.
    std::atomic<int32_t> request_pending{0};
    std::atomic<const char*> request_result{nullptr};
};
WindowState window;

// Allocated and not freed, so the mutex still exists if a section is asked for while static
// objects are being destroyed at exit.
std::mutex& table_create_mutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

// Creates the section on first use, which lets handlers be set before a window has been opened.
// The mutex covers the creation alone; callers then enter the returned section themselves.
uint32_t table_section() {
    std::lock_guard lock(table_create_mutex());
    if (window.table_section == 0)
        window.table_section = createcritsec();
    return window.table_section;
}

uint32_t ring_section() {
    std::lock_guard lock(table_create_mutex());
    if (window.ring_section == 0)
        window.ring_section = createcritsec();
    return window.ring_section;
}

// Thread start blocks: the new thread takes its block, then the creator returns.
struct StartBlock {
    // Exactly one of the two entry points is expected to be set. The new thread tries `plain`
    // first and otherwise calls `with_parameter` without testing it.
    void (*plain)() = nullptr;
    void (*with_parameter)(void*) = nullptr;
    void* parameter = nullptr;
    std::atomic<bool> released{false};
    std::atomic<bool> taken{false};
};

// Starts a thread that holds back until its record and priority are in place. The block is shared
// between both threads, so neither depends on the other to keep it alive. Returns the handle, or 0
// when a surface is locked or creation fails; `stack` is noted in the record and not passed to the
// host.
uint32_t start_thread(std::shared_ptr<StartBlock> block, uint32_t stack, int32_t priority,
                      ThreadRecord* record) {
    // The first thread to register becomes the main thread, so this has to come before a new
    // thread exists that could claim the role.
    registermainthread();
    if (issurfacelocked()) {
        LIBABORT(SOURCE, "createparamthread - UNLOCK DDRAW SURFACE BEFORE CALLING.\n");
        return 0;
    }
    host::ThreadId id = 0;
    const host::Handle handle = host::create_thread(
        [block] {
            // Holds the new thread back until the creator has filled the record and set the
            // priority, so the thread's own code runs with both settled.
            while (!block->released.load())
                host::sleep_yield(0);
            void (*plain)() = block->plain;
            void (*with_parameter)(void*) = block->with_parameter;
            void* parameter = block->parameter;
            block->taken = true;
            if (plain != nullptr)
                plain();
            else
                with_parameter(parameter);
        },
        &id);
    if (handle == 0)
        return 0;
    if (record != nullptr) {
        record->handle = handle;
        record->stacksize = stack;
        // The record keeps the library's priority, while the host is given the converted one
        // below.
        record->priority = priority;
        record->zero = 0;
        record->threadid = id;
    }
    host::set_thread_priority(handle, systempriority(priority));
    block->released = true;
    while (!block->taken.load())
        std::this_thread::yield();
    return handle;
}

void trace(int32_t level, const char* format, const char* text = "") {
    cmn::debuglog(&windowtrace, level, format, text);
}

// Handler table: binary search by message number.
int32_t find_handler(uint32_t message) {
    int32_t low = 0, high = window.handler_count - 1;
    while (low <= high) {
        const int32_t middle = (low + high) / 2;
        const uint32_t at = window.handlers[middle].message;
        if (at == message)
            return middle;
        if (at < message)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

void sort_handlers() {
    std::sort(window.handlers, window.handlers + window.handler_count,
              [](const HandlerEntry& a, const HandlerEntry& b) { return a.message < b.message; });
}

// Runs the handler with the table section held, so another thread that locks the messages or
// changes a handler waits until the handler is done. A handler that returns 0 has declined the
// message, even if it did some work, and the default procedure then supplies the result.
intptr_t library_window_procedure(host::WindowHandle handle, uint32_t message, uintptr_t wparam,
                                  intptr_t lparam) {
    WinMessageHandler handler = nullptr;
    // The message loop already holds this section around the dispatch, so it has to be one that
    // the same thread can enter again.
    entercritsec(table_section());
    const int32_t found = find_handler(message);
    if (found >= 0)
        handler = window.handlers[found].handler;
    cmn::debuglog(&windowtrace, found >= 0 ? 3 : 4, "MSG=%08x [%1x %08x %08x] %c", message,
                  handle != 0 ? 1 : 0, static_cast<uint32_t>(wparam), static_cast<uint32_t>(lparam),
                  found >= 0 ? '=' : ';');
    intptr_t result = 0;
    const bool handled =
        handler != nullptr && handler(&displaystate(), handle, message, wparam, lparam, &result) != 0;
    cmn::debuglog(&windowtrace, found >= 0 ? 3 : 4, "\n");
    leavecritsec(table_section());
    if (handled)
        return result;
    return host::def_window_proc(handle, message, wparam, lparam);
}

bool is_main(host::WindowHandle handle) {
    return handle != 0 && handle == window.main_window.load();
}

// The low-level keyboard filter: keys that would switch away from the program.
bool keyboard_filter(const host::KeyEvent& key) {
    if (!window.keyhook_installed.load())
        return false;
    int32_t first = -1, second = 0;
    // The Alt cases need a nonzero altkeys from setkeyhook. They come first, so with Alt and Ctrl
    // both down key 0x1B is reported as 56 and 1, not 29 and 1.
    if (window.keyhook_altkeys.load() != 0 && key.alt_down) {
        if (key.virtual_key == 0x09)
            first = 56, second = 15;
        else if (key.virtual_key == 0x1B)
            first = 56, second = 1;
        else if (key.virtual_key == 0x20)
            first = 56, second = 57;
    }
    if (first < 0 && key.ctrl_down && key.virtual_key == 0x1B)
        first = 29, second = 1;
    if (first < 0 &&
        (key.virtual_key == 91 || key.virtual_key == 92 || key.virtual_key == 93 || key.virtual_key == 44))
        first = 0, second = key.virtual_key;
    if (first < 0)
        return false;
    const KeyHookCallback callback = window.keyhook_callback.load();
    return callback == nullptr || callback(first, second) != 0;
}

void install_keyhook() {
    window.keyhook_installed = 1;
    host::set_keyboard_filter(keyboard_filter);
}

void uninstall_keyhook() {
    window.keyhook_installed = 0;
    host::set_keyboard_filter(nullptr);
}

// Library handlers.
int32_t lib_activateapp(void*, host::WindowHandle handle, uint32_t, uintptr_t wparam, intptr_t, intptr_t*) {
    if (!is_main(handle))
        return 0;
    window.active = wparam != 0 ? 1 : 0;
    trace(2, "lib_activateapp (%s)\n", wparam != 0 ? "active" : "inactive");
    return 0;
}

int32_t lib_activate(void*, host::WindowHandle handle, uint32_t message, uintptr_t wparam, intptr_t lparam,
                     intptr_t* result) {
    if (!is_main(handle))
        return 0;
    // The low word carries the activation kind and the high word the minimised flag. A wparam of
    // 0x00010001 is therefore an activation of a minimised window and is treated as inactive.
    const bool active = (wparam & 0xFFFF) != host::WA_INACTIVE && (wparam >> 16) == 0;
    if (active) {
        *result = host::def_window_proc(handle, message, wparam, lparam);
        window.active = 1;
        if (window.keyhook_wished.load())
            install_keyhook();
        if (const AudioActivationHook hook = window.audio_hook.load())
            hook(1);
        trace(2, "lib_activate (active)\n");
    } else {
        // The hook hears of the loss only if the window counted as active, so a second
        // deactivation in a row does not call it again. The test has to come before `active` is
        // cleared.
        if (window.active.load())
            if (const AudioActivationHook hook = window.audio_hook.load())
                hook(0);
        trace(2, "lib_activate (inactive)\n");
        window.active = 0;
        uninstall_keyhook();
        host::show_cursor(true);
        // The releases of keys held at this moment go to another window, so without this they
        // would still count as down when the program comes back.
        cmn::clearkeystate();
        *result = host::def_window_proc(handle, message, wparam, lparam);
    }
    return 1;
}

int32_t lib_winchange(void*, host::WindowHandle handle, uint32_t, uintptr_t, intptr_t, intptr_t*) {
    if (!is_main(handle))
        return 0;
    // Counted before the full-screen test, so a move in either mode is noticed by callers that
    // compare generations.
    ++window.position_generation;
    if (window.fullscreen.load())
        return 0;
    // Asks for the screen position of client point (0, 0) instead of using the message's own
    // values, so a move and a resize are handled alike.
    host::Point origin;
    if (host::client_to_screen(handle, &origin)) {
        window.origin_x = origin.x;
        window.origin_y = origin.y;
    }
    return 0;
}

int32_t lib_close(void*, host::WindowHandle handle, uint32_t, uintptr_t, intptr_t, intptr_t*) {
    if (!is_main(handle))
        return 0;
    // Handling the message keeps the default procedure from destroying the window. The quit
    // message instead makes the loop call the program's quit function or install the exit task.
    host::post_quit_message(0);
    return 1;
}

int32_t lib_windestroyed(void*, host::WindowHandle handle, uint32_t, uintptr_t, intptr_t, intptr_t*) {
    if (is_main(handle))
        trace(2, "lib_windestroyed\n");
    return 0;
}

int32_t lib_paint(void*, host::WindowHandle handle, uint32_t, uintptr_t, intptr_t, intptr_t* result) {
    if (!is_main(handle))
        return 0;
    if (window.fullscreen.load())
        host::set_foreground_window(handle);
    // Beginning and ending the paint marks the area as valid, without which the system would go on
    // sending paint messages; nothing is drawn here. The display section is taken while the table
    // section is held, so other code that needs both has to take them in that order.
    entercritsec(displaycritsec());
    host::PaintInfo paint;
    host::begin_paint(handle, &paint);
    host::end_paint(handle, &paint);
    leavecritsec(displaycritsec());
    *result = 1;
    return 1;
}

// In full screen this claims the erase as done, so the class's black brush does not paint over the
// picture. A windowed program gets the default erase.
int32_t lib_erase(void*, host::WindowHandle handle, uint32_t, uintptr_t, intptr_t, intptr_t* result) {
    if (!is_main(handle) || !window.fullscreen.load())
        return 0;
    *result = 1;
    return 1;
}

// Turns each setting off only if it is on. That test also ends a loop: the change is broadcast as
// a settings message, which leads lib_setchange back here, and the second pass finds nothing left
// to switch off.
void screen_saver_off() {
    uint32_t on = 0;
    if (host::system_parameters_info(host::SPI_GETSCREENSAVEACTIVE, 0, &on, 0) && on)
        host::system_parameters_info(host::SPI_SETSCREENSAVEACTIVE, 0, nullptr, host::SPIF_SENDWININICHANGE);
    if (host::system_parameters_info(host::SPI_GETLOWPOWERACTIVE, 0, &on, 0) && on)
        host::system_parameters_info(host::SPI_SETLOWPOWERACTIVE, 0, nullptr, host::SPIF_SENDWININICHANGE);
}

int32_t lib_setchange(void*, host::WindowHandle handle, uint32_t, uintptr_t, intptr_t, intptr_t* result) {
    if (!is_main(handle))
        return 0;
    trace(2, "lib_setchange '%s'\n", "");
    if (window.fullscreen.load()) {
        trace(2, " disable screensaver\n");
        screen_saver_off();
    }
    *result = 0;
    return 1;
}

int32_t lib_syscommand(void*, host::WindowHandle handle, uint32_t, uintptr_t wparam, intptr_t,
                       intptr_t* result) {
    if (!is_main(handle) || !window.fullscreen.load())
        return 0;
    // The system uses the low four bits of the command for itself, so they are masked off before
    // the comparison. In full screen the listed commands go on to the default procedure and the
    // others are swallowed.
    switch (wparam & 0xFFF0) {
    case host::SC_CLOSE:
    case host::SC_MINIMIZE:
    case 0xF030: // maximise
    case host::SC_RESTORE:
        return 0;
    default:
        *result = 0;
        return 1;
    }
}

int32_t lib_stopthread(void*, host::WindowHandle handle, uint32_t, uintptr_t, intptr_t, intptr_t*) {
    if (!is_main(handle))
        return 0;
    // Leaves the destruction to the loop, which does it after this dispatch has unwound and not
    // from inside the window's own procedure.
    window.stop = 1;
    return 1;
}

int32_t lib_char(void*, host::WindowHandle handle, uint32_t, uintptr_t wparam, intptr_t lparam, intptr_t*) {
    if (!is_main(handle))
        return 0;
    // The low 16 bits are the repeat count and bits 16 to 23 the scan code: 0x001E0003 stands for
    // scan code 0x1E pressed three times.
    const uint32_t bits = static_cast<uint32_t>(lparam);
    pushkeyring(static_cast<uint32_t>(wparam & 0xFFFF), static_cast<int32_t>((bits >> 16) & 0xFF),
                (bits & host::KEY_EXTENDED_BIT) != 0, static_cast<int32_t>(bits & 0xFFFF));
    return 1;
}

// Packs the buttons as left 1, right 2 and middle 4, so left and middle together give 5.
int32_t mouse_buttons(uintptr_t wparam) {
    return ((wparam & host::MK_LBUTTON) ? 1 : 0) | ((wparam & host::MK_RBUTTON) ? 2 : 0) |
           ((wparam & host::MK_MBUTTON) ? 4 : 0);
}

int32_t lib_mbutton(void*, host::WindowHandle handle, uint32_t, uintptr_t wparam, intptr_t lparam,
                    intptr_t*) {
    if (!is_main(handle))
        return 0;
    // The coordinates are signed 16-bit halves of lparam. The casts keep a position left of or
    // above the client area negative: 0xFFFB becomes -5 and not 65531.
    cmn::mouseevent(static_cast<int16_t>(lparam & 0xFFFF), static_cast<int16_t>((lparam >> 16) & 0xFFFF),
                    mouse_buttons(wparam), 1);
    return 1;
}

int32_t lib_mouse(void*, host::WindowHandle handle, uint32_t, uintptr_t wparam, intptr_t lparam, intptr_t*) {
    if (!is_main(handle))
        return 0;
    cmn::mouseevent(static_cast<int16_t>(lparam & 0xFFFF), static_cast<int16_t>((lparam >> 16) & 0xFFFF),
                    mouse_buttons(wparam), 0);
    return 1;
}

int32_t lib_power(void*, host::WindowHandle handle, uint32_t, uintptr_t, intptr_t, intptr_t* result) {
    if (!is_main(handle))
        return 0;
    trace(2, "lib_power\n");
    *result = 0;
    return 1;
}

// Goes through the public setter, so a program that later sets a handler for one of these messages
// replaces the library's own. One that wants to extend it can fetch the old handler first with
// getwinmessagehandler.
void install_library_handlers() {
    setwinmessagehandler(host::WM_ACTIVATEAPP, lib_activateapp);
    setwinmessagehandler(host::WM_ACTIVATE, lib_activate);
    setwinmessagehandler(host::WM_MOVE, lib_winchange);
    setwinmessagehandler(host::WM_SIZE, lib_winchange);
    setwinmessagehandler(host::WM_CLOSE, lib_close);
    setwinmessagehandler(host::WM_DESTROY, lib_windestroyed);
    setwinmessagehandler(host::WM_PAINT, lib_paint);
    setwinmessagehandler(host::WM_ERASEBKGND, lib_erase);
    setwinmessagehandler(WM_SETTINGCHANGE, lib_setchange);
    setwinmessagehandler(host::WM_SYSCOMMAND, lib_syscommand);
    setwinmessagehandler(WM_LIBSTOPTHREAD, lib_stopthread);
    setwinmessagehandler(WM_CHAR, lib_char);
    setwinmessagehandler(host::WM_KEYDOWN, cmn::lib_keydown);
    setwinmessagehandler(host::WM_SYSKEYDOWN, cmn::lib_keydown);
    setwinmessagehandler(host::WM_KEYUP, cmn::lib_keyup);
    setwinmessagehandler(host::WM_SYSKEYUP, cmn::lib_keyup);
    // These report to mouseevent with a last argument of 1 and the group below with 0; the button
    // bits come from wparam in both.
    for (uint32_t message : {513u, 515u, 516u, 518u, 519u, 521u})
        setwinmessagehandler(message, lib_mbutton);
    for (uint32_t message : {512u, 514u, 517u, 520u})
        setwinmessagehandler(message, lib_mouse);
    setwinmessagehandler(WM_POWERBROADCAST, lib_power);
}

int32_t windows_exit_task(int32_t, int32_t);

int32_t windows_exit_task(int32_t, int32_t) {
    trace(1, "System task forcing exit.\n");
    // Removed before the exit starts, so that system tasks run during the shutdown cannot enter
    // this again.
    removesystemtask(windows_exit_task);
    cmn::libexit();
}

// Falls back to a fixed name, since an empty one would be of no use as a class name or for finding
// another instance.
const std::string& window_name() {
    if (window.window_name.empty())
        window.window_name = "DLL";
    return window.window_name;
}

// The window thread: creates the window, completes the handshake, then runs the message loop.
void window_thread_main() {
    const bool full = window.fullscreen.load() != 0;
    const int32_t width = window.width.load(), height = window.height.load();
    uint32_t style, ex_style;
    // A new windowed window starts far off the screen and is centred later by openmainwindow. When
    // it replaces an existing window it starts at that window's origin instead.
    int x = -8192, y = -8192, w = width, h = height;
    if (full) {
        style = host::WS_POPUP;
        ex_style = 0x8; // topmost
        x = y = 0;
        w = static_cast<int>(host::backend().desktop_width());
        h = static_cast<int>(host::backend().desktop_height());
    } else {
        style = host::WS_VISIBLE | host::WS_CAPTION | host::WS_SYSMENU | host::WS_MINIMIZEBOX;
        ex_style = host::WS_EX_APPWINDOW;
        host::Rect rect{0, 0, width, height};
        // Width and height describe the client area, so the rectangle is grown by the frame and
        // the caption before the window is created.
        host::adjust_window_rect_ex(&rect, style, false, ex_style);
        w = rect.right - rect.left;
        h = rect.bottom - rect.top;
        if (window.main_window.load() != 0) {
            x = window.origin_x.load();
            y = window.origin_y.load();
        }
    }
    cmn::debuglog(&windowtrace, 6, "[WIND] creating new window @ %d,%d size=%dx%d\n", x, y, w, h);
    const host::WindowHandle created =
        host::create_window(ex_style, window_name(), window_name(), style, x, y, w, h, 0);
    if (created != 0) {
        trace(6, "[WIND] created new window\n");
        if (full)
            host::show_cursor(false);
        cmn::clearcapsstate();
        for (int32_t which = 0; which < 3; ++which)
            cmn::setlockkey(which, 0);
    }
    // Parks here until the opener has closed any previous window. The new handle must not be
    // stored before that: closemainwindow waits for main_window to become 0 and would see the new
    // value instead.
    const uint32_t handshake = createevent();
    window.handshake = handshake;
    waitevent(handshake);
    closeevent(handshake);
    // The order matters: the opener takes a handshake of 0 as the sign that main_window holds the
    // outcome, which is 0 if the creation failed. Clearing `stop` here drops a request left over
    // from the previous window.
    window.main_window = created;
    window.stop = 0;
    window.handshake = 0;
    if (created == 0)
        return;

    trace(1, "[WIND] starting message loop\n");
    if (full) {
        host::set_foreground_window(created);
        window.origin_x = 0;
        window.origin_y = 0;
    } else {
        host::show_window(created, host::SW_SHOW);
        host::Point origin;
        host::client_to_screen(created, &origin);
        window.origin_x = origin.x;
        window.origin_y = origin.y;
    }
    host::set_active_window(created);
    window.active = 1;

    // One message per turn. The loop ends when main_window no longer names this thread's window,
    // which the stop branch below brings about.
    while (window.main_window.load() == created) {
        host::Message message;
        if (host::get_message(&message, 0, 0, 0) != 0) {
            cmn::debuglog(&windowtrace, 5, "GetMsg@%08x::\n", host::clock_ms());
            // Holding the section over the whole dispatch is what lets lockwinmessages keep
            // messages from being handled while a caller changes shared state.
            entercritsec(table_section());
            host::dispatch_message(&message);
            leavecritsec(table_section());
            cmn::debuglog(&windowtrace, 5, "GMDone@%08x!!\n", host::clock_ms());
        } else if (const ApplicationQuitFunction quit = window.quit_function.load()) {
            trace(1, "quit message recieved - calling applicationquitfunc\n");
            quit();
        } else {
            trace(1, "quit message recieved - installing windowsexittask\n");
            // The quit message does not end this loop. The window goes on being served until the
            // exit work closes it.
            addsystemtask(windows_exit_task, 1, 10);
        }
        if (window.stop.load()) {
            window.stop = 0;
            // The display is released while its window still exists, and the window is destroyed
            // here because Win32 lets only the creating thread do that.
            if (displaystate().ddraw != nullptr) {
                trace(1, "Dispose library DirectDraw\n");
                disposewindisplay(&displaystate());
            }
            trace(1, "Destroy window\n");
            host::destroy_window(created);
            // Ends this loop and also releases closemainwindow, which is waiting for exactly this
            // value.
            window.main_window = 0;
        } else if (full) {
            // After each message in full screen the cursor is hidden again while active, except
            // while a surface is locked. An inactive window that is not minimised is brought back
            // to the front.
            if (window.active.load()) {
                if (!issurfacelocked())
                    host::show_cursor(false);
            } else if (!host::is_iconic(created)) {
                host::set_foreground_window(created);
            }
        }
    }
    trace(1, "message loop terminated\n");
}

// Waits for another thread, running the system tasks.
template <typename Done> void wait_running_tasks(Done done) {
    // Polls instead of blocking, so host events and system tasks are still served while the other
    // thread works towards the state that `done` tests.
    while (!done()) {
        host::pump_events();
        runsystemtasks(0, 0);
        host::sleep_yield(0);
    }
}

} // namespace

// Whichever thread gets here first counts as the main thread from then on, so the program's first
// call into the library should come from its real main thread. Later calls change nothing.
void registermainthread() {
    std::call_once(threads.registered, [] {
        threads.main_id = host::current_thread_id();
        threads.display_section = host::create_critical_section();
    });
}

uint32_t displaycritsec() {
    registermainthread();
    return threads.display_section;
}

// Returns the thread's handle, or 0 on failure. The record is filled before this returns and is
// not used by the new thread, so it may be a local variable of the caller; the unnamed argument is
// ignored.
uint32_t createthread(void (*start)(), uint32_t stack, int32_t priority, int32_t, ThreadRecord* record) {
    auto block = std::make_shared<StartBlock>();
    block->plain = start;
    return start_thread(block, stack, priority, record);
}

uint32_t createparamthread(void (*start)(void*), void* parameter, uint32_t stack, int32_t priority, int32_t,
                           ThreadRecord* record) {
    auto block = std::make_shared<StartBlock>();
    block->with_parameter = start;
    block->parameter = parameter;
    return start_thread(block, stack, priority, record);
}

// A thread can end itself this way, named by CURRENT_THREAD or by its own record. Null stands for
// the main thread and is refused.
int32_t removethread(ThreadRecord* record) {
    registermainthread();
    if (record == nullptr) {
        LIBABORT(SOURCE, "removethread - CANNOT REMOVE THE MAIN THREAD.\n");
        return 0;
    }
    // CURRENT_THREAD is a marker and not a real record, so it has to be compared before threadid
    // is read.
    if (record == CURRENT_THREAD || record->threadid == host::current_thread_id()) {
        host::exit_thread();
        return 0;
    }
    // Ending another thread from outside would leave its locks held: it has to end itself.
    LIBABORT(SOURCE, "removethread - CANNOT REMOVE ANOTHER THREAD.\n");
    return 0;
}

// Null asks whether the caller is the main thread, and CURRENT_THREAD is true by definition. Both
// are settled before the record is read.
int32_t isthread(const ThreadRecord* record) {
    registermainthread();
    if (record == CURRENT_THREAD)
        return 1;
    if (record == nullptr)
        return host::current_thread_id() == threads.main_id ? 1 : 0;
    return record->threadid == host::current_thread_id() ? 1 : 0;
}

// Maps the library's -3 to 3 onto the Win32 scale, whose two extremes are -15 and 15 with the
// middle values unchanged. Anything out of range, such as 5, becomes the normal priority 0.
int32_t systempriority(int32_t priority) {
    switch (priority) {
    case -3:
        return -15;
    case 3:
        return 15;
    default:
        return priority >= -2 && priority <= 2 ? priority : 0;
    }
}

// The inverse of systempriority for the values it can produce; other system values read as 0.
int32_t librarypriority(int32_t system) {
    switch (system) {
    case -15:
        return -3;
    case 15:
        return 3;
    default:
        return system >= -2 && system <= 2 ? system : 0;
    }
}

int32_t getthreadpriority(const ThreadRecord* record) {
    registermainthread();
    if (record == nullptr)
        return librarypriority(threads.main_priority);
    return librarypriority(host::get_thread_priority(record->handle));
}

void setthreadpriority(ThreadRecord* record, int32_t priority) {
    registermainthread();
    if (record == nullptr) {
        // Without a record there is no handle to apply this to, so the value is remembered for
        // getthreadpriority and the host is not called.
        threads.main_priority = systempriority(priority);
        return;
    }
    record->priority = priority;
    host::set_thread_priority(record->handle, systempriority(priority));
}

void sleepthread(uint32_t ms) {
    host::sleep_yield(ms);
}

void sleepticks(uint32_t ticks) {
    const int32_t rate = timerrate();
    // Converts timer ticks to milliseconds, with 100 ticks a second assumed while the rate is 0: 5
    // ticks then give 50 ms. The product is 32 bits wide, so ticks must not exceed 4294967.
    host::sleep_yield(ticks * 1000 / static_cast<uint32_t>(rate != 0 ? rate : 100));
}

void exitthread() {
    host::exit_thread();
}

// Not a manual-reset event: a successful wait also resets it, so one setevent releases one waiter.
// That suits the window handshake.
uint32_t createevent() {
    return host::create_event(false);
}

uint32_t createmanualevent() {
    return host::create_event(true);
}

void setevent(uint32_t event) {
    host::set_event(event);
}

void resetevent(uint32_t event) {
    host::reset_event(event);
}

void pulseevent(uint32_t event) {
    host::pulse_event(event);
}

void closeevent(uint32_t event) {
    host::close_handle(event);
}

// For an event used once. The handle is invalid when this returns, so neither side may wait on it
// or close it again.
void signalandclose(uint32_t event) {
    host::set_event(event);
    host::close_handle(event);
}

// Returns the handle of the event that fired, not its index, and 0 when the time ran out or the
// wait failed. Callers can therefore test the result against 0.
uint32_t waitevents(int32_t count, const uint32_t* events, uint32_t ms) {
    const int fired = host::wait_events(static_cast<uint32_t>(count), events, ms);
    return fired >= 0 ? events[fired] : 0;
}

uint32_t waitanyevent(int32_t count, const uint32_t* events) {
    return waitevents(count, events, host::WAIT_INFINITE);
}

void waitevent(uint32_t event) {
    waitevents(1, &event, host::WAIT_INFINITE);
}

// Uses the same tick conversion as sleepticks, including the rate of 100 when none is set. Gives 1
// if the event fired and 0 if the time ran out first.
int32_t waiteventticks(uint32_t event, uint32_t ticks) {
    const int32_t rate = timerrate();
    return waitevents(1, &event, ticks * 1000 / static_cast<uint32_t>(rate != 0 ? rate : 100)) != 0 ? 1 : 0;
}

// A zero timeout makes this return at once. On an event from createevent a positive answer also
// uses up the signal, so a second poll gives 0 until it is set again.
int32_t pollevent(uint32_t event) {
    return waitevents(1, &event, 0) != 0 ? 1 : 0;
}

uint32_t createcritsec() {
    return host::create_critical_section();
}

void entercritsec(uint32_t section) {
    host::enter_critical_section(section);
}

void leavecritsec(uint32_t section) {
    host::leave_critical_section(section);
}

void freecritsec(uint32_t section) {
    host::close_handle(section);
}

namespace {
// One value for each thread, so an error set on the window thread is not seen by geterror on
// another.
thread_local uint32_t last_error = 0;
}

void seterror(uint32_t code) {
    last_error = code;
}

uint32_t geterror() {
    return last_error;
}

// Works with the low 16 bits, so an error of 0x10005 is reported and returned as 5. The code is
// returned even when there is no buffer to write to.
uint32_t errortext(char* buffer, uint32_t size) {
    const uint32_t code = last_error & 0xFFFF;
    if (buffer != nullptr && size > 0)
        std::snprintf(buffer, size, "[%5d] sorry, not implemented", code);
    return code;
}

// Opens the window from the caller's side: registers the class, installs the handlers, starts the
// window thread and completes the handshake with it. System tasks run during the waits, so they
// must cope with a window that is half open.
host::WindowHandle openmainwindow(int32_t width, int32_t height, int32_t fullscreen) {
    registermainthread();
    cmn::debuglog(&windowtrace, 4, "[WIND] openmainwindow(%d,%d,%d)\n", width, height, fullscreen);
    if (window.class_refcount++ == 0) {
        host::WindowClass window_class;
        window_class.style = host::CS_VREDRAW | host::CS_HREDRAW | 0x8;
        window_class.procedure = library_window_procedure;
        window_class.icon = host::IDI_APPLICATION;
        window_class.background = host::BLACK_BRUSH;
        window_class.class_name = window_name();
        if (!host::register_class(window_class)) {
            LIBABORT(SOURCE, "initgraphics - FAILED WINDOWS CALL REGISTERCLASS (%d)", 0);
            // Put back to 0 so that the next attempt tries to register the class again.
            window.class_refcount = 0;
            return 0;
        }
    }
    // The handlers go in once and stay across later openings, so replacements made by the program
    // survive closing and reopening the window.
    if (!window.handlers_installed) {
        window.handlers_installed = true;
        setkeyringsize(KEY_RING_MAX);
        install_library_handlers();
    } else if (window.main_window.load() != 0 && (fullscreen != 0) != (window.fullscreen.load() != 0)) {
        window.fullscreen = fullscreen != 0;
        centremainwindow(width, height);
        return 1;
    }
    window.active = 1;
    window.width = width;
    window.height = height;
    window.fullscreen = fullscreen != 0;
    ThreadRecord record;
    if (createthread(window_thread_main, 0, 1, 0, &record) == 0)
        return 0;
    // Once the handshake is nonzero the new window has been created, or has failed, and its thread
    // is parked. An old window can then be closed without the two threads disturbing each other's
    // state.
    wait_running_tasks([] { return window.handshake.load() != 0; });
    if (window.main_window.load() != 0)
        closemainwindow();
    setevent(window.handshake.load());
    wait_running_tasks([] { return window.handshake.load() == 0; });
    // Stored after the old window is gone, because closemainwindow joins the thread named in this
    // record.
    window.window_thread = record;
    const host::WindowHandle created = window.main_window.load();
    if (created == 0)
        return 0;
    if (fullscreen != 0) {
        // The settings have to be read before screen_saver_off changes them, or closing would
        // restore the switched-off values.
        uint32_t value = 0;
        host::system_parameters_info(host::SPI_GETSCREENSAVEACTIVE, 0, &value, 0);
        window.saved_screensaver = value;
        host::system_parameters_info(host::SPI_GETLOWPOWERACTIVE, 0, &value, 0);
        window.saved_lowpower = value;
        window.saved_settings = true;
        screen_saver_off();
    } else {
        host::set_foreground_window(created);
        centremainwindow(width, height);
        window.saved_settings = false;
    }
    return created;
}

// Must be called from a thread other than the window thread: the wait below ends when the message
// loop clears main_window, which it cannot do while it is itself waiting here.
void closemainwindow() {
    if (window.main_window.load() != 0) {
        trace(4, "[WIND] closemainwindow\n");
        // The window thread calls this hook when activation changes, so audio has to withdraw it
        // before the window goes. Until then the window stays open.
        if (window.audio_hook.load() != nullptr) {
            LIBABORT(SOURCE, "closemainwindow - YOU MUST SHUT DOWN AUDIO FIRST.  CALL SNDrestore()\n");
            return;
        }
        if (window.saved_settings) {
            host::system_parameters_info(host::SPI_SETSCREENSAVEACTIVE, window.saved_screensaver, nullptr,
                                         host::SPIF_SENDWININICHANGE);
            host::system_parameters_info(host::SPI_SETLOWPOWERACTIVE, window.saved_lowpower, nullptr,
                                         host::SPIF_SENDWININICHANGE);
            window.saved_settings = false;
        }
        trace(4, "[WIND] stopping main window thread\n");
        sendwinmessage(WM_LIBSTOPTHREAD, 0, 0, 0);
        wait_running_tasks([] { return window.main_window.load() == 0; });
        // A cleared main_window means the thread is about to return, not that it has. The join
        // waits for that, for at most five seconds.
        host::join_thread(window.window_thread.handle, 5000);
        trace(4, "[WIND] main window has closed\n");
    }
    if (window.class_refcount > 0 && --window.class_refcount == 0)
        host::unregister_class(window_name());
}

host::WindowHandle mainwindow() {
    return window.main_window.load();
}

const ThreadRecord& windowthread() {
    return window.window_thread;
}

// Adds, replaces or, with a null handler, removes the handler of a message. Gives 0 when the table
// is full or when there was nothing to remove. The section can be entered again by its owner, so a
// handler may call this while it runs.
int32_t setwinmessagehandler(uint32_t message, WinMessageHandler handler) {
    entercritsec(table_section());
    int32_t result = 1;
    const int32_t found = find_handler(message);
    if (handler != nullptr) {
        if (found >= 0) {
            window.handlers[found].handler = handler;
        } else if (window.handler_count < MAX_WINMESSAGE_HANDLERS) {
            window.handlers[window.handler_count++] = {message, handler};
            sort_handlers();
        } else {
            result = 0;
        }
    } else if (found >= 0) {
        // Removal renumbers the row so that it sorts behind the rest and then drops it from the
        // count. With messages 5, 16 and 20, removing 16 leaves 5, 20 and the marker, of which two
        // rows stay in use. Real messages must therefore have numbers below the marker.
        window.handlers[found].message = 0x7FFFFFFF;
        sort_handlers();
        --window.handler_count;
    } else {
        result = 0;
    }
    leavecritsec(table_section());
    return result;
}

WinMessageHandler getwinmessagehandler(uint32_t message) {
    entercritsec(table_section());
    const int32_t found = find_handler(message);
    WinMessageHandler handler = found >= 0 ? window.handlers[found].handler : nullptr;
    leavecritsec(table_section());
    return handler;
}

// Takes lparam before wparam, the reverse of the host calls. By default the message is posted, so
// a result of 1 means it was queued and not that a handler has run; without a window the result is
// 0.
int32_t sendwinmessage(uint32_t message, intptr_t lparam, uintptr_t wparam, int32_t notify) {
    cmn::debuglog(&windowtrace, 3, "sendwinmessage(%08x, %08x, %08x, %d)\n", message,
                  static_cast<uint32_t>(lparam), static_cast<uint32_t>(wparam), notify);
    const host::WindowHandle handle = window.main_window.load();
    if (handle == 0)
        return 0;
    const bool sent = notify != 0 ? host::send_notify_message(handle, message, wparam, lparam)
                                  : host::post_message(handle, message, wparam, lparam);
    if (!sent) {
        cmn::debuglog(&windowtrace, 3, "sendwinmessage = %d\n", 0);
        return 0;
    }
    return 1;
}

// Keeps the window thread from dispatching until the same thread calls unlockwinmessages. Waiting
// for a message to be handled in between would hang, since its dispatch needs this section.
void lockwinmessages() {
    entercritsec(table_section());
}

void unlockwinmessages() {
    leavecritsec(table_section());
}

// Posts a message and waits until its handler answers through finishwinrequest or
// postponewinrequest. The handler runs on the window thread, so the caller must be another one.
// The state has room for one request at a time.
int32_t sendwinrequest(uint32_t message, intptr_t lparam, uintptr_t wparam) {
    // Marked pending before sending, because the window thread may answer before sendwinmessage
    // returns and that answer must not be overwritten.
    window.request_pending = 1;
    window.request_result = "SEND";
    if (sendwinmessage(message, lparam, wparam, 0) == 0) {
        window.request_pending = 0;
        return 0;
    }
    while (window.request_pending.load() != 0) {
        sleepthread(1);
        // Events and system tasks are served here only by the main thread; another caller simply
        // sleeps between checks.
        if (isthread(nullptr)) {
            host::pump_events();
            runsystemtasks(0, 0);
        }
        // A postponed request is sent again once the window is active. Until then the value stays
        // at -1 and the loop comes back here, about every 100 ms.
        if (window.request_pending.load() < 0) {
            sleepthread(100);
            if (iswindowactive()) {
                cmn::debuglog(&windowtrace, 12, "[INIT] postponed, retrying\n");
                window.request_pending = 1;
                host::set_foreground_window(window.main_window.load());
                if (sendwinmessage(message, lparam, wparam, 0) == 0) {
                    LIBABORT(SOURCE, "initgraphics - FAILED TO SEND MESSAGE TO WINDOW THREAD.\n");
                    window.request_pending = 0;
                    return 0;
                }
            } else {
                cmn::debuglog(&windowtrace, 12, "[INIT] postponed, waiting\n");
            }
        }
    }
    return 1;
}

// The result is stored before the pending flag is cleared, so a waiter released by the flag reads
// the new text. Only the pointer is kept, so the string has to outlive the request; null stands
// for success and reads back as "okay".
void finishwinrequest(const char* result) {
    window.request_result = result;
    window.request_pending = 0;
}

void postponewinrequest() {
    window.request_pending = -1;
}

const char* winrequestresult() {
    const char* result = window.request_result.load();
    return result != nullptr ? result : "okay";
}

// A hook that is set also marks audio as running, which makes closemainwindow refuse; null
// withdraws it. It is called on the window thread, with 1 when the window becomes active and 0
// when it stops being so.
void setaudiopresent(AudioActivationHook hook) {
    window.audio_hook = hook;
}

// The function runs on the window thread when a quit message arrives, in place of the exit task.
void setapplicationquit(ApplicationQuitFunction function) {
    window.quit_function = function;
}

// The filter goes in now if the window is active and otherwise at its next activation. The options
// are stored first, so the filter finds them from its first key on.
void setkeyhook(int32_t altkeys, KeyHookCallback callback) {
    window.keyhook_altkeys = altkeys;
    window.keyhook_callback = callback;
    window.keyhook_wished = 1;
    if (iswindowactive())
        install_keyhook();
}

void removekeyhook() {
    // Without clearing the wish, the next activation would put the filter back.
    window.keyhook_wished = 0;
    uninstall_keyhook();
}

// Limits the size to 1 to 32 and discards waiting keys, since the old positions may lie outside
// the new ring. As one slot stays empty, a size of 1 keeps no keys at all.
int32_t setkeyringsize(int32_t size) {
    size = std::clamp(size, 1, KEY_RING_MAX);
    entercritsec(ring_section());
    window.ring_size = size;
    window.ring_read = window.ring_write = 0;
    leavecritsec(ring_section());
    return size;
}

void pushkeyring(uint32_t code, int32_t scan, int32_t extended, int32_t repeat) {
    // Translated when read, but with the modifiers of now: a key read late must not take the Ctrl of a
    // later press, nor lose its own.
    const uint8_t held = cmn::heldmodifiers();
    entercritsec(ring_section());
    // More repeats than slots would only overwrite each other, so a large count from the keyboard
    // is cut to the ring's size.
    repeat = std::min(repeat, window.ring_size);
    for (int32_t i = 0; i < repeat; ++i) {
        window.ring[window.ring_write] = {static_cast<uint8_t>(extended != 0), static_cast<uint8_t>(scan),
                                          static_cast<uint16_t>(code), held};
        window.ring_write = (window.ring_write + 1) % window.ring_size;
        // Catching up with the reader means the ring is full, and the oldest key is given up. With
        // size 4, read 0 and write 3, the new key goes into slot 3, write wraps to 0 and read
        // moves to 1.
        if (window.ring_write == window.ring_read)
            window.ring_read = (window.ring_read + 1) % window.ring_size;
    }
    leavecritsec(ring_section());
}

namespace {
// Takes entries until one yields a code; with `keep` that entry stays in the ring.
uint32_t take_key(bool keep) {
    entercritsec(ring_section());
    uint32_t result = 0;
    while (window.ring_read != window.ring_write) {
        const KeyEntry entry = window.ring[window.ring_read];
        const uint32_t code =
            entry.code != 0 ? entry.code : cmn::translatescanheld(entry.scan, entry.extended, entry.held);
        if (code != 0) {
            if (!keep)
                window.ring_read = (window.ring_read + 1) % window.ring_size;
            result = static_cast<uint32_t>(entry.scan) << 16 | (code & 0xFFFF);
            break;
        }
        window.ring_read = (window.ring_read + 1) % window.ring_size;
    }
    leavecritsec(ring_section());
    return result;
}
} // namespace

uint32_t readkeyring() {
    return take_key(false);
}

uint32_t peekkeyring() {
    return take_key(true);
}

// x, y and the size describe the client area. The frame is added around it for the host call,
// while the stored origin and size stay those of the client area.
void movemainwindow(int32_t x, int32_t y, int32_t width, int32_t height) {
    const host::WindowHandle handle = window.main_window.load();
    if (handle == 0)
        return;
    host::Rect rect{x, y, x + width, y + height};
    host::adjust_window_rect_ex(&rect, host::WS_CAPTION | host::WS_SYSMENU | host::WS_MINIMIZEBOX, false, 0);
    host::set_window_pos(handle, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                         host::SWP_NOZORDER | host::SWP_NOACTIVATE);
    window.width = width;
    window.height = height;
    window.origin_x = x;
    window.origin_y = y;
}

void centremainwindow(int32_t width, int32_t height) {
    const int32_t screen_w = static_cast<int32_t>(host::backend().desktop_width());
    const int32_t screen_h = static_cast<int32_t>(host::backend().desktop_height());
    // On a 1920 by 1080 desktop a 640 by 480 window goes to 640, 300. One larger than the desktop
    // gets a negative position, so that it overhangs equally on both sides.
    movemainwindow((screen_w - width) / 2, (screen_h - height) / 2, width, height);
}

void fullmainwindow() {
    movemainwindow(0, 0, static_cast<int32_t>(host::backend().desktop_width()),
                   static_cast<int32_t>(host::backend().desktop_height()));
}

// x and y are relative to the window's client area and are turned into screen coordinates before
// the cursor is moved.
void placecursor(void*, int32_t x, int32_t y) {
    host::Point point{x, y};
    host::client_to_screen(window.main_window.load(), &point);
    host::backend().move_cursor(point.x, point.y);
}

uint32_t windowpositiongeneration() {
    return window.position_generation.load();
}

int32_t countframe() {
    return ++window.frames;
}

int32_t issurfacelocked() {
    return displaystate().lockedsurface.load() != nullptr ? 1 : 0;
}

int32_t isdisplaymodex() {
    return displaystate().modex.load();
}

int32_t isdisplayusable() {
    return displaystate().ready.load() != 0 && lockfailed() == 0 ? 1 : 0;
}

int32_t displaystateflag() {
    return lockfailed();
}

int32_t relockdisplay() {
    // With no surface locked there is nothing to restore, which counts as success.
    if (displaystate().lockedsurface.load() == nullptr)
        return 1;
    return relocksurface(&displaystate());
}

int32_t iswindowactive() {
    return window.main_window.load() != 0 && window.active.load() != 0 ? 1 : 0;
}

// Writes three values, so `out` needs room for three; the last is set to 0.
void getscreensize(int32_t* out) {
    out[0] = static_cast<int32_t>(host::backend().desktop_width());
    out[1] = static_cast<int32_t>(host::backend().desktop_height());
    out[2] = 0;
}

int32_t detectdirectdraw() {
    cmn::libprint("WARNING:  detectdirectdraw NOT IMPLEMENTED IN LIBRARY.\n");
    return 1;
}

int32_t detectdirect3d() {
    cmn::libprint("WARNING:  detectdirect3d NOT IMPLEMENTED IN LIBRARY.\n");
    return 1;
}

int32_t detectdirectsound() {
    cmn::libprint("WARNING:  detectdirectsound NOT IMPLEMENTED IN LIBRARY.\n");
    return 1;
}

// Keeps the text before the first space, so "game.exe -w" becomes "game.exe". A null, empty or
// space-led command line leaves the name empty, and window_name then supplies its fallback. Call
// this before the window class is registered under the name.
void setprogramname(const char* commandline) {
    std::string first = commandline != nullptr ? commandline : "";
    const size_t space = first.find(' ');
    if (space != std::string::npos)
        first.resize(space);
    window.window_name = first;
}

// Gives 0 when this is the first copy. Otherwise it brings the other copy's window to the front,
// if there is one, and then exits or returns 1. The other window can be found by name because
// class and title are the same string.
int32_t checksingleinstance(const char* name) {
    if (name != nullptr && name[0] != '\0')
        window.window_name = name;
    const std::string& title = window_name();
    if (host::claim_instance(title, title))
        return 0;
    if (const host::WindowHandle other = host::find_window(title, title)) {
        host::show_window(other, host::SW_RESTORE);
        host::set_foreground_window(other);
    }
    if (exitonduplicate != 0)
        cmn::libexit();
    return 1;
}

// Puts the state back as it was before the first opening without closing a window or unregistering
// the class, so no window thread may be running. The sections are kept, since they can serve the
// next window too.
void resetwindowthread() {
    window.main_window = 0;
    window.fullscreen = 0;
    window.active = 0;
    window.class_refcount = 0;
    window.handlers_installed = false;
    window.stop = 0;
    window.handshake = 0;
    window.quit_function = nullptr;
    window.audio_hook = nullptr;
    window.keyhook_wished = 0;
    window.keyhook_callback = nullptr;
    uninstall_keyhook();
    window.saved_settings = false;
    window.window_thread = ThreadRecord{};
    entercritsec(table_section());
    // Emptying the table goes with clearing handlers_installed above: the next openmainwindow then
    // installs the library's handlers afresh.
    window.handler_count = 0;
    leavecritsec(table_section());
    window.ring_size = KEY_RING_MAX;
    window.ring_read = window.ring_write = 0;
    window.request_pending = 0;
    window.request_result = nullptr;
    window.frames = 0;
}

} // namespace orb::win
