/*
 * Exercises the main window's thread, its message handlers, requests, key ring and keyboard
 * filter, followed by the plain thread, event and error-text services. The fixture resets the
 * process-wide host, window and keyboard state around each test and runs on a virtual clock. Tests
 * post messages or inject input from the test thread, and handlers answer on the window thread, so
 * their results come back through atomics. sync() is the barrier between the two: what was posted
 * before it has been handled once it returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "cmn/abort.h"
#include "cmn/keyboard.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "host/threads.h"
#include "host/window.h"
#include "support/support.h"
#include "win/ddraw.h"
#include "win/threads.h"
#include "win/timer.h"
#include "win/win_support.h"

namespace {

using namespace orb::win;
using wintest::wait_until;

constexpr uint32_t WM_TEST_SYNC = 0x5000;
constexpr uint32_t WM_TEST_REQUEST = 1124;

// Grows for the whole process and is not reset, so sync() compares it with an earlier reading
// instead of with a fixed count.
std::atomic<int> synced{0};
int32_t sync_handler(void*, host::WindowHandle, uint32_t, uintptr_t, intptr_t, intptr_t*) {
    ++synced;
    return 1;
}

class WindowThread : public testing::Test {
protected:
    void SetUp() override {
        host::use_virtual_clock(20000);
        host::reset_windows();
        resetwindowthread();
        orb::cmn::resetkeyboard();
        inittimer(100);
    }
    void TearDown() override {
        // The window closes while the timers, window-thread state and virtual clock are still in
        // place; they are reset only afterwards.
        setaudiopresent(nullptr);
        closemainwindow();
        resettimers();
        resetwindowthread();
        orb::win::resetddraw();
        orb::cmn::resetabort();
        host::reset_windows();
        host::use_virtual_clock(0);
    }
    // Waits until the window thread has handled everything posted before.
    void sync() {
        setwinmessagehandler(WM_TEST_SYNC, sync_handler);
        // Read before the marker is posted. Read afterwards, the handler might already have run
        // and the wait would look for a second call that does not come.
        const int before = synced.load();
        ASSERT_TRUE(
            wintest::post_and_wait(mainwindow(), WM_TEST_SYNC, [&] { return synced.load() > before; }));
    }
};

TEST_F(WindowThread, OpensOnItsOwnThreadAndClosesThroughTheStopMessage) {
    const host::WindowHandle window = openmainwindow(320, 200, 0);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(mainwindow(), window);
    // Copied while the window is open, because the handle is needed for the join after
    // closemainwindow().
    const ThreadRecord thread = windowthread();
    EXPECT_NE(thread.threadid, host::current_thread_id());
    EXPECT_TRUE(host::thread_running(thread.handle));
    EXPECT_EQ(getthreadpriority(&thread), 1);
    EXPECT_EQ(iswindowactive(), 1);
    EXPECT_NE(getwinmessagehandler(WM_LIBSTOPTHREAD), nullptr);

    host::Display* display = nullptr;
    ASSERT_EQ(host::create_display(&display), host::DD_OK);
    // Hands the display to the library, so closing the window has something to release. The count
    // taken next includes it and must drop by exactly one.
    displaystate().ddraw = display;
    const size_t objects = host::live_display_objects();
    closemainwindow();
    EXPECT_EQ(mainwindow(), 0u);
    EXPECT_FALSE(host::is_window(window));
    // Its window gone, the thread only has to leave: a loaded machine may take long to let it.
    EXPECT_TRUE(wait_until([&] { return host::join_thread(thread.handle, 0); }));
    EXPECT_EQ(displaystate().ddraw, nullptr);
    EXPECT_EQ(host::live_display_objects(), objects - 1);
}

int32_t handler_a(void*, host::WindowHandle, uint32_t, uintptr_t, intptr_t, intptr_t*) {
    return 0;
}
int32_t handler_b(void*, host::WindowHandle, uint32_t, uintptr_t, intptr_t, intptr_t*) {
    return 0;
}

TEST_F(WindowThread, HandlerTableInstallsReplacesRemovesAndHoldsOneHundredTwentyEight) {
    // Ids run downwards from 9000 to 8873, so each one is installed below those already there.
    for (uint32_t i = 0; i < 128; ++i)
        ASSERT_EQ(setwinmessagehandler(9000 - i, handler_a), 1) << i;
    EXPECT_EQ(setwinmessagehandler(100, handler_a), 0); // the 129th
    // A full table still accepts an id it already holds, because replacing a handler needs no new
    // slot.
    EXPECT_EQ(setwinmessagehandler(8990, handler_b), 1);
    EXPECT_EQ(getwinmessagehandler(8990), handler_b);
    EXPECT_EQ(getwinmessagehandler(8991), handler_a);
    // A null handler removes the entry and returns 1; removing it again returns 0 as nothing is
    // left. The freed slot then takes id 100, which was refused above.
    EXPECT_EQ(setwinmessagehandler(8990, nullptr), 1);
    EXPECT_EQ(getwinmessagehandler(8990), nullptr);
    EXPECT_EQ(setwinmessagehandler(8990, nullptr), 0);
    EXPECT_EQ(setwinmessagehandler(100, handler_b), 1);
    EXPECT_EQ(getwinmessagehandler(100), handler_b);
    EXPECT_EQ(getwinmessagehandler(8873), handler_a); // still found by the search after the re-sort
}

std::atomic<int> request_calls{0};
std::atomic<host::ThreadId> request_thread{0};
// Runs on the window thread. While the window is inactive it postpones the request, so the same
// request reaches it again later; once active it finishes with the text the sender reads through
// winrequestresult().
int32_t request_handler(void*, host::WindowHandle, uint32_t, uintptr_t, intptr_t, intptr_t*) {
    ++request_calls;
    request_thread = host::current_thread_id();
    if (!iswindowactive())
        postponewinrequest();
    else
        finishwinrequest("okay");
    return 1;
}
std::atomic<int> task_runs{0};
int32_t reactivate_later(int32_t, int32_t) {
    // Equality makes this fire once, on the 20th run, which leaves time for the request to be
    // postponed at least once before the window becomes active again.
    if (++task_runs == 20)
        host::inject_activation(true);
    return 0;
}

TEST_F(WindowThread, RequestsRunOnTheWindowThreadAndWaitWhileInactive) {
    ASSERT_NE(openmainwindow(320, 200, 0), 0u);
    setwinmessagehandler(WM_TEST_REQUEST, request_handler);
    request_calls = 0;
    task_runs = 0;
    addsystemtask(reactivate_later, 1, 0);
    EXPECT_EQ(sendwinrequest(WM_TEST_REQUEST, 0, 0), 1);
    EXPECT_EQ(request_calls.load(), 1);
    EXPECT_EQ(request_thread.load(), windowthread().threadid);

    host::inject_activation(false);
    EXPECT_EQ(iswindowactive(), 0);
    request_calls = 0;
    // The first request may already have driven this count past 20; without the reset the task
    // might not reach 20 again and the window would stay inactive.
    task_runs = 0;
    EXPECT_EQ(sendwinrequest(WM_TEST_REQUEST, 0, 0), 1);
    EXPECT_GE(request_calls.load(), 2); // postponed, then retried once active
    EXPECT_EQ(iswindowactive(), 1);
    EXPECT_STREQ(winrequestresult(), "okay");
    removesystemtask(reactivate_later);
}

TEST_F(WindowThread, CharactersFillTheKeyRing) {
    ASSERT_NE(openmainwindow(320, 200, 0), 0u);
    // A repeat count of 40 pushes 32 keys; a ring of 32 keeps the newest 31.
    host::post_message(mainwindow(), WM_CHAR, 'x', 40 | (45 << 16));
    sync();
    int keys = 0;
    while (readkeyring() != 0)
        ++keys;
    EXPECT_EQ(keys, 31);

    // A ring of 4 holds 3 keys, so of the five posted characters "a" and "b" are dropped and "c"
    // is the oldest left.
    EXPECT_EQ(setkeyringsize(4), 4);
    for (char c : std::string("abcde"))
        host::post_message(mainwindow(), WM_CHAR, static_cast<uintptr_t>(c), 1 | (30 << 16));
    sync();
    // The scan code sits in the upper half and the character in the low byte. Peeking takes
    // nothing, so the reads below still begin with "c".
    EXPECT_EQ(peekkeyring(), (30u << 16) | 'c');
    std::string read;
    while (const uint32_t key = readkeyring())
        read += static_cast<char>(key & 0xFF);
    EXPECT_EQ(read, "cde");
}

std::atomic<int> hook_first{-1}, hook_second{-1};
// Non-zero makes the filter swallow the key and zero lets it through.
std::atomic<int32_t> hook_answer{1};
int32_t key_callback(int32_t first, int32_t second) {
    hook_first = first;
    hook_second = second;
    return hook_answer.load();
}

TEST_F(WindowThread, KeyboardFilterSwallowsAltTabUnlessTheCallbackPassesIt) {
    ASSERT_NE(openmainwindow(320, 200, 0), 0u);
    setkeyhook(1, key_callback);
    hook_answer = 1;
    host::inject_key(56, false, host::VK_MENU, true);
    host::inject_key(15, false, 0x09, true);
    sync();
    EXPECT_EQ(hook_first.load(), 56);
    EXPECT_EQ(hook_second.load(), 15);
    EXPECT_EQ(orb::cmn::iskeydown(56), 1);
    EXPECT_EQ(orb::cmn::iskeydown(15), 0); // swallowed

    // Tab goes up before it is pressed again, while key 56 stays down throughout, so the second
    // press is Alt+Tab as well and only the callback's answer differs.
    host::inject_key(15, false, 0x09, false);
    hook_answer = 0;
    host::inject_key(15, false, 0x09, true);
    sync();
    EXPECT_EQ(orb::cmn::iskeydown(15), 1);
    removekeyhook();
}

TEST_F(WindowThread, QuitWithoutAQuitFunctionEndsTheProcessThroughTheExitTask) {
    // The quit path ends its process, so it runs in a child process and is judged by its exit code
    // and output.
    const auto result = orbtest::run_process(orbtest::built_program("library_probe"), {"quit"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.out.find("exit list ran"), std::string::npos);
    EXPECT_EQ(result.out.find("still running"), std::string::npos);
}

TEST(ThreadServices, PrioritiesEventsAndRemoval) {
    for (int32_t p = -3; p <= 3; ++p)
        EXPECT_EQ(librarypriority(systempriority(p)), p);
    // The outer levels map to -15 and 15 instead of continuing in steps of one, and a level
    // outside -3 to 3 maps to 0.
    EXPECT_EQ(systempriority(-3), -15);
    EXPECT_EQ(systempriority(3), 15);
    EXPECT_EQ(systempriority(7), 0);

    // Static because the thread function and the abort filter below are lambdas without captures
    // and can reach only static data.
    static std::atomic<int32_t> inside{0};
    static ThreadRecord record;
    createthread(
        [] {
            // Packs two answers into one number: 1 means the thread matches its own record and not
            // the main thread, which null stands for; matching both would give 3.
            inside = isthread(&record) + 2 * isthread(nullptr);
            removethread(CURRENT_THREAD);
            inside = -1; // never reached
        },
        0, -3, 0, &record);
    EXPECT_TRUE(wait_until([] { return host::join_thread(record.handle, 0); }));
    EXPECT_EQ(inside.load(), 1);
    EXPECT_EQ(getthreadpriority(&record), -3);
    EXPECT_EQ(isthread(nullptr), 1);

    static std::string reported;
    // Records the message and returns 0, after which removethread() comes back with 0 instead of
    // ending the process.
    orb::cmn::abortfilter = [](const char* text) {
        reported = text;
        return 0;
    };
    EXPECT_EQ(removethread(nullptr), 0);
    EXPECT_EQ(reported, "removethread - CANNOT REMOVE THE MAIN THREAD.\n");
    orb::cmn::resetabort();

    const uint32_t manual = createmanualevent();
    const uint32_t automatic = createevent();
    const uint32_t both[] = {automatic, manual};
    // A wait returns the event that ended it, or 0 when the time runs out.
    EXPECT_EQ(waitevents(2, both, 5), 0u); // times out on the clock
    setevent(automatic);
    EXPECT_EQ(pollevent(automatic), 1);
    EXPECT_EQ(pollevent(automatic), 0); // taken by the first wait
    setevent(manual);
    EXPECT_EQ(waitevents(2, both, 5), manual);
    EXPECT_EQ(pollevent(manual), 1); // stays set
    resetevent(manual);
    EXPECT_EQ(pollevent(manual), 0);
    closeevent(manual);
    closeevent(automatic);

    char text[40];
    // 0x10005 is reported as 5, its low 16 bits, right-aligned in five columns.
    seterror(0x10005);
    EXPECT_EQ(errortext(text, sizeof text), 5u);
    EXPECT_STREQ(text, "[    5] sorry, not implemented");
}

} // namespace
