// Bounded real-time waits for work done on the library's own threads.
#pragma once

#include <chrono>
#include <thread>

namespace wintest {

// Polls `done` for at most thirty seconds of real time: a sanitizer build on a loaded machine may leave a
// thread unscheduled for a long while, and a condition that holds ends the wait at once.
template <typename Done> bool wait_until(Done done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

} // namespace wintest
