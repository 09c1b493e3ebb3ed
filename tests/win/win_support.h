// Bounded real-time waits for work done on the library's own threads.
#pragma once

#include <cstdint>

#include "host/window.h"
#include "support/child_process.h"

namespace wintest {

// Polls `done` until it holds: a sanitizer build on a loaded machine may leave a thread unscheduled for a
// long while, so only a hang ends the wait unanswered.
template <typename Done> bool wait_until(Done done) {
    return orbtest::wait_unless_hung(done);
}

// Posts `message` to `window` and waits until its thread has handled it (`handled` holds). Closing a
// window drops what was posted to it, so a window that closes first (as the road under test may close
// it) ends the wait at once: true only when the message was handled.
template <typename Handled> bool post_and_wait(host::WindowHandle window, uint32_t message, Handled handled) {
    if (window == 0 || !host::post_message(window, message, 0, 0))
        return false;
    wait_until([&] { return handled() || !host::is_window(window); });
    return handled();
}

} // namespace wintest
