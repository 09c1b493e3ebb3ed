/*
 * Binds the sound driver module at run time and hands it the callbacks through which it reaches
 * the mixer, the channels and the console. The load tests the version and the needed entry points
 * before it fills the one shared binding, so a failed load frees the module and leaves the binding
 * empty. The focus, obtain and release routines start and stop the driver through that binding
 * under SndLock, testing each pointer first because they can run with nothing bound. Sample
 * conversion passes through stereo floats on the 16-bit scale and ends as 16-bit mono.
 */
#include "mix/snddll.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "cmn/abort.h"
#include "cmn/console.h"
#include "mix/channel.h"
#include "mix/server.h"
#include "mix/smixer.h"
#include "mix/sndinit.h"
#include "win/threads.h"

namespace orb::mix {

namespace {

constexpr const char* SOURCE = "snddll.c";
SndDll dll;

// T has to match the symbol's real signature and calling convention, since the cast checks
// neither.
template <typename T> T entry(void* address) {
    return reinterpret_cast<T>(address);
}

void formatted(char* text, size_t size, const char* format, va_list arguments) {
    std::vsnprintf(text, size, format, arguments);
}

} // namespace

SndDll& snddll() {
    return dll;
}

int32_t iSNDloaddll() {
    // Loads are not counted: SNDcaps and iSNDplatforminit can both call this, and a single
    // iSNDfreedll still unbinds.
    if (dll.module != 0)
        return 0;
    const host::ModuleHandle module = host::load_module(host::SOUND_DRIVER_MODULE);
    if (module == 0) {
        LIBABORT(SOURCE,
                 "iSNDloaddll - COULDN'T LOAD/FIND VQCSND.DLL. THIS SHOULD BE IN THE SAME DIRECTORY AS "
                 "THE GAME.\n");
        return SNDERR_DLL;
    }
    // The number after @ is the stdcall decoration, the bytes of arguments: 0 here, and 32 below
    // for eight four-byte callback pointers.
    const auto version = entry<host::SndVersionEntry>(host::module_symbol(module, "_iSNDdllversion@0"));
    if (version == nullptr) {
        LIBABORT(SOURCE, "iSNDloaddll - COULDN'T FIND iSNDdllversion.\n");
        host::free_module(module);
        return SNDERR_DLL;
    }
    const int32_t v = version();
    // Only an exact match passes, so a newer driver is refused too. The major number is in the
    // high 16 bits: 0x00020005 prints as 2.5.
    if (v != SND_DLL_VERSION) {
        LIBABORT(SOURCE, "iSNDloaddll - VQCSND.DLL VERSION MISMATCH. REQUIRED %i.%i, FOUND %i.%i.\n",
                 SND_DLL_VERSION >> 16, SND_DLL_VERSION & 0xFFFF, v >> 16, v & 0xFFFF);
        host::free_module(module);
        return SNDERR_DLLVERSION;
    }
    // Every entry point the library calls must be there; a missing one would be called through null.
    void* found[host::SOUND_DRIVER_ENTRY_COUNT];
    for (int32_t i = 0; i < host::SOUND_DRIVER_ENTRY_COUNT; ++i)
        found[i] = host::module_symbol(module, host::SOUND_DRIVER_ENTRY_NAMES[i]);
    const auto setfunctions =
        entry<host::SndSetFunctionsEntry>(host::module_symbol(module, "_iSNDdirectsetfunctions@32"));
    // These are positions in SOUND_DRIVER_ENTRY_NAMES, and the assignments below use the same
    // ones; a change to the order of that table must be made in both places.
    const int32_t required[] = {0, 1, 2, 8}; // caps, start, stop, serve
    for (const int32_t i : required) {
        if (found[i] == nullptr) {
            LIBABORT(SOURCE, "iSNDloaddll - COULDN'T FIND %s.\n", host::SOUND_DRIVER_ENTRY_NAMES[i]);
            host::free_module(module);
            return SNDERR_DLL;
        }
    }
    if (setfunctions == nullptr) {
        LIBABORT(SOURCE, "iSNDloaddll - COULDN'T FIND %s.\n", "_iSNDdirectsetfunctions@32");
        host::free_module(module);
        return SNDERR_DLL;
    }
    // The driver gets its callbacks before its start entry is published in the binding, so it
    // cannot be started through here without them. The arguments are matched by position.
    setfunctions(iSNDcbmix, iSNDcbfreechan, iSNDcbabort, iSNDcbdebugprint, iSNDcbserver, iSNDcbprint,
                 iSNDcbpanvector, iSNDconvertsample);
    dll.caps = entry<host::SndCapsEntry>(found[0]);
    dll.start = entry<host::SndStartEntry>(found[1]);
    dll.stop = entry<host::SndVoidEntry>(found[2]);
    dll.serve = entry<host::SndVoidEntry>(found[8]);
    // These three may be null in a driver that lacks them; their wrappers then answer
    // SNDERR_UNSUPPORTED.
    dll.vol = entry<host::SndWord2Entry>(found[13]);
    dll.rate = entry<host::SndWord2Entry>(found[15]);
    dll.stopbuf = entry<host::SndWord1Entry>(found[16]);
    for (int32_t i = 0; i < host::SOUND_DRIVER_ENTRY_COUNT; ++i)
        dll.others[i] = found[i];
    // A non-zero module is what marks the binding as complete, so it is set after all the entry
    // points.
    dll.module = module;
    return 0;
}

int32_t iSNDfreedll() {
    if (dll.module != 0)
        host::free_module(dll.module);
    // Clears the entry pointers along with the handle, as they would point into unloaded code; the
    // null tests elsewhere rely on this.
    dll = SndDll{};
    return 0;
}

void audiofocushandler(int32_t active) {
    SndLock lock;
    if (active != 0) {
        const host::WindowHandle window = win::mainwindow();
        if (window == 0)
            LIBABORT(SOURCE, "audiofocushandler - MAIN WINDOW HANDLE IS INVALID.\n");
        if (dll.start != nullptr)
            dll.start(sndstate().platformflags.load(), window);
    } else if (dll.stop != nullptr) {
        dll.stop();
    }
}

int32_t SNDobtainhardware() {
    if (sndstate().initialised.load() == 0)
        return SNDERR_HARDWARE;
    SndLock lock;
    const host::WindowHandle window = win::mainwindow();
    if (window == 0)
        LIBABORT(SOURCE, "SNDobtainhardware - MAIN WINDOW HANDLE IS INVALID.\n");
    // The flags are read at the time of the call: SNDreinit stores the new ones first, so the
    // driver restarts in the new format.
    if (dll.start != nullptr)
        dll.start(sndstate().platformflags.load(), window);
    return 0;
}

int32_t SNDreleasehardware() {
    if (sndstate().initialised.load() == 0)
        return SNDERR_HARDWARE;
    SndLock lock;
    if (dll.stop != nullptr)
        dll.stop();
    return 0;
}

int32_t iSNDdllvol(int32_t channel, int32_t volume) {
    return dll.vol != nullptr ? dll.vol(channel, volume) : SNDERR_UNSUPPORTED;
}

int32_t iSNDdllrate(int32_t channel, int32_t rate) {
    return dll.rate != nullptr ? dll.rate(channel, rate) : SNDERR_UNSUPPORTED;
}

int32_t iSNDdllstopbuf(int32_t channel) {
    return dll.stopbuf != nullptr ? dll.stopbuf(channel) : SNDERR_UNSUPPORTED;
}

void iSNDcbmix(void* buffer, int32_t frames) {
    iSNDmixfill(buffer, frames);
}

void iSNDcbfreechan(int32_t channel) {
    iSNDfreechan(channel);
}

void iSNDcbabort(const char* format, ...) {
    std::fflush(stdout);
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    formatted(text, sizeof text, format, arguments);
    va_end(arguments);
    // The finished text goes in as an argument, so a percent sign in it is not read as a format
    // again. Text longer than 511 characters has been cut by then.
    LIBABORT(SOURCE, "%s", text);
}

void iSNDcbdebugprint(const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    formatted(text, sizeof text, format, arguments);
    va_end(arguments);
    cmn::debuglog(nullptr, 0, "%s", text);
}

void iSNDcbserver() {
    // Null until SNDcaps or SNDinit installs the tick, and again after resetaudio; the callback
    // then does nothing.
    if (const auto tick = sndstate().servertick)
        tick();
}

void iSNDcbprint(const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    formatted(text, sizeof text, format, arguments);
    va_end(arguments);
    cmn::libprint(text);
    std::fflush(stdout);
}

void iSNDcbpanvector(int32_t azimuth, int32_t elevation, double* out) {
    int32_t s1 = 0, c1 = 0, s2 = 0, c2 = 0;
    // The elevation is taken as 16 bits and scaled from 65536 steps down to 1024: 0x4000 becomes
    // 256 and is passed as 768.
    fixsincos(1024 - (static_cast<uint16_t>(elevation) >> 6), &s1, &c1);
    fixsincoshires(azimuth, &s2, &c2);
    // The product is formed in 64 bits because two 16.16 values near 1.0 give about 2^32. The
    // integer division drops the fraction before the conversion to double, and the result stays on
    // the 65536 scale.
    out[0] = static_cast<double>(int64_t{c1} * s2 / 65536);
    out[1] = static_cast<double>(-s1);
    out[2] = static_cast<double>(int64_t{c1} * c2 / 65536);
}

int32_t iSNDconvertsample(const void* source, int32_t source_rep, int32_t source_channels, int32_t first,
                          int32_t last, int32_t frames, void* destination, int32_t destination_rep,
                          int32_t destination_channels) {
    if (source_channels > 2) {
        LIBABORT(SOURCE, "iSNDconvertsample - CAN'T CONVERT XA WITH %i CHANNELS.\n", source_channels);
        return 0;
    }
    if (destination_channels != 1) {
        LIBABORT(SOURCE, "iSNDconvertsample - CAN'T HANDLE dstnumchan %i\n", destination_channels);
        return 0;
    }
    if (frames <= 0 || source_channels < 1)
        return 0;
    // Two slots per frame even for a mono source, which leaves room to spread it to stereo in
    // place.
    std::vector<float> work(size_t(frames) * 2);
    const float* bytes = iSNDbytetable();
    if (source_rep == 0 || source_rep == 2) {
        for (int32_t i = 0; i < frames * source_channels; ++i) {
            if (source_rep == 0) {
                // Joining the bytes low one first reads little-endian samples at any alignment:
                // 0x34, 0x12 gives 0x1234, or 4660.
                const uint8_t* p = static_cast<const uint8_t*>(source) + size_t(i) * 2;
                work[i] = static_cast<float>(static_cast<int16_t>(p[0] | (p[1] << 8)));
            } else {
                // The table holds the signed value times 256, which puts 8-bit sources on the same
                // scale as 16-bit ones.
                work[i] = bytes[static_cast<const uint8_t*>(source)[i]];
            }
        }
    } else {
        // The ADPCM source comes with the decoders.
        LIBABORT(SOURCE, "iSNDconvertsample - CAN'T HANDLE srcsamplerep %i\n", source_rep);
        return 0;
    }
    // Runs from the last frame down because frame i writes slots 2i and 2i + 1. Going up, frame 0
    // would overwrite slot 1 before frame 1 had read it.
    if (source_channels == 1)
        for (int32_t i = frames - 1; i >= 0; --i)
            work[2 * i] = work[2 * i + 1] = work[i];
    if (destination_rep != 0) {
        LIBABORT(SOURCE, "iSNDconvertsample - CAN'T HANDLE dstsamplerep %i\n", destination_rep);
        return 0;
    }
    // The range is cut to the frames given; a first frame past the last converts nothing.
    int32_t from = 0, to = frames - 1;
    // The last frame is inclusive, and 0 or less selects the whole source. With first 2, last 5
    // and 4 frames given, frames 2 and 3 are converted and land in out[0] and out[1].
    if (last > 0) {
        from = std::max(first, 0);
        to = std::min(last, frames - 1);
    }
    int16_t* out = static_cast<int16_t*>(destination);
    for (int32_t i = from; i <= to; ++i) {
        // A mono source has equal halves, so the average gives back its value. In the default
        // rounding mode ties go to the even number: 3 and 4 average 3.5 and give 4, 4 and 5
        // average 4.5 and also give 4.
        const float mono = (work[2 * i] + work[2 * i + 1]) * 0.5f;
        out[i - from] =
            static_cast<int16_t>(std::clamp(static_cast<int32_t>(std::lrintf(mono)), -32768, 32767));
    }
    return 0;
}

void resetsnddll() {
    iSNDfreedll();
}

} // namespace orb::mix
