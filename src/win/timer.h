// The library clock: a one-shot timer chain re-armed on every firing produces ticks at a chosen rate
// (100 Hz unless configured), which a timer thread counts and hands to up to 8 tick clients. A tick-hook
// thread and a secondary timer thread wake on the same beat, and 16 polled system tasks run from every
// library wait loop.
#pragma once

#include <cstdint>

namespace orb::win {

using TickClient = void (*)();
using SystemTask = int32_t (*)(int32_t argument, int32_t late);

inline constexpr int32_t MAX_TICK_CLIENTS = 8;
inline constexpr int32_t MAX_SYSTEM_TASKS = 16;

void inittimer(int32_t rate);
void stoptimer();
// Ticks per second, 0 while the timer is off.
int32_t timerrate();
int32_t gettime();
int32_t elapsedtime(int32_t since);
int32_t deltatime();
void resettime();
void setalarm(int32_t ticks);
int32_t alarmreached();
void waitalarm();
int32_t waitticks(int32_t ticks);
int32_t waittasks(int32_t ticks);
void suspendtimer();
void resumetimer();
uint32_t gettickms();
uint32_t getslowticks();

void settickhook(void (*hook)());
void addtimer(TickClient client);
void removetimer(TickClient client);
void cleartimers();
int32_t counttimers();

void wininittimer();
void addlowtimer(TickClient callback);
void removelowtimer(TickClient callback);
void signallowtimer();

void addsystemtask(SystemTask task, int32_t period, int32_t delay);
void removesystemtask(SystemTask task);
int32_t runsystemtasks(int32_t seed, int32_t argument);
int32_t systemticks();

// What the chain keeps, for tests and diagnosis.
struct TimerState {
    int32_t rate = 0;
    int32_t running = 0;
    uint32_t step = 0;
    uint32_t fraction = 0;
    uint32_t due = 0;
    uint32_t period = 0;
    int32_t resyncs = 0;
    int32_t suspendcount = 0;
};
TimerState timerstate();
// Whether the tick-hook and secondary timer threads are running.
bool tickhookrunning();
bool lowtimerrunning();

// Tests: stops every thread and empties the client and task tables.
void resettimers();

} // namespace orb::win
