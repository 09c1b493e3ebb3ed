// Threads, events and critical sections for code that runs on threads of its own. Every object is named
// by a 32-bit handle (never a pointer), so records that keep handles in 32-bit words stay as they are.
// Waits with a time-out count host-clock time; on the virtual clock a timed wait moves the clock itself,
// a millisecond at a time, as a sleep does.
#pragma once

#include <cstdint>
#include <functional>

namespace host {

using Handle = uint32_t;
using ThreadId = uint32_t;

inline constexpr uint32_t WAIT_INFINITE = 0xFFFFFFFF;
inline constexpr int WAIT_TIMED_OUT = -1;
inline constexpr int WAIT_FAILED = -2;

// Threads. The body runs on a new thread; the handle stays valid (reporting the thread ended) until
// closed. Priorities are only recorded: a normal user cannot change them on Linux.
Handle create_thread(std::function<void()> body, ThreadId* id = nullptr);
ThreadId current_thread_id();
// The process's first thread.
ThreadId main_thread_id();
ThreadId thread_id_of(Handle thread);
bool thread_running(Handle thread);
// Waits, in real time, at most `timeout_ms` for the thread to end; true when it has.
bool join_thread(Handle thread, uint32_t timeout_ms);
bool set_thread_priority(Handle thread, int priority);
int get_thread_priority(Handle thread);
// Ends the calling thread created by create_thread (its stack unwinds); a no-op on other threads.
void exit_thread();

// Events: auto-reset (one waiter takes the signal) or manual-reset (stays set until reset).
Handle create_event(bool manual_reset, bool initially_set = false);
bool set_event(Handle event);
bool reset_event(Handle event);
// Wakes whoever waits now and leaves the event reset.
bool pulse_event(Handle event);
// The index of an event that fired, WAIT_TIMED_OUT or WAIT_FAILED (an unknown handle).
int wait_events(uint32_t count, const Handle* events, uint32_t timeout_ms);

// Recursive critical sections.
Handle create_critical_section();
void enter_critical_section(Handle section);
bool try_enter_critical_section(Handle section);
void leave_critical_section(Handle section);

// Closes any handle of this module (a thread's handle, an event, a critical section).
bool close_handle(Handle handle);

// Waits `ms` of clock time and gives the processor away, so that a loop polling for another thread's
// work on the virtual clock does not spin.
void sleep_yield(uint32_t ms);

} // namespace host
