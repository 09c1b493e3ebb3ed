/*
 * Provides threads, events and critical sections behind integer handles, built on the standard
 * library. One SyncState holds a table for each kind, and a single counter numbers them all, so a
 * handle belongs to one table at most. Thread endings and event changes share one condition
 * variable: a change is made under the state's mutex and wakes all waiters, and each then checks
 * its own condition again. Waits on events follow the host clock, which may be virtual; in that
 * case waiting itself moves the clock on.
 */
#include "host/threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "host/clock.h"

namespace host {
namespace {

// Shared by the table and the running thread, so closing the handle early leaves the thread a
// valid object to mark as ended.
struct ThreadObject {
    ThreadId id = 0;
    int priority = 0;
    bool running = true;
};

struct EventObject {
    bool manual = false;
    bool set = false;
    // Counts pulses so that a waiter can tell one came during its wait, though a pulse leaves the
    // event unset.
    uint64_t pulses = 0;
};

struct SectionObject {
    std::recursive_mutex mutex;
};

// Threads and events are guarded by `mutex`; a section's own mutex is taken without it.
struct SyncState {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<Handle, std::shared_ptr<ThreadObject>> threads;
    std::map<Handle, EventObject> events;
    std::map<Handle, std::shared_ptr<SectionObject>> sections;
    Handle next_handle = 0x100;
    // Starts at 2 because 1 is the main thread's id.
    std::atomic<ThreadId> next_thread_id{2};
};

// Never destroyed: detached threads may still be ending while the process exits.
SyncState& sync() {
    static auto* state = new SyncState;
    return *state;
}

// A thread that asks to end unwinds through this, caught by the thread's own start.
struct ThreadExit {};

// 0 means no id yet; create_thread sets it in the new thread, and current_thread_id fills it in
// for others on first use.
thread_local ThreadId this_thread_id = 0;
thread_local bool this_thread_created = false;

// The caller holds the state's mutex. 0 is skipped when the counter wraps, since it stands for
// failure.
Handle next_handle(SyncState& state) {
    Handle handle = state.next_handle++;
    if (state.next_handle == 0)
        state.next_handle = 0x100;
    return handle;
}

// An auto-reset event is consumed here, so one set releases one waiter. A pulse is not consumed:
// each waiter whose count was taken before it sees a difference, say 3 against 4, and fires.
bool event_fired(EventObject& event, uint64_t pulses_seen) {
    if (event.set) {
        if (!event.manual)
            event.set = false;
        return true;
    }
    return event.pulses != pulses_seen;
}

} // namespace

Handle create_thread(std::function<void()> body, ThreadId* id) {
    SyncState& state = sync();
    auto object = std::make_shared<ThreadObject>();
    object->id = state.next_thread_id.fetch_add(1);
    Handle handle;
    {
        std::lock_guard lock(state.mutex);
        handle = next_handle(state);
        state.threads[handle] = object;
    }
    // Written before the thread starts, so the body can already read it.
    if (id != nullptr)
        *id = object->id;
    try {
        // Detached, so there is no std::thread to join; join_thread watches the running flag
        // instead.
        std::thread([object, body = std::move(body)] {
            this_thread_id = object->id;
            this_thread_created = true;
            // Catches just the exit request; any other exception leaving the body ends the
            // process.
            try {
                body();
            } catch (const ThreadExit&) {
            }
            SyncState& state = sync();
            std::lock_guard lock(state.mutex);
            // Cleared under the mutex, so a joiner cannot miss the change between its test and its
            // sleep.
            object->running = false;
            state.changed.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(state.mutex);
        state.threads.erase(handle);
        return 0;
    }
    return handle;
}

ThreadId current_thread_id() {
    // On Linux the main thread's id equals the process id. A thread not made here draws a number
    // once and keeps it.
    if (this_thread_id == 0)
        this_thread_id = (gettid() == getpid()) ? 1 : sync().next_thread_id.fetch_add(1);
    return this_thread_id;
}

ThreadId main_thread_id() {
    return 1;
}

ThreadId thread_id_of(Handle thread) {
    SyncState& state = sync();
    std::lock_guard lock(state.mutex);
    auto found = state.threads.find(thread);
    return found != state.threads.end() ? found->second->id : 0;
}

bool thread_running(Handle thread) {
    SyncState& state = sync();
    std::lock_guard lock(state.mutex);
    auto found = state.threads.find(thread);
    return found != state.threads.end() && found->second->running;
}

// An unknown or closed handle counts as ended and gives true; false means the timeout passed. The
// timeout is real time, even when the clock is virtual.
bool join_thread(Handle thread, uint32_t timeout_ms) {
    SyncState& state = sync();
    std::unique_lock lock(state.mutex);
    auto found = state.threads.find(thread);
    if (found == state.threads.end())
        return true;
    // Holds the object itself, because the handle may be closed and the table entry erased during
    // the wait.
    auto object = found->second;
    return state.changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                  [&] { return !object->running; });
}

bool set_thread_priority(Handle thread, int priority) {
    SyncState& state = sync();
    std::lock_guard lock(state.mutex);
    auto found = state.threads.find(thread);
    if (found == state.threads.end())
        return false;
    // The value is stored for get_thread_priority; the running thread is not affected.
    found->second->priority = priority;
    return true;
}

int get_thread_priority(Handle thread) {
    SyncState& state = sync();
    std::lock_guard lock(state.mutex);
    auto found = state.threads.find(thread);
    return found != state.threads.end() ? found->second->priority : 0;
}

// Unwinds to the catch in create_thread, running destructors on the way. On a thread not created
// there it simply returns, so callers must allow for that.
void exit_thread() {
    if (this_thread_created)
        throw ThreadExit{};
}

Handle create_event(bool manual_reset, bool initially_set) {
    SyncState& state = sync();
    std::lock_guard lock(state.mutex);
    const Handle handle = next_handle(state);
    state.events[handle] = EventObject{manual_reset, initially_set, 0};
    return handle;
}

namespace {
// Applies `change` to the event under the lock and wakes the waiters; false for an unknown handle.
template <typename Change> bool change_event(Handle event, Change change) {
    SyncState& state = sync();
    std::lock_guard lock(state.mutex);
    auto found = state.events.find(event);
    if (found == state.events.end())
        return false;
    change(found->second);
    state.changed.notify_all();
    return true;
}
} // namespace

bool set_event(Handle event) {
    return change_event(event, [](EventObject& e) { e.set = true; });
}

bool reset_event(Handle event) {
    return change_event(event, [](EventObject& e) { e.set = false; });
}

// Releases the waits already under way and leaves the event unset, so a wait that begins later
// does not see it.
bool pulse_event(Handle event) {
    return change_event(event, [](EventObject& e) {
        e.set = false;
        ++e.pulses;
    });
}

// Returns the index of the first event that fired. When several are ready the lowest index wins
// and the others are left as they were.
int wait_events(uint32_t count, const Handle* events, uint32_t timeout_ms) {
    SyncState& state = sync();
    std::unique_lock lock(state.mutex);
    uint64_t pulses_seen[64];
    if (count == 0 || count > 64)
        return WAIT_FAILED;
    for (uint32_t i = 0; i < count; ++i) {
        auto found = state.events.find(events[i]);
        if (found == state.events.end())
            return WAIT_FAILED;
        // Taken before the first check and under the same lock, so no pulse can slip in between.
        pulses_seen[i] = found->second.pulses;
    }
    const uint32_t start = clock_ms();
    for (;;) {
        for (uint32_t i = 0; i < count; ++i) {
            // Looked up again on each round, because the handle may have been closed while the
            // lock was released.
            auto found = state.events.find(events[i]);
            if (found == state.events.end())
                return WAIT_FAILED;
            if (event_fired(found->second, pulses_seen[i]))
                return static_cast<int>(i);
        }
        // Comes after the events are checked, so a timeout of 0 polls them once.
        if (timeout_ms != WAIT_INFINITE && clock_ms() - start >= timeout_ms)
            return WAIT_TIMED_OUT;
        // A timed wait on the virtual clock moves the clock itself, as a sleep does.
        if (timeout_ms == WAIT_INFINITE) {
            state.changed.wait(lock);
        } else if (clock_is_virtual()) {
            // The lock is let go so that other threads can change events while this one moves the
            // clock by 1 ms.
            lock.unlock();
            sleep_yield(1);
            lock.lock();
        } else
            state.changed.wait_for(lock, std::chrono::milliseconds(timeout_ms - (clock_ms() - start)));
    }
}

Handle create_critical_section() {
    SyncState& state = sync();
    std::lock_guard lock(state.mutex);
    const Handle handle = next_handle(state);
    state.sections[handle] = std::make_shared<SectionObject>();
    return handle;
}

namespace {
// Hands out a shared reference and drops the state's mutex, so a thread blocked on a section does
// not hold up the one that has to leave it.
std::shared_ptr<SectionObject> section_of(Handle section) {
    SyncState& state = sync();
    std::lock_guard lock(state.mutex);
    auto found = state.sections.find(section);
    return found != state.sections.end() ? found->second : nullptr;
}
} // namespace

// An unknown handle is ignored and nothing is locked.
void enter_critical_section(Handle section) {
    if (auto object = section_of(section))
        object->mutex.lock();
}

// False for an unknown handle as well as for a section another thread holds.
bool try_enter_critical_section(Handle section) {
    auto object = section_of(section);
    return object != nullptr && object->mutex.try_lock();
}

// The section's mutex is recursive: the owning thread leaves once for each time it entered.
void leave_critical_section(Handle section) {
    if (auto object = section_of(section))
        object->mutex.unlock();
}

// Closing a thread's handle does not stop the thread, but from then on thread_running gives false
// and join_thread true.
bool close_handle(Handle handle) {
    SyncState& state = sync();
    std::lock_guard lock(state.mutex);
    return state.threads.erase(handle) + state.events.erase(handle) + state.sections.erase(handle) != 0;
}

void sleep_yield(uint32_t ms) {
    if (!clock_is_virtual()) {
        if (ms == 0)
            std::this_thread::yield();
        else
            sleep_ms(ms);
        return;
    }
    // Virtual time jumps at once; the short real sleep gives other threads a chance to run, so a
    // polling loop does not starve them.
    advance_clock(ms);
    std::this_thread::sleep_for(std::chrono::microseconds(50));
}

} // namespace host
