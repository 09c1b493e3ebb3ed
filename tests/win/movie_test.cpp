#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/clock.h"
#include "win/movie.h"

namespace {

using namespace orb::win;

std::vector<const uint32_t*>& shown() {
    static std::vector<const uint32_t*> kept;
    return kept;
}
void note_shown(const uint32_t* frame) {
    shown().push_back(frame);
}

class MovieTiming : public testing::Test {
protected:
    void SetUp() override {
        resetmovie();
        shown().clear();
        moviestate().present = note_shown;
        uint32_t* b[MOVIE_BUFFERS];
        for (int32_t i = 0; i < MOVIE_BUFFERS; ++i)
            b[i] = &buffers[i];
        movie_queue_reset(b);
    }
    void TearDown() override {
        resetmovie();
        host::use_virtual_clock(0);
    }
    // Queues the next free buffer at `time`; answers it.
    uint32_t* queue_at(int32_t time) {
        uint32_t* buffer = free_frame_buffer();
        queue_frame(time);
        return buffer;
    }
    uint32_t buffers[MOVIE_BUFFERS] = {};
};

TEST_F(MovieTiming, TheQueueKeepsTimeOrderAndANewFrameGoesAheadOfItsEquals) {
    uint32_t* a = queue_at(100);
    uint32_t* b = queue_at(50);
    uint32_t* c = queue_at(100);
    uint32_t* d = queue_at(200);
    const MovieState& s = moviestate();
    ASSERT_EQ(s.queued, 4);
    EXPECT_EQ(s.queue[0].buffer, b);
    EXPECT_EQ(s.queue[1].buffer, c);
    EXPECT_EQ(s.queue[2].buffer, a);
    EXPECT_EQ(s.queue[3].buffer, d);
    queue_at(300);
    queue_at(400);
    EXPECT_EQ(free_frame_buffer(), nullptr);
}

TEST_F(MovieTiming, OnlyTheLatestDueFrameIsShownAndEveryDueBufferIsFreed) {
    uint32_t* f0 = queue_at(0);
    queue_at(67);
    uint32_t* f2 = queue_at(133);
    uint32_t* f3 = queue_at(200);
    EXPECT_EQ(show_due_frames(-1), 0);
    EXPECT_EQ(show_due_frames(66), 1);
    EXPECT_EQ(show_due_frames(133), 1); // two due: 67 is dropped unseen; a time equal to now is due
    EXPECT_EQ(shown(), (std::vector<const uint32_t*>{f0, f2}));
    EXPECT_EQ(moviestate().queued, 1);
    EXPECT_EQ(moviestate().queue[0].buffer, f3);
    // Five free buffers, all different, the shown and dropped ones among them.
    std::vector<uint32_t*> free;
    while (uint32_t* b = free_frame_buffer()) {
        free.push_back(b);
        queue_frame(1000);
    }
    EXPECT_EQ(free.size(), 5u);
    std::sort(free.begin(), free.end());
    EXPECT_EQ(std::unique(free.begin(), free.end()), free.end());
    EXPECT_EQ(show_due_frames(199), 0);
    EXPECT_EQ(show_due_frames(200), 1);
}

// A frame is queued in the buffer it was decoded into, though a frame shown during its decode freed
// other buffers ahead of it; and a delta frame is never decoded over its own reference.
TEST_F(MovieTiming, AFrameKeepsItsBufferAndTheReferenceIsNotReused) {
    queue_at(0);
    uint32_t* decoding = free_frame_buffer();
    EXPECT_EQ(show_due_frames(0), 1); // shown mid-decode: its buffer is free again, ahead of `decoding`
    queue_frame(66, decoding);
    ASSERT_EQ(moviestate().queued, 1);
    EXPECT_EQ(moviestate().queue[0].buffer, decoding);
    EXPECT_EQ(show_due_frames(66), 1);
    // Everything is free now, the last frame shown (the reference) at the head of the free buffers.
    ASSERT_EQ(free_frame_buffer(), decoding);
    uint32_t* other = free_frame_buffer(decoding);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, decoding);
    EXPECT_EQ(free_frame_buffer(), other); // brought to the head, where queue_frame takes it
    // Five queued, the one free buffer the reference: none to decode into until a frame is shown.
    for (int32_t i = 0; i < MOVIE_BUFFERS - 1; ++i)
        queue_frame(1000 + i, free_frame_buffer(decoding));
    EXPECT_EQ(free_frame_buffer(decoding), nullptr);
    EXPECT_EQ(free_frame_buffer(), decoding);
}

