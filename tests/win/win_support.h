// Bounded real-time waits for work done on the library's own threads.
#pragma once

#include "support/child_process.h"

namespace wintest {

// Polls `done` until it holds: a sanitizer build on a loaded machine may leave a thread unscheduled for a
// long while, so only a hang ends the wait unanswered.
template <typename Done> bool wait_until(Done done) {
    return orbtest::wait_unless_hung(done);
}

} // namespace wintest
