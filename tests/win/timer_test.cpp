#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "cmn/abort.h"
#include "host/clock.h"
#include "host/mm_timer.h"
#include "win/threads.h"
#include "win/timer.h"
#include "win/win_support.h"

namespace {

using namespace orb::win;
using wintest::wait_until;

std::vector<std::string> reports;
int32_t capture_report(const char* text) {
    reports.emplace_back(text);
    return 0;
}

class Timer : public testing::Test {
protected:
    void SetUp() override {
        host::use_virtual_clock(10000);
        reports.clear();
        orb::cmn::abortfilter = capture_report;
    }
    void TearDown() override {
        resettimers();
        orb::cmn::resetabort();
        host::use_virtual_clock(0);
    }
    // Moves the clock and waits until the timer thread has counted what fired.
    int32_t advance(uint32_t ms, int32_t expected_at_least) {
        host::advance_clock(ms);
        wait_until([&] { return gettime() >= expected_at_least; });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return gettime();
    }
};

TEST_F(Timer, StepsOfTheChain) {
    inittimer(0);
    TimerState state = timerstate();
    EXPECT_EQ(state.rate, 100);
    EXPECT_EQ(state.step, 655360u);
    advance(95, 9);
    EXPECT_EQ(timerstate().fraction, 0u);

    inittimer(60);
    EXPECT_EQ(timerstate().step, 1092266u);
    std::vector<uint32_t> dues{timerstate().due};
    for (int ms = 0; ms < 200; ++ms) {
        host::advance_clock(1);
        if (timerstate().due != dues.back())
            dues.push_back(timerstate().due);
    }
    ASSERT_GE(dues.size(), 10u);
    for (size_t i = 1; i < dues.size(); ++i) {
        const uint32_t delta = dues[i] - dues[i - 1];
        EXPECT_TRUE(delta == 16 || delta == 17) << delta;
        if (i >= 3) {
            EXPECT_EQ(dues[i] - dues[i - 3], 50u);
        }
    }
}

TEST_F(Timer, RatesUpToAThousand) {
    inittimer(1000);
    EXPECT_EQ(timerrate(), 1000);
    const int32_t start = gettime();
    EXPECT_GE(advance(20, start + 19), start + 19);
    inittimer(1001);
    EXPECT_EQ(timerrate(), 0);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), "inittimer - MULTIMEDIA TIMER CANNOT SUPPORT THIS FREQUENCY.\n");
}

TEST_F(Timer, StallsCatchUpOrResync) {
    inittimer(100);
    const int32_t start = gettime();
    host::use_virtual_clock(host::clock_ms() + 500); // a stall: nothing fires on the way
    // The chain fires every millisecond until it has caught up: every tick of the stall is counted.
    const int32_t caught_up = advance(100, start + 59);
    EXPECT_GE(caught_up - start, 59);
    EXPECT_LE(caught_up - start, 61);
    EXPECT_EQ(timerstate().resyncs, 0);

    host::use_virtual_clock(host::clock_ms() + 1500);
    const int32_t after = advance(100, caught_up + 10);
    EXPECT_EQ(timerstate().resyncs, 1);
    EXPECT_LE(after - caught_up, 12); // the lost ticks are dropped
}

