/*
 * Keeps the program's windows and a message queue for each thread, and hands messages to the
 * window procedures. Desktop input arrives through the inject functions, which update the key
 * state and post to the queue of the thread that owns the window; peek_message takes messages out,
 * and dispatch_message passes them to the procedure through send_message. All this state sits in
 * window_system behind one recursive lock. The lock is released while a procedure runs, so code
 * that has sent a message must look its window up again before using the record. A class must be
 * registered before a window of it is created.
 */
#include "host/window.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "host/backend.h"
#include "host/clock.h"
#include "host/display.h"
#include "host/threads.h"

namespace host {
namespace {

// A sizeable captioned window's frame and caption.
constexpr int FRAME_SIZE = 4;
// client_origin, adjust_window_rect_ex and get_system_metrics all work from these two sizes, so
// positions, client sizes and reported metrics agree only while they share them.
constexpr int CAPTION_HEIGHT = 19;

struct WindowRecord {
    WindowHandle handle = 0;
    bool alive = false;
    std::string class_name;
    std::string title;
    uint32_t style = 0;
    uint32_t ex_style = 0;
    // Copied from the class at creation, so the window keeps working if the list of classes
    // changes. It is never null, because create_window refuses a class without a procedure.
    WindowProcedure procedure = nullptr;
    Rect rect; // screen co-ordinates
    bool visible = false;
    // A minimised window is still marked visible; code that paints or restores has to test both
    // flags.
    bool iconic = false;
    bool update_pending = false;
    bool erase_pending = false;
    // In client co-ordinates, and meaningful only while update_pending is set. It is one rectangle
    // around everything invalidated so far, not a list of areas.
    Rect update;
    // The thread that created the window. Posted messages go to its queue, and peek_message
    // reports repaints only to it.
    ThreadId owner = 0;
};

struct ThreadQueue {
    std::deque<Message> messages;
    // Quitting is a flag beside the queue, not a message in it, so that peek_message can deliver
    // everything already queued first.
    bool quit_posted = false;
    int quit_code = 0;
};

struct WindowSystemState {
    std::vector<WindowClass> classes;
    std::deque<WindowRecord> windows; // handle = index + 1, never reused; records never move
    std::map<ThreadId, ThreadQueue> queues;
    KeyboardFilter keyboard_filter = nullptr;
    WindowHandle foreground = 0;
    // May still hold the handle of a window that has since been destroyed; get_capture checks it
    // with record_of before giving it out.
    WindowHandle capture = 0;
    WindowHandle screen = 0; // a window that took the first one's place on the screen
    int cursor_count = 0;
    // Indexed by virtual key, as of the latest injected event. Slots 1, 2 and 4 hold the left,
    // right and middle mouse buttons.
    bool keys_down[256] = {};
    bool keys_taken_down[256] = {}; // as of the key messages taken from the queues so far
    bool toggled[256] = {};
    int32_t keyboard_type = 4;
    int32_t keyboard_subtype = 0;
    // Tells a lone press of Alt from a combination: cleared when Alt goes down, set by any other
    // key pressed after it, and read when Alt comes up.
    bool other_key_since_alt = false;
    uint32_t screen_saver_active = 1;
    uint32_t low_power_active = 1;
    uint32_t power_off_active = 1;
};
// Never destroyed: a thread still waiting for its messages while the process exits must not find the
// queues freed under it.
WindowSystemState& window_system = *new WindowSystemState;

// Every thread may use the windows. The state is guarded by one recursive lock, which is let go wholly
// while a window procedure or the backend runs, so a procedure may wait for another thread's windows.
std::recursive_mutex& window_mutex() {
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}
// A recursive mutex cannot say how often its thread has locked it, so each thread counts for
// itself. WindowUnlock needs the count to release every level.
thread_local int window_lock_depth = 0;

struct WindowLock {
    WindowLock() {
        window_mutex().lock();
        ++window_lock_depth;
    }
    ~WindowLock() {
        --window_lock_depth;
        window_mutex().unlock();
    }
    WindowLock(const WindowLock&) = delete;
    WindowLock& operator=(const WindowLock&) = delete;
};

// Releases every level of the lock this thread holds until the object goes.
struct WindowUnlock {
    // The number of levels given up, which the destructor takes back. When dispatch_message holds
    // one level and calls send_message, this is 1, because send_message's own short lock has
    // already ended.
    int depth;
    WindowUnlock() : depth(window_lock_depth) {
        for (int i = 0; i < depth; ++i)
            window_mutex().unlock();
        // Locks taken while this object lives count from zero, so a nested WindowUnlock releases
        // just those and not the levels already given up here.
        window_lock_depth = 0;
    }
    ~WindowUnlock() {
        for (int i = 0; i < depth; ++i)
            window_mutex().lock();
        window_lock_depth = depth;
    }
    WindowUnlock(const WindowUnlock&) = delete;
    WindowUnlock& operator=(const WindowUnlock&) = delete;
};

// Wakes threads waiting in get_message for their queue.
struct QueueSignal {
    std::mutex mutex;
    std::condition_variable changed;
    // Grows with each signal. A waiter compares it with a value read earlier and so notices a
    // signal that came before it began to wait.
    uint64_t sequence = 0;
};
QueueSignal& queue_signal() {
    static auto* signal = new QueueSignal;
    return *signal;
}

// One signal serves all threads; whoever wakes looks at its own queue again. It is called with the
// window lock held, so code that holds the signal's mutex must not take the window lock, or two
// threads could block each other.
void signal_queues() {
    QueueSignal& signal = queue_signal();
    std::lock_guard lock(signal.mutex);
    ++signal.sequence;
    signal.changed.notify_all();
}

// The first use by a thread creates its empty queue. References into a std::map stay valid when
// other threads add theirs.
ThreadQueue& queue_of(ThreadId thread) {
    return window_system.queues[thread];
}

bool on_main_thread() {
    return current_thread_id() == main_thread_id();
}

// Does nothing on other threads. The lock is let go during the poll, so records and iterators
// found before this call may be out of date after it.
void poll_backend() {
    if (!on_main_thread())
        return;
    WindowUnlock unlock;
    backend().poll_events();
}

// Gives null for handle 0, for one past the end and for a destroyed window, whose record stays in
// place because handles are indexes. The caller must hold the lock, and must call this again after
// anything that runs a procedure.
WindowRecord* record_of(WindowHandle window) {
    if (window == 0 || window > window_system.windows.size())
        return nullptr;
    WindowRecord& record = window_system.windows[window - 1];
    return record.alive ? &record : nullptr;
}

bool has_frame(uint32_t style) {
    return (style & WS_THICKFRAME) != 0;
}
// Every bit of WS_CAPTION must be present; a style with only some of them counts as having no
// caption.
bool has_caption(uint32_t style) {
    return (style & WS_CAPTION) == WS_CAPTION;
}

// The screen position of the client area's top left corner. A framed, captioned window at (100,
// 50) gives (104, 73): 4 for the frame on both axes and 19 more for the caption on y.
Point client_origin(const WindowRecord& record) {
    Point origin{record.rect.left, record.rect.top};
    if (has_frame(record.style)) {
        origin.x += FRAME_SIZE;
        origin.y += FRAME_SIZE;
    }
    if (has_caption(record.style))
        origin.y += CAPTION_HEIGHT;
    return origin;
}

// Grows an empty rectangle by the window's borders and subtracts the result from the outer size.
// With frame and caption it becomes {-4, -23, 4, 4}, so a window of 648 by 507 has a client area
// of 640 by 480. A window smaller than its borders gets 0, not a negative size.
Rect client_rect_of(const WindowRecord& record) {
    Rect adjusted{0, 0, 0, 0};
    adjust_window_rect_ex(&adjusted, record.style, false, record.ex_style);
    const int32_t width = (record.rect.right - record.rect.left) - (adjusted.right - adjusted.left);
    const int32_t height = (record.rect.bottom - record.rect.top) - (adjusted.bottom - adjusted.top);
    return {0, 0, std::max(width, 0), std::max(height, 0)};
}

// The window that the desktop's input goes to: the one that took the screen, else the first one still open.
WindowHandle system_window() {
    if (const WindowRecord* record = record_of(window_system.screen); record != nullptr)
        return record->handle;
    for (const WindowRecord& record : window_system.windows)
        if (record.alive)
            return record.handle;
    return 0;
}

// Window 0 means the calling thread's own queue; any other handle goes to the owner's queue, and
// an unknown one fails. The caller must hold the lock.
bool post_to(WindowHandle window, const Message& message) {
    ThreadId owner = current_thread_id();
    if (window != 0) {
        const WindowRecord* record = record_of(window);
        if (record == nullptr)
            return false;
        owner = record->owner;
    }
    queue_of(owner).messages.push_back(message);
    signal_queues();
    return true;
}

// Window 0 accepts messages for any window, and a range of 0 to 0 accepts any message. Otherwise
// both ends of the range are included.
bool matches(const Message& message, WindowHandle window, uint32_t first, uint32_t last) {
    if (window != 0 && message.window != window)
        return false;
    if (first == 0 && last == 0)
        return true;
    return message.message >= first && message.message <= last;
}

// Puts the minimised flag in bit 16, above the activation state: state 1 for a minimised window
// gives 0x10001.
uintptr_t activate_word(uintptr_t state, bool iconic) {
    return state | (iconic ? (uintptr_t{1} << 16) : 0);
}

void activate(WindowRecord& record) {
    const WindowHandle window = record.handle;
    // Set before the messages go out, so a procedure that asks for the foreground window while
    // handling them already gets this one.
    window_system.foreground = window;
    send_message(window, WM_ACTIVATEAPP, 1, 0);
    // The procedure may have destroyed the window during the first message, so it is looked up
    // again and the second is skipped if it is gone.
    if (WindowRecord* still = record_of(window))
        send_message(window, WM_ACTIVATE, activate_word(WA_ACTIVE, still->iconic), 0);
    detail::display_activation_changed(window, true);
}

// Sends the two messages in the reverse order of activate: the window first, then the application.
// The display is told even when the window was destroyed on the way.
void deactivate(WindowHandle window) {
    if (window_system.foreground == window)
        window_system.foreground = 0;
    if (WindowRecord* record = record_of(window))
        send_message(window, WM_ACTIVATE, activate_word(WA_INACTIVE, record->iconic), 0);
    if (record_of(window) != nullptr)
        send_message(window, WM_ACTIVATEAPP, 0, 0);
    detail::display_activation_changed(window, false);
}

void minimise(WindowRecord& record) {
    if (record.iconic)
        return;
    const WindowHandle window = record.handle;
    // Set before deactivate so that its WM_ACTIVATE carries the minimised bit. It also makes a
    // second request return at once.
    record.iconic = true;
    deactivate(window);
    post_message(window, WM_SIZE, SIZE_MINIMIZED, 0);
}

// Shows the window, makes it active and marks all of it for repainting. WM_SIZE is queued only if
// the window was minimised, while activate calls the procedure directly.
void restore(WindowRecord& record) {
    const WindowHandle window = record.handle;
    const bool was_iconic = record.iconic;
    record.iconic = false;
    record.visible = true;
    if (was_iconic) {
        const Rect client = client_rect_of(record);
        // Height in the upper 16 bits, width in the lower: 640 by 480 gives 0x01E00280.
        post_message(window, WM_SIZE, SIZE_RESTORED, (client.bottom << 16) | (client.right & 0xFFFF));
    }
    if (WindowRecord* still = record_of(window))
        activate(*still);
    invalidate_rect(window, nullptr, true);
}

// Packs y above x, 16 bits each: (10, 20) gives 0x0014000A. The masks keep a negative x from
// spilling into y; -1 is stored as 0xFFFF.
intptr_t mouse_lparam(int x, int y) {
    return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) |
                                 static_cast<uint32_t>(x & 0xFFFF));
}

