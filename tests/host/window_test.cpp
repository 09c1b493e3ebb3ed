#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "host/headless/headless_backend.h"
#include "host/threads.h"
#include "host/window.h"

namespace {

intptr_t plain_procedure(host::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return host::def_window_proc(window, message, wparam, lparam);
}

// Opens and closes `count` windows of the class "threads", keeping their handles.
std::vector<host::WindowHandle> open_and_close(int count) {
    std::vector<host::WindowHandle> opened;
    for (int i = 0; i < count; ++i) {
        const host::WindowHandle window =
            host::create_window(0, "threads", "", host::WS_CAPTION | host::WS_VISIBLE, 0, 0, 32, 24, 0);
        host::show_window(window, host::SW_HIDE);
        host::destroy_window(window);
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
    ASSERT_TRUE(host::register_class(window_class));

    constexpr int COUNT = 300;
    std::vector<host::WindowHandle> theirs;
    std::atomic<bool> started{false};
    const host::Handle thread = host::create_thread([&] {
        started = true;
        theirs = open_and_close(COUNT);
    });
    ASSERT_NE(thread, 0u);
    while (!started.load())
        host::sleep_yield(0);
    std::vector<host::WindowHandle> ours = open_and_close(COUNT);
    ASSERT_TRUE(host::join_thread(thread, 5000));
    host::close_handle(thread);

    const host::HeadlessBackend* backend = host::headless_backend();
    ASSERT_NE(backend, nullptr);
    ASSERT_EQ(theirs.size(), size_t{COUNT});
    ours.insert(ours.end(), theirs.begin(), theirs.end());
    for (host::WindowHandle window : ours) {
        ASSERT_NE(window, 0u);
        const host::HeadlessWindow* seen = backend->window(window);
        ASSERT_NE(seen, nullptr) << "window " << window;
        EXPECT_FALSE(seen->open);
        EXPECT_FALSE(seen->visible);
    }
    host::reset_windows();
}

} // namespace
