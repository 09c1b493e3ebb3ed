// The movie player's timing: a presentation queue of six frame buffers sorted by time, the time of the
// next frame advanced by a 16.16 period, the clock that follows the sound's position through a drift
// filter, and the quality (doubling mode, droppable frames) chosen from the processor's clock.
#pragma once

#include <cstdint>

namespace orb::win {

inline constexpr int32_t MOVIE_BUFFERS = 6;
// Late frames: a droppable frame due this close is skipped; anything due this close skips to the next
// key frame.
inline constexpr int32_t MOVIE_DROP_AHEAD_MS = 133;
inline constexpr int32_t MOVIE_SKIP_AHEAD_MS = 67;
// The clock corrects itself by an eighth of the drift once it passes this.
inline constexpr int32_t MOVIE_DRIFT_LIMIT = 264;

using MoviePresent = void (*)(const uint32_t* frame);
// Milliseconds of the sound request played (the sound stream's status unless a test sets another).
using MovieSoundPosition = int32_t (*)(int32_t soundid);

struct MovieQueueEntry {
    int32_t time = 0; // ms
    uint32_t* buffer = nullptr;
};

struct MovieState {
    // Entries 0 .. queued - 1 wait to be shown, by time; the rest hold the free buffers.
    MovieQueueEntry queue[MOVIE_BUFFERS];
    int32_t queued = 0;
    int32_t time = 0;      // of the next frame to be queued, ms
    uint32_t fraction = 0; // 16-bit fraction of `time`
    uint32_t period = 0;   // 16.16 ms a frame
    // The clock.
    uint32_t start = 0;
    int32_t soundid = -1;
    bool soundclock = false;
    int32_t lastposition = 0;
    int32_t drift = 0;
    int32_t corrections = 0; // times the clock moved to the sound, for diagnosis
    int32_t stop = 0;
    int32_t drop = 0;
    int32_t shown = 0; // frames handed to the presenter in this play
    MoviePresent present = nullptr;
    // Called once the clock has started (diagnosis: measuring sync against the sound device).
    void (*clockstarted)() = nullptr;
    MovieSoundPosition soundposition = nullptr;
};
MovieState& moviestate();

// The six buffers become the free part of an empty queue.
void movie_queue_reset(uint32_t* const buffers[MOVIE_BUFFERS]);
// The next free buffer other than `keep` (the reference frame), or null when there is none.
uint32_t* free_frame_buffer(const uint32_t* keep = nullptr);
// Queues `decoded` (a free buffer), or else the next free buffer, at `time`, ahead of queued frames of
// the same time or later.
void queue_frame(int32_t time, const uint32_t* decoded = nullptr);
// Shows the latest frame due at `now` (the earlier due ones are dropped unseen) and frees them all: 1
// when a frame was shown.
int32_t show_due_frames(int32_t now);
void advance_frame_time();

void movie_clock_start(int32_t soundid);
int32_t movie_clock();

struct MovieQuality {
    bool hires;
    int32_t scalemode; // 0 own size, 1-3 doubled
    int32_t drop;      // droppable frames skipped from the start
};
MovieQuality movie_quality(uint32_t clockhz, bool intel, bool allowhires);

void resetmovie();

} // namespace orb::win
