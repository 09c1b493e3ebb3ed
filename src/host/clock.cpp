#include "host/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace host {
namespace {

struct ClockState {
    std::atomic<bool> is_virtual{false};
    std::atomic<uint32_t> virtual_ms{0};
};
ClockState clock_state;

} // namespace

uint32_t clock_ms() {
    if (clock_state.is_virtual.load(std::memory_order_acquire))
        return clock_state.virtual_ms.load(std::memory_order_acquire);
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void use_virtual_clock(uint32_t start_ms) {
    clock_state.virtual_ms.store(start_ms, std::memory_order_release);
    clock_state.is_virtual.store(true, std::memory_order_release);
}

void use_real_clock() {
    clock_state.is_virtual.store(false, std::memory_order_release);
}

bool clock_is_virtual() {
    return clock_state.is_virtual.load(std::memory_order_acquire);
}

void advance_clock(uint32_t ms) {
    if (clock_is_virtual())
        clock_state.virtual_ms.fetch_add(ms, std::memory_order_acq_rel);
}

void sleep_ms(uint32_t ms) {
    if (clock_is_virtual())
        advance_clock(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace host
