/*
 * Runs the game's window, picture, dialogs and input on SDL. Calls that touch the window run at
 * once on the thread that built the backend; from other threads they wait in a locked queue, which
 * that thread empties before it reads events, draws or runs a request of its own. Pictures go into
 * one streaming texture, which is scaled into the window with black borders, and pointer positions
 * go through the same rectangle back to the picture's pixels. SDL events go first to the input
 * devices and then, translated, to the window code as injected messages. Audio calls go straight
 * to the SDL audio functions without the queue.
 */
#include "host/sdl/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "host/dialog.h"
#include "host/renderer3d.h"
#include "host/sdl/gl_renderer.h"
#include "host/sdl/keymap.h"
#include "host/sdl/sdl_audio.h"
#include "host/sdl/sdl_input.h"
#include "host/window.h"

namespace host {
namespace {

// The object is tied to the thread that constructs it: SDL's video starts there, and the window,
// renderer and texture are used from there. The do_ methods expect to run on that thread and take
// no lock; the overrides of similar name are the entry points for any thread.
class SdlBackend : public Backend {
public:
    SdlBackend() {
        // Without this hint SDL catches SIGINT and SIGTERM and turns them into SDL_QUIT events. It
        // must be set before SDL_Init, which installs the handlers.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        video_ready = SDL_Init(SDL_INIT_VIDEO) == 0;
        if (!video_ready) {
            // Copied into a string at once, because SDL keeps a single error text per thread and a
            // later failing call replaces it.
            video_problem = SDL_GetError();
        } else if (const char* driver = SDL_GetCurrentVideoDriver();
                   std::getenv("SDL_VIDEODRIVER") == nullptr && driver != nullptr &&
                   (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
            // SDL falls back to an invisible driver when it finds no display; a player would see nothing.
            video_problem = "no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        }
        SDL_DisplayMode mode;
        // If the query fails or gives an empty size, the 1024 by 768 by 32 defaults of the fields
        // stand.
        if (video_ready && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
            desktop_w = static_cast<uint32_t>(mode.w);
            desktop_h = static_cast<uint32_t>(mode.h);
            // A format such as RGB888 has 24 colour bits but takes four bytes a pixel, so it is
            // reported as 32. A two-byte format such as RGB565 keeps its own count, 16.
            desktop_bits = SDL_BYTESPERPIXEL(mode.format) >= 4 ? 32 : SDL_BITSPERPIXEL(mode.format);
        }
        // Yields (Uint32)-1 when SDL has no event numbers left; wake_owner tests for that value.
        if (video_ready)
            wake_event = SDL_RegisterEvents(1);
        start_sdl_input();
    }

    const char* name() const override { return "sdl"; }

    // video_problem can be set while video_ready is true: with an invisible driver SDL works, yet
    // startup still has to report the missing display.
    std::string startup_problem() const override {
        return video_problem.empty() ? std::string() : "cannot open the display: " + video_problem;
    }

    // Each button's id is the Windows answer code itself, so SDL's answer goes back without
    // translation. When no box can be shown the result is the first button: Yes for a yes/no
    // question, OK otherwise.
    int message_box(const std::string& title, const std::string& text, unsigned flags) override {
        SDL_MessageBoxButtonData buttons[2] = {};
        int count = 1;
        if ((flags & MB_BUTTON_MASK) == MB_YESNO) {
            buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"};
            buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"};
            count = 2;
        } else if ((flags & MB_BUTTON_MASK) == MB_OKCANCEL) {
            buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"};
            buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"};
            count = 2;
        } else {
            // The single button answers to both Return and Escape, so either key dismisses the
            // box.
            buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                          IDOK, "OK"};
        }
        SDL_MessageBoxData data = {};
        data.flags = (flags & MB_ICONHAND) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
        data.window = window;
        data.title = title.c_str();
        data.message = text.c_str();
        data.numbuttons = count;
        data.buttons = buttons;
        int answer = buttons[0].buttonid;
        // Without a display (no X server) the box cannot be shown; the text has gone to stderr already.
        if (!video_ready || SDL_ShowMessageBox(&data, &answer) != 0)
            return buttons[0].buttonid;
        return answer;
    }

    // A box stands centred on the window it belongs to, and a box wider than a window that reaches near
    // or past the screen's edge would hang off the screen with its last buttons out of reach. Only a
    // window that fills its screen owns the box; beside any other the box is centred on the screen.
    SDL_Window* box_owner() const {
        // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this test also
        // holds for the desktop full screen used here.
        if (window == nullptr || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0)
            return nullptr;
        return window;
    }

    // The dialog's lists one after another, each as a box with a button per entry and Cancel; the
    // choices go to the dialog as the user makes them, and the last list's choice stands for OK.
    void run_dialog(DialogSession& session) override {
        // Without video the session is left untouched: no choice is made and neither OK nor Cancel
        // is pressed.
        if (!video_ready)
            return;
        for (int32_t list : session.lists()) {
            const std::vector<std::string> items = session.items(list);
            if (items.empty())
                continue;
            // A box lays its buttons in one row: a long list (the modes) goes a few entries a box, with
            // "More" for the next few, so that no button is pushed off a small screen.
            constexpr size_t PAGE = 4;
            // Must differ from the entry indices, which start at 0, and from Cancel's -1. It is
            // negative too, so it has to be handled before the test for a cancelled box.
            constexpr int MORE = -2;
            // The first box opens on the page holding the current choice: entry 6 gives 6 / 4 * 4
            // = 4, the page of entries 4 to 7. A selection outside the list starts at page 0.
            const int selected = session.selection(list);
            size_t first =
                selected >= 0 && size_t(selected) < items.size() ? size_t(selected) / PAGE * PAGE : 0;
            int answer = -1;
            for (;;) {
                // The last page may be short: ten entries make pages 0 to 3, 4 to 7 and 8 to 9.
                const size_t end = std::min(first + PAGE, items.size());
                const bool paged = items.size() > PAGE;
                std::vector<SDL_MessageBoxButtonData> buttons;
                // The buttons point into the strings of items, which therefore has to outlive the
                // box.
                for (size_t i = first; i < end; ++i)
                    buttons.push_back(
                        {int(i) == selected ? Uint32(SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT) : Uint32(0),
                         int(i), items[i].c_str()});
                // Return goes on to the page of the current choice.
                const bool choice_later = selected >= 0 && size_t(selected) < items.size() &&
                                          (size_t(selected) < first || size_t(selected) >= end);
                if (paged)
                    buttons.push_back(
                        {choice_later ? Uint32(SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT) : Uint32(0), MORE,
                         "More"});
                buttons.push_back({SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, -1, "Cancel"});
                std::string label = session.label(list);
                // List labels may end in a colon, which would read badly inside the sentence:
                // "Mode:" becomes "Choose the Mode."
                while (!label.empty() && label.back() == ':')
                    label.pop_back();
                const std::string text = "Choose the " + (label.empty() ? std::string("entry") : label) + ".";
                SDL_MessageBoxData data = {};
                data.flags = SDL_MESSAGEBOX_INFORMATION;
                data.title = session.layout().title.c_str();
                data.message = text.c_str();
                data.numbuttons = int(buttons.size());
                data.buttons = buttons.data();
                data.window = box_owner();
                // Reset for each page, since the round before left MORE here. A box that ends
                // without naming a button then counts as Cancel.
                answer = -1;
                if (SDL_ShowMessageBox(&data, &answer) != 0) {
                    // Say why, or a dialog that never showed looks like one the player cancelled.
                    std::fprintf(stderr, "orb99: cannot show the dialog \"%s\": %s\n", data.title,
                                 SDL_GetError());
                    session.press(IDCANCEL);
                    return;
                }
                if (answer != MORE)
                    break;
                // "More" on the last page wraps round to the first, so earlier entries can be
                // reached again.
                first = end < items.size() ? end : 0;
            }
            // Cancelling one list ends the whole dialog with IDCANCEL. Choices from the lists
            // before it have already been handed to the session.
            if (answer < 0) {
                session.press(IDCANCEL);
                return;
            }
            session.choose(list, answer);
        }
        session.press(IDOK);
    }

    bool offers_hardware_3d() override {
        return video_problem.empty() && video_ready && gl_renderer_available();
    }

    // The result tells whether *out holds a renderer; on failure *out is null, whatever it held
    // before.
    bool create_renderer3d(std::unique_ptr<Renderer3D>* out) override {
        *out = video_ready ? make_gl_renderer() : nullptr;
        return *out != nullptr;
    }

    // Requests still queued run first, while the window they refer to exists. The window and the
    // audio device are closed before SDL_Quit, which shuts down the subsystems they rely on.
    void shutdown() override {
        if (on_owner())
            run_pending();
        stop_sdl_input();
        destroy_window();
        sdl_close_audio();
        SDL_Quit();
    }

    // Windows, renderers and the event queue belong to the thread that started the video: another
    // thread's requests wait in order for that thread's next pump. None of them returns a result, so
    // the caller need not wait.
    void open_window(const WindowSetup& setup) override {
        // The setup is captured by value, because the call may run after the caller has returned
        // and its own setup is gone.
        on_video_thread([this, setup] { do_open_window(setup); });
    }
    void show_window(uint32_t which, bool visible) override {
        on_video_thread([this, which, visible] { do_show_window(which, visible); });
    }
    void set_fullscreen(uint32_t which, bool on) override {
        on_video_thread([this, which, on] { do_set_fullscreen(which, on); });
    }
    void close_window(uint32_t which) override {
        on_video_thread([this, which] { do_close_window(which); });
    }
    void move_cursor(int32_t x, int32_t y) override {
        on_video_thread([this, x, y] { do_move_cursor(x, y); });
    }
    void show_cursor(bool visible) override {
        on_video_thread([this, visible] { do_show_cursor(visible); });
    }
    void set_screen_saver(bool enabled) override {
        on_video_thread([this, enabled] { do_set_screen_saver(enabled); });
    }

    void present(const Frame& frame) override {
        // Requests that other threads queued earlier run before this frame is drawn, so a window
        // opened by one of them is there to receive it.
        if (on_owner()) {
            run_pending();
            do_present(frame);
            return;
        }
        // Only the newest frame waits: a busy video thread shows the latest picture, not a backlog.
        bool queue_call = false;
        {
            std::lock_guard lock(pending_mutex);
            // An empty slot means no draw call is waiting, so one is queued; otherwise the new
            // frame just replaces the old one. Three frames sent before the next pump make one
            // call, which draws the third. Slot and queue change under the same lock, so they
            // cannot disagree.
            queue_call = !pending_frame.has_value();
            pending_frame = frame;
            if (queue_call)
                pending.push_back([this] {
                    std::optional<Frame> latest;
                    {
                        // Taking the frame empties the slot, so the next present queues a new
                        // call. The lock is released before drawing, which may wait for the
                        // display's refresh.
                        std::lock_guard lock(pending_mutex);
                        latest.swap(pending_frame);
                    }
                    if (latest)
                        do_present(*latest);
                });
        }
        if (queue_call)
            wake_owner();
    }

    void do_open_window(const WindowSetup& setup) {
        // One window at a time: a request to open another while one exists is dropped.
        if (!video_ready || window != nullptr)
            return;
        handle = setup.handle;
        // At least 1, because page_rect divides by these sizes.
        frame_w = std::max<uint32_t>(setup.client_width, 1);
        frame_h = std::max<uint32_t>(setup.client_height, 1);
        fullscreen = setup.fullscreen;
        SDL_Rect bounds{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, static_cast<int>(frame_w),
                        static_cast<int>(frame_h)};
        // Created hidden; do_show_window makes it visible.
        Uint32 flags = SDL_WINDOW_HIDDEN | (setup.resizable ? SDL_WINDOW_RESIZABLE : 0);
        // Full screen covers the whole display from the start, also where no window manager honours
        // the full-screen request.
        if (fullscreen && SDL_GetDisplayBounds(0, &bounds) == 0)
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
        window = SDL_CreateWindow(setup.title.c_str(), bounds.x, bounds.y, bounds.w, bounds.h, flags);
        if (window == nullptr)
            return;
        // With vertical sync SDL_RenderPresent can block until the next refresh. Where no
        // accelerated renderer can be made, the software one takes over.
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (renderer == nullptr)
            renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }

    void do_show_window(uint32_t which, bool visible) {
        if (window == nullptr || which != handle)
            return;
        if (visible) {
            SDL_ShowWindow(window);
            // Paints the last picture, or plain black if none has come yet.
            redraw();
        } else
            SDL_HideWindow(window);
    }

    void do_set_fullscreen(uint32_t which, bool on) {
        if (window == nullptr || which != handle || on == fullscreen)
            return;
        fullscreen = on;
        apply_fullscreen(on);
        redraw();
    }

    void do_close_window(uint32_t which) {
        if (which == handle)
            destroy_window();
    }

    void do_present(const Frame& frame) {
        if (renderer == nullptr || frame.width == 0 || frame.height == 0)
            return;
        // The texture is made for the first frame and again whenever the frame size changes. The
        // new size also becomes the page size that scaling and pointer positions use.
        if (texture == nullptr || frame.width != frame_w || frame.height != frame_h) {
            if (texture != nullptr)
                SDL_DestroyTexture(texture);
            frame_w = frame.width;
            frame_h = frame.height;
            texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                        static_cast<int>(frame_w), static_cast<int>(frame_h));
            if (texture == nullptr)
                return;
            // Nearest-pixel scaling keeps the picture sharp: at scale 2 each pixel becomes an even
            // 2 by 2 block.
            SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        }
        // The pitch is in bytes, four a pixel: a row of 640 pixels takes 2560.
        SDL_UpdateTexture(texture, nullptr, frame.rgb.data(), static_cast<int>(frame_w * sizeof(uint32_t)));
        has_frame = true;
        redraw();
    }

