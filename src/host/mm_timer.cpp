#include "host/mm_timer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/clock.h"

namespace host {
namespace {

struct Timer {
    uint32_t id = 0;
    uint32_t delay = 0;
    bool periodic = false;
    TimerCallback callback = nullptr;
    uintptr_t user = 0;

    // Everything below is guarded by `mutex`.
    std::mutex mutex;
    std::condition_variable changed;
    uint32_t due = 0;
    bool killed = false;
    bool fire_requested = false;
    bool running = false;
    uint64_t fired = 0;
    std::thread::id thread_id;
};

struct TimerRegistry {
    std::mutex mutex;
    std::map<uint32_t, std::shared_ptr<Timer>> timers;
    uint32_t next_id = 1;
    std::map<uint32_t, uint32_t> periods;
    int fail_begin_period = 0;
    int fail_set_event = 0;
    // Serialises the virtual clock's firing of timers.
    std::mutex hook_mutex;
};

// Never destroyed: timer threads may still be finishing while the process ends.
TimerRegistry& registry() {
    static auto* instance = new TimerRegistry;
    return *instance;
}

bool due_by(uint32_t due, uint32_t now) {
    return static_cast<int32_t>(now - due) >= 0;
}

void forget_timer(uint32_t id) {
    TimerRegistry& reg = registry();
    std::lock_guard lock(reg.mutex);
    reg.timers.erase(id);
}

// The timer's own thread: runs the callback whenever a firing is requested. On the real clock it requests
// its own firings; on the virtual clock the clock hook does.
void run_timer(std::shared_ptr<Timer> timer) {
    std::unique_lock lock(timer->mutex);
    for (;;) {
        if (timer->killed)
            break;
        if (timer->fire_requested) {
            timer->fire_requested = false;
            timer->running = true;
            lock.unlock();
            timer->callback(timer->id, 0, timer->user, 0, 0);
            lock.lock();
            timer->running = false;
            ++timer->fired;
            if (!timer->periodic)
                timer->killed = true;
            timer->changed.notify_all();
            continue;
        }
        if (clock_is_virtual()) {
            // The clock hook wakes us; the timeout only notices a switch back to the real clock.
            timer->changed.wait_for(lock, std::chrono::milliseconds(20));
            continue;
        }
        const uint32_t now = clock_ms();
        const int32_t left = static_cast<int32_t>(timer->due - now);
        if (left <= 0) {
            timer->fire_requested = true;
            timer->due += timer->delay;
            // After a long stall, carry on from now rather than firing a burst of late periods.
            if (due_by(timer->due, now))
                timer->due = now + timer->delay;
            continue;
        }
        timer->changed.wait_for(lock, std::chrono::milliseconds(left));
    }
    lock.unlock();
    if (!timer->periodic)
        forget_timer(timer->id);
}

std::vector<std::shared_ptr<Timer>> snapshot() {
    TimerRegistry& reg = registry();
    std::lock_guard lock(reg.mutex);
    std::vector<std::shared_ptr<Timer>> timers;
    for (auto& [id, timer] : reg.timers)
        timers.push_back(timer);
    return timers;
}

// Fires the timers due at `now` on their threads, one at a time, each waited for.
uint32_t fire_due_timers(uint32_t now) {
    TimerRegistry& reg = registry();
    std::unique_lock hook_lock(reg.hook_mutex, std::try_to_lock);
    if (!hook_lock.owns_lock())
        return 0;
    std::vector<std::pair<uint32_t, std::shared_ptr<Timer>>> due;
    for (auto& timer : snapshot()) {
        std::lock_guard lock(timer->mutex);
        // A callback that advances the clock must not wait for itself.
        if (!timer->killed && timer->thread_id != std::this_thread::get_id() && due_by(timer->due, now))
            due.emplace_back(timer->due - now, timer);
    }
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        return static_cast<int32_t>(a.first) < static_cast<int32_t>(b.first);
    });
    for (auto& entry : due) {
        const auto& timer = entry.second;
        std::unique_lock lock(timer->mutex);
        if (timer->killed)
            continue;
        const uint64_t before = timer->fired;
        timer->fire_requested = true;
        timer->due += timer->delay;
        if (due_by(timer->due, now))
            timer->due = now + timer->delay;
        timer->changed.notify_all();
        // A callback that kills its own timer is still waited for: it may go on working after the kill.
        timer->changed.wait(lock,
                            [&] { return timer->fired != before || (timer->killed && !timer->running); });
    }
    uint32_t until_next = 0;
    for (auto& timer : snapshot()) {
        std::lock_guard lock(timer->mutex);
        if (timer->killed)
            continue;
        const uint32_t left = due_by(timer->due, now) ? 1 : timer->due - now;
        if (until_next == 0 || left < until_next)
            until_next = left;
    }
    return until_next;
}

} // namespace

