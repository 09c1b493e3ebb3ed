/*
 * Turns readings of the host clock into simulation ticks, 1/60-second steps and stopwatch times. A
 * frame timer belongs to its caller and is set up, then stepped once a frame; the step counter,
 * the one saved frame timer and the stopwatch table live in a single state shared by the module.
 * Frame timers and the step counter carry the time left over from one call to the next, so short
 * frames still add up to whole ticks. Stopwatches are reached by slot number through one checked
 * lookup.
 */
#include "platform/timer.h"

#include <algorithm>
#include <cmath>

#include "base/heap.h"
#include "host/clock.h"

namespace orb::platform {
namespace {

struct TimerState {
    FrameTimer saved{};
    // The 1/60-second step counter.
    uint32_t steps_now = 0;
    uint32_t steps_last = 0;
    uint32_t steps_carry = 0;
    TIMER* stopwatches[TIMER_SLOTS] = {};
};
TimerState timer_state;

// Adds as unsigned, where overflow wraps; signed overflow would be undefined.
int32_t wrapping_add(int32_t a, int64_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The range check and the empty-slot check in one place; callers need only test for null.
TIMER* stopwatch_at(int32_t slot) {
    if (slot < 0 || slot >= TIMER_SLOTS)
        return nullptr;
    return timer_state.stopwatches[slot];
}

} // namespace

void init_frame_timer(int32_t rate, int32_t fixed_step, FrameTimer* timer, TickCallback callback, int32_t) {
    // A rate below 1 would divide by zero or give a negative period, and one above 1999 a period of 0.
    const double exact = 1000.0 / static_cast<double>(std::max(rate, 1));
    // Rate 60 gives 16.67, so a period of 17; rate 400 gives 2.5, which the default rounding mode
    // takes to 2.
    timer->period = std::max(static_cast<int32_t>(std::nearbyint(exact)), 1);
    timer->rate = rate;
    timer->fixed_step = fixed_step;
    timer->callback = callback;
    // The clock values, remainder, total and restart flag are left as found, so they must hold
    // sensible values before the first step reads them.
    timer->tick_number = 0;
    timer->speed = 100;
}

void run_game_timer(FrameTimer* timer) {
    // The clock is a wrapping 32-bit counter: differences are taken unsigned and products in 64 bits,
    // so neither a long stall nor a clock past 2^31 turns the elapsed time negative and stalls the match.
    const bool real_time = timer->fixed_step <= 0;
    // Checked again here because other modules write the period directly, and it is a divisor
    // below.
    const int64_t period = std::max(timer->period, 1);
    // In real time this puts the previous frame 3 ms back, so time spent paused is not caught up
    // in a burst of ticks.
    if (timer->restart != 0) {
        timer->now = real_time ? host::clock_ms() - RESTART_FRAME_MS
                               : timer->last - static_cast<uint32_t>(timer->fixed_step);
        timer->restart = 0;
    }
    timer->last = timer->now;
    if (real_time)
        timer->now = host::clock_ms();
    else
        timer->now = timer->last + static_cast<uint32_t>(period * timer->fixed_step);

    const uint32_t elapsed = timer->now - timer->last;
    // A negative speed or carried remainder would hold the match back instead of slowing it.
    const int64_t scaled = static_cast<int64_t>(elapsed) * std::max(timer->speed, 0) / 100;
    // With period 17, no remainder and 50 ms at speed 100, `due` is 50: two ticks run and 16 is
    // carried. At speed 50 it is 25: one tick, 8 carried.
    const int64_t due = std::max(timer->remainder, 0) + scaled;
    const int64_t whole = due / period;
    timer->remainder = static_cast<int32_t>(due - whole * period);
    // Time beyond the cap is dropped; the remainder keeps only the part below one period.
    const int32_t ticks = static_cast<int32_t>(std::min<int64_t>(whole, MAX_TICKS_PER_FRAME));
    timer->ticks = ticks;
    // The count is a local, so a callback that writes to the timer's `ticks` does not change how
    // many run. The callback pointer is read again for each tick.
    for (int32_t tick = 0; tick < ticks; ++tick) {
        if (timer->callback != nullptr)
            timer->callback(timer->tick_number);
        timer->tick_number = wrapping_add(timer->tick_number, 1);
    }
    timer->total = wrapping_add(timer->total, ticks);
}

void pause_game_timer(FrameTimer* timer) {
    // Only marks the timer; the next step does the restart, so pausing twice is the same as
    // pausing once.
    timer->restart = 1;
    timer->reserved = 0;
}

uint32_t reset_frame_timer(FrameTimer* timer) {
    const uint32_t time = host::clock_ms();
    // Equal clock values and no remainder make the next real-time step count from this moment.
    // Tick number and total go on.
    timer->now = time;
    timer->last = time;
    timer->remainder = 0;
    return time;
}

void save_frame_timer(const FrameTimer* timer) {
    // There is one saved copy, so a second save replaces the first.
    timer_state.saved = *timer;
}

FrameTimer* restore_frame_timer(FrameTimer* timer) {
    *timer = timer_state.saved;
    // The clock values come back as saved, so without a restart or reset the next real-time step
    // counts all the time since then.
    timer->owner_word = 0;
    return timer;
}

uint32_t reset_frame_steps() {
    const uint32_t time = host::clock_ms();
    timer_state.steps_now = time;
    timer_state.steps_last = time;
    timer_state.steps_carry = 0;
    return time;
}

int32_t get_frame_steps() {
    const uint32_t time = host::clock_ms();
    const uint64_t elapsed = uint64_t{timer_state.steps_carry} + (time - timer_state.steps_last);
    timer_state.steps_now = time;
    timer_state.steps_last = time;
    const uint64_t steps = elapsed * 60 / 1000;
    // 40 ms gives 2 steps, which use up 33 ms, and 7 is carried.
    timer_state.steps_carry = static_cast<uint32_t>(elapsed - steps * 1000 / 60);
    return static_cast<int32_t>(std::min<uint64_t>(steps, INT32_MAX));
}

int32_t create_timer() {
    for (int32_t slot = 0; slot < TIMER_SLOTS; ++slot) {
        if (timer_state.stopwatches[slot] != nullptr)
            continue;
        // Takes the lowest free slot; the block belongs to the table until free_timer gives it
        // back.
        auto* stopwatch = static_cast<TIMER*>(base::allocate_memory(sizeof(TIMER), "TIMER new"));
        stopwatch->lap = 0;
        stopwatch->start = host::clock_ms();
        timer_state.stopwatches[slot] = stopwatch;
        return slot;
    }
    return TIMER_TABLE_FULL;
}

void free_timer(int32_t slot) {
    TIMER* stopwatch = stopwatch_at(slot);
    if (stopwatch == nullptr)
        return;
    base::free_memory(stopwatch);
    timer_state.stopwatches[slot] = nullptr;
}

void reset_timer(int32_t slot) {
    if (TIMER* stopwatch = stopwatch_at(slot))
        stopwatch->start = host::clock_ms();
}

uint32_t get_timer_elapsed(int32_t slot) {
    const TIMER* stopwatch = stopwatch_at(slot);
    return stopwatch != nullptr ? host::clock_ms() - stopwatch->start : 0;
}

uint32_t lap_timer(int32_t slot) {
    TIMER* stopwatch = stopwatch_at(slot);
    if (stopwatch == nullptr)
        return 0;
    // One reading ends this lap and starts the next, so no time is lost between them.
    const uint32_t time = host::clock_ms();
    stopwatch->lap = time - stopwatch->start;
    stopwatch->start = time;
    return stopwatch->lap;
}

uint32_t get_timer_lap(int32_t slot) {
    const TIMER* stopwatch = stopwatch_at(slot);
    return stopwatch != nullptr ? stopwatch->lap : 0;
}

TIMER* init_timer(TIMER* stopwatch) {
    // Works on a TIMER the caller supplies and does not enter it in the table.
    stopwatch->start = host::clock_ms();
    stopwatch->lap = 0;
    return stopwatch;
}

void reset_timer_state() {
    // Must come before the state is overwritten, or the pointers to the heap blocks would be lost.
    for (int32_t slot = 0; slot < TIMER_SLOTS; ++slot)
        free_timer(slot);
    timer_state = TimerState{};
}

} // namespace orb::platform