    uint32_t desktop_width() const override { return desktop_w; }
    uint32_t desktop_height() const override { return desktop_h; }
    uint32_t desktop_bits_per_pixel() const override { return desktop_bits; }

    void poll_events() override {
        if (!video_ready || !on_owner())
            return;
        run_pending();
        SDL_Event event;
        while (SDL_PollEvent(&event))
            translate(event);
    }

    void wait_events() override {
        if (!video_ready || !on_owner()) {
            // A thread that may not read events sleeps briefly instead, so that a loop around this
            // call does not spin.
            SDL_Delay(10);
            return;
        }
        run_pending();
        SDL_Event event;
        // Sleeps at most 100 ms. A request queued just after run_pending still ends the wait, as
        // its wake event stays in SDL's queue; poll_events below then runs it along with the
        // remaining events.
        if (SDL_WaitEventTimeout(&event, 100))
            translate(event);
        poll_events();
    }

    void poll_input() override {
        // Devices are read one event a call; one pump a millisecond lets such a burst end.
        const uint32_t now = SDL_GetTicks();
        // SDL_GetTicks counts milliseconds, so repeated calls within the same one skip the event
        // pump but still update the joysticks.
        if (now != last_input_poll) {
            last_input_poll = now;
            poll_events();
        }
        update_sdl_joysticks();
    }