uintptr_t mouse_key_state() {
    uintptr_t state = 0;
    if (window_system.keys_down[1])
        state |= MK_LBUTTON;
    if (window_system.keys_down[2])
        state |= MK_RBUTTON;
    if (window_system.keys_down[4])
        state |= MK_MBUTTON;
    return state;
}

// Any one of the three settings keeps the screen saver allowed; all three must be 0 to hold it
// off.
void update_screen_saver() {
    backend().set_screen_saver(window_system.screen_saver_active != 0 ||
                               window_system.low_power_active != 0 || window_system.power_off_active != 0);
}

} // namespace

// Names are unique: a second registration under a known name is refused and the first stays as it
// was.
bool register_class(const WindowClass& window_class) {
    WindowLock lock;
    for (const WindowClass& known : window_system.classes)
        if (known.class_name == window_class.class_name)
            return false;
    window_system.classes.push_back(window_class);
    return true;
}

WindowHandle create_window(uint32_t ex_style, const std::string& class_name, const std::string& title,
                           uint32_t style, int x, int y, int width, int height, uint32_t /*instance*/) {
    WindowLock lock;
    const WindowClass* window_class = nullptr;
    for (const WindowClass& known : window_system.classes)
        if (known.class_name == class_name)
            window_class = &known;
    // An unknown class, a class without a procedure or a negative size gives handle 0. A size of
    // zero is accepted.
    if (window_class == nullptr || window_class->procedure == nullptr || width < 0 || height < 0)
        return 0;
    WindowRecord record;
    record.handle = static_cast<WindowHandle>(window_system.windows.size() + 1);
    record.alive = true;
    record.class_name = class_name;
    record.title = title;
    record.style = style;
    record.ex_style = ex_style;
    record.procedure = window_class->procedure;
    record.rect = {x, y, x + width, y + height};
    record.owner = current_thread_id();
    window_system.windows.push_back(record);
    // The table now holds its own copy. Later changes reach that copy and not this local record,
    // which still describes the window as created.
    const WindowHandle window = record.handle;

    const Rect client = client_rect_of(record);
    WindowSetup setup;
    setup.handle = window;
    setup.title = title;
    setup.client_width = static_cast<uint32_t>(client.right);
    setup.client_height = static_cast<uint32_t>(client.bottom);
    // A popup without a caption takes the whole screen.
    setup.fullscreen = (style & WS_POPUP) != 0 && !has_caption(style);
    setup.resizable = has_frame(style);
    // Under the lock, as every other call on the backend's windows: another thread may be opening one too.
    backend().open_window(setup);

    // Sent once the window is in the table and open in the backend, so the procedure can already
    // use the handle. If it destroys the window here, the caller gets 0.
    send_message(window, WM_CREATE, 0, 0);
    if (record_of(window) == nullptr)
        return 0;
    if ((style & WS_VISIBLE) != 0)
        show_window(window, SW_SHOW);
    return window;
}

