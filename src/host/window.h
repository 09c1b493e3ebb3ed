// Windows and their messages: window classes, top-level windows with their styles and rectangles, a
// message queue for each thread (a window's messages go to the thread that created it), painting, the
// cursor's show count and the screen-saver settings. Message codes, styles and the parameter encodings are
// the ones the game's window procedures decode. What the user does (keys, mouse, focus, minimise, close)
// reaches the queue through the inject_ calls, which the backends make from their events and tests make from
// a script.
#pragma once

#include <cstdint>
#include <string>

namespace host {

using WindowHandle = uint32_t;
using WindowProcedure = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wparam,
                                     intptr_t lparam);

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

struct Message {
    WindowHandle window = 0;
    uint32_t message = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
    uint32_t time = 0;
};

struct WindowClass {
    uint32_t style = 0;
    WindowProcedure procedure = nullptr;
    uint32_t instance = 0;
    uint32_t icon = 0;
    uint32_t background = 0;
    std::string class_name;
};

struct PaintInfo {
    bool erase = false; // the background still needs erasing
    Rect paint;         // the part to repaint, in client co-ordinates
};

// Messages.
inline constexpr uint32_t WM_CREATE = 0x0001;
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_MOVE = 0x0003;
inline constexpr uint32_t WM_SIZE = 0x0005;
inline constexpr uint32_t WM_ACTIVATE = 0x0006;
inline constexpr uint32_t WM_PAINT = 0x000F;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = 0x0012;
inline constexpr uint32_t WM_ERASEBKGND = 0x0014;
inline constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
inline constexpr uint32_t WM_NCMOUSEMOVE = 0x00A0;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_KEYUP = 0x0101;
inline constexpr uint32_t WM_CHAR = 0x0102;
inline constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr uint32_t WM_MBUTTONUP = 0x0208;
inline constexpr uint32_t MM_MCINOTIFY = 0x03B9;

// System commands (the whole wParam of WM_SYSCOMMAND).
inline constexpr uintptr_t SC_MINIMIZE = 0xF020;
inline constexpr uintptr_t SC_CLOSE = 0xF060;
inline constexpr uintptr_t SC_KEYMENU = 0xF100;
inline constexpr uintptr_t SC_RESTORE = 0xF120;
inline constexpr uintptr_t SC_TASKLIST = 0xF130;
inline constexpr uintptr_t SC_SCREENSAVE = 0xF140;
inline constexpr uintptr_t SC_MONITORPOWER = 0xF170;

// Activation states (low word of WM_ACTIVATE's wParam; the high word is 1 while minimised).
inline constexpr uintptr_t WA_INACTIVE = 0;
inline constexpr uintptr_t WA_ACTIVE = 1;
inline constexpr uintptr_t SIZE_RESTORED = 0;
inline constexpr uintptr_t SIZE_MINIMIZED = 1;

// Mouse-key flags of the mouse messages' wParam.
inline constexpr uintptr_t MK_LBUTTON = 0x1;
inline constexpr uintptr_t MK_RBUTTON = 0x2;
inline constexpr uintptr_t MK_MBUTTON = 0x10;

// Key-message lParam: repeat count in bits 0-15, scan code in 16-23, extended key 24, Alt held 29,
// key already down 30, key being released 31.
inline constexpr uint32_t KEY_EXTENDED_BIT = 1u << 24;
inline constexpr uint32_t KEY_CONTEXT_BIT = 1u << 29;
inline constexpr uint32_t KEY_PREVIOUS_BIT = 1u << 30;
inline constexpr uint32_t KEY_TRANSITION_BIT = 1u << 31;

// Virtual keys the system itself looks at.
inline constexpr uint8_t VK_SHIFT = 0x10;
inline constexpr uint8_t VK_CONTROL = 0x11;
inline constexpr uint8_t VK_MENU = 0x12;
inline constexpr uint8_t VK_F4 = 0x73;
inline constexpr uint8_t VK_F10 = 0x79;

