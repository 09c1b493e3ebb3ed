// The game's clocks, all read from the host's millisecond clock: the frame timer that turns the real
// time between two displayed frames into whole simulation ticks, a counter of 1/60-second steps for the
// front end, and a table of 30 stopwatches.
#pragma once

#include <cstdint>

namespace orb::platform {

using TickCallback = void (*)(int32_t tick_number);

// 14 words that other modules read and write directly between steps (speed, rate, period, now ...); a
// step takes them as it finds them.
struct FrameTimer {
    uint32_t now;          // clock value of this frame
    uint32_t last;         // clock value of the previous frame
    int32_t ticks;         // ticks run in this frame, at most MAX_TICKS_PER_FRAME
    int32_t total;         // all ticks run
    int32_t remainder;     // scaled milliseconds carried to the next frame
    int32_t reserved;      // cleared by a restart
    int32_t period;        // milliseconds per tick
    int32_t rate;          // ticks per second
    int32_t tick_number;   // handed to the callback, one more for every tick
    int32_t fixed_step;    // 0: real time; n: every frame counts n periods
    int32_t owner_word;    // the owner's; cleared when a saved timer is restored
    int32_t restart;       // the next step starts afresh
    TickCallback callback; // may be null
    int32_t speed;         // percent of real time
};

inline constexpr int32_t MAX_TICKS_PER_FRAME = 15;
// What a restarted timer counts for its first frame, whatever the time spent stopped.
inline constexpr uint32_t RESTART_FRAME_MS = 3;

// The period is 1000 / rate rounded to the nearest millisecond (ties to even), at least 1. `unused` is
// passed by the start-up and ignored.
void init_frame_timer(int32_t rate, int32_t fixed_step, FrameTimer* timer, TickCallback callback,
                      int32_t unused = 0);
// One step, once per displayed frame: runs the ticks due and calls the callback for each.
void run_game_timer(FrameTimer* timer);
void pause_game_timer(FrameTimer* timer);
uint32_t reset_frame_timer(FrameTimer* timer);
void save_frame_timer(const FrameTimer* timer);
FrameTimer* restore_frame_timer(FrameTimer* timer);

// Whole 1/60-second steps since the last call.
uint32_t reset_frame_steps();
int32_t get_frame_steps();

// Stopwatches. A TIMER lives in the tracked heap while it holds a slot.
struct TIMER {
    uint32_t lap;   // milliseconds of the last lap
    uint32_t start; // clock value
};
inline constexpr int32_t TIMER_SLOTS = 30;
// What create_timer returns when every slot is in use; it names no stopwatch.
inline constexpr int32_t TIMER_TABLE_FULL = TIMER_SLOTS;

int32_t create_timer();
// The routines below refuse a slot outside 0..29 or an empty one: they do nothing and return 0.
void free_timer(int32_t slot);
void reset_timer(int32_t slot);
uint32_t get_timer_elapsed(int32_t slot);
uint32_t lap_timer(int32_t slot);
uint32_t get_timer_lap(int32_t slot);
TIMER* init_timer(TIMER* stopwatch);

// Tests: frees every stopwatch and forgets the saved timer and the step counter.
void reset_timer_state();

} // namespace orb::platform
