// The sound driver module ("vqcsnd.dll"): owns the sound device for the audio library, keeps the output
// mixed ahead of the play position through the library's mix callback and runs its server callback for
// every 10 ms of output played. It has no thread of its own: all its output work happens in serve, which
// the library calls 100 times a second. The types below are the contract both sides are built against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/modules.h"

namespace host {

inline constexpr const char* SOUND_DRIVER_MODULE = "vqcsnd.dll";
inline constexpr int32_t SOUND_DRIVER_VERSION = 0x00120000;

// Callbacks the library hands over, in this order.
using SndMixCallback = void (*)(void* buffer, int32_t frames);
using SndFreeChanCallback = void (*)(int32_t channel);
using SndPrintfCallback = void (*)(const char* format, ...);
using SndServerCallback = void (*)();
using SndPanVectorCallback = void (*)(int32_t azimuth, int32_t elevation, double* out);
using SndConvertCallback = int32_t (*)(const void* source, int32_t source_rep, int32_t source_channels,
                                       int32_t first, int32_t last, int32_t frames, void* destination,
                                       int32_t destination_rep, int32_t destination_channels);

// Entry points.
using SndVersionEntry = int32_t (*)();
using SndSetFunctionsEntry = void (*)(SndMixCallback, SndFreeChanCallback, SndPrintfCallback,
                                      SndPrintfCallback, SndServerCallback, SndPrintfCallback,
                                      SndPanVectorCallback, SndConvertCallback);
using SndCapsEntry = int32_t (*)(uint32_t window);
using SndStartEntry = int32_t (*)(int32_t flags, uint32_t window);
using SndVoidEntry = int32_t (*)();
using SndWord1Entry = int32_t (*)(int32_t);
using SndWord2Entry = int32_t (*)(int32_t, int32_t);
using SndWord3Entry = int32_t (*)(int32_t, int32_t, int32_t);
using SndWord4Entry = int32_t (*)(int32_t, int32_t, int32_t, int32_t);
using SndWord7Entry = int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
using SndWord8Entry = int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);

// The entry points' decorated names after version and set-functions, in the order the library resolves
// them.
inline constexpr int32_t SOUND_DRIVER_ENTRY_COUNT = 17;
extern const char* const SOUND_DRIVER_ENTRY_NAMES[SOUND_DRIVER_ENTRY_COUNT];

// What the module exports.
std::vector<ModuleSymbol> sound_driver_symbols();

// Tests and diagnosis.
struct SoundDriverStatus {
    bool started = false;
    int32_t flags = 0;
    uint32_t rate = 0;
    uint32_t frame_bytes = 0;
    uint32_t buffer_frames = 0;
    uint64_t frames_mixed = 0;  // written ahead since start (silence until the first serve)
    uint64_t frames_played = 0; // passed by the play position since start
    uint64_t server_ticks = 0;  // server callbacks run since start
    int32_t starts = 0;         // successful starts since the last reset
    int32_t stops = 0;
};
SoundDriverStatus sound_driver_status();
// Frames the driver keeps mixed ahead of the play position at `rate`, at least (more when the device
// takes its output in larger pieces).
uint32_t sound_driver_lead_frames(uint32_t rate);
// Stops the output and forgets the callbacks.
void reset_sound_driver();

} // namespace host
