/*
 * Turns one-shot multimedia timer firings into the library's tick count and hangs periodic work on
 * it. A live firing arms the next one, then signals three threads: the timer thread, which counts
 * ticks and calls the tick clients; the hook's thread; and a lower-priority thread with its own
 * callbacks. System tasks have no thread: whoever calls runsystemtasks, the wait loops included,
 * runs those that are due. inittimer starts the chain of firings and stoptimer ends it. The chain,
 * the client list, the hook, the low timer and the task table each have their own lock.
 */
#include "win/timer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "cmn/abort.h"
#include "cmn/cpu.h"
#include "host/clock.h"
#include "host/mm_timer.h"
#include "host/threads.h"
#include "win/threads.h"

namespace orb::win {
namespace {

constexpr const char* SOURCE = "win\\timer";
// Bounds the joins below, so that a thread that does not come back delays a stop by five seconds
// at most instead of hanging it.
constexpr uint32_t EXIT_WAIT_MS = 5000;

// The chain's words are armed and killed under `chain`; counters are atomics read by every thread.
struct TimerChain {
    std::mutex chain;
    // Is 0 while the timer is stopped or has failed to start; a firing that waits for its tick to
    // be counted also gives up on 0.
    std::atomic<int32_t> rate{0};
    bool running = false;
    // Milliseconds per tick in 16.16 fixed point: a rate of 100 gives 65536000 / 100 = 655360,
    // exactly 10 ms.
    uint32_t step = 0;
    uint32_t fraction = 0;
    // Clock time at which the next tick is owed. It advances by the step, not from the moment a
    // firing ran, so lateness does not add up.
    uint32_t due = 0;
    uint32_t period = 0;
    uint32_t event_id = 0;
    uint32_t generation = 0; // a firing of an older chain does nothing
    int32_t resyncs = 0;
    // Nested count: while it is above 0 the chain keeps firing but adds no ticks.
    std::atomic<int32_t> suspend{0};
    std::atomic<int32_t> pending{0}; // ticks fired and not yet counted
    std::atomic<uint32_t> fired{0};  // ticks handed to the thread, and of those the ones it has counted
    std::atomic<uint32_t> counted{0};
    // resettime and inittimer put this back to 0, while system_ticks runs on, so the due times of
    // system tasks stay valid.
    std::atomic<int32_t> ticks{0};
    std::atomic<int32_t> system_ticks{0};
    std::atomic<uint32_t> slow_ticks{0};
    uint32_t slow_fraction = 0;
    uint32_t slow_last = 0;
    std::atomic<int32_t> alarm{0};
    std::atomic<int32_t> last{0};
    std::atomic<uint32_t> wake{0};
    ThreadRecord thread;
    std::atomic<host::ThreadId> thread_id{0};
    std::atomic<bool> in_clients{false};
    bool exit_registered = false;

