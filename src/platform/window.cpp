/*
 * Creates the main window and turns its messages into shared state: mouse position and buttons,
 * key tables, and the pump's active, paused and dirty flags. A message goes to the mouse hook,
 * then the game hook, then the window procedure's own switch, and a hook that returns 0 ends the
 * journey. Key presses can arrive from the window and from the keyboard device, and press_key
 * merges the two into one state table and one latch table. The painting code copies the front
 * surface to the primary when the display is not exclusive.
 */
#include "platform/window.h"

#include <cstring>

#include "base/program.h"
#include "gfx2d/screen.h"
#include "host/display.h"
#include "host/process.h"
#include "platform/display.h"
#include "platform/pump.h"

namespace orb::platform {
namespace {

// No caption or sizing frame, so the client area fills the window and create_main_window need not
// enlarge the rectangle.
constexpr uint32_t EXCLUSIVE_STYLE = host::WS_POPUP | host::WS_SYSMENU;
constexpr uint32_t WINDOWED_STYLE = host::WS_POPUP | host::WS_CAPTION | host::WS_SYSMENU |
                                    host::WS_THICKFRAME | host::WS_MINIMIZEBOX | host::WS_MAXIMIZEBOX;

// Key messages carry the scan code in bits 16 to 23 of lparam: 0x001C0001 gives 0x1C, which is 28.
uint32_t key_code(intptr_t lparam) {
    return (static_cast<uint32_t>(lparam) >> 16) & 0xFF;
}

// Extended keys the window messages record, by scan code: the entry they set.
int extended_key_entry(uint32_t scan_code) {
    // The result is the scan code plus 128, as in 28 + 128 = 156, except that 42 gives 54 and 69
    // stays 69.
    switch (scan_code) {
    case 28:
        return 156; // keypad Enter
    case 29:
        return 157; // right Ctrl
    case 42:
        return 54;
    case 53:
        return 181; // keypad divide
    case 69:
        return 69; // Num Lock
    case 71:
    case 72:
    case 73:
    case 75:
    case 77:
    case 79:
    case 80:
    case 81:
    case 82:
    case 83:
        return static_cast<int>(scan_code) + 128; // Home, cursor keys, Page Up/Down, End, Insert, Delete
    default:
        // The caller records nothing for a negative entry.
        return -1;
    }
}

// Asked twice for one message: the game hook sets the pause and passes it on, then the window
// procedure swallows it before the default handler can act.
bool pausing_command(uintptr_t command) {
    return command == host::SC_MINIMIZE || command == host::SC_TASKLIST || command == host::SC_SCREENSAVE ||
           command == host::SC_MONITORPOWER;
}

// The copy of the window's client area in screen co-ordinates that the last paint made.
void paint_window(WindowHandle window) {
    host::PaintInfo paint;
    // Begin and end run even when a surface gives no device context. They mark the area as
    // painted; without that Windows would keep sending WM_PAINT.
    host::begin_paint(window, &paint);
    host::DeviceContext primary_dc;
    host::DeviceContext front_dc;
    const bool have_primary = display_state.primary_surface->get_dc(&primary_dc) == host::DD_OK;
    const bool have_front = display_state.front_surface->get_dc(&front_dc) == host::DD_OK;
    host::Point top_left{paint.paint.left, paint.paint.top};
    host::Point bottom_right{paint.paint.right, paint.paint.bottom};
    // The primary surface is addressed in screen co-ordinates and the front surface in client
    // ones, so the corners are converted for the destination alone.
    host::client_to_screen(window, &top_left);
    host::client_to_screen(window, &bottom_right);
    display_state.remap_dest_rect = {top_left.x, top_left.y, bottom_right.x, bottom_right.y};
    if (have_primary && have_front) {
        // A failed copy is not reported: the next paint tries again.
        host::bit_blt(primary_dc, top_left.x, top_left.y, bottom_right.x - top_left.x,
                      bottom_right.y - top_left.y, front_dc, paint.paint.left, paint.paint.top,
                      host::SRCCOPY);
    }
    // Each context is released on its own condition, since one may have been obtained without the
    // other.
    if (have_primary)
        display_state.primary_surface->release_dc(primary_dc);
    if (have_front)
        display_state.front_surface->release_dc(front_dc);
    host::end_paint(window, &paint);
}

} // namespace

uint8_t key_state_table[256] = {};
uint8_t key_latch_table[256] = {};
WindowHooks window_hooks;
WindowState window_state;

namespace {
// Presses of each key counted by each source. A reader that takes a key clears its state, so the state
// cannot tell a second report of the same press from a new one; the counts can, whichever source is first.
struct PressCounts {
    uint32_t window[256];
    uint32_t device[256];
};
PressCounts press_counts{};
} // namespace

// The press counts go with the tables, so both sources start level again. The registered hooks
// stay.
void reset_window_state() {
    window_state = WindowState{};
    std::memset(key_state_table, 0, sizeof key_state_table);
    std::memset(key_latch_table, 0, sizeof key_latch_table);
    press_counts = PressCounts{};
}

void clear_key_latches() {
    // Key states and press counts stay as they are: a held key still reads as down, and the second
    // report of its press is still recognised.
    std::memset(key_latch_table, 0, sizeof key_latch_table);
}

void press_key(uint32_t code, KeySource source) {
    code &= 0xFF;
    const bool from_window = source == KeySource::window;
    uint32_t& counted = from_window ? press_counts.window[code] : press_counts.device[code];
    const uint32_t other = from_window ? press_counts.device[code] : press_counts.window[code];
    // A press counts when it takes this source ahead of the other. The first report goes from 0 to
    // 1 against 0 and is latched; the other source's report then reaches 1 against 1 and is
    // dropped. If one source stays silent, the other is always ahead and its presses all count.
    if (++counted <= other)
        return;
    key_latch_table[code] = 1;
    key_state_table[code] = 128;
}

int create_main_window(WindowHandle* out_window, InstanceHandle instance) {
    const base::AppDescription& description = base::app_description;
    // Another copy's window is seen through the instance lock the first copy holds.
    if (host::find_window(description.class_name, description.title) != 0 ||
        host::instance_running(description.class_name, description.title))
        return 0;
    host::WindowClass window_class;
    window_class.style = host::CS_HREDRAW | host::CS_VREDRAW;
    window_class.procedure = main_window_procedure;
    window_class.instance = instance;
    window_class.icon = host::IDI_APPLICATION;
    window_class.background = host::BLACK_BRUSH;
    window_class.class_name = description.class_name;
    host::register_class(window_class);

    const bool exclusive = base::switches.exclusive_mode != 0;
    const uint32_t style = exclusive ? EXCLUSIVE_STYLE : WINDOWED_STYLE;
    host::Rect rect{0, 0, static_cast<int32_t>(gfx2d::screen_info.width),
                    static_cast<int32_t>(gfx2d::screen_info.height)};
    // The screen size is meant for the client area, so a framed window is made larger by its
    // borders and caption.
    if (!exclusive)
        host::adjust_window_rect_ex(&rect, style, false, host::WS_EX_APPWINDOW);
    // Claimed before the window is created, so a creation that fails has to release it again.
    if (!host::claim_instance(description.class_name, description.title))
        return 0;
    const WindowHandle window =
        host::create_window(host::WS_EX_APPWINDOW, description.class_name, description.title, style, 0, 0,
                            rect.right - rect.left, rect.bottom - rect.top, instance);
    if (window == 0) {
        host::release_instance();
        return 0;
    }
    host::show_window(window, host::SW_SHOWDEFAULT);
    host::update_window(window);
    *out_window = window;
    return 1;
}

intptr_t main_window_procedure(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // A window not recorded in display_state as the main one gets the default handling, and
    // neither hook runs for it.
    if (window != display_state.main_window || window == 0)
        return host::def_window_proc(window, message, wparam, lparam);
    if (mouse_message_hook(window, message, wparam, lparam) == 0)
        return 0;
    if (game_message_hook(window, message, wparam, lparam) == 0)
        return 0;
    PumpState& pump = pump_state;
    switch (message) {
    case host::WM_DESTROY:
        host::post_quit_message(0);
        return 0;
    case host::WM_PAINT:
        // In these cases the message falls through to the default handler, which validates the
        // area.
        if (base::switches.exclusive_mode != 0 || display_state.front_surface == nullptr ||
            display_state.primary_surface == nullptr)
            break;
        paint_window(window);
        return 0;
    case host::WM_ACTIVATE:
    case host::WM_ACTIVATEAPP:
        // WM_ACTIVATE has already been through the game hook, and this result replaces the one set
        // there. In exclusive mode the window must also be the foreground one to count as active.
        pump.app_active = (wparam != 0 && !host::is_iconic(window) &&
                           (base::switches.exclusive_mode == 0 || host::get_foreground_window() == window))
                              ? 1
                              : 0;
        if (wparam != 0)
            pump.app_paused = 0;
        break;
    case host::WM_SYSKEYUP: {
        const uint32_t key = key_code(lparam);
        // Clears what the game hook set on WM_SYSKEYDOWN. These two codes bypass press_key there,
        // so that path neither latches nor counts them.
        if (key == 68 || key == 56)
            key_state_table[key] = 0;
        break;
    }
    case host::WM_SYSCOMMAND:
        // The default handler would open the window's menu from the keyboard and hold up the
        // message loop while it is open.
        if (wparam == host::SC_KEYMENU)
            return 0;
        if (pausing_command(wparam)) {
            pump.app_paused = 1;
            return 0;
        }
        break;
    default:
        break;
    }
    return host::def_window_proc(window, message, wparam, lparam);
}

int mouse_message_hook(WindowHandle, uint32_t message, uintptr_t, intptr_t lparam) {
    switch (message) {
    case host::WM_ERASEBKGND:
        // The background is not erased. The pump is told to redraw instead, and a pause ends
        // because the window is showing again.
        pump_state.screen_dirty = 1;
        pump_state.app_paused = 0;
        return 0;
    case host::WM_MOUSEMOVE:
        // The low half of lparam is x and the high half y: 0x00640032 gives x 50 and y 100. A
        // position of -1 reads as 65535.
        window_state.mouse_y = (static_cast<uint32_t>(lparam) >> 16) & 0xFFFF;
        window_state.mouse_x = static_cast<uint32_t>(lparam) & 0xFFFF;
        return 0;
    case host::WM_LBUTTONDOWN:
        window_state.mouse_buttons |= 1;
        return 0;
    case host::WM_LBUTTONUP:
        // Clears one bit and leaves the other button alone: 3 becomes 2.
        window_state.mouse_buttons &= static_cast<uint8_t>(~1);
        return 0;
    case host::WM_RBUTTONDOWN:
        window_state.mouse_buttons |= 2;
        return 0;
    case host::WM_RBUTTONUP:
        window_state.mouse_buttons &= static_cast<uint8_t>(~2);
        return 0;
    default:
        return 1;
    }
}

int game_message_hook(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    PumpState& pump = pump_state;
    switch (message) {
    case host::WM_ACTIVATE:
        if (wparam != 0) {
            pump.app_active = host::is_iconic(window) ? 0 : 1;
            if (pump.app_paused != 0)
                pump.app_paused = 0;
        } else {
            pump.app_active = 0;
        }
        // Passed on although handled, so that the window procedure can apply its own activation
        // rule.
        return 1;
    case host::WM_NCMOUSEMOVE:
        // Windows keeps a show count for the cursor, so showing it at every move would need as
        // many hides to undo.
        if (window_state.cursor_shown == 0) {
            host::show_cursor(true);
            window_state.cursor_shown = 1;
        }
        return 1;
    case host::WM_KEYDOWN: {
        // With window keys off the message is still consumed, but nothing is recorded.
        if (base::switches.window_keys_enabled == 0)
            return 0;
        const uint32_t scan_code = key_code(lparam);
        // A held key's repeats are not new presses.
        const bool repeat = (static_cast<uint32_t>(lparam) & host::KEY_PREVIOUS_BIT) != 0;
        if ((static_cast<uint32_t>(lparam) & host::KEY_EXTENDED_BIT) == 0) {
            if (scan_code <= 104 && !repeat)
                press_key(scan_code, KeySource::window);
            return 0;
        }
        const int entry = extended_key_entry(scan_code);
        if (entry >= 0 && !repeat)
            press_key(static_cast<uint32_t>(entry), KeySource::window);
        // Also goes to the default handler, whose result decides whether the message counts as
        // consumed.
        if (scan_code == 69)
            return static_cast<int>(host::def_window_proc(window, message, wparam, lparam));
        return 0;
    }
    case host::WM_SYSKEYDOWN: {
        const uint32_t key = key_code(lparam);
        if (key == 68 || key == 56)
            key_state_table[key] = 128;
        // All system key presses end here, so the default handler never acts on combinations such
        // as Alt+F4.
        return 0;
    }
    case host::WM_SYSCOMMAND:
        if (pausing_command(wparam))
            pump.app_paused = 1;
        return 1;
    case host::MM_MCINOTIFY:
        // A notification for a track that was stopped or replaced lacks this flag and does not
        // count as a track's end.
        if ((wparam & host::MCI_NOTIFY_SUCCESSFUL) != 0) {
            if (window_hooks.cd_track_ended != nullptr)
                window_hooks.cd_track_ended();
            return 0;
        }
        return 1;
    default:
        return 1;
    }
}

} // namespace orb::platform