TEST_F(Timer, StoppedChainStaysStopped) {
    inittimer(100);
    stoptimer();
    EXPECT_EQ(timerrate(), 0);
    const int32_t stopped = gettime();
    host::advance_clock(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(gettime(), stopped);
    EXPECT_EQ(host::live_timer_count(), 0u);
    // Started again at once: one chain, at the normal speed.
    inittimer(100);
    const int32_t start = gettime();
    const int32_t later = advance(200, start + 20);
    EXPECT_LE(later - start, 21);
    EXPECT_LE(host::live_timer_count(), 1u);
}

template <int N> void client() {}

TEST_F(Timer, TickClientsHoldEight) {
    addtimer(client<0>);
    addtimer(client<0>);
    addtimer(client<1>);
    addtimer(client<2>);
    addtimer(client<3>);
    addtimer(client<4>);
    addtimer(client<5>);
    addtimer(client<6>);
    addtimer(client<7>);
    EXPECT_EQ(counttimers(), 8);
    EXPECT_TRUE(reports.empty());
    addtimer(client<8>);
    EXPECT_EQ(reports, std::vector<std::string>{"addtimer - LIST FULL\n"});
    removetimer(client<3>);
    EXPECT_EQ(counttimers(), 7);
    cleartimers();
    EXPECT_EQ(counttimers(), 0);
}

std::vector<int32_t> runs;
int32_t return_value = 0;
int32_t depth = 0, deepest = 0;
int32_t record_run(int32_t, int32_t) {
    runs.push_back(systemticks());
    return return_value;
}
int32_t waiting_task(int32_t, int32_t) {
    deepest = std::max(deepest, ++depth);
    waitticks(3);
    --depth;
    return 0;
}
template <int N> int32_t task(int32_t, int32_t) {
    return 0;
}

TEST_F(Timer, SystemTasksRunWhenDue) {
    inittimer(100);
    runs.clear();
    return_value = 0;
    const int32_t added = systemticks();
    addsystemtask(record_run, 5, 10);
    waitticks(30);
    ASSERT_GE(runs.size(), 3u);
    // Never early, and on the tick it fell due: each tick is counted before the clock moves on, however
    // late a busy machine runs the timer's thread.
    EXPECT_GE(runs[0], added + 10);
    EXPECT_LE(runs[0], added + 11);
    EXPECT_GE(runs[1] - runs[0], 5);

    // A non-zero result ends the wait.
    runs.clear();
    return_value = 4;
    addsystemtask(record_run, 1, 2); // the same task: its slot is reused
    const int32_t start = gettime();
    EXPECT_EQ(waittasks(500), 4);
    EXPECT_LT(gettime() - start, 20);
    EXPECT_EQ(runs.size(), 1u);

    // 16 slots: the reused slot left room for 15 more.
    addsystemtask(task<1>, 1, 1000), addsystemtask(task<2>, 1, 1000), addsystemtask(task<3>, 1, 1000);
    addsystemtask(task<4>, 1, 1000), addsystemtask(task<5>, 1, 1000), addsystemtask(task<6>, 1, 1000);
    addsystemtask(task<7>, 1, 1000), addsystemtask(task<8>, 1, 1000), addsystemtask(task<9>, 1, 1000);
    addsystemtask(task<10>, 1, 1000), addsystemtask(task<11>, 1, 1000), addsystemtask(task<12>, 1, 1000);
    addsystemtask(task<13>, 1, 1000), addsystemtask(task<14>, 1, 1000);
    addsystemtask(record_run, 1, 1000);
    addsystemtask(waiting_task, 1, 1000);
    EXPECT_TRUE(reports.empty());
    addsystemtask(task<15>, 1, 1000);
    EXPECT_EQ(reports, std::vector<std::string>{"addsystemtask - LIST FULL\n"});
    removesystemtask(record_run);
    removesystemtask(task<1>);
    removesystemtask(task<2>);

    // A task that waits is not entered again by its own wait.
    depth = deepest = 0;
    addsystemtask(waiting_task, 1, 0);
    waitticks(10);
    EXPECT_EQ(deepest, 1);
}

std::atomic<int> hook_calls{0}, low_calls{0};
void count_hook() {
    ++hook_calls;
}
void count_low() {
    ++low_calls;
}

TEST_F(Timer, TickHookAndSecondaryTimerThreads) {
    inittimer(100);
    hook_calls = 0;
    settickhook(count_hook);
    EXPECT_TRUE(tickhookrunning());
    EXPECT_TRUE(wait_until([] { return hook_calls.load() >= 1; })); // once at once
    // One call per firing (wakes that come together may merge: a firing at a time).
    for (int firing = 0; firing < 3; ++firing) {
        const int before = hook_calls.load();
        host::advance_clock(10);
        EXPECT_TRUE(wait_until([&] { return hook_calls.load() > before; }));
    }
    settickhook(nullptr);
    EXPECT_FALSE(tickhookrunning());

    low_calls = 0;
    addlowtimer(count_low);
    EXPECT_TRUE(lowtimerrunning());
    for (int firing = 0; firing < 3; ++firing) {
        const int before = low_calls.load();
        host::advance_clock(10);
        EXPECT_TRUE(wait_until([&] { return low_calls.load() > before; }));
    }
    removelowtimer(count_low);
    EXPECT_FALSE(lowtimerrunning());
}

} // namespace
