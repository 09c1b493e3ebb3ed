/*
 * Exercises the host's windows on the headless backend: creation on two threads at once, the
 * characters that keys produce, and the order of keyboard messages. The tests that open windows
 * first reset the window state and register a class, which create_window then finds by its name.
 * Results are read from the backend's own window records or from the messages taken off the queue.
 * The key table needs no window, as it calls the mapping function directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "host/headless/headless_backend.h"
#include "host/threads.h"
#include "host/window.h"
#include "support/child_process.h"

namespace {

// Passes each message on to the default handling, so the tests see the host's behaviour and none
// of their own.
intptr_t plain_procedure(host::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return host::def_window_proc(window, message, wparam, lparam);
}

// Opens and closes `count` windows of the class "threads", keeping their handles.
std::vector<host::WindowHandle> open_and_close(int count) {
    std::vector<host::WindowHandle> opened;
    for (int i = 0; i < count; ++i) {
        const host::WindowHandle window =
            host::create_window(0, "threads", "", host::WS_CAPTION | host::WS_VISIBLE, 0, 0, 32, 24, 0);
        // Hiding comes before destroying, so each window also sends the backend a change of
        // visibility.
        host::show_window(window, host::SW_HIDE);
        host::destroy_window(window);
        // The handle is stored even if creation failed; the caller checks for 0 later, on the main
        // thread.
        opened.push_back(window);
    }
    return opened;
}

// Every thread may own windows, and all of them share the one backend: windows opened and closed on two
// threads at once must each reach it intact.
TEST(WindowThreads, WindowsOpenAndCloseOnTwoThreadsAtOnce) {
    host::reset_windows();
    host::WindowClass window_class;
    window_class.procedure = plain_procedure;
    window_class.class_name = "threads";
    // Registered once, before the second thread starts, because both threads create windows of
    // this class.
    ASSERT_TRUE(host::register_class(window_class));

    constexpr int COUNT = 300;
    std::vector<host::WindowHandle> theirs;
    // Holds the main thread back until the other one is running; otherwise one loop could finish
    // before the other began, and nothing would overlap.
    std::atomic<bool> started{false};
    // The lambda writes theirs by reference, so that vector may be read only after the thread has
    // been joined.
    const host::Handle thread = host::create_thread([&] {
        started = true;
        theirs = open_and_close(COUNT);
    });
    ASSERT_NE(thread, 0u);
    while (!started.load())
        host::sleep_yield(0);
    std::vector<host::WindowHandle> ours = open_and_close(COUNT);
    // A loaded machine may hold the other thread back for long: only a hang leaves it running.
    ASSERT_TRUE(orbtest::wait_unless_hung([&] { return host::join_thread(thread, 0); }));
    host::close_handle(thread);

    const host::HeadlessBackend* backend = host::headless_backend();
    ASSERT_NE(backend, nullptr);
    ASSERT_EQ(theirs.size(), size_t{COUNT});
    ours.insert(ours.end(), theirs.begin(), theirs.end());
    for (host::WindowHandle window : ours) {
        ASSERT_NE(window, 0u);
        const host::HeadlessWindow* seen = backend->window(window);
        // The backend keeps a record of a destroyed window, so a missing one means that its
        // creation never arrived intact.
        ASSERT_NE(seen, nullptr) << "window " << window;
        EXPECT_FALSE(seen->open);
        EXPECT_FALSE(seen->visible);
    }
    host::reset_windows();
}

// What a key types, US layout: the cases that differ by a modifier.
TEST(WindowKeys, KeyCharacters) {
    struct Case {
        uint8_t key;
        bool shift, ctrl, caps, num;
        uint32_t expected;
    } cases[] = {
        {'A', false, false, false, false, 'a'},   {'A', true, false, false, false, 'A'},
        {'A', false, false, true, false, 'A'},    {'A', true, false, true, false, 'a'},
        {'C', false, true, false, false, 3},      {'1', false, false, false, false, '1'},
        {'1', true, false, false, false, '!'},    {'1', false, true, false, false, 0},
        {0x0D, false, false, false, false, 0x0D}, {0x20, true, false, false, false, ' '},
        {0x62, false, false, false, true, '2'},   {0x62, false, false, false, false, 0},
        {0xBA, true, false, false, false, ':'},   {0xDE, false, false, false, false, '\''},
        {0x70, false, false, false, false, 0},    {0x25, false, false, false, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::key_character(c.key, c.shift, c.ctrl, c.caps, c.num), c.expected)
            << int(c.key) << " shift " << c.shift << " ctrl " << c.ctrl << " caps " << c.caps;
}

// A translated key-down queues its character to be taken before anything queued after the key.
TEST(WindowKeys, TranslateQueuesTheCharacterNext) {
    host::reset_windows();
    host::WindowClass window_class;
    window_class.procedure = plain_procedure;
    window_class.class_name = "typing";
    ASSERT_TRUE(host::register_class(window_class));
    const host::WindowHandle window =
        host::create_window(0, "typing", "", host::WS_CAPTION | host::WS_VISIBLE, 0, 0, 32, 24, 0);
    host::show_window(window, host::SW_SHOW);
    // Injected keys carry no window handle, so the window is made the foreground one to receive
    // them.
    host::set_foreground_window(window);
    host::Message message;
    // Empties the queue of what opening the window put there, so that the list below holds only
    // the injected keys.
    while (host::peek_message(&message, 0, 0, 0, host::PM_REMOVE))
        host::dispatch_message(&message); // a paint is asked for until it is done
    // All five events are queued before any is read. The character must therefore use the shift
    // state that belongs to the A key's message: shift has already been released by the time it is
    // translated.
    host::inject_key(0x2A, false, host::VK_SHIFT, true);
    host::inject_key(0x1E, false, 'A', true);
    host::inject_key(0x1E, false, 'A', false);
    host::inject_key(0x2A, false, host::VK_SHIFT, false);
    host::inject_key(0x3B, false, 0x70, true); // F1 types nothing
    std::vector<std::pair<uint32_t, uintptr_t>> got;
    while (host::peek_message(&message, 0, 0, 0, host::PM_REMOVE)) {
        // Translation comes before the next peek, since it queues the character that the peek has
        // to return first.
        host::translate_message(&message);
        // The range takes in key-down, key-up and character messages and leaves out others, such
        // as paints.
        if (message.message >= host::WM_KEYDOWN && message.message <= host::WM_CHAR)
            got.emplace_back(message.message, message.wparam);
        host::dispatch_message(&message);
    }
    // The character stands between A's down and up messages, although the up was already waiting
    // when the down was translated.
    const std::vector<std::pair<uint32_t, uintptr_t>> expected = {{host::WM_KEYDOWN, host::VK_SHIFT},
                                                                  {host::WM_KEYDOWN, 'A'},
                                                                  {host::WM_CHAR, 'A'},
                                                                  {host::WM_KEYUP, 'A'},
                                                                  {host::WM_KEYUP, host::VK_SHIFT},
                                                                  {host::WM_KEYDOWN, 0x70}};
    EXPECT_EQ(got, expected);

    // Styles by window long.
    EXPECT_EQ(uint32_t(host::set_window_long(window, host::GWL_STYLE, int32_t(host::WS_POPUP))),
              host::WS_CAPTION | host::WS_VISIBLE);
    EXPECT_EQ(uint32_t(host::get_window_long(window, host::GWL_STYLE)), host::WS_POPUP);
    // An index that is not supported and a handle that names no window both give 0.
    EXPECT_EQ(host::set_window_long(window, 5, 1), 0);
    EXPECT_EQ(host::get_window_long(window + 100, host::GWL_STYLE), 0);
    host::destroy_window(window);
    host::reset_windows();
}

} // namespace