bool destroy_window(WindowHandle window) {
    WindowLock lock;
    if (record_of(window) == nullptr)
        return false;
    // Sent while the window is still alive, so the procedure can still use its handle. If the
    // window is gone when the call returns, the rest has been done already.
    send_message(window, WM_DESTROY, 0, 0);
    WindowRecord* record = record_of(window);
    if (record == nullptr)
        return true;
    // The record is marked and never erased, because erasing it would shift the handles of later
    // windows.
    record->alive = false;
    if (window_system.foreground == window)
        window_system.foreground = 0;
    // Messages still queued for the window are dropped, so its owner does not take them after the
    // window is gone.
    auto& queue = queue_of(record->owner).messages;
    queue.erase(
        std::remove_if(queue.begin(), queue.end(), [&](const Message& m) { return m.window == window; }),
        queue.end());
    backend().close_window(window);
    return true;
}

WindowHandle find_window(const std::string& class_name, const std::string& title) {
    WindowLock lock;
    for (const WindowRecord& record : window_system.windows)
        if (record.alive && record.class_name == class_name && record.title == title)
            return record.handle;
    return 0;
}

bool is_window(WindowHandle window) {
    WindowLock lock;
    return record_of(window) != nullptr;
}

// Returns whether the window was visible before, not whether the call worked; an unknown handle
// also gives false.
bool show_window(WindowHandle window, int command) {
    WindowLock lock;
    WindowRecord* record = record_of(window);
    if (record == nullptr)
        return false;
    const bool was_visible = record->visible;
    switch (command) {
    case SW_HIDE:
        record->visible = false;
        backend().show_window(window, false);
        if (window_system.foreground == window)
            deactivate(window);
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        record->visible = true;
        backend().show_window(window, true);
        minimise(*record);
        break;
    default:
        // Any command not listed above shows and restores. A window already visible and not
        // minimised is left alone, and is not activated either.
        if (!record->visible || record->iconic) {
            record->visible = true;
            backend().show_window(window, true);
            restore(*record);
        }
        break;
    }
    return was_visible;
}