TEST_F(MovieTiming, FrameTimesAdvanceByTheSixteenSixteenPeriod) {
    moviestate().period = 0x0042AAAB; // 15 frames a second
    for (int32_t i = 0; i < 15; ++i)
        advance_frame_time();
    EXPECT_EQ(moviestate().time, 1000);
    for (int32_t i = 0; i < 15 * 59; ++i)
        advance_frame_time();
    EXPECT_EQ(moviestate().time, 60000); // a minute later, not a frame lost to rounding
}

TEST(MovieQualityTable, ModesAndTheDropFlagAtTheirBoundaries) {
    struct Row {
        uint32_t hz;
        bool intel, hires;
        int32_t mode, drop;
    };
    const Row rows[] = {
        {132999999, true, false, 1, 1},  {133000000, true, false, 2, 0},  {199999999, true, false, 2, 0},
        {200000000, true, false, 3, 0},  {233000000, true, false, 3, 0},  {233000001, true, true, 0, 0},
        {165999999, false, false, 1, 1}, {166000000, false, false, 2, 0}, {232999999, false, false, 2, 0},
        {233000000, false, false, 3, 0}, {266000000, false, false, 3, 0}, {266000001, false, true, 0, 0},
    };
    for (const Row& r : rows) {
        const MovieQuality q = movie_quality(r.hz, r.intel, true);
        EXPECT_EQ(q.hires, r.hires) << r.hz << r.intel;
        EXPECT_EQ(q.scalemode, r.mode) << r.hz << r.intel;
        EXPECT_EQ(q.drop, r.drop) << r.hz << r.intel;
        EXPECT_FALSE(movie_quality(r.hz, r.intel, false).hires);
    }
}

int32_t sound_lead = 0;
int32_t sound_at(int32_t) {
    return static_cast<int32_t>(host::clock_ms()) + sound_lead;
}

TEST_F(MovieTiming, TheClockFollowsTheSoundOnlyPastTheDriftLimit) {
    host::use_virtual_clock(5000);
    moviestate().soundposition = sound_at;
    for (const int32_t lead : {-300, 30, 300}) {
        sound_lead = lead - 5000; // the position counts from the clock's start
        movie_clock_start(1);
        int32_t corrected_at = -1;
        for (int32_t ms = 10; ms <= 2000; ms += 10) {
            host::advance_clock(10);
            const int32_t before = moviestate().corrections;
            const int32_t now = movie_clock();
            if (moviestate().corrections != before && corrected_at < 0) {
                corrected_at = ms;
                // The first correction moves the clock by an eighth of a drift past the limit.
                EXPECT_GT(std::abs(now - ms), MOVIE_DRIFT_LIMIT / 8) << lead;
            }
        }
        if (std::abs(lead) < 100)
            EXPECT_EQ(corrected_at, -1) << lead;
        else
            EXPECT_GT(corrected_at, 0) << lead;
        // After its corrections the clock keeps near the sound.
        EXPECT_NEAR(movie_clock(), static_cast<int32_t>(host::clock_ms()) + sound_lead, 70) << lead;
        host::use_virtual_clock(5000);
    }
    // Without sound the clock is the tick clock.
    movie_clock_start(-1);
    host::advance_clock(250);
    EXPECT_EQ(movie_clock(), 250);
}

} // namespace