    std::mutex clients_mutex;
    TickClient clients[MAX_TICK_CLIENTS] = {};
};
TimerChain timer;

// The hook's thread creates and closes the event itself, so a nonzero event means that the thread
// is up and can be signalled.
struct TickHook {
    std::mutex mutex;
    std::atomic<void (*)()> hook{nullptr};
    std::atomic<uint32_t> event{0};
    ThreadRecord thread;
    std::atomic<bool> running{false};
    std::atomic<uint32_t> passes{0};
    std::atomic<host::ThreadId> thread_id{0};
};
TickHook tick_hook;
// Waits of 0.1 ms for the hook to keep in step with a virtual clock.
constexpr int HOOK_STEP_WAITS = 50;
// The most real time a firing on a virtual clock waits for the timer thread to count it. Counting takes
// no lock a firing could hold, so only a starved thread takes long: the bound is for a thread that never
// comes back, and is generous because a loaded machine may leave a thread unscheduled for a long while.
constexpr auto COUNT_STEP_LIMIT = std::chrono::seconds(2);

struct LowTimer {
    std::mutex mutex; // the slots, and starting and stopping
    // Nonzero also marks the low timer as started; swapping it to 0 is what tells the thread to
    // end.
    std::atomic<uint32_t> section{0};
    std::atomic<uint32_t> event{0};
    // Kept packed from the front, so the first null ends the list.
    TickClient callbacks[MAX_TICK_CLIENTS] = {};
    ThreadRecord thread;
    std::atomic<bool> running{false};
    bool exit_registered = false;
};
LowTimer low;

// Due times are in system ticks. A slot is busy while its function runs, so that a pass started
// from inside that function skips it.
struct TaskSlot {
    SystemTask function = nullptr;
    int32_t period = 0;
    int32_t due = 0;
    bool busy = false;
};
struct SystemTasks {
    std::recursive_mutex mutex;
    TaskSlot slots[MAX_SYSTEM_TASKS];
    std::atomic<int32_t> depth{0};
    int32_t last_run = -1;
};
SystemTasks tasks;

void fire(uint32_t, uint32_t, uintptr_t generation, uintptr_t, uintptr_t);

// Arms the next firing. Called with the chain's lock held.
void arm_next() {
    // The fraction carries the part of a millisecond a delay cannot express. At a rate of 60 the
    // step is 1092266, or 16 ms and 43690/65536: the first tick moves the due time by 16 and keeps
    // 43690, the second sums to 1135956 and moves it by 17.
    const uint32_t sum = timer.step + timer.fraction;
    timer.fraction = sum & 0xFFFF;
    timer.due += sum >> 16;
    if (!timer.running)
        return;
    const uint32_t now = host::clock_ms();
    // The signed difference makes a due time already passed negative, even across a wrap of the
    // clock.
    int32_t delay = static_cast<int32_t>(timer.due - now - 1);
    if (delay < 1) {
        // A short delay is made up by firings 1 ms apart, a long one is dropped. With 5000 due at
        // 5300 the delay is -301 and becomes 1, the due time staying behind; at 6100 it is -1101,
        // so the due time jumps to 6101.
        if (delay < -1000) {
            timer.due = now + 1;
            ++timer.resyncs;
        }
        delay = 1;
    }
    timer.event_id = host::time_set_event(static_cast<uint32_t>(delay), timer.period, fire, timer.generation,
                                          host::TIME_ONESHOT);
    // With no next firing the chain is over, so it is marked stopped and the timer period given
    // back here; stoptimer does that only for a chain still running.
    if (timer.event_id == 0) {
        timer.rate = 0;
        timer.running = false;
        host::time_end_period(timer.period);
    }
}

void wake_threads() {
    // Suspension holds back only the ticks: the hook and the low timer below are signalled all the
    // same.
    if (timer.suspend.load() <= 0) {
        // This firing's own number in the sequence; the wait below compares it with the counted
        // ticks by signed difference, which survives a wrap.
        const uint32_t fired = ++timer.fired;
        ++timer.pending;
        if (const uint32_t event = timer.wake.load())
            setevent(event);
        // A virtual clock moves as fast as the thread advancing it, far ahead of a timer thread a busy
        // machine has not run yet: the firing waits until its tick is counted, so the count read after an
        // advance is the count of the ticks the advance went past (the start-up's wait for the first
        // tick, measured on that clock, would otherwise give up after a few real milliseconds).
        if (host::clock_is_virtual() && host::current_thread_id() != timer.thread_id.load()) {
            const auto limit = std::chrono::steady_clock::now() + COUNT_STEP_LIMIT;
            while (static_cast<int32_t>(timer.counted.load() - fired) < 0 && timer.rate.load() != 0 &&
                   !timer.in_clients.load() && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    }
    // The pass count is read before the event is set, so a pass that ends at once is still
    // noticed.
    if (const uint32_t event = tick_hook.event.load()) {
        const uint32_t before = tick_hook.passes.load();
        setevent(event);
        // A virtual clock moves as fast as the thread advancing it: the hook (the sound's service) is given
        // a bounded real while to keep in step, so that what it reports follows the clock as on a real one.
        if (host::clock_is_virtual() && host::current_thread_id() != tick_hook.thread_id.load())
            for (int waited = 0;
                 waited < HOOK_STEP_WAITS && tick_hook.passes.load() == before && tick_hook.running.load();
                 ++waited)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    signallowtimer();
}

void fire(uint32_t, uint32_t, uintptr_t generation, uintptr_t, uintptr_t) {
    {
        std::lock_guard lock(timer.chain);
        // A firing already under way when the timer was stopped or restarted ends here; otherwise
        // it would arm a second chain beside the new one.
        if (generation != timer.generation || !timer.running)
            return;
        arm_next();
    }
    // Must come after the lock is released: the timer thread takes that lock before it counts, and
    // on a virtual clock this call waits for the count.
    wake_threads();
}

void timer_thread() {
    const uint32_t event = timer.wake.load();
    timer.thread_id = host::current_thread_id();
    for (;;) {
        waitevent(event);
        bool running;
        {
            std::lock_guard lock(timer.chain);
            running = timer.running;
        }
        if (!running)
            break;
        // Several sets of the event can merge into one wake, so the number of ticks comes from
        // here and not from the number of wakes.
        const int32_t fired = timer.pending.exchange(0);
        for (int32_t i = 0; i < fired; ++i) {
            ++timer.ticks;
            ++timer.system_ticks;
            const uint32_t now = host::clock_ms();
            // Slow ticks come from elapsed clock time, not from the rate: each millisecond adds
            // 1193, and every 65536 make one. After 55 ms the sum is 65615, which gives one slow
            // tick and leaves 79.
            timer.slow_fraction += (now - timer.slow_last) * 1193;
            timer.slow_last = now;
            if (timer.slow_fraction > 65535) {
                timer.slow_ticks += timer.slow_fraction >> 16;
                timer.slow_fraction &= 0xFFFF;
            }
            // Counted before the clients run, so a firing waiting for this tick is let go without
            // waiting for their code.
            ++timer.counted;
            TickClient clients[MAX_TICK_CLIENTS];
            {
                // The clients are called from a copy, without the lock, because they may call
                // addtimer or removetimer, which take it. A client removed during the tick can
                // therefore still get one more call.
                std::lock_guard lock(timer.clients_mutex);
                std::copy(std::begin(timer.clients), std::end(timer.clients), clients);
            }
            // A client may wait on a thread that is firing the clock: that firing does not wait for us.
            timer.in_clients = std::any_of(std::begin(clients), std::end(clients),
                                           [](TickClient client) { return client != nullptr; });
            for (TickClient client : clients)
                if (client != nullptr)
                    client();
            timer.in_clients = false;
        }
    }
}

void tick_hook_thread() {
    const uint32_t event = createevent();
    tick_hook.thread_id = host::current_thread_id();
    // Published after the thread's id, so a firing that sees the event also finds the right id and
    // does not wait for a pass on the hook's own thread.
    tick_hook.event = event;
    // The hook runs once before the first signal. It is read again on each pass, so a replacement
    // takes effect without a new thread and null ends the loop.
    while (void (*hook)() = tick_hook.hook.load()) {
        hook();
        ++tick_hook.passes;
        waitevent(event);
    }
    tick_hook.event = 0;
    closeevent(event);
    tick_hook.running = false;
}

void low_timer_thread() {
    const uint32_t event = low.event.load();
    for (;;) {
        waitevent(event);
        const uint32_t section = low.section.load();
        if (section == 0)
            break;
        // Held for the whole pass, so that stop_low_timer can wait for the callbacks to finish.
        entercritsec(section);
        TickClient callbacks[MAX_TICK_CLIENTS];
        {
            std::lock_guard lock(low.mutex);
            std::copy(std::begin(low.callbacks), std::end(low.callbacks), callbacks);
        }
        for (TickClient callback : callbacks) {
            if (callback == nullptr)
                break;
            callback();
        }
        leavecritsec(section);
    }
    low.running = false;
}

// Only the caller that swaps out a nonzero section goes on to tear down, so repeated calls, or one
// at exit after an earlier stop, do nothing.
void stop_low_timer() {
    uint32_t section;
    {
        std::lock_guard lock(low.mutex);
        section = low.section.exchange(0);
    }
    if (section == 0)
        return;
    entercritsec(section);
    // The section word is already 0, so this wake makes the thread leave its loop.
    setevent(low.event.load());
    leavecritsec(section);
    // A callback may bring the low thread itself here, and a thread cannot wait for its own end.
    if (!isthread(&low.thread))
        host::join_thread(low.thread.handle, EXIT_WAIT_MS);
    freecritsec(section);
    closeevent(low.event.exchange(0));
}

void clear_tick_clients() {
    cleartimers();
}

} // namespace

// Restarts from scratch whatever was running. Failures go to LIBABORT and, where that returns,
// leave the rate at 0, which timerrate reports.
void inittimer(int32_t rate) {
    stoptimer();
    if (rate == 0)
        rate = 100;
    if (rate < 1 || rate > 10000) {
        LIBABORT(SOURCE, "inittimer - BAD TIMER FREQUENCY SPECIFIED %d\n", rate);
        rate = 100;
    }
    host::TimerCaps caps;
    {
        std::lock_guard lock(timer.chain);
        timer.step = 65536000u / static_cast<uint32_t>(rate);
        timer.fraction = 0;
        timer.ticks = 0;
        timer.slow_ticks = 0;
        timer.pending = 0;
        // The fired number is not reset, so the counted one is brought level with it; ticks an old
        // chain left uncounted would otherwise hold up the first firing on a virtual clock.
        timer.counted = timer.fired.load();
    }
    if (host::time_get_dev_caps(&caps) != host::TIMERR_NOERROR) {
        LIBABORT(SOURCE, "inittimer - MULTIMEDIA TIMER NOT FOUND.\n");
        timer.rate = 0;
        return;
    }
    timer.period = 1;
    // The step must be at least one millisecond, so although the check above lets 10000 through,
    // the real ceiling is 1000: that gives exactly 65536, while 1001 gives 65470 and is refused.
    if (65536u > timer.step) {
        LIBABORT(SOURCE, "inittimer - MULTIMEDIA TIMER CANNOT SUPPORT THIS FREQUENCY.\n");
        timer.rate = 0;
        return;
    }
    {
        std::lock_guard lock(timer.chain);
        timer.running = true; // the thread waits for its first tick
    }
    timer.wake = createevent();
    if (createthread(timer_thread, 0, 2, 0, &timer.thread) == 0) {
        std::lock_guard lock(timer.chain);
        timer.running = false;
        LIBABORT(SOURCE, "inittimer - FAILED TO CREATE TIMER THREAD.\n");
        timer.rate = 0;
        return;
    }
    if (host::time_begin_period(1) != host::TIMERR_NOERROR) {
        {
            std::lock_guard lock(timer.chain);
            timer.running = false;
        }
        timer.rate = 0;
        setevent(timer.wake.load());
        host::join_thread(timer.thread.handle, EXIT_WAIT_MS);
        LIBABORT(SOURCE, "inittimer - FAILED TO INITIALIZE MULTIMEDIA TIMER.\n");
        return;
    }
    if (!timer.exit_registered) {
        timer.exit_registered = true;
        cmn::libatexit(stoptimer);
    }
    timer.slow_last = host::clock_ms();
    // Set before arming, because arm_next puts it back to 0 when it cannot set an event and the
    // check at the end relies on that.
    timer.rate = rate;
    ++timer.suspend;
    {
        std::lock_guard lock(timer.chain);
        timer.due = host::clock_ms();
        timer.running = true;
        arm_next();
    }
    --timer.suspend;

    const int32_t start = gettime();
    const uint32_t started = host::clock_ms();
    while (gettime() == start && host::clock_ms() - started < static_cast<uint32_t>(rate) * 5)
        sleepthread(1);
    // No tick came in time: stoptimer sets the rate to 0, which the next test takes as failure.
    if (gettime() == start)
        stoptimer();
    if (timer.rate.load() == 0)
        LIBABORT(SOURCE, "inittimer - FAILED TO INITIALIZE WINDOWS MULTIMEDIA TIMER, TRY RE-RUNNING.\n");
    else
        cmn::aborttimerhook = clear_tick_clients;
}

// Safe to call when nothing runs: the teardown is skipped, but the suspend count and the abort
// hook are still cleared, and inittimer relies on this for a fresh start.
void stoptimer() {
    uint32_t armed = 0;
    bool was_running;
    {
        std::lock_guard lock(timer.chain);
        was_running = timer.running;
        if (was_running) {
            // Also releases a firing that is waiting for its tick to be counted: the thread leaves
            // without counting once running is false.
            timer.rate = 0;
            timer.running = false;
            ++timer.generation;
            armed = timer.event_id;
            timer.event_id = 0;
        }
    }
    if (was_running) {
        // Killed outside the lock: a firing in progress waits for it, then finds the chain stopped.
        if (armed != 0)
            host::time_kill_event(armed);
        host::time_end_period(1);
        // Comes after running is cleared, so the thread wakes, sees the flag and ends; the event
        // is closed only after the join.
        setevent(timer.wake.load());
        host::join_thread(timer.thread.handle, EXIT_WAIT_MS);
        closeevent(timer.wake.exchange(0));
    }
    std::lock_guard lock(timer.chain);
    timer.fraction = 0;
    timer.suspend = 0;
    timer.period = 0;
    timer.event_id = 0;
    cmn::aborttimerhook = nullptr;
}

int32_t timerrate() {
    return timer.rate.load();
}

int32_t gettime() {
    return timer.ticks.load();
}

int32_t elapsedtime(int32_t since) {
    return gettime() - since;
}

// Gives the ticks since the previous call. There is a single mark for the whole program, so two
// callers split the time between them.
int32_t deltatime() {
    const int32_t now = gettime();
    return now - timer.last.exchange(now);
}

void resettime() {
    timer.ticks = 0;
    timer.alarm = 0;
    timer.last = 0;
}

void setalarm(int32_t ticks) {
    timer.alarm = gettime() + ticks;
}

// The difference is tested instead of the values, so the answer holds when the count wraps. With
// no alarm set the mark is 0 and counts as reached.
int32_t alarmreached() {
    return gettime() - timer.alarm.load() >= 0 ? 1 : 0;
}

// Needs a running, unsuspended timer, or a system task that changes the alarm or the count, to
// come to an end; the same holds for the tick waits below.
void waitalarm() {
    while (!alarmreached()) {
        runsystemtasks(0, 0);
        sleepthread(1);
    }
}

// Returns how far the wait overshot: a wait of 10 begun at tick 100 and noticed at 112 returns 2.
int32_t waitticks(int32_t ticks) {
    const int32_t start = gettime();
    while (gettime() - start < ticks) {
        runsystemtasks(0, 0);
        sleepthread(1);
    }
    return gettime() - start - ticks;
}

// Like waitticks, but ends early with the first nonzero result of a task pass; 0 means the full
// time went by.
int32_t waittasks(int32_t ticks) {
    const int32_t start = gettime();
    int32_t result = 0;
    while (gettime() - start < ticks) {
        result |= runsystemtasks(0, 0);
        if (result != 0)
            break;
        sleepthread(1);
    }
    return result;
}

void suspendtimer() {
    ++timer.suspend;
}

// The exchange is retried until it succeeds or the count is 0, so a resume without a matching
// suspend, or after stoptimer cleared the count, cannot take it below 0.
void resumetimer() {
    int32_t count = timer.suspend.load();
    while (count > 0 && !timer.suspend.compare_exchange_weak(count, count - 1)) {
    }
}

uint32_t gettickms() {
    return host::clock_ms();
}

uint32_t getslowticks() {
    return timer.slow_ticks.load();
}

void settickhook(void (*hook)()) {
    std::lock_guard lock(tick_hook.mutex);
    tick_hook.hook = hook;
    if (hook != nullptr && !tick_hook.running.load()) {
        tick_hook.running = true;
        if (createthread(tick_hook_thread, 0, 3, 0, &tick_hook.thread) == 0) {
            tick_hook.running = false;
            return;
        }
        // Waits until the thread has published its event, so that firings after this call returns
        // can reach the hook.
        while (tick_hook.event.load() == 0 && tick_hook.running.load())
            host::sleep_yield(0);
    } else if (hook == nullptr && tick_hook.running.load()) {
        // The hook is already null, so the wake makes the thread leave its loop.
        if (const uint32_t event = tick_hook.event.load())
            setevent(event);
        host::join_thread(tick_hook.thread.handle, EXIT_WAIT_MS);
    }
}

void addtimer(TickClient client) {
    std::unique_lock lock(timer.clients_mutex);
    for (TickClient present : timer.clients)
        if (present == client)
            return;
    for (TickClient& slot : timer.clients) {
        if (slot == nullptr) {
            slot = client;
            return;
        }
    }
    // Released first, so that cleartimers, which cmn::aborttimerhook leads to, can take the lock
    // during the abort.
    lock.unlock();
    LIBABORT(SOURCE, "addtimer - LIST FULL\n");
}

// Leaves a gap and moves nobody; addtimer fills the first gap, so the calling order is that of the
// slots and not of registration.
void removetimer(TickClient client) {
    std::lock_guard lock(timer.clients_mutex);
    for (TickClient& slot : timer.clients)
        if (slot == client)
            slot = nullptr;
}

void cleartimers() {
    std::lock_guard lock(timer.clients_mutex);
    for (TickClient& slot : timer.clients)
        slot = nullptr;
}

int32_t counttimers() {
    std::lock_guard lock(timer.clients_mutex);
    int32_t count = 0;
    for (TickClient slot : timer.clients)
        count += slot != nullptr;
    return count;
}

void wininittimer() {
    std::lock_guard lock(low.mutex);
    if (low.section.load() != 0)
        return;
    if (!low.exit_registered) {
        low.exit_registered = true;
        cmn::libatexit(stop_low_timer);
    }
    low.section = createcritsec();
    low.event = createevent();
    low.running = true;
    if (createthread(low_timer_thread, 0, 1, 0, &low.thread) == 0) {
        low.running = false;
        freecritsec(low.section.exchange(0));
        closeevent(low.event.exchange(0));
        LIBABORT(SOURCE, "wininittimer - FAILED TO CREATE SECONDARY TIMER`S THREAD.\n");
    }
}

void addlowtimer(TickClient callback) {
    // Called before locking, since it takes the same non-recursive mutex.
    wininittimer();
    std::lock_guard lock(low.mutex);
    for (TickClient& slot : low.callbacks) {
        if (slot == callback)
            return;
        if (slot == nullptr) {
            slot = callback;
            return;
        }
    }
}

void removelowtimer(TickClient callback) {
    bool empty;
    {
        std::lock_guard lock(low.mutex);
        for (int32_t i = 0; i < MAX_TICK_CLIENTS; ++i) {
            if (low.callbacks[i] != callback)
                continue;
            // Closes the gap, because the thread stops at the first null: A, B, C without A
            // becomes B, C, null.
            for (int32_t j = i; j + 1 < MAX_TICK_CLIENTS; ++j)
                low.callbacks[j] = low.callbacks[j + 1];
            low.callbacks[MAX_TICK_CLIENTS - 1] = nullptr;
            break;
        }
        empty = low.callbacks[0] == nullptr;
    }
    // The last callback takes the thread with it; addlowtimer starts it again. This runs outside
    // the lock because stop_low_timer takes it.
    if (empty)
        stop_low_timer();
}

void signallowtimer() {
    if (const uint32_t event = low.event.load())
        setevent(event);
}

// Adding a task already in the table reuses its slot with the new period and a due time counted
// from now. The delay is in system ticks.
void addsystemtask(SystemTask task, int32_t period, int32_t delay) {
    std::unique_lock lock(tasks.mutex);
    const int32_t depth = tasks.depth++;
    TaskSlot* chosen = nullptr;
    for (TaskSlot& slot : tasks.slots)
        if (slot.function == task)
            chosen = &slot;
    if (chosen == nullptr) {
        int32_t skip = depth;
        for (TaskSlot& slot : tasks.slots) {
            if (slot.function != nullptr)
                continue;
            if (skip-- > 0)
                continue;
            chosen = &slot;
            break;
        }
    }
    if (chosen == nullptr) {
        --tasks.depth;
        lock.unlock();
        LIBABORT(SOURCE, "addsystemtask - LIST FULL\n");
        return;
    }
    *chosen = TaskSlot{task, period, timer.system_ticks.load() + delay, false};
    --tasks.depth;
}

void removesystemtask(SystemTask task) {
    std::lock_guard lock(tasks.mutex);
    for (TaskSlot& slot : tasks.slots) {
        if (slot.function == task) {
            slot = TaskSlot{};
            return;
        }
    }
}

int32_t runsystemtasks(int32_t, int32_t argument) {
    std::unique_lock lock(tasks.mutex);
    const int32_t now = timer.system_ticks.load();
    // At most one pass per system tick: a second call within the same tick returns 0 without
    // looking at the tasks.
    if (now == tasks.last_run)
        return 0;
    tasks.last_run = now;
    int32_t result = 0;
    for (TaskSlot& slot : tasks.slots) {
        if (slot.function == nullptr || slot.busy || now - slot.due < 0)
            continue;
        const SystemTask function = slot.function;
        const int32_t late = now - slot.due;
        slot.busy = true;
        // The table's lock is let go while a task runs: a task may wait, or change the table.
        lock.unlock();
        const int32_t outcome = function(argument, late);
        lock.lock();
        result |= outcome;
        // The task may have removed itself while the lock was free; its slot may then be empty or
        // hold another task and must be left alone.
        if (slot.function == function) {
            // The period counts from the end of the run, so missed runs do not pile up: due at 100
            // with period 5, run at 103 (3 late) and finished at 104, it is next due at 109.
            slot.due = timer.system_ticks.load() + slot.period;
            slot.busy = false;
        }
    }
    return result;
}

int32_t systemticks() {
    return timer.system_ticks.load();
}

// Taken under the chain's lock, so the step, fraction and due time belong to the same firing.
TimerState timerstate() {
    std::lock_guard lock(timer.chain);
    return TimerState{timer.rate.load(), timer.running ? 1 : 0, timer.step,    timer.fraction,
                      timer.due,         timer.period,          timer.resyncs, timer.suspend.load()};
}

bool tickhookrunning() {
    return tick_hook.running.load();
}

bool lowtimerrunning() {
    return low.running.load();
}

// The threads are stopped before the tables are emptied, and stop_low_timer must run before
// low.mutex is taken here because it locks it too.
void resettimers() {
    stoptimer();
    settickhook(nullptr);
    stop_low_timer();
    cleartimers();
    {
        std::lock_guard lock(low.mutex);
        for (TickClient& slot : low.callbacks)
            slot = nullptr;
    }
    std::lock_guard lock(tasks.mutex);
    for (TaskSlot& slot : tasks.slots)
        slot = TaskSlot{};
    // System ticks are not reset, so this lets the next pass run even if no tick has come since
    // the last one.
    tasks.last_run = -1;
    std::lock_guard chain(timer.chain);
    timer.resyncs = 0;
    timer.ticks = 0;
    timer.step = 0;
}

} // namespace orb::win