// Class and window styles.
inline constexpr uint32_t CS_VREDRAW = 0x1;
inline constexpr uint32_t CS_HREDRAW = 0x2;
inline constexpr uint32_t WS_POPUP = 0x80000000;
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
inline constexpr uint32_t WS_CAPTION = 0x00C00000;
inline constexpr uint32_t WS_SYSMENU = 0x00080000;
inline constexpr uint32_t WS_THICKFRAME = 0x00040000;
inline constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
inline constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
inline constexpr uint32_t WS_EX_APPWINDOW = 0x00040000;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;

// SetWindowPos flags.
inline constexpr uint32_t SWP_NOSIZE = 0x1;
inline constexpr uint32_t SWP_NOMOVE = 0x2;
inline constexpr uint32_t SWP_NOZORDER = 0x4;
inline constexpr uint32_t SWP_NOACTIVATE = 0x10;
inline constexpr uint32_t SWP_FRAMECHANGED = 0x20;

// Window-long indexes.
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;

// PeekMessage removal flags.
inline constexpr uint32_t PM_NOREMOVE = 0;
inline constexpr uint32_t PM_REMOVE = 1;

// System metrics: the frame and caption of a sizeable captioned window, in pixels. The thin border is
// none: a window's edge is its frame.
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;

// Stock objects and icons the window class names.
inline constexpr uint32_t BLACK_BRUSH = 4;
inline constexpr uint32_t IDI_APPLICATION = 32512;

// System parameters.
inline constexpr uint32_t SPI_GETSCREENSAVEACTIVE = 0x10;
inline constexpr uint32_t SPI_SETSCREENSAVEACTIVE = 0x11;
inline constexpr uint32_t SPI_GETLOWPOWERACTIVE = 0x53;
inline constexpr uint32_t SPI_GETPOWEROFFACTIVE = 0x54;
inline constexpr uint32_t SPI_SETLOWPOWERACTIVE = 0x55;
inline constexpr uint32_t SPI_SETPOWEROFFACTIVE = 0x56;
inline constexpr uint32_t SPIF_SENDWININICHANGE = 0x2;

// Notification flag of MM_MCINOTIFY's wParam.
inline constexpr uintptr_t MCI_NOTIFY_SUCCESSFUL = 0x1;

// Classes and windows.
bool register_class(const WindowClass& window_class);
WindowHandle create_window(uint32_t ex_style, const std::string& class_name, const std::string& title,
                           uint32_t style, int x, int y, int width, int height, uint32_t instance);
bool destroy_window(WindowHandle window);
// A window of this process with that class and title, or 0.
WindowHandle find_window(const std::string& class_name, const std::string& title);
bool is_window(WindowHandle window);
bool show_window(WindowHandle window, int command);
bool update_window(WindowHandle window);
bool is_iconic(WindowHandle window);
WindowHandle get_foreground_window();
// The window takes the screen from the one there (which stays open, off the screen): the backend shows
// it in that one's place, and the desktop's input goes to it.
bool take_screen(WindowHandle window);
// The window that gets the mouse while a button is held (bookkeeping: every mouse event already goes to
// the one window on the screen); 0 releases it. Returns the one before.
WindowHandle set_capture(WindowHandle window);
WindowHandle get_capture();
bool get_client_rect(WindowHandle window, Rect* rect);
bool get_window_rect(WindowHandle window, Rect* rect);
bool client_to_screen(WindowHandle window, Point* point);
bool screen_to_client(WindowHandle window, Point* point);
bool set_foreground_window(WindowHandle window);
// Returns the window that was active before.
WindowHandle set_active_window(WindowHandle window);
bool set_window_pos(WindowHandle window, int x, int y, int width, int height, uint32_t flags);
// GWL_STYLE and GWL_EXSTYLE. The frame follows a new style at once (the window rectangle stays, the client
// area changes with the frame); callers then apply it with a SWP_FRAMECHANGED set_window_pos, as a window
// system that caches frames needs. Returns the value before, 0 for a bad window or index.
int32_t get_window_long(WindowHandle window, int index);
int32_t set_window_long(WindowHandle window, int index, int32_t value);
// Fails while a window of the class exists.
bool unregister_class(const std::string& class_name);
bool adjust_window_rect_ex(Rect* rect, uint32_t style, bool menu, uint32_t ex_style);
int get_system_metrics(int index);

