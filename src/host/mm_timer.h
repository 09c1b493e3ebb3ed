// Multimedia timers: a callback run every period on a thread of its own (one-shot timers share one
// thread), paced by the host
// clock. On the virtual clock a timer fires when advance_clock passes its due time, and advance_clock
// waits until the callback has returned, so a headless run stays exactly reproducible.
#pragma once

#include <cstdint>

namespace host {

inline constexpr uint32_t TIMERR_NOERROR = 0;
inline constexpr uint32_t TIMERR_NOCANDO = 97;

inline constexpr uint32_t TIME_ONESHOT = 0;
inline constexpr uint32_t TIME_PERIODIC = 1;

// The longest delay and the coarsest period the timers accept, in milliseconds.
inline constexpr uint32_t TIMER_MAX_DELAY = 1000000;

using TimerCallback = void (*)(uint32_t timer_id, uint32_t message, uintptr_t user, uintptr_t reserved1,
                               uintptr_t reserved2);

// Requests a timer resolution; each begin needs a matching end with the same period.
uint32_t time_begin_period(uint32_t period);
uint32_t time_end_period(uint32_t period);

// Starts a timer that calls `callback` after `delay` ms, then every `delay` ms when periodic. Returns the
// timer's id, or 0 when it cannot be made. `resolution` is accepted and not needed.
uint32_t time_set_event(uint32_t delay, uint32_t resolution, TimerCallback callback, uintptr_t user,
                        uint32_t flags);

struct TimerCaps {
    uint32_t period_min = 0;
    uint32_t period_max = 0;
};
uint32_t time_get_dev_caps(TimerCaps* caps);

// Stops a timer. When its callback is running on another thread, waits until it has returned; a callback
// may kill its own timer, which then ends once the callback returns. TIMERR_NOCANDO for an unknown id.
uint32_t time_kill_event(uint32_t timer_id);

// Tests: timers alive, periods begun and not ended; make the next calls fail; kill every timer.
uint32_t live_timer_count();
uint32_t open_timer_periods();
enum class TimerCall { begin_period, set_event, dev_caps };
void fail_timer_call(TimerCall call, int count = 1);
void reset_timers();

} // namespace host
