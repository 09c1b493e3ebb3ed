/*
 * Streams generated WAV files through a simulated sound device whose time moves when the tests
 * advance the clock. Opening fills a buffer of six chunks; toggling starts playback and a timer
 * that refills chunks behind the play cursor. Once the data has run out, silence is written and a
 * countdown lets the last of it sound before the stream closes itself. The tests follow this
 * through snapshots from wav_stream_info() and through the host's counts of live timers, timer
 * periods and buffers, which must return to zero.
 */
#include "sound_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "host/clock.h"
#include "host/mm_timer.h"
#include "host/sound_device.h"
#include "host/window.h"
#include "platform/sound.h"
#include "platform/wavfile.h"
#include "platform/wavstream.h"
#include "support/support.h"

using namespace orb::platform;

namespace {

// The stream belongs to the platform layer and not to the fixture. There is one at a time, and a
// snapshot of it goes stale as soon as the clock advances.
class WavStreaming : public orbtest::SoundTest {
protected:
    WavStreaming() : SoundTest(20000) {}

    // A WAV file of `bytes` data bytes that count up (16-bit samples n * 7, or 8-bit bytes).
    std::string wav(const std::string& name, uint32_t bytes, uint32_t rate = 22050, uint16_t bits = 16) {
        std::vector<uint8_t> data(bytes);
        // The high byte of a 16-bit sample is masked with 0x7F, which keeps the samples
        // non-negative: sample 5000 would be 35000, or 0x88B8, and is stored as 0x08B8, or 2232.
        // The 8-bit values run from 1 to 251, so they are never 0.
        for (uint32_t i = 0; i < bytes; ++i)
            data[i] = bits == 8 ? static_cast<uint8_t>(i % 251 + 1)
                                : static_cast<uint8_t>(i % 2 == 0 ? ((i / 2) * 7) & 0xFF
                                                                  : (((i / 2) * 7) >> 8) & 0x7F);
        const std::vector<uint8_t> file = make_wav_file(host::pcm_format(rate, 1, bits), data);
        return dir.write(name, std::string(file.begin(), file.end()));
    }

    // The bytes the stream's buffer holds now.
    static std::vector<uint8_t> buffer_bytes() {
        const WavStreamInfo info = wav_stream_info();
        void* part = nullptr;
        uint32_t size = 0;
        // Locking the whole buffer from offset 0 cannot wrap round its end, so one part is enough
        // and the second is passed as null. The bytes are copied before the unlock, and the unlock
        // reports 0 bytes written.
        EXPECT_EQ(host::buffer_lock(info.buffer, 0, info.buffer_bytes, &part, &size, nullptr, nullptr, 0),
                  host::SOUND_OK);
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(part), static_cast<uint8_t*>(part) + size);
        host::buffer_unlock(info.buffer, part, 0, nullptr, 0);
        return bytes;
    }

    orbtest::TempDir dir;
};

TEST_F(WavStreaming, ChunkSizesFollowTheFormat) {
    struct Case {
        uint32_t rate;
        uint16_t bits;
        uint32_t chunk;
    };
    // A chunk holds a fifth of a second in whole frames. 22050 * 2 / 5 = 8820, while 11113 * 2 / 5
    // = 4445 is cut to 4444 so that no 16-bit sample is split between chunks.
    for (const Case c : {Case{22050, 16, 8820}, Case{11025, 8, 2205}, Case{11113, 16, 4444}}) {
        // There is no close between rounds, because opening replaces the stream that was open
        // before.
        ASSERT_EQ(open_wav_stream(wav("c.wav", 100000, c.rate, c.bits)), 0);
        const WavStreamInfo info = wav_stream_info();
        EXPECT_EQ(info.chunk_bytes, c.chunk) << c.rate;
        EXPECT_EQ(info.buffer_bytes, 6 * c.chunk) << c.rate;
        EXPECT_EQ(info.end_reached, 0u);
    }
}