    void do_move_cursor(int32_t x, int32_t y) {
        if (window == nullptr)
            return;
        // The position passes from screen to client co-ordinates, which are the page's pixels, and
        // then through the page's scale and borders to the window's own units.
        Point point{x, y};
        screen_to_client(handle, &point);
        int window_x = 0;
        int window_y = 0;
        from_page(point.x, point.y, &window_x, &window_y);
        SDL_WarpMouseInWindow(window, window_x, window_y);
    }

    void do_show_cursor(bool visible) {
        if (video_ready)
            SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    }

    void do_set_screen_saver(bool enabled) {
        if (!video_ready)
            return;
        if (enabled)
            SDL_EnableScreenSaver();
        else
            SDL_DisableScreenSaver();
    }

    AudioOutput open_audio(uint32_t rate, uint16_t channels, uint16_t bits, AudioPull pull) override {
        return sdl_open_audio(rate, channels, bits, pull);
    }
    void close_audio() override { sdl_close_audio(); }

private:
    bool on_owner() const { return std::this_thread::get_id() == owner; }

    void on_video_thread(std::function<void()> call) {
        if (on_owner()) {
            // Requests already waiting go first, so the owner's call does not overtake those of
            // other threads.
            run_pending();
            call();
            return;
        }
        {
            std::lock_guard lock(pending_mutex);
            pending.push_back(std::move(call));
        }
        wake_owner();
    }

