// The binding of the sound driver module: load by name, version check, the eight callbacks, the entry
// points; the focus routine, hardware release and obtain, and the callbacks the driver calls back.
#pragma once

#include <cstdint>

#include "host/modules.h"
#include "host/sound_driver.h"

namespace orb::mix {

inline constexpr int32_t SND_DLL_VERSION = host::SOUND_DRIVER_VERSION;

struct SndDll {
    host::ModuleHandle module = 0;
    host::SndCapsEntry caps = nullptr;
    host::SndStartEntry start = nullptr;
    host::SndVoidEntry stop = nullptr;
    host::SndVoidEntry serve = nullptr;
    host::SndWord2Entry vol = nullptr;
    host::SndWord2Entry rate = nullptr;
    host::SndWord1Entry stopbuf = nullptr;
    // The rest are resolved and kept, never called.
    void* others[host::SOUND_DRIVER_ENTRY_COUNT] = {};
};
SndDll& snddll();

int32_t iSNDloaddll();
int32_t iSNDfreedll();
void audiofocushandler(int32_t active);
int32_t SNDobtainhardware();
int32_t SNDreleasehardware();

// The driver's entry points for playback method 3, -7 when the driver lacks them.
int32_t iSNDdllvol(int32_t channel, int32_t volume);
int32_t iSNDdllrate(int32_t channel, int32_t rate);
int32_t iSNDdllstopbuf(int32_t channel);

// Callbacks handed to the driver.
void iSNDcbmix(void* buffer, int32_t frames);
void iSNDcbfreechan(int32_t channel);
void iSNDcbabort(const char* format, ...) __attribute__((format(printf, 1, 2)));
void iSNDcbdebugprint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void iSNDcbserver();
void iSNDcbprint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void iSNDcbpanvector(int32_t azimuth, int32_t elevation, double* out);
int32_t iSNDconvertsample(const void* source, int32_t source_rep, int32_t source_channels, int32_t first,
                          int32_t last, int32_t frames, void* destination, int32_t destination_rep,
                          int32_t destination_channels);

// Tests: unbinds without freeing anything else.
void resetsnddll();

} // namespace orb::mix
