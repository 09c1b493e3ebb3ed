// The audio library on the headless host: window thread, timer and main window up, and a fake sound
// driver module whose answers a test sets.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "cmn/cpu.h"
#include "host/clock.h"
#include "host/threads.h"
#include "mix/mix_support.h"
#include "mix/snddll.h"
#include "win/ddraw.h"
#include "win/win_support.h"

namespace mixtest {

// What the fake driver answers (version, caps, start_result) and what it records of the calls made
// to it. The scalar fields are atomic because a driver call can come on another thread than the
// test's. SetUp restores the answers and call counts only; last_flags, the thread ids and
// callbacks keep their old values until the driver is called again.
struct FakeDriver {
    std::atomic<int32_t> version{host::SOUND_DRIVER_VERSION};
    std::atomic<int32_t> caps{0x000F | 0x3E00};
    std::atomic<int32_t> start_result{0};
    std::atomic<int32_t> setfunctions_calls{0};
    std::atomic<int32_t> starts{0};
    std::atomic<int32_t> stops{0};
    std::atomic<int32_t> last_flags{0};
    std::atomic<host::ThreadId> start_thread{0};
    std::atomic<host::ThreadId> stop_thread{0};
    std::vector<void*> callbacks;
};

// The entry points are plain functions with no context argument, so they reach their state through
// this one static. Being in an inline function, it is the same object in each source file that
// includes the header.
inline FakeDriver& fake() {
    static FakeDriver driver;
    return driver;
}

inline int32_t fake_version() {
    return fake().version.load();
}
inline void fake_setfunctions(host::SndMixCallback a, host::SndFreeChanCallback b, host::SndPrintfCallback c,
                              host::SndPrintfCallback d, host::SndServerCallback e, host::SndPrintfCallback f,
                              host::SndPanVectorCallback g, host::SndConvertCallback h) {
    ++fake().setfunctions_calls;
    // Kept in argument order: callbacks[0] is the mix callback, callbacks[7] the convert callback.
    fake().callbacks = {reinterpret_cast<void*>(a), reinterpret_cast<void*>(b), reinterpret_cast<void*>(c),
                        reinterpret_cast<void*>(d), reinterpret_cast<void*>(e), reinterpret_cast<void*>(f),
                        reinterpret_cast<void*>(g), reinterpret_cast<void*>(h)};
}
inline int32_t fake_caps(uint32_t) {
    return fake().caps.load();
}
inline int32_t fake_start(int32_t flags, uint32_t) {
    // Counted before the answer is given, so a start made to fail through start_result still
    // counts.
    ++fake().starts;
    fake().last_flags = flags;
    fake().start_thread = host::current_thread_id();
    return fake().start_result.load();
}
inline int32_t fake_stop() {
    ++fake().stops;
    fake().stop_thread = host::current_thread_id();
    return 0;
}
inline int32_t fake_nothing() {
    return 0;
}

// Registers the fake under the driver's name, without the entry points named in `missing`.
inline void register_fake(const std::vector<std::string>& missing = {}) {
    // The number after @ is the size of the arguments at four bytes each: eight callbacks make 32,
    // the two arguments of start make 8.
    std::vector<host::ModuleSymbol> symbols = {
        {"_iSNDdllversion@0", reinterpret_cast<void*>(fake_version)},
        {"_iSNDdirectsetfunctions@32", reinterpret_cast<void*>(fake_setfunctions)},
    };
    for (int32_t i = 0; i < host::SOUND_DRIVER_ENTRY_COUNT; ++i) {
        const std::string name = host::SOUND_DRIVER_ENTRY_NAMES[i];
        void* address = reinterpret_cast<void*>(fake_nothing);
        if (name == "_iSNDdirectcaps@4")
            address = reinterpret_cast<void*>(fake_caps);
        else if (name == "_iSNDdirectstart@8")
            address = reinterpret_cast<void*>(fake_start);
        else if (name == "_iSNDdirectstop@0")
            address = reinterpret_cast<void*>(fake_stop);
        symbols.push_back({name, address});
    }
    // Removed once the table is complete, so a test can leave out any entry, the first two
    // included; a name that matches nothing has no effect.
    std::erase_if(symbols, [&](const host::ModuleSymbol& s) {
        return std::find(missing.begin(), missing.end(), s.name) != missing.end();
    });
    host::register_module(host::SOUND_DRIVER_MODULE, symbols);
}

class LibraryTest : public testing::Test {
protected:
    // Leaves no driver registered: reset_modules runs here, so a test calls register_fake after
    // this and before SNDinit.
    void SetUp() override {
        host::use_virtual_clock(20000);
        host::reset_windows();
        orb::win::resetwindowthread();
        host::reset_modules();
        host::reset_sound_driver();
        host::reset_sound_device();
        resetaudio();
        fake().version = host::SOUND_DRIVER_VERSION;
        fake().caps = 0x000F | 0x3E00;
        fake().start_result = 0;
        fake().setfunctions_calls = 0;
        fake().starts = 0;
        fake().stops = 0;
        reports().clear();
        freed_voices().clear();
        orb::cmn::abortfilter = keep_report;
        // Set 0 is the float set, so a decoder that a test calls directly writes floats.
        iSNDmixforceset(0);
        orb::win::inittimer(100);
        ASSERT_NE(orb::win::openmainwindow(320, 200, 0), 0u);
    }
    // The audio goes down first, while the window, timers and modules it was started on are still
    // there.
    void TearDown() override {
        resetaudio();
        orb::win::setaudiopresent(nullptr);
        orb::win::closemainwindow();
        orb::win::resettimers();
        orb::win::resetwindowthread();
        orb::win::resetddraw();
        orb::cmn::resetabort();
        orb::cmn::clearlibexit();
        host::reset_modules();
        host::reset_sound_driver();
        host::reset_sound_device();
        host::reset_windows();
        host::use_virtual_clock(0);
    }
};

} // namespace mixtest
