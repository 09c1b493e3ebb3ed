// The library's start-up: one fixed order of memory, display, palette, timer, processor, text and fonts,
// mouse and keys, hot keys, file system, load hook and 3D view, driven by a few configuration words.
#pragma once

#include <cstdint>

namespace orb::cmn {

struct LibraryConfig {
    int32_t width = 0, height = 0, depth = 0;
    int32_t timerrate = 0; // 0: 100 Hz
    int32_t mousepresent = 0;
    int32_t displayready = 0;
    // The /d switch: the mono console is shown on standard error.
    int32_t debugconsole = 0;
};
LibraryConfig& libraryconfig();

void initlibrary();
// Binds the library's hot keys (and enables the break key).
void inithotkeys();
// The hot keys' own actions.
void memmapscreen();
void memmapconsole();
void togglewindowed();

// Tests: each step as it starts (1, 2, 3, then 401..419).
using StartStepHook = void (*)(int32_t step);
void setstartstephook(StartStepHook hook);
// The environment variables start-up writes, in order.
struct EnvSetting {
    const char* name;
    const char* value;
};
inline constexpr int32_t START_ENV_COUNT = 13;
const EnvSetting* startenvironment();

// Tests: the configuration words and the hook back to the start.
void resetinitlibrary();

} // namespace orb::cmn
