// The one millisecond clock behind every time source of the host (system time, vertical blanks,
// multimedia timers, audio play positions). Real by default; tests and headless runs may switch it to
// a virtual clock that only moves when advanced, which makes a run exactly reproducible.
#pragma once

#include <cstdint>

namespace host {

// Milliseconds on a free-running 32-bit counter that wraps like the system's tick count.
uint32_t clock_ms();

// Switch to a virtual clock that starts at `start_ms` and moves only through advance_clock / sleep_ms.
void use_virtual_clock(uint32_t start_ms = 0);
void use_real_clock();
bool clock_is_virtual();

// Moves the virtual clock forward; ignored on the real clock.
void advance_clock(uint32_t ms);

// Waits `ms` milliseconds of clock time: a real sleep, or an advance of the virtual clock.
void sleep_ms(uint32_t ms);

// The multimedia timers keep time on the virtual clock through this hook: it runs what is due at `now`
// and returns the milliseconds until the next due time (0 when nothing waits). advance_clock stops at
// each such time on its way, so every callback sees the time it was due at. Null removes the hook.
using ClockHook = uint32_t (*)(uint32_t now);
void set_clock_hook(ClockHook hook);

} // namespace host
