/*
 * Brings the sound library up, changes its format and takes it down again. SNDinit picks a format
 * the hardware offers and sends WM_SNDINIT to the main window, whose handler sets up the mixer and
 * starts the driver; the outcome returns in platformstatus, with done as the signal to the waiting
 * caller. SNDrestore sends the message again to ask for a stop, or stops the driver directly when
 * that route is closed. The window and the timer must exist before SNDinit, and the chosen flags
 * stay in platformflags for every later restart.
 */
#include "mix/sndinit.h"

#include "cmn/abort.h"
#include "cmn/cpu.h"
#include "host/threads.h"
#include "mix/channel.h"
#include "mix/pktplay.h"
#include "mix/server.h"
#include "mix/smixer.h"
#include "mix/snddll.h"
#include "mix/sndstrm.h"
#include "win/threads.h"
#include "win/timer.h"

namespace orb::mix {

namespace {

constexpr const char* SOURCE = "sndinit.c";
SndState snd;
cmn::AbortNotify chained_notify = nullptr;

// The abort path releases the audio lock after whatever notice was installed before ours.
void abort_notice() {
    if (chained_notify != nullptr)
        chained_notify();
    iSNDreleaselocks();
}

void install_abort_hook() {
    const cmn::AbortNotify present = cmn::abortnotify.load();
    // Without this test a second call would save abort_notice as its own predecessor, and an abort
    // would then recurse without end.
    if (present == abort_notice)
        return;
    chained_notify = present;
    cmn::abortnotify = abort_notice;
}

void remove_abort_hook() {
    // A notice installed over ours stays in place. If it calls abort_notice, that now only
    // releases the locks.
    if (cmn::abortnotify.load() == abort_notice)
        cmn::abortnotify = chained_notify;
    chained_notify = nullptr;
}

void run_restore_at_exit() {
    SNDrestore();
}

void platform_stop() {
    // The hooks go before the driver stops; a focus change arriving afterwards could otherwise
    // start it again. The flags let this run more than once, or after a start that never got as
    // far as the hooks.
    if (snd.servetaskinstalled) {
        win::settickhook(nullptr);
        snd.servetaskinstalled = false;
    }
    if (snd.focusinstalled) {
        win::setaudiopresent(nullptr);
        snd.focusinstalled = false;
    }
    if (const auto stop = snddll().stop)
        stop();
    snd.platformstatus = 0;
}

// Each path writes platformstatus before done, because the waiting caller reads the status as soon
// as it sees done.
int32_t iSNDmessageinit(void*, host::WindowHandle window, uint32_t, uintptr_t, intptr_t stop,
                        intptr_t* result) {
    *result = 0;
    if (stop != 0) {
        platform_stop();
        snd.done = 1;
        return 1;
    }
    if (window == 0)
        LIBABORT(SOURCE, "iSNDmessageinit - MAIN WINDOW HANDLE IS INVALID.\n");
    const int32_t caps = snddll().caps != nullptr ? snddll().caps(window) : -1;
    // A driver answering 0 offers nothing to play on.
    if (caps <= 0) {
        // SNDinit takes a status of 0 or more as success, so an answer of 0 is turned into -1.
        snd.platformstatus = caps < 0 ? caps : -1;
        snd.done = 1;
        return 1;
    }
    const int32_t flags = snd.platformflags.load();
    const uint16_t rate = iSNDflagsrate(flags);
    if (rate == 0) {
        LIBABORT(SOURCE, "SNDinit - NO VALID RATE PASSED IN.\n");
        snd.platformstatus = SNDERR_BADHANDLE;
        snd.done = 1;
        return 1;
    }
    snd.outputrate = rate;
    // The flag outlives SNDrestore, so repeated init and restore cycles register one exit routine.
    // After an explicit restore that routine finds initialised at 0 and does nothing.
    if (!snd.exitregistered) {
        cmn::libatexit(run_restore_at_exit);
        snd.exitregistered = true;
    }
    // The mixer has to be ready before the driver starts, since the driver fills its buffers
    // through iSNDcbmix.
    iSNDmixinit(flags, iSNDfreechan);
    int32_t status = snddll().start(flags, window);
    // The hooks are installed only for a driver that started, and a positive answer is reduced to
    // a plain 0.
    if (status >= 0) {
        if (!snd.servetaskinstalled) {
            win::settickhook(iSNDservetask);
            snd.servetaskinstalled = true;
        }
        if (!snd.focusinstalled) {
            win::setaudiopresent(audiofocushandler);
            snd.focusinstalled = true;
        }
        status = 0;
    }
    snd.platformstatus = status;
    snd.done = 1;
    return 1;
}

void wait_done() {
    while (snd.done.load() == 0)
        host::sleep_yield(0);
}

} // namespace

SndState& sndstate() {
    return snd;
}

uint16_t iSNDflagsrate(int32_t flags) {
    // With several rate bits set the first test that matches wins, so 22 kHz beats 44 kHz. A
    // result of 0 means that no known rate bit was set.
    if (flags & SND_22KHZ)
        return 22050;
    if (flags & SND_16KHZ)
        return 16000;
    if (flags & SND_32KHZ)
        return 32000;
    if (flags & SND_44KHZ)
        return 44100;
    if (flags & SND_11KHZ)
        return 11025;
    return 0;
}

int32_t SNDcaps(int32_t) {
    // This can be called before SNDinit, so it loads the driver itself and gives the driver's
    // server callback a tick to run.
    if (snd.servertick == nullptr)
        snd.servertick = iSNDservertick;
    if (iSNDloaddll() < 0)
        return -1;
    const host::WindowHandle window = win::mainwindow();
    if (window == 0)
        LIBABORT(SOURCE, "SNDcaps - MAIN WINDOW HANDLE IS INVALID.\n");
    const int32_t r = snddll().caps(window);
    // Only a positive answer gets the valid bit; 0 and errors pass through unchanged.
    return r > 0 ? r | SND_CAPS_VALID : r;
}

int32_t iSNDchooseformat(int32_t flags, int32_t) {
    const int32_t caps = SNDcaps(0);
    // A request of -1 stands for all that the hardware offers. The format bits are in the low byte
    // and the rate bits in the next one.
    const int32_t m = (flags == -1 ? caps : flags) & caps;
    if ((m & 0xFF) == 0) {
        LIBABORT(SOURCE, "SNDinit - NO FORMAT FLAG WAS SET, OR FORMAT IS NOT SUPPORTED BY HARDWARE.\n");
        return 0;
    }
    if ((m & 0xFF00) == 0) {
        LIBABORT(SOURCE, "SNDinit - NO RATE FLAG WAS SET, OR RATE IS NOT SUPPORTED BY HARDWARE.\n");
        return 0;
    }
    int32_t format = SND_8MONO;
    // The first match wins, and 8-bit mono is what remains. The rates below are not tried from the
    // highest down: if everything is on offer, the choice is 16-bit stereo at 22 kHz.
    for (const int32_t f : {SND_16STEREO, SND_8STEREO, SND_16MONO})
        if (m & f) {
            format = f;
            break;
        }
    int32_t rate = SND_RATE_UNSUPPORTED;
    for (const int32_t r : {SND_22KHZ, SND_32KHZ, SND_16KHZ, SND_44KHZ, SND_11KHZ})
        if (m & r) {
            rate = r;
            break;
        }
    int32_t chosen = format | rate;
    // Hardware support alone does not turn 3D on; the caller has to ask for it, and -1 does not
    // count as asking.
    if (flags != -1 && (m & SND_3D_DIRECTSOUND))
        chosen |= SND_3D_DIRECTSOUND;
    return chosen;
}

int32_t iSNDplatforminit(int32_t chosen, int32_t) {
    // Stored before the message goes out, because the handler takes the rate and the start flags
    // from here.
    snd.platformflags = chosen;
    install_abort_hook();
    if (iSNDloaddll() < 0)
        return SNDERR_DLL;
    if (win::timerrate() == 0) {
        LIBABORT(SOURCE, "SNDinit - VQC TIMER MUST BE INITIALIZED BEFORE SNDINIT.\n");
        return SNDERR_NOTIMER;
    }
    if (win::mainwindow() == 0) {
        LIBABORT(SOURCE, "SNDinit - MAIN WINDOW MUST BE PRESENT BEFORE SNDINIT AND FOR DURATION OF ALL AUDIO "
                         "USE.\n");
        return SNDERR_NOTIMER;
    }
    win::setwinmessagehandler(WM_SNDINIT, iSNDmessageinit);
    // Cleared before sending; clearing it afterwards could wipe out the handler's signal and leave
    // wait_done looping forever.
    snd.done = 0;
    if (win::sendwinmessage(WM_SNDINIT, 0, 0, 0) == 0)
        return SNDERR_PLATFORM;
    wait_done();
    return snd.platformstatus.load();
}

int32_t iSNDplatformrestore() {
    snd.done = 0;
    // SNDinit also comes here after a failure, possibly before the window or the handler was in
    // place; the driver is then stopped directly.
    if (win::mainwindow() != 0 && win::getwinmessagehandler(WM_SNDINIT) == iSNDmessageinit &&
        win::sendwinmessage(WM_SNDINIT, 1, 0, 0) != 0) {
        wait_done();
    } else {
        platform_stop();
    }
    win::setwinmessagehandler(WM_SNDINIT, nullptr);
    // Unloading waits until platform_stop has run, as the hooks and the driver may use the
    // module's code up to then.
    iSNDfreedll();
    remove_abort_hook();
    return snd.platformstatus.load();
}

int32_t SNDinit(int32_t flags, int32_t reserved) {
    // A repeated call succeeds but ignores its flags; SNDchangeformat is the way to a new format.
    if (snd.initialised.load() != 0)
        return 0;
    if (snd.channelcount == 0)
        snd.channelcount = MAX_CHANNELS;
    if (snd.servertick == nullptr)
        snd.servertick = iSNDservertick;
    iSNDcreatelock();
    serverstate().tickcounter = 0;
    snd.mastervolume = 127;
    const int32_t chosen = iSNDchooseformat(flags, reserved);
    const int32_t status = iSNDplatforminit(chosen, reserved);
    if (status >= 0) {
        snd.initialised = 1;
        return 0;
    }
    // Stopping resets platformstatus to 0, so the reason for the failure is returned from the
    // local copy.
    iSNDplatformrestore();
    return status;
}

int32_t SNDchangeformat(int32_t flags, int32_t reserved) {
    if (snd.initialised.load() == 0)
        return SNDERR_NOTINIT;
    const int32_t chosen = iSNDchooseformat(flags, reserved);
    if (chosen == 0)
        return SNDERR_BADHANDLE;
    return SNDreinit(chosen, reserved);
}

int32_t SNDreinit(int32_t flags, int32_t) {
    if ((flags ^ snd.platformflags.load()) & SND_3D_DIRECTSOUND)
        LIBABORT(SOURCE, "SNDreinit - CHANGING SND_3D_DIRECTSOUND FLAG IS ILLEGAL.\n");
    // The driver stops before the mixer changes, so it does not ask for a block while the format
    // is being switched.
    if (const int32_t released = SNDreleasehardware(); released < 0)
        return released;
    snd.platformflags = flags;
    if (const uint16_t rate = iSNDflagsrate(flags); rate != 0)
        snd.outputrate = rate;
    else
        LIBABORT(SOURCE, "SNDreinit - NO VALID RATE PASSED IN.\n");
    {
        SndLock lock;
        if (const int32_t result = iSNDmixreinit(flags); result < 0)
            return result;
        // A voice's step depends on the output rate.
        ChannelState& channels = channelstate();
        // Setting the same pitch again recomputes the step: a 22050 Hz sample that moved by
        // 0x10000 at 22050 Hz output needs 0x8000 at 44100 Hz.
        for (int32_t i = 0; i < MAX_CHANNELS; ++i)
            if (channels.channels[i].allocated != 0 && channels.channels[i].handle >= 0)
                iSNDpitchbend(i, channels.channels[i].finalpitch);
    }
    return SNDobtainhardware();
}

int32_t SNDrestore() {
    if (snd.initialised.load() == 0)
        return SNDERR_NOTINIT;
    // The first five hooks run while the server and the driver are still up. The sixth runs after
    // the server is down but before the driver stops, and gets -1 instead of 0.
    for (int32_t i = 0; i < 5; ++i)
        if (snd.shutdown[i] != nullptr)
            snd.shutdown[i](0);
    {
        SndLock lock;
        iSNDserverrestore();
    }
    if (snd.shutdown[5] != nullptr)
        snd.shutdown[5](-1);
    const int32_t status = iSNDplatformrestore();
    snd.initialised = 0;
    // The lock goes last, since the steps above still take it.
    iSNDfreelock();
    return status;
}

void SNDsetqualitybias(int32_t bias) {
    snd.qualitybias = static_cast<int16_t>(bias);
}

void resetaudio() {
    // The full restore comes first because it needs the hooks, flags and driver binding that are
    // cleared below. A zero channel count and a null tick make the next SNDinit fill in its
    // defaults.
    if (snd.initialised.load() != 0)
        SNDrestore();
    remove_abort_hook();
    iSNDfreedll();
    resetserver();
    resetchannels();
    resetmixer();
    resetsoundstreams();
    resetpacketplayers();
    snd.initialised = 0;
    snd.channelcount = 0;
    snd.servertick = nullptr;
    snd.mastervolume = 0;
    for (SndShutdownHook& hook : snd.shutdown)
        hook = nullptr;
    snd.platformflags = 0;
    snd.outputrate = 0;
    snd.qualitybias = 0;
    snd.platformstatus = 0;
    snd.done = 0;
    snd.exitregistered = false;
    snd.servetaskinstalled = false;
    snd.focusinstalled = false;
}

} // namespace orb::mix