// Painting.
bool invalidate_rect(WindowHandle window, const Rect* rect, bool erase);
bool begin_paint(WindowHandle window, PaintInfo* paint);
bool end_paint(WindowHandle window, const PaintInfo* paint);

// Messages.
intptr_t send_message(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Posting works from any thread: the message goes to the queue of the window's thread (window 0: the
// caller's own). A notify message runs the procedure at once on the window's own thread, and is queued
// for it from any other thread.
bool post_message(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
bool send_notify_message(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
void post_quit_message(int exit_code);
// The calling thread's queue. A filter range of 0, 0 takes every message; window 0 takes those of every
// window of the thread. On the main thread the backend's events are read first.
bool peek_message(Message* message, WindowHandle window, uint32_t first, uint32_t last, uint32_t remove);
// Reads the backend's events into the queues; only the main thread reads them, so wait loops of the
// main thread call this while other threads own windows.
void pump_events();
// 0 for WM_QUIT, else 1; waits for a message when none is pending.
int get_message(Message* message, WindowHandle window, uint32_t first, uint32_t last);
// Waits until something happens: a message is pending or one was sent to a window.
bool wait_message();
intptr_t dispatch_message(const Message* message);
// A key-down of a key that types a character queues WM_CHAR (the character in wParam, the key's lParam)
// to be taken next: the US layout, with Shift and Ctrl as key_state_down has them, Caps Lock and Num Lock,
// Ctrl+letter giving 1 to 26.
// True when a character was queued.
bool translate_message(const Message* message);
// The character a key types with the given modifiers, or 0.
uint32_t key_character(uint8_t virtual_key, bool shift, bool ctrl, bool caps_lock, bool num_lock);
intptr_t def_window_proc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// The cursor is shown while its count is 0 or more; returns the new count.
int show_cursor(bool show);
bool system_parameters_info(uint32_t action, uint32_t parameter, void* value, uint32_t flags);

// What the user and the desktop do, reported to the first window still open (or dropped when none is).
// Keys come as the set-1 scan code with its extended flag and the virtual key; holding a key down again
// is an auto-repeat.
void inject_key(uint8_t scan_code, bool extended, uint8_t virtual_key, bool down);
// A low-level keyboard filter sees each key before it is queued, with the state of Alt and Ctrl, and
// swallows it by returning true. Null removes it.
struct KeyEvent {
    uint8_t scan_code = 0;
    bool extended = false;
    uint8_t virtual_key = 0;
    bool down = false;
    bool alt_down = false;
    bool ctrl_down = false;
};
using KeyboardFilter = bool (*)(const KeyEvent& key);
void set_keyboard_filter(KeyboardFilter filter);
bool async_key_down(uint8_t virtual_key);
// Whether the key was down as of the key messages taken from the queue so far: a message handler reads
// the modifiers that were held when its message was made, however the keys have moved since.
bool key_state_down(uint8_t virtual_key);
// The lock keys (Caps 0x14, Num 0x90, Scroll 0x91): each press sent through inject_key flips its toggle.
// The host keeps the toggles itself, since a window system may report the lights but not set them.
inline constexpr uint8_t VK_CAPITAL = 0x14;
inline constexpr uint8_t VK_NUMLOCK = 0x90;
inline constexpr uint8_t VK_SCROLL = 0x91;
bool key_toggled(uint8_t virtual_key);
// The keyboard's type (which 0) and subtype (which 1): a US keyboard, type 4 subtype 0, unless set.
int32_t get_keyboard_type(int which);
void set_keyboard_type(int32_t type, int32_t subtype);
// Mouse position in client co-ordinates; buttons 0 left, 1 right, 2 middle.
void inject_mouse_move(int x, int y);
void inject_mouse_button(int button, bool down, int x, int y);
// The pointer crossed the window's frame.
void inject_frame_mouse_move(int screen_x, int screen_y);
void inject_activation(bool active);
void inject_minimise();
void inject_restore();
// Part of the window was uncovered and must be repainted.
void inject_expose();
// The window's close button.
void inject_close();
// The session ends (logout, shutdown): the queue gets WM_QUIT.
void inject_quit();

// Forgets every window, class, message and setting; tests start from here.
void reset_windows();

} // namespace host
