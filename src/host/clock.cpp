/*
 * Tells the time from the steady clock or from a counter that moves only when advanced, as an
 * atomic flag selects. On the counter a sleep is simply an advance, which walks from one due time
 * to the next and runs the hook at each stop.
 */
#include "host/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace host {
namespace {

struct ClockState {
    std::atomic<bool> is_virtual{false};
    std::atomic<uint32_t> virtual_ms{0};
    std::atomic<ClockHook> hook{nullptr};
};
ClockState clock_state;
// Set while the hook runs on this thread: a callback that sleeps must not run the hook again.
thread_local bool inside_clock_hook = false;

uint32_t run_clock_hook(ClockHook hook) {
    inside_clock_hook = true;
    const uint32_t until_next = hook(clock_state.virtual_ms.load(std::memory_order_acquire));
    inside_clock_hook = false;
    return until_next;
}

} // namespace

uint32_t clock_ms() {
    if (clock_state.is_virtual.load(std::memory_order_acquire))
        return clock_state.virtual_ms.load(std::memory_order_acquire);
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void use_virtual_clock(uint32_t start_ms) {
    // The start time is stored before the flag, so a thread that sees the virtual clock switched
    // on also sees its start value.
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
    if (!clock_is_virtual())
        return;
    // A sleep inside the hook moves the counter in one go, and the outer loop carries on from the
    // later time.
    const ClockHook hook = inside_clock_hook ? nullptr : clock_state.hook.load(std::memory_order_acquire);
    if (hook == nullptr) {
        clock_state.virtual_ms.fetch_add(ms, std::memory_order_acq_rel);
        return;
    }
    uint32_t remaining = ms;
    for (;;) {
        // The hook runs before time moves and again on arrival, so even an advance of 0 runs what
        // is due. With ms = 10 and a hook that keeps answering 4, the steps are 4, 4 and 2, with
        // four hook calls.
        const uint32_t until_next = run_clock_hook(hook);
        if (remaining == 0)
            break;
        const uint32_t step = (until_next == 0 || until_next > remaining) ? remaining : until_next;
        clock_state.virtual_ms.fetch_add(step, std::memory_order_acq_rel);
        remaining -= step;
    }
}

void set_clock_hook(ClockHook hook) {
    clock_state.hook.store(hook, std::memory_order_release);
}

void sleep_ms(uint32_t ms) {
    if (clock_is_virtual())
        advance_clock(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace host