// Sends WM_PAINT straight to the procedure, ahead of anything queued. The update stays pending
// until the procedure calls begin_paint, as def_window_proc does.
bool update_window(WindowHandle window) {
    WindowLock lock;
    const WindowRecord* record = record_of(window);
    if (record == nullptr)
        return false;
    if (record->update_pending && record->visible)
        send_message(window, WM_PAINT, 0, 0);
    return true;
}

bool is_iconic(WindowHandle window) {
    WindowLock lock;
    const WindowRecord* record = record_of(window);
    return record != nullptr && record->iconic;
}

// The backend's window of the previous holder is closed and one for this window opened in its
// place. The previous window's record stays alive. Nothing happens if this window already has the
// screen.
bool take_screen(WindowHandle window) {
    WindowLock lock;
    const WindowRecord* record = record_of(window);
    if (record == nullptr)
        return false;
    const WindowHandle before = system_window();
    if (before == window)
        return true;
    // From here system_window returns this window, so injected input goes to it.
    window_system.screen = window;
    if (before != 0)
        backend().close_window(before);
    const Rect client = client_rect_of(*record);
    WindowSetup setup;
    setup.handle = window;
    setup.title = record->title;
    setup.client_width = static_cast<uint32_t>(client.right);
    setup.client_height = static_cast<uint32_t>(client.bottom);
    setup.fullscreen = (record->style & WS_POPUP) != 0 && !has_caption(record->style);
    setup.resizable = has_frame(record->style);
    backend().open_window(setup);
    if (record->visible)
        backend().show_window(window, true);
    return true;
}

// An unknown handle, or 0, releases the capture. The capture is only recorded: injected mouse
// messages go to system_window whatever it holds.
WindowHandle set_capture(WindowHandle window) {
    WindowLock lock;
    const WindowHandle before = window_system.capture;
    window_system.capture = record_of(window) != nullptr ? window : 0;
    return before;
}

WindowHandle get_capture() {
    WindowLock lock;
    return record_of(window_system.capture) != nullptr ? window_system.capture : 0;
}

WindowHandle get_foreground_window() {
    WindowLock lock;
    return record_of(window_system.foreground) ? window_system.foreground : 0;
}

bool get_client_rect(WindowHandle window, Rect* rect) {
    WindowLock lock;
    const WindowRecord* record = record_of(window);
    if (record == nullptr)
        return false;
    *rect = client_rect_of(*record);
    return true;
}

bool get_window_rect(WindowHandle window, Rect* rect) {
    WindowLock lock;
    const WindowRecord* record = record_of(window);
    if (record == nullptr)
        return false;
    *rect = record->rect;
    return true;
}

// Adds the client origin: with the origin at (104, 73), client point (10, 10) becomes (114, 83).
// screen_to_client subtracts the same origin, so the two undo each other.
bool client_to_screen(WindowHandle window, Point* point) {
    WindowLock lock;
    const WindowRecord* record = record_of(window);
    if (record == nullptr)
        return false;
    const Point origin = client_origin(*record);
    point->x += origin.x;
    point->y += origin.y;
    return true;
}

bool screen_to_client(WindowHandle window, Point* point) {
    WindowLock lock;
    const WindowRecord* record = record_of(window);
    if (record == nullptr)
        return false;
    const Point origin = client_origin(*record);
    point->x -= origin.x;
    point->y -= origin.y;
    return true;
}

// Turns a wanted client rectangle into the window rectangle around it. With frame and caption, {0,
// 0, 640, 480} becomes {-4, -23, 644, 484}; the caption adds to the top only.
bool adjust_window_rect_ex(Rect* rect, uint32_t style, bool /*menu*/, uint32_t /*ex_style*/) {
    if (has_frame(style)) {
        rect->left -= FRAME_SIZE;
        rect->top -= FRAME_SIZE;
        rect->right += FRAME_SIZE;
        rect->bottom += FRAME_SIZE;
    }
    if (has_caption(style))
        rect->top -= CAPTION_HEIGHT;
    return true;
}

int get_system_metrics(int index) {
    switch (index) {
    case SM_CXFRAME:
    case SM_CYFRAME:
        return FRAME_SIZE;
    case SM_CYCAPTION:
        return CAPTION_HEIGHT;
    case SM_CYBORDER:
        return 0;
    default:
        return 0;
    }
}

bool invalidate_rect(WindowHandle window, const Rect* rect, bool erase) {
    WindowLock lock;
    WindowRecord* record = record_of(window);
    if (record == nullptr)
        return false;
    const Rect client = client_rect_of(*record);
    Rect area = rect != nullptr ? *rect : client;
    area.left = std::max(area.left, client.left);
    area.top = std::max(area.top, client.top);
    area.right = std::min(area.right, client.right);
    area.bottom = std::min(area.bottom, client.bottom);
    // An area wholly outside the client area leaves nothing to repaint. That counts as success,
    // and the erase request is dropped with it.
    if (area.right <= area.left || area.bottom <= area.top)
        return true;
    // Grows the pending rectangle to cover both areas, and so also what lies between them: {0, 0,
    // 10, 10} and {20, 20, 30, 30} become {0, 0, 30, 30}.
    if (record->update_pending) {
        record->update.left = std::min(record->update.left, area.left);
        record->update.top = std::min(record->update.top, area.top);
        record->update.right = std::max(record->update.right, area.right);
        record->update.bottom = std::max(record->update.bottom, area.bottom);
    } else {
        record->update = area;
    }
    record->update_pending = true;
    // One request to erase is enough: later calls without it do not cancel it, and it lasts until
    // begin_paint.
    record->erase_pending = record->erase_pending || erase;
    return true;
}