    // Wakes the video thread from its wait for events.
    void wake_owner() {
        // Without a wake event the request still runs, at the owner's next pump; in wait_events
        // that may take until the timeout.
        if (!video_ready || wake_event == static_cast<Uint32>(-1))
            return;
        SDL_Event event{};
        event.type = wake_event;
        SDL_PushEvent(&event);
    }

    // Runs other threads' requests in the order they came; a request may queue more.
    void run_pending() {
        for (;;) {
            std::function<void()> call;
            {
                // The lock covers just the taking of the call, not the call itself: the one queued
                // by present locks pending_mutex again, which would deadlock on a std::mutex held
                // here.
                std::lock_guard lock(pending_mutex);
                if (pending.empty())
                    return;
                call = std::move(pending.front());
                pending.pop_front();
            }
            call();
        }
    }

    void apply_fullscreen(bool on) {
        if (on) {
            // Cover the whole display even where no window manager honours the full-screen request.
            SDL_Rect bounds;
            // SDL gives a negative index on failure; the first display is used then.
            const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
            if (SDL_GetDisplayBounds(display, &bounds) == 0) {
                // Border, place and size are set before the full-screen request, because SDL does
                // not change the border of a window that is already full screen.
                SDL_SetWindowBordered(window, SDL_FALSE);
                SDL_SetWindowPosition(window, bounds.x, bounds.y);
                SDL_SetWindowSize(window, bounds.w, bounds.h);
            }
            SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            // Full screen has to end first, or SDL would ignore the border and resizing changes
            // that follow.
            SDL_SetWindowFullscreen(window, 0);
            SDL_SetWindowBordered(window, SDL_TRUE);
            SDL_SetWindowResizable(window, SDL_TRUE);
            SDL_SetWindowSize(window, static_cast<int>(frame_w), static_cast<int>(frame_h));
            SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
    }

    // Where the page goes in the window's drawable: whole-number scales where the page fits, a
    // smaller one where it does not, centred with black borders.
    SDL_Rect page_rect() const {
        int out_w = 0;
        int out_h = 0;
        SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
        // The smaller ratio lets the whole page fit. A 640 by 480 page in 1920 by 1080 gives
        // min(3, 2.25), floored to 2: 1280 by 960 at (320, 60). In 480 by 480 the scale stays
        // 0.75: 480 by 360 at (0, 60).
        double scale = std::min(static_cast<double>(out_w) / frame_w, static_cast<double>(out_h) / frame_h);
        if (scale >= 1.0)
            scale = std::floor(scale);
        const int w = static_cast<int>(frame_w * scale);
        const int h = static_cast<int>(frame_h * scale);
        return {(out_w - w) / 2, (out_h - h) / 2, w, h};
    }

    void redraw() {
        if (renderer == nullptr)
            return;
        // Clearing to black first paints the borders round the page. The texture keeps the last
        // frame, so window events can repaint without a new one.
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        if (has_frame && texture != nullptr) {
            const SDL_Rect rect = page_rect();
            SDL_RenderCopy(renderer, texture, nullptr, &rect);
        }
        SDL_RenderPresent(renderer);
    }

    // The window's size in its own co-ordinates and in the renderer's pixels, which differ on dense screens.
    struct WindowSizes {
        int window_w = 1;
        int window_h = 1;
        int out_w = 1;
        int out_h = 1;
    };

    WindowSizes window_sizes() const {
        WindowSizes sizes;
        SDL_GetWindowSize(window, &sizes.window_w, &sizes.window_h);
        SDL_GetRendererOutputSize(renderer, &sizes.out_w, &sizes.out_h);
        return sizes;
    }

    // Window co-ordinates to the page's pixels.
    void to_page(int x, int y, int* page_x, int* page_y) const {
        // With a 960 by 540 window, 1920 by 1080 output and a 640 by 480 page, x = 480 becomes 960
        // in the output, then (960 - 320) * 640 / 1280 = 320. Results are not clamped: points on
        // the borders fall outside the page, and floor keeps one just left of it at -1 instead of
        // rounding it to 0.
        const WindowSizes sizes = window_sizes();
        const SDL_Rect rect = page_rect();
        const double px = static_cast<double>(x) * sizes.out_w / std::max(sizes.window_w, 1);
        const double py = static_cast<double>(y) * sizes.out_h / std::max(sizes.window_h, 1);
        *page_x = static_cast<int>(std::floor((px - rect.x) * frame_w / std::max(rect.w, 1)));
        *page_y = static_cast<int>(std::floor((py - rect.y) * frame_h / std::max(rect.h, 1)));
    }

    // The page's pixels to window co-ordinates.
    void from_page(int page_x, int page_y, int* x, int* y) const {
        const WindowSizes sizes = window_sizes();
        const SDL_Rect rect = page_rect();
        // The half aims at the middle of the page pixel, so rounding down does not slip to its
        // neighbour. With the sizes of the example in to_page, pixel 320 gives 961, then 480,
        // which to_page turns back into 320.
        const double px = rect.x + (page_x + 0.5) * rect.w / std::max<uint32_t>(frame_w, 1);
        const double py = rect.y + (page_y + 0.5) * rect.h / std::max<uint32_t>(frame_h, 1);
        *x = static_cast<int>(std::floor(px * sizes.window_w / std::max(sizes.out_w, 1)));
        *y = static_cast<int>(std::floor(py * sizes.window_h / std::max(sizes.out_h, 1)));
    }

    // The input devices see the window's events too, the pointer in screen co-ordinates.
    void feed_input_devices(const SDL_Event& event) {
        Point pointer;
        if (event.type == SDL_MOUSEMOTION)
            to_page(event.motion.x, event.motion.y, &pointer.x, &pointer.y);
        else if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP)
            to_page(event.button.x, event.button.y, &pointer.x, &pointer.y);
        client_to_screen(handle, &pointer);
        sdl_input_event(event, pointer.x, pointer.y);
    }

