#include "win/movie.h"

#include <algorithm>
#include <cstdlib>

#include "mix/sndstrm.h"
#include "win/timer.h"

namespace orb::win {

namespace {

MovieState state;

int32_t stream_position(int32_t soundid) {
    mix::SNDSTREAMSTATUS status{};
    mix::SNDSTRM_requeststatus(soundid, &status);
    return status.played;
}

} // namespace

MovieState& moviestate() {
    return state;
}

void movie_queue_reset(uint32_t* const buffers[MOVIE_BUFFERS]) {
    state.queued = 0;
    for (int32_t i = 0; i < MOVIE_BUFFERS; ++i)
        state.queue[i] = MovieQueueEntry{0, buffers[i]};
}

namespace {

// Moves the free entry holding a buffer that passes `wanted` to the head of the free entries.
template <typename Wanted> uint32_t* bring_free_buffer(Wanted wanted) {
    for (int32_t i = state.queued; i < MOVIE_BUFFERS; ++i)
        if (wanted(state.queue[i].buffer)) {
            std::swap(state.queue[state.queued], state.queue[i]);
            return state.queue[state.queued].buffer;
        }
    return nullptr;
}

} // namespace

uint32_t* free_frame_buffer(const uint32_t* keep) {
    // A shown reference frame is free to reuse, but a delta frame must not be decoded over its own
    // reference.
    return bring_free_buffer([keep](const uint32_t* b) { return b != keep; });
}

void queue_frame(int32_t time, const uint32_t* decoded) {
    // The frame goes out in the buffer it was decoded into, even when frames shown during its decode
    // put other free buffers ahead of it.
    if (decoded != nullptr &&
        bring_free_buffer([decoded](const uint32_t* b) { return b == decoded; }) == nullptr)
        return;
    if (state.queued >= MOVIE_BUFFERS)
        return;
    uint32_t* buffer = state.queue[state.queued].buffer;
    int32_t at = 0;
    while (at < state.queued && state.queue[at].time < time)
        ++at;
    for (int32_t i = state.queued; i > at; --i)
        state.queue[i] = state.queue[i - 1];
    state.queue[at] = MovieQueueEntry{time, buffer};
    ++state.queued;
}

int32_t show_due_frames(int32_t now) {
    if (state.queued == 0 || now < state.queue[0].time)
        return 0;
    int32_t due = 1;
    while (due < state.queued && state.queue[due].time <= now)
        ++due;
    if (state.present != nullptr)
        state.present(state.queue[due - 1].buffer);
    ++state.shown;
    // The shown and dropped buffers go to the free part, behind the frames still waiting.
    MovieQueueEntry freed[MOVIE_BUFFERS];
    std::copy(state.queue, state.queue + due, freed);
    std::copy(state.queue + due, state.queue + state.queued, state.queue);
    std::copy(freed, freed + due, state.queue + state.queued - due);
    state.queued -= due;
    return 1;
}

void advance_frame_time() {
    state.fraction += state.period;
    state.time += static_cast<int32_t>(state.fraction >> 16);
    state.fraction &= 0xFFFF;
}

void movie_clock_start(int32_t soundid) {
    state.soundid = soundid;
    state.soundclock = soundid >= 0;
    state.start = gettickms();
    state.lastposition = 0;
    state.drift = 0;
    state.corrections = 0;
    if (state.clockstarted != nullptr)
        state.clockstarted();
}

int32_t movie_clock() {
    int32_t elapsed = static_cast<int32_t>(gettickms() - state.start);
    if (!state.soundclock)
        return elapsed;
    const int32_t position =
        (state.soundposition != nullptr ? state.soundposition : stream_position)(state.soundid);
    if (position > state.lastposition) {
        state.lastposition = position;
        state.drift += position - state.drift / 8 - elapsed;
        if (std::abs(state.drift) > MOVIE_DRIFT_LIMIT) {
            state.start -= static_cast<uint32_t>(state.drift / 8);
            state.drift = 0;
            ++state.corrections;
            elapsed = static_cast<int32_t>(gettickms() - state.start);
        }
    }
    return elapsed;
}

MovieQuality movie_quality(uint32_t clockhz, bool intel, bool allowhires) {
    // Limits by vendor: hi-res above, mode 1 below, mode 2 below, the drop flag below.
    const uint32_t hires = intel ? 233000000u : 266000000u;
    const uint32_t mode1 = intel ? 133000000u : 166000000u;
    const uint32_t mode2 = intel ? 200000000u : 233000000u;
    MovieQuality q{};
    q.hires = allowhires && clockhz > hires;
    q.scalemode = q.hires ? 0 : clockhz < mode1 ? 1 : clockhz < mode2 ? 2 : 3;
    q.drop = clockhz < mode1 ? 1 : 0;
    return q;
}

void resetmovie() {
    state = MovieState{};
}

} // namespace orb::win