bool begin_paint(WindowHandle window, PaintInfo* paint) {
    WindowLock lock;
    WindowRecord* record = record_of(window);
    if (record == nullptr)
        return false;
    const bool erase = record->erase_pending;
    paint->paint = record->update_pending ? record->update : Rect{};
    // Both flags are cleared before WM_ERASEBKGND is sent, so an area the procedure invalidates
    // while erasing is kept as a new update.
    record->update_pending = false;
    record->erase_pending = false;
    // True tells the painter to erase for itself: erasing was asked for and the procedure answered
    // 0, meaning it did not do it. def_window_proc answers 1.
    paint->erase = erase && send_message(window, WM_ERASEBKGND, 0, 0) == 0;
    return true;
}

// Has nothing to finish, since begin_paint already took the update; it only reports whether the
// window still exists.
bool end_paint(WindowHandle window, const PaintInfo* /*paint*/) {
    WindowLock lock;
    return record_of(window) != nullptr;
}

// Runs the procedure on the calling thread, whichever thread owns the window, and past the queue.
// An unknown window gives 0.
intptr_t send_message(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    WindowProcedure procedure = nullptr;
    {
        WindowLock lock;
        const WindowRecord* record = record_of(window);
        if (record == nullptr)
            return 0;
        procedure = record->procedure;
    }
    // Releases the callers' levels too. Without this, a procedure waiting for another thread that
    // needs a window would never return.
    WindowUnlock unlock;
    return procedure(window, message, wparam, lparam);
}

// Calls the procedure directly for the caller's own windows, but only queues the message for
// another thread's window, so the caller does not wait for it.
bool send_notify_message(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    {
        WindowLock lock;
        const WindowRecord* record = record_of(window);
        if (record == nullptr)
            return false;
        if (record->owner != current_thread_id())
            return post_to(window, {window, message, wparam, lparam, clock_ms()});
    }
    send_message(window, message, wparam, lparam);
    return true;
}

uint32_t key_character(uint8_t vk, bool shift, bool ctrl, bool caps_lock, bool num_lock) {
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl with a letter gives its place in the alphabet: Ctrl+C is 3.
        if (ctrl)
            return uint32_t(vk - 'A' + 1);
        // Shift and Caps Lock cancel each other. The virtual key of a letter is its upper-case
        // code, so only lower case needs converting.
        return (shift != caps_lock) ? vk : uint32_t(vk - 'A' + 'a');
    }
    if (ctrl)
        return 0;
    // The digit picks the character at its own place in the string: Shift with 2 takes index 2,
    // '@'.
    if (vk >= '0' && vk <= '9')
        return shift ? uint32_t(")!@#$%^&*("[vk - '0']) : vk;
    // The number pad's digits: 0x65 gives '5', but only with Num Lock on. Below, the pad's decimal
    // point follows the same rule, while its operators work either way.
    if (vk >= 0x60 && vk <= 0x69)
        return num_lock ? uint32_t('0' + vk - 0x60) : 0;
    switch (vk) {
    case 0x08: // backspace
    case 0x09: // tab
    case 0x0D: // enter
    case 0x1B: // escape
    case 0x20: // space
        return vk;
    case 0x6A:
        return '*';
    case 0x6B:
        return '+';
    case 0x6D:
        return '-';
    case 0x6E:
        return num_lock ? '.' : 0;
    case 0x6F:
        return '/';
    default:
        break;
    }
    static constexpr struct {
        uint8_t vk;
        char plain, shifted;
    } punctuation[] = {{0xBA, ';', ':'},  {0xBB, '=', '+'}, {0xBC, ',', '<'}, {0xBD, '-', '_'},
                       {0xBE, '.', '>'},  {0xBF, '/', '?'}, {0xC0, '`', '~'}, {0xDB, '[', '{'},
                       {0xDC, '\\', '|'}, {0xDD, ']', '}'}, {0xDE, '\'', '"'}};
    for (const auto& key : punctuation)
        if (key.vk == vk)
            return uint32_t(uint8_t(shift ? key.shifted : key.plain));
    return 0;
}

bool translate_message(const Message* message) {
    // Only WM_KEYDOWN makes characters, so keys pressed with Alt make none. A value above 0xFF
    // would be cut to the code of some other key.
    if (message == nullptr || message->message != WM_KEYDOWN || message->wparam > 0xFF)
        return false;
    WindowLock lock;
    const uint8_t vk = uint8_t(message->wparam);
    // Shift and Ctrl are read as of the messages taken, not as they are now. If Shift down, A down
    // and Shift up are all queued before the program reads them, A still comes out as a capital.
    const uint32_t character =
        key_character(vk, window_system.keys_taken_down[VK_SHIFT], window_system.keys_taken_down[VK_CONTROL],
                      window_system.toggled[VK_CAPITAL], window_system.toggled[VK_NUMLOCK]);
    if (character == 0)
        return false;
    // The character is taken before anything queued after its key.
    queue_of(current_thread_id())
        .messages.push_front({message->window, WM_CHAR, character, message->lparam, message->time});
    signal_queues();
    return true;
}

int32_t get_window_long(WindowHandle window, int index) {
    WindowLock lock;
    const WindowRecord* record = record_of(window);
    if (record == nullptr)
        return 0;
    return index == GWL_STYLE ? int32_t(record->style) : index == GWL_EXSTYLE ? int32_t(record->ex_style) : 0;
}