TEST_F(WavStreaming, AShortFilePadsCountsDownAndCloses) {
    ASSERT_EQ(open_wav_stream(wav("short.wav", 10000)), 0);
    WavStreamInfo info = wav_stream_info();
    EXPECT_EQ(info.end_reached, 1u);
    // The 10000 bytes end inside the second chunk, 8820 + 1180, so one more chunk has to pass
    // after the first before the stream may close.
    EXPECT_EQ(info.countdown, 1u);
    const std::vector<uint8_t> bytes = buffer_bytes();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 10000, bytes.end()),
              std::vector<uint8_t>(52920 - 10000, 0));
    // The last data byte is non-zero, which proves that the silence starts right behind the data
    // and does not overwrite its end.
    EXPECT_NE(bytes[9999], 0);

    toggle_wav_stream();
    EXPECT_EQ(host::live_timer_count(), 1u);
    // 200 ms play one chunk. The first step brings the countdown to 0 with the stream still
    // loaded, and the second closes it from the timer.
    host::advance_clock(200);
    info = wav_stream_info();
    EXPECT_EQ(info.countdown, 0u);
    EXPECT_EQ(info.loaded, 1u);
    host::advance_clock(200);
    info = wav_stream_info();
    EXPECT_EQ(info.loaded, 0u);
    EXPECT_EQ(info.playing, 0u);
    EXPECT_EQ(host::live_timer_count(), 0u);
    EXPECT_EQ(host::open_timer_periods(), 0u);
    EXPECT_EQ(host::live_sound_buffers(), 0u);

    // An 8-bit file pads with its own silence.
    ASSERT_EQ(open_wav_stream(wav("short8.wav", 1000, 11025, 8)), 0);
    // Samples of 8 bits are unsigned, so their silence is the middle value 0x80; zeros would be
    // heard as a click.
    EXPECT_EQ(buffer_bytes().back(), 0x80);
}

