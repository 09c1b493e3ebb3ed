// The library's failure path and trace log. A failing check fills the calling thread's AbortContext and
// calls abortmessage, which shows the text in a box and ends the process; debuglog prints trace lines
// by channel and level to the sink chosen by `debugoutput`.
#pragma once

#include <atomic>
#include <cstdint>

namespace orb::cmn {

struct AbortContext {
    const char* file = nullptr;
    const char* function = nullptr;
    int32_t line = 0;
    const char* calledFromFile = nullptr;
    const char* calledFromFunction = nullptr;
    int32_t calledFromLine = 0;
};

// Each thread reports its own location.
AbortContext& abortcontext();
void setabortlocation(const char* file, const char* function, int32_t line);
void setcalledfrom(const char* file, const char* function, int32_t line);

using AbortFilter = int32_t (*)(const char* text);
using AbortNotify = void (*)();
using AbortLockHook = uint32_t (*)(); // a library critical section to leave, or 0
using AbortTimerHook = void (*)();
using AbortMemReport = void (*)();

extern std::atomic<int32_t> librarychecks;
extern std::atomic<int32_t> abortlocation;
extern std::atomic<int32_t> abortbreak;
extern std::atomic<int32_t> abortreportonok;
extern std::atomic<int32_t> debugoutput;
extern std::atomic<AbortFilter> abortfilter;
extern std::atomic<AbortNotify> abortnotify;
extern std::atomic<AbortLockHook> abortlockhook;
extern std::atomic<AbortTimerHook> aborttimerhook;
extern std::atomic<AbortMemReport> abortmemreport;

inline constexpr unsigned ABORT_BOX_FLAGS = 0x11031;
inline constexpr int ABORT_EXIT_CODE = 1;

// Returns only when the filter cancels or another report is already showing.
void abortmessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Fills the location, then reports.
#define LIBABORT(file, ...)                                                                                  \
    (::orb::cmn::setabortlocation(file, __func__, __LINE__), ::orb::cmn::abortmessage(__VA_ARGS__))

// A channel is a word holding the highest level it prints; a null channel always prints.
void debuglog(const int32_t* channel, int32_t level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Standard output of the library: the memory report, debuglog's sink 2 and the text printed after OK.
// Tests replace it to capture what is printed.
using PrintHook = void (*)(const char* text);
void setprinthook(PrintHook hook);
void libprint(const char* text);
void libprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Tests: called with the exit code in place of ending the process (after the box); it may throw.
using AbortExitHook = void (*)(int code);
void setabortexithook(AbortExitHook hook);

// Switches and hooks back to their defaults.
void resetabort();

} // namespace orb::cmn