    void translate(const SDL_Event& event) {
        // Comes before the filters below, so the input devices also see keys and buttons that send
        // no window message.
        feed_input_devices(event);
        switch (event.type) {
        case SDL_QUIT:
            inject_quit();
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Keys the table does not know, with virtual key 0, are dropped. SDL's repeated
            // SDL_KEYDOWN events for a held key pass on as further presses.
            const KeyCode key = key_code_for(event.key.keysym.scancode);
            if (key.virtual_key != 0)
                inject_key(key.scan_code, key.extended, key.virtual_key, event.type == SDL_KEYDOWN);
            break;
        }
        case SDL_MOUSEMOTION: {
            int x = 0;
            int y = 0;
            to_page(event.motion.x, event.motion.y, &x, &y);
            inject_mouse_move(x, y);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Buttons other than these three get -1 and send no window message.
            const int button = event.button.button == SDL_BUTTON_LEFT     ? 0
                               : event.button.button == SDL_BUTTON_RIGHT  ? 1
                               : event.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                          : -1;
            int x = 0;
            int y = 0;
            to_page(event.button.x, event.button.y, &x, &y);
            if (button >= 0)
                inject_mouse_button(button, event.type == SDL_MOUSEBUTTONDOWN, x, y);
            break;
        }
        case SDL_WINDOWEVENT:
            // A window closed a moment ago (the intro's) may still have events queued; they are not the
            // current window's, whose activation they would otherwise take away.
            if (window != nullptr && event.window.windowID == SDL_GetWindowID(window))
                translate_window_event(event.window);
            break;
        default:
            break;
        }
    }

