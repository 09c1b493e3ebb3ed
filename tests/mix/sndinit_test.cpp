/*
 * Exercises the audio library from start-up to shutdown against a fake driver module.
 * register_fake installs the driver, SNDinit loads it, picks a format and starts it, and the tests
 * then read what fake() recorded: start and stop counts, flags and calling threads. Messages
 * gather in reports(), which tests clear when they need to tell one step's messages from the next.
 * The later tests cover the binding of driver entry points, the 100 Hz client list and the library
 * lock, whose state lives in serverstate().
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "mix/library_support.h"

namespace {

using namespace orb::mix;
using namespace mixtest;

class AudioStart : public LibraryTest {};

TEST_F(AudioStart, ChoosesTheFormatAndRateByPreference) {
    register_fake();
    // Everything offered here is acceptable, so preference decides: 16-bit stereo over 8-bit mono
    // and 22 kHz over 44 kHz. The 3D flag is offered but not chosen, because -1 does not ask for
    // it.
    fake().caps = SND_16STEREO | SND_8MONO | SND_22KHZ | SND_44KHZ | SND_3D_DIRECTSOUND;
    ASSERT_EQ(SNDinit(-1, -1), 0);
    EXPECT_EQ(sndstate().platformflags.load(), SND_16STEREO | SND_22KHZ);
    EXPECT_EQ(fake().last_flags.load(), SND_16STEREO | SND_22KHZ);
    EXPECT_EQ(sndstate().outputrate.load(), 22050);

    struct Case {
        int32_t caps;
        int32_t flags;
        int32_t chosen;
    };
    // The rows remove the favourites one by one. Formats fall back from 16-bit stereo to 8-bit
    // stereo, 16-bit mono and 8-bit mono. Rates do not simply follow size: 32 kHz beats 16, 16
    // beats 44, and 44 beats 11.
    const Case cases[] = {
        {0x000F | 0x3E00, -1, SND_16STEREO | SND_22KHZ},
        {SND_8STEREO | SND_16MONO | SND_8MONO | SND_32KHZ | SND_16KHZ, -1, SND_8STEREO | SND_32KHZ},
        {SND_16MONO | SND_8MONO | SND_16KHZ | SND_44KHZ, -1, SND_16MONO | SND_16KHZ},
        {SND_8MONO | SND_44KHZ | SND_11KHZ, -1, SND_8MONO | SND_44KHZ},
        {SND_8MONO | SND_11KHZ, -1, SND_8MONO | SND_11KHZ},
        {SND_8MONO | SND_RATE_UNSUPPORTED, -1, SND_8MONO | SND_RATE_UNSUPPORTED},
        {0x000F | 0x3E00, SND_16MONO | SND_11KHZ, SND_16MONO | SND_11KHZ},
        // The 3D flag only when asked for and offered.
        {0x000F | 0x3E00 | SND_3D_DIRECTSOUND, -1, SND_16STEREO | SND_22KHZ},
        {0x000F | 0x3E00 | SND_3D_DIRECTSOUND, SND_8STEREO | SND_44KHZ | SND_3D_DIRECTSOUND,
         SND_8STEREO | SND_44KHZ | SND_3D_DIRECTSOUND},
        {0x000F | 0x3E00, SND_8STEREO | SND_44KHZ | SND_3D_DIRECTSOUND, SND_8STEREO | SND_44KHZ},
    };
    for (const Case& c : cases) {
        fake().caps = c.caps;
        EXPECT_EQ(iSNDchooseformat(c.flags, -1), c.chosen) << std::hex << c.caps << " " << c.flags;
    }
    EXPECT_TRUE(reports().empty());
    fake().caps = SND_16STEREO | SND_22KHZ;
    // SND_CAPS_VALID is added only when the driver offers something, so a result of 0 means no
    // usable output.
    EXPECT_EQ(SNDcaps(0), SND_16STEREO | SND_22KHZ | SND_CAPS_VALID);
    fake().caps = 0;
    EXPECT_EQ(SNDcaps(0), 0);
}

TEST_F(AudioStart, FlagsSharingNoFormatFailAfterTheRateMessage) {
    register_fake();
    fake().caps = SND_16STEREO | SND_22KHZ;
    // 22 kHz is both asked for and offered, yet the rate message follows the format message: once
    // no format matches, the rate check fails too. In the second call below the format matches, so
    // only the rate is reported.
    EXPECT_EQ(SNDinit(SND_8MONO | SND_22KHZ, 0), SNDERR_BADHANDLE);
    EXPECT_EQ(reports(), (std::vector<std::string>{
                             "SNDinit - NO FORMAT FLAG WAS SET, OR FORMAT IS NOT SUPPORTED BY HARDWARE.\n",
                             "SNDinit - NO VALID RATE PASSED IN.\n"}));
    EXPECT_EQ(sndstate().initialised.load(), 0);
    reports().clear();
    EXPECT_EQ(iSNDchooseformat(SND_16STEREO | SND_11KHZ, 0), 0);
    EXPECT_EQ(reports(), std::vector<std::string>{
                             "SNDinit - NO RATE FLAG WAS SET, OR RATE IS NOT SUPPORTED BY HARDWARE.\n"});
}

TEST_F(AudioStart, RepeatedCallsAndCallsOutOfOrder) {
    register_fake();
    EXPECT_EQ(SNDchangeformat(-1, -1), SNDERR_NOTINIT);
    EXPECT_EQ(SNDrestore(), SNDERR_NOTINIT);
    EXPECT_EQ(SNDobtainhardware(), SNDERR_HARDWARE);
    EXPECT_EQ(SNDreleasehardware(), SNDERR_HARDWARE);
    ASSERT_EQ(SNDinit(-1, -1), 0);
    const int32_t starts = fake().starts.load();
    // The driver's offer changes before the second SNDinit. A repeated call must succeed without
    // starting the driver again or choosing a new format, so the flags stay as first chosen.
    fake().caps = SND_8MONO | SND_11KHZ;
    EXPECT_EQ(SNDinit(-1, -1), 0);
    EXPECT_EQ(fake().starts.load(), starts);
    EXPECT_EQ(sndstate().platformflags.load(), SND_16STEREO | SND_22KHZ);
    fake().caps = 0x000F | 0x3E00 | SND_3D_DIRECTSOUND;
    // Asking for the 3D flag after start-up is reported, but the call still answers 0.
    EXPECT_EQ(SNDchangeformat(SND_16STEREO | SND_22KHZ | SND_3D_DIRECTSOUND, 0), 0);
    EXPECT_TRUE(reported("SNDreinit - CHANGING SND_3D_DIRECTSOUND FLAG IS ILLEGAL.\n"));
    EXPECT_EQ(SNDrestore(), 0);
    EXPECT_EQ(SNDrestore(), SNDERR_NOTINIT);
}

TEST_F(AudioStart, ChangingTheRateRecomputesTheStepOfEveryAllocatedChannel) {
    register_fake();
    ASSERT_EQ(SNDinit(-1, -1), 0);
    install_test_codecs();
    TestSound s;
    int32_t handle = 0;
    int32_t channel = 0;
    {
        // The lock is held while the channel is allocated and its voice started, and the braces
        // release it before the format changes.
        SndLock lock;
        channel = iSNDallocchan(0xFFFF, 1, 10, &handle);
        ASSERT_GE(channel, 0);
        channelstate().platform[channel].rate = 22050;
        ASSERT_EQ(start_voice(channel, s, 127, 127, 0x10000), 0);
    }
    // The channel's rate of 22050 was a step of one at the old output rate. At 44100 it becomes
    // 22050 / 44100 = 0.5, which is 0x8000 in 16.16.
    EXPECT_EQ(SNDchangeformat(SND_16STEREO | SND_44KHZ, 0), 0);
    EXPECT_EQ(sndstate().outputrate.load(), 44100);
    EXPECT_EQ(mixerstate().voices[channel].resampler.step, 0x8000);
    EXPECT_EQ(fake().last_flags.load(), SND_16STEREO | SND_44KHZ);
    EXPECT_EQ(SNDrestore(), 0); // before the sound goes
}

TEST_F(AudioStart, PlatformStartAndStopRunOnTheWindowThread) {
    register_fake();
    ASSERT_EQ(SNDinit(-1, -1), 0);
    // The driver must be started and stopped on the thread that owns the window, not on the
    // caller's, so the fake's recorded thread ids are compared with this one. The tick hook runs
    // just between SNDinit and SNDrestore.
    const host::ThreadId window_thread = orb::win::windowthread().threadid;
    EXPECT_EQ(fake().start_thread.load(), window_thread);
    EXPECT_TRUE(orb::win::tickhookrunning());
    EXPECT_EQ(SNDrestore(), 0);
    EXPECT_EQ(fake().stop_thread.load(), window_thread);
    EXPECT_FALSE(orb::win::tickhookrunning());
    // The focus routine is gone with the audio-present flag: the window closes without complaint.
    orb::win::closemainwindow();
    EXPECT_EQ(orb::win::mainwindow(), 0u);
    EXPECT_TRUE(reports().empty());
}

TEST_F(AudioStart, WithoutTimerOrMainWindowStartUpFails) {
    register_fake();
    orb::win::stoptimer();
    EXPECT_EQ(SNDinit(-1, -1), SNDERR_NOTIMER);
    EXPECT_TRUE(reported("SNDinit - VQC TIMER MUST BE INITIALIZED BEFORE SNDINIT.\n"));
    // The timer is put back before the window is closed, so the second failure can only come from
    // the window. Both cases answer SNDERR_NOTIMER, and only the message tells them apart.
    orb::win::inittimer(100);
    orb::win::closemainwindow();
    reports().clear();
    EXPECT_EQ(SNDinit(-1, -1), SNDERR_NOTIMER);
    EXPECT_TRUE(reported("SNDinit - MAIN WINDOW MUST BE PRESENT BEFORE SNDINIT AND FOR DURATION OF ALL AUDIO "
                         "USE.\n"));
    EXPECT_EQ(sndstate().initialised.load(), 0);
}

TEST_F(AudioStart, ADriverOfferingNothingOrFailingToStartIsAFailure) {
    register_fake();
    fake().caps = 0;
    EXPECT_LT(SNDinit(SND_16STEREO | SND_22KHZ, 0), 0);
    EXPECT_EQ(sndstate().initialised.load(), 0);
    fake().caps = 0x000F | 0x3E00;
    fake().start_result = -5;
    // The driver's own start result is handed back unchanged, and the failed start must leave
    // neither the initialised flag set nor the tick hook running.
    EXPECT_EQ(SNDinit(-1, -1), -5);
    EXPECT_EQ(sndstate().initialised.load(), 0);
    EXPECT_FALSE(orb::win::tickhookrunning());
}

class DriverBinding : public LibraryTest {};

TEST_F(DriverBinding, VersionsOtherThanEighteenZeroAreRefused) {
    register_fake();
    // The major version sits in the high 16 bits and the minor in the low 16, so this is 17.5. The
    // minor number counts as well: 18.1 is refused below just like 17.5.
    fake().version = (17 << 16) | 5;
    EXPECT_EQ(iSNDloaddll(), SNDERR_DLLVERSION);
    EXPECT_EQ(reports(), std::vector<std::string>{
                             "iSNDloaddll - VQCSND.DLL VERSION MISMATCH. REQUIRED 18.0, FOUND 17.5.\n"});
    fake().version = (18 << 16) | 1;
    EXPECT_EQ(iSNDloaddll(), SNDERR_DLLVERSION);
    // Through SNDinit the same mismatch comes back as the general SNDERR_DLL, and the refused
    // module must not stay loaded.
    EXPECT_EQ(SNDinit(-1, -1), SNDERR_DLL);
    EXPECT_EQ(host::loaded_modules(), 0u);
}

TEST_F(DriverBinding, LoadsOnceAndHandsOverTheCallbacksInOrder) {
    register_fake();
    EXPECT_EQ(iSNDloaddll(), 0);
    EXPECT_EQ(iSNDloaddll(), 0);
    // The second load finds the driver already bound and does not hand over the callbacks again.
    // Loads are not counted either: one iSNDfreedll below unloads the module after two calls.
    EXPECT_EQ(fake().setfunctions_calls.load(), 1);
    // The callbacks are matched by position, so the order is part of the agreement with the
    // driver; swapping two would make it call the wrong routine.
    const std::vector<void*> expected = {
        reinterpret_cast<void*>(iSNDcbmix),       reinterpret_cast<void*>(iSNDcbfreechan),
        reinterpret_cast<void*>(iSNDcbabort),     reinterpret_cast<void*>(iSNDcbdebugprint),
        reinterpret_cast<void*>(iSNDcbserver),    reinterpret_cast<void*>(iSNDcbprint),
        reinterpret_cast<void*>(iSNDcbpanvector), reinterpret_cast<void*>(iSNDconvertsample)};
    EXPECT_EQ(fake().callbacks, expected);
    EXPECT_EQ(iSNDfreedll(), 0);
    EXPECT_EQ(host::loaded_modules(), 0u);
}

TEST_F(DriverBinding, MissingEntryPoints) {
    for (const char* name : {"_iSNDdirectstart@8", "_iSNDdirectcaps@4", "_iSNDdirectserve@0"}) {
        // The fake is registered without the named entry point. Each of these three is required,
        // so the load fails with a message giving the full exported name.
        register_fake({name});
        reports().clear();
        EXPECT_EQ(iSNDloaddll(), SNDERR_DLL) << name;
        EXPECT_EQ(reports(),
                  std::vector<std::string>{std::string("iSNDloaddll - COULDN'T FIND ") + name + ".\n"});
    }
    // A missing version routine is reported by its plain name, without the leading underscore and
    // the @0 of the export.
    register_fake({"_iSNDdllversion@0"});
    reports().clear();
    EXPECT_EQ(iSNDloaddll(), SNDERR_DLL);
    EXPECT_TRUE(reported("iSNDloaddll - COULDN'T FIND iSNDdllversion.\n"));
    // The volume, rate and stop-buffer entry points may be missing: they answer -7.
    register_fake({"_iSNDdirectvol@8", "_iSNDdirectrate@8", "_iSNDdirectstopbuf@4"});
    EXPECT_EQ(iSNDloaddll(), 0);
    EXPECT_EQ(iSNDdllvol(0, 100), SNDERR_UNSUPPORTED);
    EXPECT_EQ(iSNDdllrate(0, 22050), SNDERR_UNSUPPORTED);
    EXPECT_EQ(iSNDdllstopbuf(0), SNDERR_UNSUPPORTED);
}

TEST_F(DriverBinding, NoModuleAtAll) {
    host::register_module("other.dll", {{"x", nullptr}});
    // The built-in driver stands under the name; a fake replaces it, and without either load fails.
    EXPECT_EQ(iSNDloaddll(), 0);
    iSNDfreedll();
    EXPECT_EQ(host::load_module("missing.dll"), 0u);
}

TEST_F(DriverBinding, FocusStopsAndRestartsTheOutput) {
    register_fake();
    ASSERT_EQ(SNDinit(-1, -1), 0);
    const int32_t starts = fake().starts.load();
    host::inject_activation(false);
    // The test polls here because the stop need not have happened by the time inject_activation
    // returns. The release and obtain calls further down take effect before they return, so their
    // counts are checked directly.
    ASSERT_TRUE(wintest::wait_until([] { return fake().stops.load() == 1; }));
    host::inject_activation(true);
    ASSERT_TRUE(wintest::wait_until([&] { return fake().starts.load() == starts + 1; }));
    EXPECT_EQ(fake().last_flags.load(), SND_16STEREO | SND_22KHZ);
    EXPECT_EQ(SNDreleasehardware(), 0);
    EXPECT_EQ(fake().stops.load(), 2);
    EXPECT_EQ(SNDobtainhardware(), 0);
    EXPECT_EQ(fake().starts.load(), starts + 2);
}

TEST_F(DriverBinding, PanVectorPointsAlongTheAxesAndDiagonals) {
    struct Case {
        int32_t azimuth, elevation;
        double x, y, z;
    };
    // Angles divide the circle into 65536 parts, so 16384 is a quarter turn and 8192 is 45
    // degrees. Azimuth 0 points along +z and a positive quarter turn along +x, while positive
    // elevation points along +y. A length of 65536 stands for one.
    const Case cases[] = {
        {0, 0, 0, 0, 65536},        {16384, 0, 65536, 0, 0}, {32768, 0, 0, 0, -65536},
        {-16384, 0, -65536, 0, 0},  {0, 16384, 0, 65536, 0}, {0, -16384, 0, -65536, 0},
        {8192, 0, 46341, 0, 46341}, // a diagonal: 65536 / sqrt(2)
    };
    for (const Case& c : cases) {
        double out[3] = {};
        iSNDcbpanvector(c.azimuth, c.elevation, out);
        EXPECT_NEAR(out[0], c.x, 2.0) << c.azimuth << " " << c.elevation;
        EXPECT_NEAR(out[1], c.y, 2.0) << c.azimuth << " " << c.elevation;
        EXPECT_NEAR(out[2], c.z, 2.0) << c.azimuth << " " << c.elevation;
    }
}

TEST_F(DriverBinding, ConvertSampleWritesTheFramesAskedForAndNoMore) {
    iSNDmixinit(SND_16STEREO, nullptr);
    std::vector<int16_t> source(40);
    for (int32_t i = 0; i < 40; ++i)
        source[i] = static_cast<int16_t>(i * 100 - 1000);
    std::vector<int16_t> out(40, 0x7777);
    // The range includes both ends: 10 to 19 is ten frames. The filler 0x7777 in the output shows
    // where writing stopped, so out[10] must still hold it.
    EXPECT_EQ(iSNDconvertsample(source.data(), 0, 1, 10, 19, 40, out.data(), 0, 1), 0);
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(out[i], (10 + i) * 100 - 1000) << i;
    EXPECT_EQ(out[10], 0x7777);
    // The range is cut to the frames given; a first past the last converts nothing.
    std::fill(out.begin(), out.end(), 0x7777);
    // Frames 35 to 60 are cut to 35 to 39, the last of the 40 given. That makes five values, the
    // last being 39 * 100 - 1000 = 2900.
    EXPECT_EQ(iSNDconvertsample(source.data(), 0, 1, 35, 60, 40, out.data(), 0, 1), 0);
    EXPECT_EQ(out[4], 3900 - 1000 + 0);
    EXPECT_EQ(out[5], 0x7777);
    std::fill(out.begin(), out.end(), 0x7777);
    EXPECT_EQ(iSNDconvertsample(source.data(), 0, 1, 20, 10, 40, out.data(), 0, 1), 0);
    EXPECT_EQ(out[0], 0x7777);
    // Stereo 8-bit: the average of the sides.
    const int8_t bytes[4] = {10, 20, -128, 127};
    // First and last are both 0 here, yet two frames are written: a last of 0 does not limit the
    // range to frame 0. The second frame averages -128 and 127 to -0.5, which times 256 is -128,
    // so the half must survive the averaging.
    EXPECT_EQ(iSNDconvertsample(bytes, 2, 2, 0, 0, 2, out.data(), 0, 1), 0);
    EXPECT_EQ(out[0], 15 * 256);
    EXPECT_EQ(out[1], -128);
    iSNDconvertsample(bytes, 0, 3, 0, 0, 2, out.data(), 0, 1);
    EXPECT_TRUE(reported("iSNDconvertsample - CAN'T CONVERT XA WITH 3 CHANNELS.\n"));
    iSNDconvertsample(bytes, 0, 1, 0, 0, 2, out.data(), 0, 2);
    EXPECT_TRUE(reported("iSNDconvertsample - CAN'T HANDLE dstnumchan 2\n"));
}

class LockAndServer : public LibraryTest {};

// Clients are plain functions without arguments, so they can only count their calls in a shared
// array. It has to be cleared before a test relies on the counts.
int32_t client_calls[4];
void client_a() {
    ++client_calls[0];
}
void client_b() {
    ++client_calls[1];
}
void client_c() {
    ++client_calls[2];
}

TEST_F(LockAndServer, ClientsRegisterInOrderAndLeaveKeepingIt) {
    // The same client may be added repeatedly and takes a slot each time. Six entries fill the
    // list, and a seventh is reported.
    for (int32_t i = 0; i < 6; ++i)
        iSNDserveradd100hzclient(client_a);
    EXPECT_TRUE(reports().empty());
    iSNDserveradd100hzclient(client_b);
    EXPECT_EQ(reports(), std::vector<std::string>{"iSNDserveradd100hzclient - OUT OF LIST SPACE.\n"});
    resetserver();
    iSNDserveradd100hzclient(client_a);
    iSNDserveradd100hzclient(client_b);
    iSNDserveradd100hzclient(client_c);
    // Removing the middle client closes the gap, so client_c moves to slot 1 and the calling order
    // of the others is kept.
    iSNDserverremove100hzclient(client_b);
    ASSERT_EQ(serverstate().clientcount, 2);
    EXPECT_EQ(serverstate().clients[0], client_a);
    EXPECT_EQ(serverstate().clients[1], client_c);
    std::fill(std::begin(client_calls), std::end(client_calls), 0);
    iSNDservertick();
    EXPECT_EQ(client_calls[0], 1);
    EXPECT_EQ(client_calls[1], 0);
    EXPECT_EQ(client_calls[2], 1);
    EXPECT_EQ(serverstate().tickcounter.load(), 1u);
    iSNDserverremove100hzclient(client_b);
    EXPECT_TRUE(reported("iSNDserverremove100hzclient - COULDN'T FIND SERVER.\n"));
}

TEST_F(LockAndServer, AnAbortReleasesEveryHoldOfTheLock) {
    register_fake();
    ASSERT_EQ(SNDinit(-1, -1), 0);
    // One thread may take the lock repeatedly, and lockdepth counts the holds. A clean-up that
    // released just one of them would still shut out other threads.
    iSNDlock();
    iSNDlock();
    EXPECT_EQ(serverstate().lockdepth.load(), 2);
    // A report that goes through (not cancelled) runs the clean-up before the box.
    orb::cmn::abortfilter = nullptr;
    // The hook throws so that control comes back to the test when the abort reaches its exit. The
    // hook and the report filter are both restored before the checks that follow.
    orb::cmn::setabortexithook([](int) { throw std::runtime_error("ended"); });
    EXPECT_THROW(LIBABORT("test", "test - SOMETHING FAILED\n"), std::runtime_error);
    orb::cmn::setabortexithook(nullptr);
    orb::cmn::abortfilter = keep_report;
    EXPECT_EQ(serverstate().lockdepth.load(), 0);
    // Another thread can take the lock now.
    std::atomic<bool> taken{false};
    // A second thread is needed because this one could re-enter a lock it still held, which would
    // prove nothing. Were the lock still held, the join would never return.
    std::thread other([&] {
        SndLock lock;
        taken = true;
    });
    other.join();
    EXPECT_TRUE(taken.load());
}

TEST_F(LockAndServer, OnlyTheThreadHoldingTheSurfaceLockIsRefused) {
    register_fake();
    ASSERT_EQ(SNDinit(-1, -1), 0);
    const std::string message =
        "SND... - DO NOT MAKE CALLS TO THE AUDIO LIBRARY WHILE DIRECTDRAW SURFACES ARE LOCKED.\n";
    orb::win::DisplayState& display = orb::win::displaystate();
    display.lockedsurface = reinterpret_cast<host::Surface*>(uintptr_t{0x1000});
    // The refusal depends on who owns the surface lock: this thread gets SNDERR_BADHANDLE and a
    // report, while the same call from another thread below passes without one.
    display.lockowner = host::current_thread_id();
    EXPECT_EQ(iSNDstopchan(0), SNDERR_BADHANDLE);
    EXPECT_EQ(reports(), std::vector<std::string>{message});
    reports().clear();
    std::thread other([] { iSNDstopchan(0); });
    other.join();
    EXPECT_TRUE(reports().empty());
    // Inside a tick the check is skipped.
    serverstate().intick = 1;
    iSNDstopchan(0);
    serverstate().intick = 0;
    EXPECT_TRUE(reports().empty());
    // Both fields are cleared again; otherwise later library calls from this thread would be
    // refused too.
    display.lockedsurface = nullptr;
    display.lockowner = 0;
}

} // namespace