uint32_t time_begin_period(uint32_t period) {
    TimerRegistry& reg = registry();
    std::lock_guard lock(reg.mutex);
    if (reg.fail_begin_period > 0) {
        --reg.fail_begin_period;
        return TIMERR_NOCANDO;
    }
    if (period == 0 || period > TIMER_MAX_DELAY)
        return TIMERR_NOCANDO;
    ++reg.periods[period];
    return TIMERR_NOERROR;
}

uint32_t time_end_period(uint32_t period) {
    TimerRegistry& reg = registry();
    std::lock_guard lock(reg.mutex);
    auto found = reg.periods.find(period);
    if (found == reg.periods.end() || found->second == 0)
        return TIMERR_NOCANDO;
    if (--found->second == 0)
        reg.periods.erase(found);
    return TIMERR_NOERROR;
}

uint32_t time_set_event(uint32_t delay, uint32_t /*resolution*/, TimerCallback callback, uintptr_t user,
                        uint32_t flags) {
    static std::once_flag hook_installed;
    std::call_once(hook_installed, [] { set_clock_hook(fire_due_timers); });
    if (delay == 0 || delay > TIMER_MAX_DELAY || callback == nullptr)
        return 0;
    TimerRegistry& reg = registry();
    auto timer = std::make_shared<Timer>();
    {
        std::lock_guard lock(reg.mutex);
        if (reg.fail_set_event > 0) {
            --reg.fail_set_event;
            return 0;
        }
        timer->id = reg.next_id++;
        if (reg.next_id == 0)
            reg.next_id = 1;
        timer->delay = delay;
        timer->periodic = (flags & TIME_PERIODIC) != 0;
        timer->callback = callback;
        timer->user = user;
        timer->due = clock_ms() + delay;
        reg.timers[timer->id] = timer;
    }
    // The thread's id is known before it can fire, so a callback can tell that it kills its own timer.
    std::unique_lock start_lock(timer->mutex);
    std::thread thread(run_timer, timer);
    timer->thread_id = thread.get_id();
    thread.detach();
    return timer->id;
}

uint32_t time_kill_event(uint32_t timer_id) {
    std::shared_ptr<Timer> timer;
    {
        TimerRegistry& reg = registry();
        std::lock_guard lock(reg.mutex);
        auto found = reg.timers.find(timer_id);
        if (found == reg.timers.end())
            return TIMERR_NOCANDO;
        timer = found->second;
        reg.timers.erase(found);
    }
    std::unique_lock lock(timer->mutex);
    const bool was_killed = timer->killed;
    timer->killed = true;
    timer->changed.notify_all();
    if (timer->thread_id != std::this_thread::get_id())
        timer->changed.wait(lock, [&] { return !timer->running; });
    return was_killed ? TIMERR_NOCANDO : TIMERR_NOERROR;
}

uint32_t live_timer_count() {
    uint32_t count = 0;
    for (auto& timer : snapshot()) {
        std::lock_guard lock(timer->mutex);
        count += timer->killed ? 0 : 1;
    }
    return count;
}

uint32_t open_timer_periods() {
    TimerRegistry& reg = registry();
    std::lock_guard lock(reg.mutex);
    uint32_t count = 0;
    for (auto& [period, begun] : reg.periods)
        count += begun;
    return count;
}

void fail_timer_call(TimerCall call, int count) {
    TimerRegistry& reg = registry();
    std::lock_guard lock(reg.mutex);
    (call == TimerCall::begin_period ? reg.fail_begin_period : reg.fail_set_event) = count;
}

void reset_timers() {
    for (auto& timer : snapshot())
        time_kill_event(timer->id);
    TimerRegistry& reg = registry();
    std::lock_guard lock(reg.mutex);
    reg.periods.clear();
    reg.fail_begin_period = 0;
    reg.fail_set_event = 0;
}

} // namespace host
