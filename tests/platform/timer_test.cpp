/*
 * Drives the frame timer, the counter of sixtieth-second steps and the table of stopwatch slots
 * from a virtual clock, so elapsed times are exact and no test has to wait. A frame advances the
 * clock and runs the timer, which turns the time into ticks, carries the remainder and reports
 * tick numbers to a callback. The callback appends them to a list at file level, which the fixture
 * clears before a test starts. The step counter and the stopwatches keep their state outside the
 * tests, so it is reset explicitly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/heap.h"
#include "host/clock.h"
#include "match/records.h"
#include "match/tick.h"
#include "platform/timer.h"

using namespace orb::platform;

namespace {

// The callback is a plain function that receives nothing but the tick number, so what it records
// has to live at file level.
std::vector<int32_t> ticks_seen;
void record_tick(int32_t tick_number) {
    ticks_seen.push_back(tick_number);
}

class FrameTimers : public testing::Test {
protected:
    void SetUp() override {
        ticks_seen.clear();
        // The clock is set before the timer is reset, so the first frame measures from 100000 and
        // not from an earlier test's time.
        host::use_virtual_clock(100000);
        // A rate of 62 gives a period of 16 ms, on which the tick counts and remainders in the
        // tests below are worked out.
        init_frame_timer(62, 0, &timer, record_tick);
        reset_frame_timer(&timer);
    }
    // Advances the clock by `ms` and runs one step; returns the ticks run.
    int32_t frame(uint32_t ms) {
        host::advance_clock(ms);
        run_game_timer(&timer);
        return timer.ticks;
    }
    FrameTimer timer{};
};

TEST_F(FrameTimers, PeriodRoundsToNearestEvenAndIsNeverZero) {
    // The period is 1000 / rate: 1000 / 60 = 16.67 gives 17, and the exact half 1000 / 16 = 62.5
    // goes to the even 62. A rate of 2000 gives 0.5, which would round to 0 and is raised to 1.
    // Zero and negative rates count as 1 and give 1000.
    const struct {
        int32_t rate;
        int32_t period;
    } cases[] = {{62, 16},  {60, 17},  {16, 62},  {48, 21},  {1999, 1},
                 {2000, 1}, {5000, 1}, {0, 1000}, {-3, 1000}};
    for (const auto& c : cases) {
        FrameTimer fresh{};
        fresh.owner_word = 42;
        init_frame_timer(c.rate, 0, &fresh, nullptr);
        EXPECT_EQ(fresh.period, c.period) << c.rate;
        EXPECT_EQ(fresh.rate, c.rate);
        EXPECT_EQ(fresh.speed, 100);
        EXPECT_EQ(fresh.owner_word, 42); // other words are left alone
    }
}

TEST_F(FrameTimers, TicksCarryTheRemainderAndCountOn) {
    // 40 ms hold two periods of 16 and leave 8 for the next frame.
    EXPECT_EQ(frame(40), 2);
    EXPECT_EQ(timer.remainder, 8);
    EXPECT_EQ(frame(10), 1); // 8 + 10 = 18
    EXPECT_EQ(timer.remainder, 2);
    // 2 + 13 = 15 is one millisecond short of a tick, so the time is carried and nothing runs.
    EXPECT_EQ(frame(13), 0);
    EXPECT_EQ(timer.remainder, 15);
    EXPECT_EQ(timer.total, 3);
    EXPECT_EQ(ticks_seen, (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(FrameTimers, LongStallRunsFifteenTicksAndDropsTheRest) {
    // 2005 = 125 * 16 + 5. Fifteen of the 125 due ticks run and the other 110 are forgotten, but
    // the 5 ms remainder stays, so 11 ms more complete a tick.
    EXPECT_EQ(frame(2005), 15);
    EXPECT_EQ(timer.remainder, 2005 % 16);
    EXPECT_EQ(frame(11), 1);
    EXPECT_EQ(timer.total, 16);
    EXPECT_EQ(timer.tick_number, 16);
}

TEST_F(FrameTimers, SpeedScalesTheElapsedTime) {
    // Speed is a percentage of real time, so 0 stops the match without building up time to catch
    // up on later.
    timer.speed = 0;
    EXPECT_EQ(frame(1000), 0);
    EXPECT_EQ(timer.remainder, 0);
    timer.speed = 10000;
    EXPECT_EQ(frame(16), 15); // 1600 ms of match time, capped
    EXPECT_EQ(timer.remainder, 0);
    timer.speed = 50;
    EXPECT_EQ(frame(40), 1); // 20 ms
    EXPECT_EQ(timer.remainder, 4);
}

TEST_F(FrameTimers, FixedStepIgnoresRealTime) {
    // A fixed step of 2 runs two ticks whether the clock moved by 0 or 500 ms; a step of 40 still
    // meets the limit of fifteen.
    init_frame_timer(62, 2, &timer, record_tick);
    EXPECT_EQ(frame(0), 2);
    EXPECT_EQ(frame(500), 2);
    timer.fixed_step = 40;
    EXPECT_EQ(frame(0), 15);
    EXPECT_EQ(timer.remainder, 0);
}

TEST_F(FrameTimers, FirstFrameAfterARestartCountsThreeMilliseconds) {
    frame(40);
    pause_game_timer(&timer);
    timer.reserved = 9;
    pause_game_timer(&timer);
    EXPECT_EQ(timer.reserved, 0);
    EXPECT_EQ(frame(60000), 0); // 8 carried + 3 < 16
    EXPECT_EQ(timer.remainder, 11);
    EXPECT_EQ(timer.restart, 0);
    pause_game_timer(&timer);
    EXPECT_EQ(frame(5000), 0);
    EXPECT_EQ(timer.remainder, 14);
    pause_game_timer(&timer);
    // 14 + 3 = 17 passes one period and leaves 1, so the three milliseconds of successive restarts
    // add up.
    EXPECT_EQ(frame(5000), 1);
    EXPECT_EQ(timer.remainder, 1);
}

// Signed 32-bit arithmetic froze the match in each of these.
TEST_F(FrameTimers, NoFreezeWithAWrappingClockOrHugeProducts) {
    // The clock starts 16 ms before the wrap and reads 24 after the frame. An unsigned difference
    // of the two readings is still 40.
    host::use_virtual_clock(0xFFFFFFF0u);
    reset_frame_timer(&timer);
    EXPECT_EQ(frame(40), 2); // across the wrap
    EXPECT_EQ(timer.remainder, 8);

    host::use_virtual_clock(0x90000000u); // past 2^31
    // The pause keeps the jump of the clock from counting as elapsed time: the 8 carried plus 3
    // give 11.
    pause_game_timer(&timer);
    EXPECT_EQ(frame(0), 0);
    EXPECT_EQ(timer.remainder, 11);

    timer.speed = 10000;
    // 300000 * 10000 is 3,000,000,000, more than a signed 32-bit value can hold, so the product
    // has to be formed in a wider or unsigned type before it is divided by 100.
    EXPECT_EQ(frame(300000), 15); // 30,000,000 ms of match time
    timer.speed = 100;
    EXPECT_GE(timer.remainder, 0);
    EXPECT_LT(timer.remainder, 16);
    EXPECT_EQ(frame(16), 1);

    timer.remainder = -100000; // a debt written from outside does not hold the match back
    EXPECT_EQ(frame(16), 1);
    timer.period = 0; // nor does a period written as 0 divide by zero
    EXPECT_EQ(frame(5), 5);
}

TEST_F(FrameTimers, CallbackSeesEveryTickNumberAndMayBeAbsent) {
    // Three periods carry the tick number over the largest signed value, and it goes on from the
    // smallest. Without a callback the two later ticks are still counted, which gives INT32_MIN +
    // 3.
    timer.tick_number = 0x7FFFFFFE;
    frame(48);
    EXPECT_EQ(ticks_seen, (std::vector<int32_t>{0x7FFFFFFE, 0x7FFFFFFF, INT32_MIN}));
    timer.callback = nullptr;
    frame(32);
    EXPECT_EQ(ticks_seen.size(), 3u);
    EXPECT_EQ(timer.tick_number, INT32_MIN + 3);
}

TEST_F(FrameTimers, SaveAndRestoreCopyEveryWordButTheOwners) {
    frame(40);
    timer.owner_word = 5;
    save_frame_timer(&timer);
    const FrameTimer saved = timer;
    frame(100);
    EXPECT_EQ(restore_frame_timer(&timer), &timer);
    EXPECT_EQ(timer.now, saved.now);
    EXPECT_EQ(timer.total, saved.total);
    EXPECT_EQ(timer.remainder, saved.remainder);
    EXPECT_EQ(timer.callback, saved.callback);
    // 5 was set before the save, yet 0 stands after the restore: the owner's word does not come
    // back with the others.
    EXPECT_EQ(timer.owner_word, 0);
}

TEST_F(FrameTimers, MatchTimerIsInitialisedInPlace) {
    FrameTimer& match_timer = orb::match::match_frame_timer();
    init_frame_timer(62, 0, &match_timer, orb::match::match_update, 0);
    EXPECT_EQ(match_timer.period, 16);
    EXPECT_EQ(match_timer.callback, orb::match::match_update);
}

TEST(FrameSteps, WholeSixtiethsWithTheCarry) {
    host::use_virtual_clock(5000);
    reset_frame_steps();
    // A row's time runs from the row before it and not from the reset, because reading the steps
    // also consumes them; a row of 0 ms therefore gives none.
    const struct {
        uint32_t ms;
        int32_t steps;
    } frames[] = {{50, 3}, {17, 1}, {16, 1}, {0, 0}, {1000, 60}};
    for (const auto& f : frames) {
        host::advance_clock(f.ms);
        EXPECT_EQ(get_frame_steps(), f.steps) << f.ms;
    }
    // One millisecond before the wrap: the reading after 50 ms is 49, and the steps must still be
    // those of 50 ms.
    host::use_virtual_clock(0xFFFFFFFFu);
    reset_frame_steps();
    host::advance_clock(50);
    EXPECT_EQ(get_frame_steps(), 3);
}

class Stopwatches : public testing::Test {
protected:
    void SetUp() override {
        reset_timer_state();
        host::use_virtual_clock(1000);
    }
    // The slots outlive the fixture, so they are emptied again for whichever test runs next.
    void TearDown() override { reset_timer_state(); }
};

TEST_F(Stopwatches, ElapsedAndLaps) {
    const int32_t slot = create_timer();
    EXPECT_EQ(slot, 0);
    host::advance_clock(250);
    EXPECT_EQ(get_timer_elapsed(slot), 250u);
    // A lap returns the elapsed time, keeps it for get_timer_lap and restarts the count, which is
    // why 40 ms later the elapsed time is 40 and not 290.
    EXPECT_EQ(lap_timer(slot), 250u);
    EXPECT_EQ(get_timer_lap(slot), 250u);
    host::advance_clock(40);
    EXPECT_EQ(get_timer_elapsed(slot), 40u);
    reset_timer(slot);
    EXPECT_EQ(get_timer_elapsed(slot), 0u);

    // The words start out non-zero, so the checks prove that init_timer overwrites them.
    TIMER outside{7, 7};
    EXPECT_EQ(init_timer(&outside), &outside);
    EXPECT_EQ(outside.lap, 0u);
    EXPECT_EQ(outside.start, host::clock_ms());
}

TEST_F(Stopwatches, FullTableAndBadSlotsAreRefused) {
    const uint32_t blocks_before = orb::base::tracked_block_count();
    for (int32_t expected = 0; expected < TIMER_SLOTS; ++expected)
        EXPECT_EQ(create_timer(), expected);
    // A slot in use owns one tracked block, so the block count shows whether creating or freeing
    // really took place.
    EXPECT_EQ(orb::base::tracked_block_count(), blocks_before + 30);
    EXPECT_EQ(create_timer(), TIMER_TABLE_FULL);
    EXPECT_EQ(orb::base::tracked_block_count(), blocks_before + 30);

    host::advance_clock(10);
    // The value create_timer returns for a full table is among the bad slots: a caller that passes
    // it on gets zeros and changes nothing.
    for (int32_t bad : {-1, TIMER_TABLE_FULL, 31, INT32_MIN}) {
        free_timer(bad);
        reset_timer(bad);
        EXPECT_EQ(get_timer_elapsed(bad), 0u);
        EXPECT_EQ(lap_timer(bad), 0u);
        EXPECT_EQ(get_timer_lap(bad), 0u);
    }
    EXPECT_EQ(orb::base::tracked_block_count(), blocks_before + 30);

    free_timer(12);
    free_timer(12); // an empty slot is no error either
    EXPECT_EQ(get_timer_elapsed(12), 0u);
    // The freed slot is handed out again and starts from zero, while its neighbour keeps the 10 ms
    // it has run.
    EXPECT_EQ(create_timer(), 12);
    EXPECT_EQ(get_timer_elapsed(12), 0u);
    EXPECT_EQ(get_timer_elapsed(13), 10u);
}

} // namespace