    void translate_window_event(const SDL_WindowEvent& event) {
        switch (event.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            inject_activation(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            inject_activation(false);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            inject_minimise();
            break;
        case SDL_WINDOWEVENT_RESTORED:
            inject_restore();
            redraw();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            inject_expose();
            redraw();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The page's place is worked out anew from the output size at each redraw, so
            // repainting is all a resize needs.
            redraw();
            break;
        case SDL_WINDOWEVENT_LEAVE:
            // A full-screen window has no frame to cross, so nothing is sent.
            if (!fullscreen) {
                // Leaving the client area crosses the frame.
                int x = 0;
                int y = 0;
                // The pointer is outside the client area by now, so its position is asked for in
                // desktop co-ordinates.
                SDL_GetGlobalMouseState(&x, &y);
                inject_frame_mouse_move(x, y);
            }
            break;
        case SDL_WINDOWEVENT_CLOSE:
            inject_close();
            break;
        default:
            break;
        }
    }

    // Goes from the inside out: the texture belongs to the renderer, and the renderer to the
    // window. Clearing the pointers lets this run again, as when shutdown follows a closed window,
    // and makes later draws return early.
    void destroy_window() {
        if (texture != nullptr)
            SDL_DestroyTexture(texture);
        if (renderer != nullptr)
            SDL_DestroyRenderer(renderer);
        if (window != nullptr)
            SDL_DestroyWindow(window);
        texture = nullptr;
        renderer = nullptr;
        window = nullptr;
        handle = 0;
        has_frame = false;
    }

    // Set at construction and fixed from then on; every on_owner test compares against it.
    const std::thread::id owner = std::this_thread::get_id();
    // Guards pending and pending_frame. The other fields have no lock and rely on the owner
    // thread.
    std::mutex pending_mutex;
    std::deque<std::function<void()>> pending;
    // Filled from the first waiting present until its queued call takes the frame out.
    std::optional<Frame> pending_frame;
    Uint32 wake_event = static_cast<Uint32>(-1);
    bool video_ready = false;
    std::string video_problem;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    uint32_t handle = 0;
    // The page size: the requested client size once a window is opened, then that of the latest
    // frame.
    uint32_t frame_w = 640;
    uint32_t frame_h = 480;
    bool fullscreen = false;
    bool has_frame = false;
    uint32_t desktop_w = 1024;
    uint32_t desktop_h = 768;
    uint32_t desktop_bits = 32;
    uint32_t last_input_poll = 0;
};

} // namespace

// Must be called on the thread that will pump events, since the constructor makes the calling
// thread the owner.
std::unique_ptr<Backend> make_sdl_backend() {
    return std::make_unique<SdlBackend>();
}

} // namespace host
