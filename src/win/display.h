// The library's display context as the thread and window services read it: whether a DirectDraw object
// exists, the mode and state bytes, and the surface lock.
#pragma once

#include <atomic>
#include <cstdint>

namespace orb::win {

struct DisplayContext {
    std::atomic<int32_t> hasdirectdraw{0};
    std::atomic<uint8_t> modex{0};
    std::atomic<uint8_t> ready{0};
    std::atomic<uint8_t> state{0};
    std::atomic<uint8_t> state2{0};
    std::atomic<int32_t> lockcount{0};
    std::atomic<int32_t> lockflag{0};
    std::atomic<int32_t> disposals{0};
};
DisplayContext& displaycontext();

// Releases the DirectDraw object (the window thread does this as its window closes).
void disposedirectdraw();
// Takes the surface lock again after it was given up; 1 on success.
int32_t retakesurfacelock();
void resetdisplaycontext();

} // namespace orb::win
