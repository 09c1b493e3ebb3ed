// Bounded real-time waits for work done on the library's own threads.
#pragma once

#include <chrono>
#include <thread>

namespace wintest {

// Polls `done` for at most two seconds of real time.
template <typename Done> bool wait_until(Done done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

} // namespace wintest
