// The audio library's public start-up, re-format and shut-down, the choice of output format and rate,
// and the platform start and stop that run on the library's window thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace orb::mix {

// Flags word.
inline constexpr int32_t SND_8MONO = 0x0001;
inline constexpr int32_t SND_8STEREO = 0x0002;
inline constexpr int32_t SND_16MONO = 0x0004;
inline constexpr int32_t SND_16STEREO = 0x0008;
inline constexpr int32_t SND_RATE_UNSUPPORTED = 0x0100;
inline constexpr int32_t SND_11KHZ = 0x0200;
inline constexpr int32_t SND_16KHZ = 0x0400;
inline constexpr int32_t SND_22KHZ = 0x0800;
inline constexpr int32_t SND_32KHZ = 0x1000;
inline constexpr int32_t SND_44KHZ = 0x2000;
inline constexpr int32_t SND_CAPS_VALID = 0x10000;
inline constexpr int32_t SND_3D_DIRECTSOUND = 0x20000;

// Results.
inline constexpr int32_t SNDERR_DLL = -1;
inline constexpr int32_t SNDERR_PLATFORM = -6;
inline constexpr int32_t SNDERR_UNSUPPORTED = -7;
inline constexpr int32_t SNDERR_BADHANDLE = -8;
inline constexpr int32_t SNDERR_NOFREE = -9;
inline constexpr int32_t SNDERR_NOTINIT = -10;
inline constexpr int32_t SNDERR_DLLVERSION = -11;
inline constexpr int32_t SNDERR_FULL = -13;
inline constexpr int32_t SNDERR_HARDWARE = -14;
inline constexpr int32_t SNDERR_REPRESENTATION = -15;
inline constexpr int32_t SNDERR_NOTIMER = -16;

inline constexpr uint32_t WM_SNDINIT = 0x8200;
inline constexpr int32_t SND_SHUTDOWN_HOOKS = 6;

using SndShutdownHook = void (*)(int32_t argument);

struct SndState {
    std::atomic<int8_t> initialised{0};
    uint8_t channelcount = 0;
    void (*servertick)() = nullptr;
    std::atomic<int8_t> mastervolume{0};
    SndShutdownHook shutdown[SND_SHUTDOWN_HOOKS] = {};
    std::atomic<int32_t> platformflags{0};
    std::atomic<uint16_t> outputrate{0};
    int16_t qualitybias = 0;
    std::atomic<int32_t> platformstatus{0};
    std::atomic<uint8_t> done{0};
    bool exitregistered = false;
    bool servetaskinstalled = false;
    bool focusinstalled = false;
};
SndState& sndstate();

int32_t SNDinit(int32_t flags, int32_t reserved);
int32_t SNDchangeformat(int32_t flags, int32_t reserved);
int32_t SNDrestore();
int32_t SNDcaps(int32_t unused);
int32_t SNDreinit(int32_t flags, int32_t reserved);
void SNDsetqualitybias(int32_t bias);
int32_t iSNDchooseformat(int32_t flags, int32_t reserved);
int32_t iSNDplatforminit(int32_t chosen, int32_t reserved);
int32_t iSNDplatformrestore();
// Output rate in Hz of a flags word's rate bit, 0 when it has none.
uint16_t iSNDflagsrate(int32_t flags);

// Tests: the whole audio library back to its load state (driver binding, channels, mixer, server).
void resetaudio();

} // namespace orb::mix