// Returns the previous value; 0 can also mean an unknown window or index. The outer rectangle
// stays as it is, so a change to the frame or caption bits changes the client size.
int32_t set_window_long(WindowHandle window, int index, int32_t value) {
    WindowLock lock;
    WindowRecord* record = record_of(window);
    if (record == nullptr || (index != GWL_STYLE && index != GWL_EXSTYLE))
        return 0;
    uint32_t& field = index == GWL_STYLE ? record->style : record->ex_style;
    const int32_t before = int32_t(field);
    field = uint32_t(value);
    return before;
}

bool post_message(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    WindowLock lock;
    return post_to(window, {window, message, wparam, lparam, clock_ms()});
}

// Lets the backend report its events without taking any message. Off the main thread it does
// nothing.
void pump_events() {
    WindowLock lock;
    poll_backend();
}

void post_quit_message(int exit_code) {
    WindowLock lock;
    ThreadQueue& queue = queue_of(current_thread_id());
    queue.quit_posted = true;
    queue.quit_code = exit_code;
    signal_queues();
}

// Looks first at queued messages, then at a posted quit, then at windows that need painting, so
// quitting waits for the queue to empty of matching messages.
bool peek_message(Message* message, WindowHandle window, uint32_t first, uint32_t last, uint32_t remove) {
    WindowLock lock;
    // Comes before the queue is read, so that events arriving now are seen in this call, and
    // because the poll lets go of the lock.
    poll_backend();
    const ThreadId self = current_thread_id();
    ThreadQueue& thread_queue = queue_of(self);
    auto& queue = thread_queue.messages;
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!matches(*it, window, first, last))
            continue;
        *message = *it;
        if ((remove & PM_REMOVE) != 0) {
            if (message->message >= WM_KEYDOWN && message->message <= WM_SYSKEYUP && message->wparam < 256)
                window_system.keys_taken_down[message->wparam] =
                    message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN;
            queue.erase(it);
        }
        return true;
    }
    // A quit belongs to no window, so a caller asking for one window's messages does not get it.
    // It stays posted until taken with PM_REMOVE.
    if (thread_queue.quit_posted && window == 0 &&
        ((first == 0 && last == 0) || (first <= WM_QUIT && WM_QUIT <= last))) {
        *message = {0, WM_QUIT, static_cast<uintptr_t>(thread_queue.quit_code), 0, clock_ms()};
        if ((remove & PM_REMOVE) != 0)
            thread_queue.quit_posted = false;
        return true;
    }
    // A window with something to repaint gets WM_PAINT when nothing else is waiting; painting it removes it.
    for (const WindowRecord& record : window_system.windows) {
        if (!record.alive || !record.update_pending || !record.visible || record.iconic ||
            record.owner != self)
            continue;
        // Built afresh on each call and never queued. PM_REMOVE therefore does not end it; it
        // comes back until the update is cleared. The lowest handle goes first.
        const Message paint{record.handle, WM_PAINT, 0, 0, clock_ms()};
        if (!matches(paint, window, first, last))
            continue;
        *message = paint;
        return true;
    }
    return false;
}

namespace {

// The main thread waits on the backend, which reports the desktop's events; other threads wait for
// their queue, which other threads fill.
void wait_for_queue(uint64_t seen) {
    if (on_main_thread()) {
        backend().wait_events();
        return;
    }
    QueueSignal& signal = queue_signal();
    std::unique_lock lock(signal.mutex);
    // The limit matters because invalidate_rect does not signal: a thread waiting here finds a new
    // repaint when it looks again within about 20 ms.
    signal.changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return signal.sequence != seen; });
}

uint64_t queue_sequence() {
    QueueSignal& signal = queue_signal();
    std::lock_guard lock(signal.mutex);
    return signal.sequence;
}

} // namespace

// Returns 0 for WM_QUIT and 1 for anything else, so a loop can run on the result. It takes no lock
// of its own around the wait, which lets other threads post.
int get_message(Message* message, WindowHandle window, uint32_t first, uint32_t last) {
    for (;;) {
        const uint64_t seen = queue_sequence();
        if (peek_message(message, window, first, last, PM_REMOVE))
            break;
        wait_for_queue(seen);
    }
    return message->message == WM_QUIT ? 0 : 1;
}

bool wait_message() {
    // Returns once something has happened: a message queued, or one sent straight to a window.
    const uint64_t seen = queue_sequence();
    Message pending;
    // Only looks, so the message is still there for the caller. There is at most one wait, and it
    // can end by time-out: the caller must check the queue again and not count on a message.
    if (!peek_message(&pending, 0, 0, 0, PM_NOREMOVE))
        wait_for_queue(seen);
    return true;
}

intptr_t dispatch_message(const Message* message) {
    WindowLock lock;
    if (message->message == WM_PAINT) {
        // A procedure that does not paint would be asked forever: whatever it did, the update is done.
        const intptr_t result = send_message(message->window, WM_PAINT, message->wparam, message->lparam);
        // Looked up again because the procedure may have destroyed the window while painting.
        if (WindowRecord* record = record_of(message->window))
            record->update_pending = false;
        return result;
    }
    return send_message(message->window, message->message, message->wparam, message->lparam);
}