TEST_F(WavStreaming, TheMixedOutputIsTheFile) {
    // 1.5 seconds: the data ends in the middle of the second refill.
    const uint32_t bytes = 66150;
    const std::string path = wav("long.wav", bytes);
    ASSERT_EQ(open_wav_stream(path), 0);
    host::capture_sound_output(true);
    toggle_wav_stream();
    host::advance_clock(400);
    WavStreamInfo info = wav_stream_info();
    EXPECT_EQ(info.end_reached, 1u);
    EXPECT_EQ(info.countdown, 5u) << "the play cursor is five chunks behind the end of the data";
    // The limit of 20 steps makes a stream that does not close fail the check below and not hang
    // the test.
    for (int step = 0; step < 20 && wav_stream_info().loaded; ++step)
        host::advance_clock(100);
    EXPECT_EQ(wav_stream_info().loaded, 0u);
    const std::vector<uint8_t> out = host::take_sound_output();

    uint32_t size = 0;
    std::unique_ptr<WaveFormatBlock> format;
    std::vector<uint8_t> data;
    ASSERT_EQ(load_wav_file(path, size, format, data), 0);
    ASSERT_GE(out.size(), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    // Everything after the file's data must be zero, so no old chunk left in the ring buffer
    // sounds a second time.
    EXPECT_EQ(std::count(out.begin() + bytes, out.end(), 0), static_cast<long>(out.size() - bytes));
}

TEST_F(WavStreaming, RefillsWaitForTheCursorToLeaveTheChunk) {
    ASSERT_EQ(open_wav_stream(wav("cursor.wav", 200000)), 0);
    toggle_wav_stream();
    host::advance_clock(190);
    // The cursor is put back to byte 100 just before the refill at 200 ms. Ten milliseconds play
    // 441 bytes, so it stands near 541, still in the first chunk. After 200 ms more it has left
    // that chunk, which is then refilled, and the write position moves on to 8820.
    ASSERT_EQ(host::buffer_set_current_position(wav_stream_info().buffer, 100), host::SOUND_OK);
    host::advance_clock(10);
    EXPECT_EQ(wav_stream_info().write_position, 0u) << "the chunk still sounds";
    host::advance_clock(200);
    EXPECT_EQ(wav_stream_info().write_position, 8820u);
}

TEST_F(WavStreaming, OpenFailuresStopTheStreamBeforeAndLeaveNothingOpen) {
    const std::string good = wav("good.wav", 100000);
    const std::string not_pcm = [&] {
        host::WaveFormat format = host::pcm_format(22050, 1, 16);
        format.format_tag = 2;
        const std::vector<uint8_t> file = make_wav_file(format, std::vector<uint8_t>(100, 0));
        return dir.write("adpcm.wav", std::string(file.begin(), file.end()));
    }();
    const std::string no_data = [&] {
        std::vector<uint8_t> file = make_wav_file(host::pcm_format(22050, 1, 16), {});
        // With a 16-byte format the id of the data chunk lies at offset 12 + 8 + 16 = 36. Renaming
        // it leaves a well-formed file in which no data can be found.
        std::memcpy(file.data() + 36, "dat!", 4);
        return dir.write("nodata.wav", std::string(file.begin(), file.end()));
    }();
    struct Case {
        std::string path;
        host::SoundCall failing; // the device call made to fail, when `inject`
        bool inject;
        int result;
    };
    const Case cases[] = {
        {not_pcm, host::SoundCall::create, false, WAV_STREAM_NOT_PCM},
        {dir.path() + "/missing.wav", host::SoundCall::create, false, WAV_STREAM_CANNOT_OPEN},
        {no_data, host::SoundCall::create, false, WAV_STREAM_NO_DATA},
        {good, host::SoundCall::create_buffer, true, WAV_STREAM_NO_BUFFER},
        {good, host::SoundCall::lock, true, WAV_STREAM_NO_BUFFER},
        {good, host::SoundCall::unlock, true, WAV_STREAM_NO_BUFFER},
    };
    for (const Case& c : cases) {
        // A good stream is playing first, so the checks after the failed open also prove that the
        // old stream was stopped and released.
        ASSERT_EQ(open_wav_stream(good), 0);
        toggle_wav_stream();
        ASSERT_EQ(wav_stream_info().playing, 1u);
        // The failure is armed after the good stream has been opened, so it strikes the second
        // open and not the preparation.
        if (c.inject)
            host::fail_sound_call(c.failing, host::SOUND_ERR_INVALID_CALL);
        EXPECT_EQ(open_wav_stream(c.path), c.result) << c.path;
        const WavStreamInfo info = wav_stream_info();
        EXPECT_EQ(info.loaded, 0u);
        EXPECT_EQ(info.playing, 0u);
        EXPECT_EQ(host::live_timer_count(), 0u);
        EXPECT_EQ(host::live_sound_buffers(), 0u);
        toggle_wav_stream(); // nothing loaded: nothing happens
        EXPECT_EQ(wav_stream_info().playing, 0u);
    }
}

TEST_F(WavStreaming, ToggleStartsStopsAndSurvivesTimerFailures) {
    toggle_wav_stream();
    EXPECT_EQ(wav_stream_info().playing, 0u);
    const std::string path = wav("t.wav", 100000);
    // The two failures come at different depths: when set_event fails, the period has already
    // begun and has to be ended again, which the count of open periods checks.
    for (const host::TimerCall failing : {host::TimerCall::begin_period, host::TimerCall::set_event}) {
        ASSERT_EQ(open_wav_stream(path), 0);
        host::fail_timer_call(failing);
        toggle_wav_stream();
        const WavStreamInfo info = wav_stream_info();
        EXPECT_EQ(info.loaded, 1u) << "the stream stays loaded";
        EXPECT_EQ(info.playing, 0u);
        uint32_t status = 1;
        host::buffer_get_status(info.buffer, &status);
        EXPECT_EQ(status, 0u) << "and silent";
        EXPECT_EQ(host::open_timer_periods(), 0u);
    }
    // The stream left loaded by the failed start is started here without a new open; the injected
    // failure was used up by the first attempt.
    toggle_wav_stream();
    EXPECT_EQ(wav_stream_info().playing, 1u);
    toggle_wav_stream();
    EXPECT_EQ(wav_stream_info().loaded, 0u) << "a toggle while playing closes the stream";
    toggle_wav_stream();
    EXPECT_EQ(wav_stream_info().playing, 0u);

    // Releasing the sound layer stops a stream that still plays.
    ASSERT_EQ(open_wav_stream(path), 0);
    toggle_wav_stream();
    release_directsound();
    EXPECT_EQ(wav_stream_info().loaded, 0u);
    EXPECT_EQ(host::live_timer_count(), 0u);
}

TEST_F(WavStreaming, ClosingWhileTheTimerThreadRefills) {
    const std::string path = wav("race.wav", 300000);
    std::atomic<bool> done{false};
    // Another thread drives the clock, so refills run on the timer thread while this one opens and
    // closes streams.
    std::thread clock_driver([&] {
        while (!done)
            host::advance_clock(50);
    });
    // A round that fails still stops the clock's thread: the test ends rather than the whole program.
    int failed_round = -1;
    for (int round = 0; round < 200 && failed_round < 0; ++round) {
        if (open_wav_stream(path) != 0) {
            failed_round = round;
            break;
        }
        toggle_wav_stream();
        // Even rounds close the stream themselves. Odd rounds leave it playing, so the next open
        // has to stop it while a refill may be running.
        if (round % 2 == 0)
            close_wav_stream();
    }
    // The flag must be set before the join, or the driver would go on and the join would wait for
    // ever.
    done = true;
    clock_driver.join();
    EXPECT_EQ(failed_round, -1);
    // The last round, 199, is odd and leaves a stream open. Closing it after the clock thread has
    // ended makes the counts below final.
    close_wav_stream();
    EXPECT_EQ(host::live_timer_count(), 0u);
    EXPECT_EQ(host::open_timer_periods(), 0u);
}

} // namespace
