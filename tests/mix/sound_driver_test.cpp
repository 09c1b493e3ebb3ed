/*
 * Drives the sound library through its own driver on the headless host and checks what comes out:
 * start and failed start, tick rate, captured bytes, channel release and use from several threads.
 * The fixture's tests call SNDinit first, install the test codecs where they need a voice, start
 * it through start_on_channel and then move the host clock. The last two tests run the built
 * sound_probe program as a child process instead, and judge its exit code, its printed text and
 * the wav it captures.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "mix/library_support.h"

namespace {

using namespace orb::mix;
using namespace mixtest;

// The library on our own driver over the headless sound device, whose output is what a listener hears.
class OwnDriver : public LibraryTest {
protected:
    // Moves the clock in 10 ms steps, serving each (the tick-hook thread may serve as well).
    void play_for(uint32_t ms) {
        // A length that is not a multiple of 10 rounds up: 25 would take three steps, 30 ms.
        for (uint32_t t = 0; t < ms; t += 10) {
            host::advance_clock(10);
            iSNDservetask();
        }
    }
    int32_t start_on_channel(const TestSound& s, int32_t left, int32_t right) {
        // Held across both allocation and start, so another holder of the lock finds the channel
        // either not yet taken or with its voice started.
        SndLock lock;
        int32_t handle = 0;
        const int32_t channel = iSNDallocchan(0xFFFF, 1, 10, &handle);
        if (channel >= 0) {
            EXPECT_EQ(start_voice(channel, s, left, right, 0x10000), 0);
        }
        return handle;
    }
    // Voices read their sounds until the library is restored after the test.
    TestSound counter;
    TestSound shortsound;
};

TEST_F(OwnDriver, StartsOnTheHostDeviceAndStopsWithTheLibrary) {
    ASSERT_EQ(SNDinit(-1, -1), 0);
    const host::SoundDriverStatus status = host::sound_driver_status();
    EXPECT_TRUE(status.started);
    EXPECT_EQ(status.rate, 22050u);
    // Two channels of 16 bits, the layout the captured bytes are unpacked by further down.
    EXPECT_EQ(status.frame_bytes, 4u);
    EXPECT_EQ(host::sound_output_format().samples_per_sec, 22050u);
    EXPECT_EQ(host::live_sound_buffers(), 1u);
    // Method 3 is never selected: the driver refuses it.
    EXPECT_EQ(iSNDdllvol(0, 127), SNDERR_UNSUPPORTED);
    EXPECT_EQ(iSNDdllrate(0, 22050), SNDERR_UNSUPPORTED);
    EXPECT_EQ(iSNDdllstopbuf(0), SNDERR_UNSUPPORTED);
    EXPECT_EQ(SNDrestore(), 0);
    EXPECT_FALSE(host::sound_driver_status().started);
    EXPECT_EQ(host::live_sound_buffers(), 0u);
}

TEST_F(OwnDriver, NoOutputDeviceIsAFailedStart) {
    host::fail_sound_call(host::SoundCall::create, host::SOUND_ERR_NO_DRIVER);
    EXPECT_LT(SNDinit(-1, -1), 0);
    // A failed start must leave the library uninitialised, so that SNDinit can simply be called
    // again.
    EXPECT_EQ(sndstate().initialised.load(), 0);
    host::fail_sound_call(host::SoundCall::create_buffer, host::SOUND_ERR_OUT_OF_MEMORY);
    EXPECT_LT(SNDinit(-1, -1), 0);
    EXPECT_EQ(host::live_sound_buffers(), 0u);
    // Nothing here clears the two injected failures, so this start succeeds only if each was used
    // up by the SNDinit that followed it.
    EXPECT_EQ(SNDinit(-1, -1), 0);
}

TEST_F(OwnDriver, TheServerTicksAHundredTimesPerSecondOfOutputPlayed) {
    ASSERT_EQ(SNDinit(-1, -1), 0);
    play_for(100);
    // Ticks from the first 100 ms are left out by taking a difference. 3000 ms at 100 ticks a
    // second is 300, with one tick either way for where the edges of the window fall.
    const uint32_t before = serverstate().tickcounter.load();
    play_for(3000);
    const uint32_t ticks = serverstate().tickcounter.load() - before;
    EXPECT_NEAR(static_cast<double>(ticks), 300.0, 1.0);
}

TEST_F(OwnDriver, TheCapturedOutputIsTheMixersBytesWithNoGapOrRepeat) {
    ASSERT_EQ(SNDinit(-1, -1), 0);
    install_test_codecs();
    counter.channels = 2;
    start_on_channel(counter, 127, 127);
    host::capture_sound_output(true);
    play_for(10000);
    const std::vector<uint8_t> bytes = host::take_sound_output();
    // At least nine of the ten seconds, 793800 bytes, so a short capture cannot pass the
    // comparison below.
    ASSERT_GE(bytes.size(), size_t{22050} * 4 * 9);
    // What was mixed ahead before the voice started is silence; then the counter runs from 0, one frame at
    // a time, past every wrap of the driver's buffer.
    const auto word = [&](size_t frame, int ch) {
        return static_cast<int16_t>(bytes[frame * 4 + ch * 2] | bytes[frame * 4 + ch * 2 + 1] << 8);
    };
    const size_t frames = bytes.size() / 4;
    size_t start = 0;
    while (start < frames && word(start, 0) == 0 && word(start, 1) == 0)
        ++start;
    // The counter's own first frame is 0 on both channels and looks like silence, so the first
    // frame that is not silent holds 1 and the run starts one earlier: found at 400, it starts at
    // 399. The check keeps the unsigned start from wrapping below 0.
    ASSERT_GT(start, 0u);
    --start;
    EXPECT_LE(start, host::sound_driver_lead_frames(22050));
    for (size_t f = start; f < frames; ++f) {
        // The counter returns to 0 after 29999, and the right channel is its negative, so a lost,
        // repeated or swapped sample shows at the frame where it happens.
        const int32_t expected = static_cast<int32_t>((f - start) % 30000);
        ASSERT_EQ(word(f, 0), expected) << "frame " << f;
        ASSERT_EQ(word(f, 1), -expected) << "frame " << f;
    }
    // Proves that the comparison crossed many wraps of the driver's buffer. Ten seconds are about
    // 220500 frames, which is 40 rounds of a buffer of about 5500.
    EXPECT_GT(host::sound_driver_status().frames_played,
              uint64_t{host::sound_driver_status().buffer_frames} * 40);
}

TEST_F(OwnDriver, AVoiceThatEndsFreesItsChannel) {
    ASSERT_EQ(SNDinit(-1, -1), 0);
    install_test_codecs();
    // At one sound frame per output frame this lasts 100 ms, well inside the 300 ms played below.
    shortsound.frames = 2205;
    const int32_t handle = start_on_channel(shortsound, 127, 127);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(iSNDchanisfree(handle), 0);
    play_for(300);
    EXPECT_EQ(iSNDchanisfree(handle), 1);
    // The low five bits of a handle index the mixer's voices.
    EXPECT_EQ(mixerstate().voices[handle & 31].active, 0);
}

TEST_F(OwnDriver, CallerServeTaskAndWindowThreadWorkAtOnce) {
    ASSERT_EQ(SNDinit(-1, -1), 0);
    install_test_codecs();
    counter.channels = 2;
    std::atomic<bool> running{true};
    // The clock moves on another thread, so the tick-hook thread serves while the caller plays.
    std::thread clock([&] {
        while (running.load()) {
            host::advance_clock(10);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    int32_t handles[8] = {};
    for (int32_t round = 0; round < 200; ++round) {
        const int32_t slot = round % 8;
        // In the first eight rounds this stops handle 0, the array's initial value; from round 8
        // on it stops the voice started eight rounds earlier.
        iSNDstopchan(handles[slot]);
        handles[slot] = start_on_channel(counter, round % 128, 127 - round % 128);
        if (round % 50 == 25)
            host::inject_activation(false);
        // The window is inactive from round 25 to round 40 of each fifty. The last change, in
        // round 190, leaves it active.
        if (round % 50 == 40)
            host::inject_activation(true);
        {
            // One lock covers the lookup and the volume change, so the channel cannot pass to
            // another voice between them. A voice that is already gone gives a negative channel
            // and is skipped.
            SndLock lock;
            const int32_t channel = iSNDchanfromhandle(handles[slot]);
            if (channel >= 0)
                iSNDvol(channel, round % 128);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    running = false;
    // The thread uses running by reference, so it must have ended before this function returns;
    // the clock also stands still for the final checks.
    clock.join();
    for (const int32_t handle : handles)
        iSNDstopchan(handle);
    SndLock lock;
    for (const int32_t handle : handles)
        EXPECT_EQ(iSNDchanisfree(handle), 1);
}

} // namespace

#include "support/support.h"

namespace {

TEST(SoundProbe, TonesRunToTheEndHeadlessAndSoundAsDesigned) {
    orbtest::TempDir scratch;
    const std::string wav = scratch.path() + "/tones.wav";
    const orbtest::ProcessResult run =
        orbtest::run_process(orbtest::built_program("sound_probe"), {"tones"},
                             {{"ORB99_HOST", "headless"}, {"ORB99_AUDIO_CAPTURE", wav}}, 60000);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("voices started 16, stopped 16"), std::string::npos) << run.out;
    // About five seconds of 22050 Hz 16-bit stereo: the header, then the samples.
    const std::string bytes = orbtest::read_file(wav);
    ASSERT_GT(bytes.size(), 44u + 22050u * 4 * 5);
    // The loop skips the 44 header bytes and takes both channels alike. Samples are widened before
    // abs, so -32768 counts as 32768 and fails the upper limit just as 32767 does.
    int32_t peak = 0;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        peak =
            std::max(peak, std::abs(static_cast<int32_t>(static_cast<int16_t>(
                               static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8))));
    EXPECT_GT(peak, 8000);  // heard
    EXPECT_LT(peak, 32767); // never clipped
}

} // namespace

namespace {

TEST(SoundProbe, TheStreamDemoPlaysEveryFormatToTheEndHeadless) {
    orbtest::TempDir scratch;
    const std::string wav = scratch.path() + "/demo.wav";
    const orbtest::ProcessResult run =
        orbtest::run_process(orbtest::built_program("sound_probe"), {"demo"},
                             {{"ORB99_HOST", "headless"}, {"ORB99_AUDIO_CAPTURE", wav}}, 60000);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    // Four files, each request followed to its end.
    size_t ends = 0;
    // Each search resumes one character past the last hit, so every occurrence is counted. State 3
    // is the status the stream tests see once a request has played.
    for (size_t at = run.out.find("state 3"); at != std::string::npos; at = run.out.find("state 3", at + 1))
        ++ends;
    EXPECT_EQ(ends, 4u) << run.out;
    const std::string bytes = orbtest::read_file(wav);
    // More than eight seconds of output after the header, 705600 bytes.
    ASSERT_GT(bytes.size(), 44u + 22050u * 4 * 8);
    int32_t peak = 0;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        peak =
            std::max(peak, std::abs(static_cast<int32_t>(static_cast<int16_t>(
                               static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8))));
    EXPECT_GT(peak, 8000);
    EXPECT_LT(peak, 32767);
}

} // namespace