// The default steps go back through the window's own procedure: Alt+F4 becomes WM_SYSCOMMAND with
// SC_CLOSE, then WM_CLOSE, then destroy_window. A procedure can stop the chain at any of these
// messages by not passing it on.
intptr_t def_window_proc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    WindowLock lock;
    WindowRecord* record = record_of(window);
    if (record == nullptr)
        return 0;
    switch (message) {
    case WM_CLOSE:
        destroy_window(window);
        return 0;
    case WM_PAINT: {
        PaintInfo paint;
        begin_paint(window, &paint);
        end_paint(window, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SYSKEYDOWN:
        if (wparam == VK_F4 && (static_cast<uint32_t>(lparam) & KEY_CONTEXT_BIT) != 0)
            send_message(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSKEYUP:
        // F10, or Alt pressed and released alone, asks for the menu. After Alt with another key,
        // such as Alt+Tab, the release does nothing.
        if (wparam == VK_F10 || (wparam == VK_MENU && !window_system.other_key_since_alt))
            send_message(window, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits are not part of the command, so they are masked off: 0xF061 is handled
        // as 0xF060.
        switch (wparam & 0xFFF0) {
        case SC_CLOSE:
            send_message(window, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            minimise(*record);
            break;
        case SC_RESTORE:
            restore(*record);
            break;
        default:
            break;
        }
        return 0;
    default:
        return 0;
    }
}

// Calls are counted: after two hides the count is -2, and one show brings it to -1, which is still
// hidden. The cursor shows from 0 upwards.
int show_cursor(bool show) {
    WindowLock lock;
    window_system.cursor_count += show ? 1 : -1;
    backend().show_cursor(window_system.cursor_count >= 0);
    return window_system.cursor_count;
}

bool system_parameters_info(uint32_t action, uint32_t parameter, void* value, uint32_t /*flags*/) {
    WindowLock lock;
    uint32_t* setting = nullptr;
    bool read = false;
    // Each read case falls through to its write case, so both pick the same setting, and the read
    // flag alone decides the direction. Reading goes through value, writing takes parameter and
    // stores it as 0 or 1.
    switch (action) {
    case SPI_GETSCREENSAVEACTIVE:
        read = true;
        [[fallthrough]];
    case SPI_SETSCREENSAVEACTIVE:
        setting = &window_system.screen_saver_active;
        break;
    case SPI_GETLOWPOWERACTIVE:
        read = true;
        [[fallthrough]];
    case SPI_SETLOWPOWERACTIVE:
        setting = &window_system.low_power_active;
        break;
    case SPI_GETPOWEROFFACTIVE:
        read = true;
        [[fallthrough]];
    case SPI_SETPOWEROFFACTIVE:
        setting = &window_system.power_off_active;
        break;
    default:
        return false;
    }
    if (read) {
        if (value == nullptr)
            return false;
        *static_cast<uint32_t*>(value) = *setting;
        return true;
    }
    *setting = parameter != 0 ? 1 : 0;
    update_screen_saver();
    return true;
}

void inject_key(uint8_t scan_code, bool extended, uint8_t virtual_key, bool down) {
    WindowLock lock;
    const WindowHandle window = system_window();
    bool& held = window_system.keys_down[virtual_key];
    const bool was_down = held;
    // Alt and Ctrl are read before this event is stored. When Alt itself is released it still
    // counts as held; when it is pressed it does not yet, which is why the context bit below tests
    // for it separately.
    const bool alt_down = window_system.keys_down[VK_MENU];
    const bool ctrl_down = window_system.keys_down[VK_CONTROL];
    // Stored before the window and filter checks, so the key state stays right with no window open
    // or when the filter swallows the key.
    held = down;
    // Only a fresh press flips a lock key; the repeats of a key held down do not.
    if (down && !was_down &&
        (virtual_key == VK_CAPITAL || virtual_key == VK_NUMLOCK || virtual_key == VK_SCROLL))
        window_system.toggled[virtual_key] = !window_system.toggled[virtual_key];
    if (virtual_key == VK_MENU && down && !was_down)
        window_system.other_key_since_alt = false;
    else if (virtual_key != VK_MENU && down)
        window_system.other_key_since_alt = true;
    if (window == 0)
        return;
    if (window_system.keyboard_filter != nullptr) {
        // Copied while locked and called unlocked, so the filter may use windows or be replaced
        // meanwhile. If the window goes during the call, the post below simply fails.
        const KeyboardFilter filter = window_system.keyboard_filter;
        const KeyEvent event{scan_code, extended, virtual_key, down, alt_down, ctrl_down};
        bool swallow;
        {
            WindowUnlock unlock;
            swallow = filter(event);
        }
        if (swallow)
            return;
    }
    // Alt makes every key a system key, unless Ctrl is held with it; F10 always is one.
    const bool system = (alt_down && !ctrl_down) || virtual_key == VK_MENU || virtual_key == VK_F10;
    // The repeat count 1 in the low word and the scan code from bit 16: scan code 0x1E gives
    // 0x001E0001 before the flags are added.
    uint32_t lparam = 1u | (static_cast<uint32_t>(scan_code) << 16);
    if (extended)
        lparam |= KEY_EXTENDED_BIT;
    if (alt_down || (virtual_key == VK_MENU && down))
        lparam |= KEY_CONTEXT_BIT;
    // A release always reports the key as down before; a press does so only when it is a repeat.
    if (was_down || !down)
        lparam |= KEY_PREVIOUS_BIT;
    if (!down)
        lparam |= KEY_TRANSITION_BIT;
    const uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    post_message(window, message, virtual_key, static_cast<intptr_t>(lparam));
}

void inject_mouse_move(int x, int y) {
    WindowLock lock;
    if (const WindowHandle window = system_window())
        post_message(window, WM_MOUSEMOVE, mouse_key_state(), mouse_lparam(x, y));
}

void inject_mouse_button(int button, bool down, int x, int y) {
    WindowLock lock;
    static constexpr uint32_t downs[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static constexpr uint32_t ups[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    static constexpr int key_index[] = {1, 2, 4};
    if (button < 0 || button > 2)
        return;
    // Changed before mouse_key_state is read, so a press message includes its own button and a
    // release message does not.
    window_system.keys_down[key_index[button]] = down;
    if (const WindowHandle window = system_window())
        post_message(window, down ? downs[button] : ups[button], mouse_key_state(), mouse_lparam(x, y));
}

// Carries screen co-ordinates, unlike the other mouse messages, and no button state.
void inject_frame_mouse_move(int screen_x, int screen_y) {
    WindowLock lock;
    if (const WindowHandle window = system_window())
        post_message(window, WM_NCMOUSEMOVE, 0, mouse_lparam(screen_x, screen_y));
}

void inject_activation(bool active) {
    WindowLock lock;
    const WindowHandle window = system_window();
    WindowRecord* record = record_of(window);
    if (record == nullptr)
        return;
    if (active) {
        // Acts only on a change, so repeated reports send no second set of messages, and a hidden
        // window is not activated.
        if (window_system.foreground != window && record->visible)
            activate(*record);
    } else if (window_system.foreground == window) {
        deactivate(window);
    }
}

void inject_minimise() {
    WindowLock lock;
    if (WindowRecord* record = record_of(system_window()))
        minimise(*record);
}

void inject_restore() {
    WindowLock lock;
    if (WindowRecord* record = record_of(system_window()))
        restore(*record);
}

void inject_expose() {
    WindowLock lock;
    invalidate_rect(system_window(), nullptr, true);
}

// Takes the same path as Alt+F4, so the procedure can refuse to close.
void inject_close() {
    WindowLock lock;
    if (const WindowHandle window = system_window())
        send_message(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// Marks the quit on the thread that owns the system window, whose loop has to end, and not on the
// thread reporting it. With no window open the calling thread gets it.
void inject_quit() {
    WindowLock lock;
    const WindowRecord* record = record_of(system_window());
    ThreadQueue& queue = queue_of(record != nullptr ? record->owner : current_thread_id());
    queue.quit_posted = true;
    queue.quit_code = 0;
    signal_queues();
}

bool set_foreground_window(WindowHandle window) {
    WindowLock lock;
    WindowRecord* record = record_of(window);
    if (record == nullptr)
        return false;
    if (window_system.foreground != window) {
        // The old window is told first. Its procedure may destroy the new one, hence the second
        // look-up before activating.
        if (const WindowHandle previous = get_foreground_window())
            deactivate(previous);
        if (WindowRecord* still = record_of(window))
            activate(*still);
    }
    return true;
}

WindowHandle set_active_window(WindowHandle window) {
    WindowLock lock;
    // Read before the change. The result 0 means either that no window was in front or that the
    // handle is unknown.
    const WindowHandle previous = get_foreground_window();
    if (record_of(window) == nullptr)
        return 0;
    set_foreground_window(window);
    return previous;
}

bool set_window_pos(WindowHandle window, int x, int y, int width, int height, uint32_t flags) {
    WindowLock lock;
    WindowRecord* record = record_of(window);
    if (record == nullptr)
        return false;
    Rect rect = record->rect;
    if ((flags & SWP_NOMOVE) == 0) {
        // The far edges move by the same distance before left and top are overwritten, which keeps
        // the size: {10, 10, 110, 60} moved to (50, 20) becomes {50, 20, 150, 70}.
        rect.right += x - rect.left;
        rect.bottom += y - rect.top;
        rect.left = x;
        rect.top = y;
    }
    if ((flags & SWP_NOSIZE) == 0) {
        // Measured from the new position, so the move has to come first. Negative sizes count as
        // 0.
        rect.right = rect.left + std::max(width, 0);
        rect.bottom = rect.top + std::max(height, 0);
    }
    record->rect = rect;
    if ((flags & SWP_NOACTIVATE) == 0 && record->visible)
        set_foreground_window(window);
    return true;
}

// Refused while a window of the class is open; destroyed windows do not count, though their
// records remain.
bool unregister_class(const std::string& class_name) {
    WindowLock lock;
    for (const WindowRecord& record : window_system.windows)
        if (record.alive && record.class_name == class_name)
            return false;
    auto& classes = window_system.classes;
    const auto found = std::find_if(classes.begin(), classes.end(),
                                    [&](const WindowClass& known) { return known.class_name == class_name; });
    if (found == classes.end())
        return false;
    classes.erase(found);
    return true;
}

void set_keyboard_filter(KeyboardFilter filter) {
    WindowLock lock;
    window_system.keyboard_filter = filter;
}

// Answers from the latest injected event, even if its message is still queued or the filter
// swallowed it.
bool async_key_down(uint8_t virtual_key) {
    WindowLock lock;
    return window_system.keys_down[virtual_key];
}

bool key_state_down(uint8_t virtual_key) {
    WindowLock lock;
    return window_system.keys_taken_down[virtual_key];
}

bool key_toggled(uint8_t virtual_key) {
    WindowLock lock;
    return window_system.toggled[virtual_key];
}

int32_t get_keyboard_type(int which) {
    WindowLock lock;
    return which == 0 ? window_system.keyboard_type : which == 1 ? window_system.keyboard_subtype : 12;
}

void set_keyboard_type(int32_t type, int32_t subtype) {
    WindowLock lock;
    window_system.keyboard_type = type;
    window_system.keyboard_subtype = subtype;
}

// Closes the open windows in the backend without sending WM_DESTROY, then drops classes, queues,
// key state and settings together. Handles start at 1 again, so none from before may be kept. The
// lock lives outside this state and so can be held across the assignment.
void reset_windows() {
    WindowLock lock;
    for (const WindowRecord& record : window_system.windows)
        if (record.alive)
            backend().close_window(record.handle);
    window_system = WindowSystemState{};
}

} // namespace host
