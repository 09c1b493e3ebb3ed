/*
 * Checks timers whose callbacks run on threads of their own. Most tests move a virtual clock by
 * hand and compare the times at which the callback ran; one uses the real clock to catch a
 * callback in the middle of its work. The callbacks write to shared globals, which the fixture
 * clears after it has reset the timers. The remaining checks cover period requests and failures
 * made to order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "host/clock.h"
#include "host/mm_timer.h"
#include "support/child_process.h"

namespace {

// Filled by the timer threads and read by the test, so writers take the mutex. Times and threads
// grow together, one entry a call.
struct Calls {
    std::mutex mutex;
    std::vector<uint32_t> times;
    std::vector<std::thread::id> threads;
    uint32_t kill_at = 0; // a call at this count kills its own timer
};
Calls calls;

// Runs on the timer's thread. The count is taken over all timers together, and a kill_at of 0
// never matches because an entry has just been added. The kill comes from inside the callback, so
// it has to return without waiting for this call to end.
void record_call(uint32_t id, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
    std::lock_guard lock(calls.mutex);
    calls.times.push_back(host::clock_ms());
    calls.threads.push_back(std::this_thread::get_id());
    if (calls.times.size() == calls.kill_at) {
        EXPECT_EQ(host::time_kill_event(id), host::TIMERR_NOERROR);
    }
}

class MultimediaTimer : public testing::Test {
protected:
    void SetUp() override {
        host::reset_timers();
        host::use_virtual_clock(5000);
        std::lock_guard lock(calls.mutex);
        calls.times.clear();
        calls.threads.clear();
        calls.kill_at = 0;
    }
    void TearDown() override {
        host::reset_timers();
        host::use_virtual_clock(0);
    }
};

TEST_F(MultimediaTimer, PeriodicTimerFiresAtEachDueTimeOnItsOwnThread) {
    const uint32_t id = host::time_set_event(200, 10, record_call, 0, host::TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    host::advance_clock(199);
    EXPECT_TRUE(calls.times.empty());
    // 5199 + 801 = 6000, and the timer due exactly then still fires.
    host::advance_clock(801); // one big step still stops at every due time
    EXPECT_EQ(calls.times, (std::vector<uint32_t>{5200, 5400, 5600, 5800, 6000}));
    for (auto thread : calls.threads)
        EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(host::time_kill_event(id), host::TIMERR_NOERROR);
    // The id is used up by the first kill.
    EXPECT_EQ(host::time_kill_event(id), host::TIMERR_NOCANDO);
    host::advance_clock(1000);
    EXPECT_EQ(calls.times.size(), 5u);
}

TEST_F(MultimediaTimer, OneShotAndSelfKillEndTheirTimers) {
    ASSERT_NE(host::time_set_event(50, 10, record_call, 0, host::TIME_ONESHOT), 0u);
    // Set before the clock moves. The one-shot's call counts too, so the periodic timer dies on
    // its own second call.
    calls.kill_at = 3;
    ASSERT_NE(host::time_set_event(100, 10, record_call, 0, host::TIME_PERIODIC), 0u);
    host::advance_clock(1000);
    // The one-shot at 5050, then the periodic one until the third call of all killed it.
    EXPECT_EQ(calls.times, (std::vector<uint32_t>{5050, 5100, 5200}));
    // The ended timers' threads leave in their own time.
    orbtest::wait_unless_hung([] { return host::live_timer_count() == 0; }, 5000);
    EXPECT_EQ(host::live_timer_count(), 0u);
}

// 0 before the callback, 1 while it sleeps, 2 when it has finished.
std::atomic<int> slow_stage{0};
void slow_call(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
    slow_stage = 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    slow_stage = 2;
}

TEST_F(MultimediaTimer, KillWaitsForARunningCallback) {
    // The callback has to run while this thread goes on to the kill, so real time drives it.
    host::use_real_clock();
    slow_stage = 0;
    const uint32_t id = host::time_set_event(1, 1, slow_call, 0, host::TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    while (slow_stage == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(host::time_kill_event(id), host::TIMERR_NOERROR);
    // Had the kill returned early, this would still be 1.
    EXPECT_EQ(slow_stage, 2);
}

TEST_F(MultimediaTimer, PeriodsPairAndFailuresCanBeInjected) {
    EXPECT_EQ(host::time_end_period(200), host::TIMERR_NOCANDO);
    EXPECT_EQ(host::time_begin_period(0), host::TIMERR_NOCANDO);
    ASSERT_EQ(host::time_begin_period(200), host::TIMERR_NOERROR);
    // One period is open after the begin, and the matching end closes it.
    EXPECT_EQ(host::open_timer_periods(), 1u);
    EXPECT_EQ(host::time_end_period(200), host::TIMERR_NOERROR);
    EXPECT_EQ(host::open_timer_periods(), 0u);
    // The same call with the same period succeeded above, so the refusal is the injected one.
    host::fail_timer_call(host::TimerCall::begin_period);
    EXPECT_EQ(host::time_begin_period(200), host::TIMERR_NOCANDO);
    host::fail_timer_call(host::TimerCall::set_event);
    EXPECT_EQ(host::time_set_event(200, 10, record_call, 0, host::TIME_PERIODIC), 0u);
    EXPECT_EQ(host::time_set_event(0, 10, record_call, 0, host::TIME_PERIODIC), 0u);
    EXPECT_EQ(host::time_set_event(200, 10, nullptr, 0, host::TIME_PERIODIC), 0u);
    EXPECT_EQ(host::live_timer_count(), 0u);
}

} // namespace
