/*
 * Drives the host's sound device on a virtual clock and checks its result codes, buffer locking,
 * play cursors, mixing and capture to a file. A test opens a device, fills buffers with generated
 * PCM, starts them and advances the clock; cursors and captured samples can then be compared with
 * computed numbers. The cooperative level has to be set before the primary buffer's format, which
 * decides the rate and channels of the mix. One device may exist at a time, so a test that opens
 * several must release or reset in between.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/sound_device.h"
#include "host/window.h"
#include "support/support.h"

namespace {

// A setter is refused on a buffer created without its flag, so make_buffer asks for all three
// unless told otherwise.
constexpr uint32_t CTRL_ALL = host::BUFFER_CTRL_FREQUENCY | host::BUFFER_CTRL_PAN | host::BUFFER_CTRL_VOLUME;

class SoundDevice : public testing::Test {
protected:
    void SetUp() override {
        host::reset_sound_device();
        // With a virtual clock the time played is exactly what a test passes to advance_clock, so
        // positions can be compared for equality.
        host::use_virtual_clock(1000);
        host::reset_windows();
        host::register_class({0, host::def_window_proc, 1, 0, 0, "sound"});
        // The device takes its cooperative level for a window and refuses a handle that names
        // none, so each test needs a real one.
        window = host::create_window(0, "sound", "sound", host::WS_POPUP | host::WS_CAPTION, 0, 0, 64, 64, 1);
    }
    void TearDown() override {
        host::reset_sound_device();
        host::reset_windows();
    }

    // A device whose mix format is `rate` Hz, 16-bit, `channels`.
    void open(uint16_t channels = 1, uint32_t rate = 22050) {
        // An ASSERT here leaves only open(), not the test that called it, so later failures in a
        // test may stem from this function.
        ASSERT_EQ(host::sound_create(&device), host::SOUND_OK);
        ASSERT_EQ(host::sound_set_cooperative_level(device, window, host::SOUND_LEVEL_EXCLUSIVE),
                  host::SOUND_OK);
        // A primary buffer is described with size 0 and no format; its format is set by the
        // separate call below.
        host::SoundBufferDesc desc{host::SOUND_BUFFER_DESC_SIZE, host::BUFFER_PRIMARY, 0, nullptr};
        ASSERT_EQ(host::sound_create_buffer(device, desc, &primary), host::SOUND_OK);
        ASSERT_EQ(host::buffer_set_format(primary, host::pcm_format(rate, channels, 16)), host::SOUND_OK);
    }

    // Creates a buffer exactly as long as bytes and copies them in. A failed create is recorded
    // but does not stop the test.
    host::SoundBuffer make_buffer(const std::vector<uint8_t>& bytes, const host::WaveFormat& format,
                                  uint32_t flags = CTRL_ALL) {
        host::SoundBufferDesc desc{host::SOUND_BUFFER_DESC_SIZE, flags, static_cast<uint32_t>(bytes.size()),
                                   &format};
        host::SoundBuffer buffer = 0;
        EXPECT_EQ(host::sound_create_buffer(device, desc, &buffer), host::SOUND_OK);
        fill(buffer, bytes);
        return buffer;
    }

    static void fill(host::SoundBuffer buffer, const std::vector<uint8_t>& bytes) {
        void* part = nullptr;
        uint32_t size = 0;
        // The lock starts at 0 and is no longer than the buffer, so it cannot wrap and the second
        // part can be left null.
        ASSERT_EQ(host::buffer_lock(buffer, 0, static_cast<uint32_t>(bytes.size()), &part, &size, nullptr,
                                    nullptr, 0),
                  host::SOUND_OK);
        std::memcpy(part, bytes.data(), size);
        ASSERT_EQ(host::buffer_unlock(buffer, part, size, nullptr, 0), host::SOUND_OK);
    }

    host::WindowHandle window = 0;
    host::SoundDevice device = 0;
    host::SoundBuffer primary = 0;
};

// Stores each sample low byte first: -1000 is 0xFC18 and becomes 18 FC.
std::vector<uint8_t> pcm16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes;
    for (int16_t sample : samples) {
        bytes.push_back(static_cast<uint8_t>(sample & 0xFF));
        bytes.push_back(static_cast<uint8_t>((static_cast<uint16_t>(sample) >> 8) & 0xFF));
    }
    return bytes;
}

// The index counts samples, not frames: in stereo output frame k has its left sample at 2k and its
// right at 2k + 1. The cast to int16_t brings the sign back.
int16_t sample_at(const std::vector<uint8_t>& bytes, size_t index) {
    return static_cast<int16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
}

TEST_F(SoundDevice, ObjectLevelAndPrimaryFormat) {
    open();
    host::SoundDevice second = 0;
    EXPECT_EQ(host::sound_create(&second), host::SOUND_ERR_ALLOCATED);
    // Neither no window nor a handle next to the real one is accepted.
    for (const host::WindowHandle none : {host::WindowHandle{0}, window + 1})
        EXPECT_EQ(host::sound_set_cooperative_level(device, none, host::SOUND_LEVEL_EXCLUSIVE),
                  host::SOUND_ERR_INVALID_PARAM);
    // The normal level may not change the primary format; the priority level may, so the next
    // refusal is for the three channels alone.
    ASSERT_EQ(host::sound_set_cooperative_level(device, window, host::SOUND_LEVEL_NORMAL), host::SOUND_OK);
    EXPECT_EQ(host::buffer_set_format(primary, host::pcm_format(44100, 2, 16)),
              host::SOUND_ERR_PRIORITY_NEEDED);
    ASSERT_EQ(host::sound_set_cooperative_level(device, window, host::SOUND_LEVEL_PRIORITY), host::SOUND_OK);
    EXPECT_EQ(host::buffer_set_format(primary, host::pcm_format(44100, 3, 16)), host::SOUND_ERR_BAD_FORMAT);
    // Both refused formats must leave the one set by open() in force.
    EXPECT_EQ(host::sound_output_format().samples_per_sec, 22050u);
    EXPECT_EQ(host::sound_output_format().channels, 1u);

    host::SoundBufferDesc bad_primary{host::SOUND_BUFFER_DESC_SIZE, host::BUFFER_PRIMARY, 100, nullptr};
    host::SoundBuffer buffer = 0;
    EXPECT_EQ(host::sound_create_buffer(device, bad_primary, &buffer), host::SOUND_ERR_INVALID_PARAM);
    const host::WaveFormat format = host::pcm_format(22050, 1, 16);
    host::SoundBufferDesc wrong_size{36, 0, 100, &format};
    EXPECT_EQ(host::sound_create_buffer(device, wrong_size, &buffer), host::SOUND_ERR_INVALID_PARAM);
    host::WaveFormat uneven = format;
    // One 16-bit channel makes frames of 2 bytes, so a block_align of 4 contradicts the other
    // fields.
    uneven.block_align = 4;
    host::SoundBufferDesc bad_format{host::SOUND_BUFFER_DESC_SIZE, 0, 100, &uneven};
    EXPECT_EQ(host::sound_create_buffer(device, bad_format, &buffer), host::SOUND_ERR_INVALID_PARAM);

    // Releasing the object releases its buffers: their handles are dead.
    const host::SoundBuffer kept = make_buffer(pcm16({1, 2}), format);
    EXPECT_EQ(host::sound_release(device), 0u);
    EXPECT_EQ(host::buffer_play(kept, 0, 0, 0), host::SOUND_ERR_INVALID_PARAM);
    EXPECT_EQ(host::live_sound_buffers(), 0u);
    // With the first device gone, the create that was refused at the start of the test succeeds.
    EXPECT_EQ(host::sound_create(&second), host::SOUND_OK);
}

TEST_F(SoundDevice, ControlsCheckTheirRangesAndCapabilities) {
    open();
    const host::WaveFormat format = host::pcm_format(11025, 1, 8);
    const host::SoundBuffer with = make_buffer(std::vector<uint8_t>(100, 0x80), format);
    const host::SoundBuffer without =
        make_buffer(std::vector<uint8_t>(100, 0x80), format, host::BUFFER_STATIC);
    // One row is one setter call. The setters share a signature, so a plain function pointer can
    // hold each of them.
    struct Case {
        const char* what;
        int32_t (*set)(host::SoundBuffer, int32_t);
        int32_t value;
        int32_t result;
    };
    // Adapts the unsigned frequency setter to the table's signed one; having no captures, the
    // lambda converts to a function pointer.
    const auto frequency = [](host::SoundBuffer b, int32_t v) {
        return host::buffer_set_frequency(b, static_cast<uint32_t>(v));
    };
    const Case cases[] = {
        {"frequency 99", frequency, 99, host::SOUND_ERR_INVALID_PARAM},
        {"frequency 100", frequency, 100, host::SOUND_OK},
        {"frequency 100000", frequency, 100000, host::SOUND_OK},
        {"frequency 100001", frequency, 100001, host::SOUND_ERR_INVALID_PARAM},
        {"volume -10001", host::buffer_set_volume, -10001, host::SOUND_ERR_INVALID_PARAM},
        {"volume 1", host::buffer_set_volume, 1, host::SOUND_ERR_INVALID_PARAM},
        {"volume -4961", host::buffer_set_volume, -4961, host::SOUND_OK},
        {"pan 10001", host::buffer_set_pan, 10001, host::SOUND_ERR_INVALID_PARAM},
        {"pan -10000", host::buffer_set_pan, -10000, host::SOUND_OK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.set(with, c.value), c.result) << c.what;
        // The missing capability is reported ahead of a bad value: even 99 Hz gives
        // SOUND_ERR_CONTROL_UNAVAILABLE here.
        EXPECT_EQ(c.set(without, c.value), host::SOUND_ERR_CONTROL_UNAVAILABLE) << c.what;
    }
    uint32_t rate = 0;
    // The last frequency accepted was 100000, so reading 11025 back shows that the buffer returned
    // to its format's own rate.
    ASSERT_EQ(host::buffer_set_frequency(with, host::FREQUENCY_ORIGINAL), host::SOUND_OK);
    ASSERT_EQ(host::buffer_get_frequency(with, &rate), host::SOUND_OK);
    EXPECT_EQ(rate, 11025u);
}

TEST_F(SoundDevice, LockWrapsAndWritesLandAtUnlock) {
    open();
    const host::SoundBuffer buffer = make_buffer(std::vector<uint8_t>(16, 0), host::pcm_format(22050, 1, 8));
    void* first = nullptr;
    void* second = nullptr;
    uint32_t first_bytes = 0;
    uint32_t second_bytes = 0;
    // Eight bytes from offset 12 of 16 run over the end: the first part covers bytes 12 to 15, the
    // second bytes 0 to 3.
    ASSERT_EQ(host::buffer_lock(buffer, 12, 8, &first, &first_bytes, &second, &second_bytes, 0),
              host::SOUND_OK);
    EXPECT_EQ(first_bytes, 4u);
    EXPECT_EQ(second_bytes, 4u);
    void* again = nullptr;
    uint32_t again_bytes = 0;
    // A buffer that is already locked cannot be locked again, not even for a range in the same
    // data.
    EXPECT_EQ(host::buffer_lock(buffer, 0, 4, &again, &again_bytes, nullptr, nullptr, 0),
              host::SOUND_ERR_INVALID_CALL);
    std::memset(first, 0x11, first_bytes);
    std::memset(second, 0x22, second_bytes);
    // The second part's pointer is not accepted as the first. The refusal leaves the lock in
    // place, so the correct unlock after it still works.
    EXPECT_EQ(host::buffer_unlock(buffer, second, 4, nullptr, 0), host::SOUND_ERR_INVALID_PARAM);
    ASSERT_EQ(host::buffer_unlock(buffer, first, first_bytes, second, second_bytes), host::SOUND_OK);

    // With LOCK_ENTIRE_BUFFER the size argument of 0 is ignored and all 16 bytes come back in one
    // part.
    ASSERT_EQ(
        host::buffer_lock(buffer, 0, 0, &first, &first_bytes, nullptr, nullptr, host::LOCK_ENTIRE_BUFFER),
        host::SOUND_OK);
    std::vector<uint8_t> seen(static_cast<uint8_t*>(first), static_cast<uint8_t*>(first) + first_bytes);
    std::vector<uint8_t> expected(16, 0);
    std::fill(expected.begin(), expected.begin() + 4, 0x22);
    std::fill(expected.begin() + 12, expected.end(), 0x11);
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(host::buffer_unlock(buffer, first, 0, nullptr, 0), host::SOUND_OK);
    // Offsets run from 0 to 15, so 16 is already outside; a length of 17 is more than the buffer
    // holds.
    EXPECT_EQ(host::buffer_lock(buffer, 16, 1, &first, &first_bytes, nullptr, nullptr, 0),
              host::SOUND_ERR_INVALID_PARAM);
    EXPECT_EQ(host::buffer_lock(buffer, 0, 17, &first, &first_bytes, nullptr, nullptr, 0),
              host::SOUND_ERR_INVALID_PARAM);
}

// A buffer whose size is not whole frames: the bytes past the last whole frame are never a play position,
// so the mixer cannot read past the data.
TEST_F(SoundDevice, PositionPastTheLastWholeFrameIsRefused) {
    open(2);
    const host::SoundBuffer buffer =
        make_buffer(pcm16({1000, -1000, 3000}), host::pcm_format(22050, 2, 16)); // one frame and a half
    // The data is 6 bytes and a frame 4, so byte 5 lies in the half frame. Byte 3 is inside the
    // only whole frame and is rounded down to its start, 0.
    EXPECT_EQ(host::buffer_set_current_position(buffer, 5), host::SOUND_ERR_INVALID_PARAM);
    ASSERT_EQ(host::buffer_set_current_position(buffer, 3), host::SOUND_OK);
    uint32_t play = 99;
    ASSERT_EQ(host::buffer_get_current_position(buffer, &play, nullptr), host::SOUND_OK);
    EXPECT_EQ(play, 0u);
    host::capture_sound_output(true);
    // Looping makes the mixer wrap after that single frame many times within the 10 ms, which is
    // where it could run into the half frame.
    ASSERT_EQ(host::buffer_play(buffer, 0, 0, host::PLAY_LOOPING), host::SOUND_OK);
    host::advance_clock(10);
    const std::vector<uint8_t> out = host::take_sound_output();
    ASSERT_GE(out.size(), 8u);
    EXPECT_EQ(sample_at(out, 0), 1000);
    EXPECT_EQ(sample_at(out, 1), -1000);
}
TEST_F(SoundDevice, PlayCursorsFollowTheClock) {
    open();
    // One second at 22050 Hz, 16-bit mono.
    const host::SoundBuffer buffer =
        make_buffer(std::vector<uint8_t>(44100, 0), host::pcm_format(22050, 1, 16));
    host::SoundBuffer twin = 0;
    ASSERT_EQ(host::sound_duplicate_buffer(device, buffer, &twin), host::SOUND_OK);
    EXPECT_TRUE(host::buffers_share_data(buffer, twin));
    // Changes only the duplicate: the data is shared, but the frequency and the position belong to
    // each buffer.
    ASSERT_EQ(host::buffer_set_frequency(twin, 44100), host::SOUND_OK);

    ASSERT_EQ(host::buffer_play(buffer, 0, 0, 0), host::SOUND_OK);
    ASSERT_EQ(host::buffer_play(twin, 0, 0, host::PLAY_LOOPING), host::SOUND_OK);
    host::advance_clock(250);
    uint32_t play = 0;
    uint32_t write = 0;
    ASSERT_EQ(host::buffer_get_current_position(buffer, &play, &write), host::SOUND_OK);
    EXPECT_EQ(play, 11024u); // 5512.5 frames have played: whole frames only
    ASSERT_EQ(host::buffer_get_current_position(twin, &play, nullptr), host::SOUND_OK);
    // The duplicate advances two source frames for each of the 5512 whole output frames: 11024
    // frames of 2 bytes are 22048, not the 22050 that the time alone would give.
    EXPECT_EQ(play, 22048u); // twice the rate, its own position

    // The one-shot buffer stops once played out; the looping duplicate wraps.
    host::advance_clock(750);
    uint32_t status = 0;
    ASSERT_EQ(host::buffer_get_status(buffer, &status), host::SOUND_OK);
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(host::buffer_get_status(twin, &status), host::SOUND_OK);
    EXPECT_EQ(status, host::STATUS_PLAYING | host::STATUS_LOOPING);
    ASSERT_EQ(host::buffer_get_current_position(twin, &play, nullptr), host::SOUND_OK);
    EXPECT_EQ(play, 0u);

    // A duplicate outlives its original.
    host::buffer_release(buffer);
    ASSERT_EQ(host::buffer_set_current_position(twin, 100), host::SOUND_OK);
    ASSERT_EQ(host::buffer_get_current_position(twin, &play, nullptr), host::SOUND_OK);
    EXPECT_EQ(play, 100u);
    // Only the duplicate is counted; the primary buffer, though still held, is not.
    EXPECT_EQ(host::live_sound_buffers(), 1u);
}

// A device set to play fast or slow moves its buffers' cursors and its played count by that much.
TEST_F(SoundDevice, APaceOffTrueMovesThePlayCursorsBySoMuch) {
    const struct {
        int32_t permille;
        // The expected count is 44100 * (1000 + permille) / 1000, so 20 gives 44982. A permille of
        // 900 is held to 500, which gives 66150.
        uint32_t frames;                                               // in two seconds at 22050 Hz
    } cases[] = {{0, 44100}, {20, 44982}, {-20, 43218}, {900, 66150}}; // at most half fast
    for (const auto& c : cases) {
        SCOPED_TRACE(c.permille);
        open();
        host::set_sound_pace_permille(c.permille);
        // The count is compared as a difference, so it need not start at zero.
        const uint64_t before = host::sound_frames_played();
        // The buffer holds 88200 frames, more than the fastest case plays, so the one-shot sound
        // cannot end and spoil the cursor.
        const host::SoundBuffer buffer =
            make_buffer(std::vector<uint8_t>(4 * 44100, 0), host::pcm_format(22050, 1, 16));
        ASSERT_EQ(host::buffer_play(buffer, 0, 0, 0), host::SOUND_OK);
        // Two seconds in steps of 10 ms. At the true pace a step is 220.5 frames, so dropping the
        // half each time would lose 100 frames by the end.
        for (int i = 0; i < 200; ++i)
            host::advance_clock(10);
        uint32_t play = 0;
        ASSERT_EQ(host::buffer_get_current_position(buffer, &play, nullptr), host::SOUND_OK);
        // One 16-bit mono frame is 2 bytes, and the cursor counts bytes.
        EXPECT_EQ(play, 2 * c.frames);
        EXPECT_EQ(host::sound_frames_played() - before, c.frames);
        // The next round's open() creates a device again, which would be refused while this one
        // exists.
        host::reset_sound_device();
    }
}

// A sine of `amplitude` sampled at `rate`, `frames` long, as 16-bit (or 8-bit) PCM on `channels`.
std::vector<uint8_t> sine(double hz, uint32_t rate, uint32_t frames, double amplitude, uint16_t bits,
                          uint16_t channels) {
    std::vector<uint8_t> bytes;
    for (uint32_t n = 0; n < frames; ++n) {
        const double value = amplitude * std::sin(2 * M_PI * hz * n / rate);
        // The same value goes to each channel, so a left and right difference in the output comes
        // from the pan alone.
        for (uint16_t c = 0; c < channels; ++c) {
            if (bits == 8) {
                // 8-bit PCM is unsigned with silence at 128: a value of 20000 becomes 78 + 128 =
                // 206.
                bytes.push_back(static_cast<uint8_t>(std::lround(value / 256) + 128));
            } else {
                const auto sample = static_cast<int16_t>(std::lround(value));
                bytes.push_back(static_cast<uint8_t>(sample & 0xFF));
                bytes.push_back(static_cast<uint8_t>((static_cast<uint16_t>(sample) >> 8) & 0xFF));
            }
        }
    }
    return bytes;
}

// Plays a sine through each combination and compares every captured sample with the value computed
// for that moment, so errors in pitch, level or channel all show up as a distance from the ideal
// wave.
TEST_F(SoundDevice, MixesAtRateVolumeAndPan) {
    struct Case {
        uint32_t source_rate;
        uint16_t bits;
        uint16_t channels;
        uint32_t frequency; // playback rate set on the buffer
        int32_t volume;
        int32_t pan;
        uint16_t output_channels;
    };
    const Case cases[] = {
        {22050, 16, 1, 22050, 0, 0, 1},       // same rate: exact
        {11025, 16, 1, 11025, -600, 1000, 1}, // upsampled, attenuated, panned right on a mono mix
        {11025, 16, 1, 11025, -600, 1000, 2}, // the same on a stereo mix
        {11025, 8, 2, 22050, 0, -2000, 2},    // 8-bit stereo played at twice its rate, panned left
        {44100, 16, 1, 44100, -1200, 0, 1},   // downsampled
    };
    const double amplitude = 20000;
    // A cycle of 441 Hz takes a whole number of samples at the rates used: 25 at 11025 Hz, 50 at
    // 22050 Hz and 100 at 44100 Hz.
    const double hz = 441;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.source_rate << " Hz " << c.bits << "-bit x" << c.channels << " at " << c.frequency
                     << ", volume " << c.volume << ", pan " << c.pan << ", output x" << c.output_channels);
        host::reset_sound_device();
        open(c.output_channels);
        const host::SoundBuffer buffer =
            make_buffer(sine(hz, c.source_rate, c.source_rate, amplitude, c.bits, c.channels),
                        host::pcm_format(c.source_rate, c.channels, c.bits));
        ASSERT_EQ(host::buffer_set_frequency(buffer, c.frequency), host::SOUND_OK);
        ASSERT_EQ(host::buffer_set_volume(buffer, c.volume), host::SOUND_OK);
        ASSERT_EQ(host::buffer_set_pan(buffer, c.pan), host::SOUND_OK);
        // Capture is switched on before the buffer plays, so output frame 0 matches the sine's
        // first sample.
        host::capture_sound_output(true);
        ASSERT_EQ(host::buffer_play(buffer, 0, 0, host::PLAY_LOOPING), host::SOUND_OK);
        host::advance_clock(200);
        const std::vector<uint8_t> out = host::take_sound_output();
        // 200 ms at 22050 Hz are 4410 frames, with 2 bytes for each output channel.
        ASSERT_EQ(out.size(), 4410u * 2 * c.output_channels);

        // Volume and pan count hundredths of a decibel: -600 gives a gain of about 0.501. A pan to
        // one side lowers only the other, so with pan 1000 the left is multiplied by a further
        // 0.316 and ends near 0.158. A mono mix is the average of the two, here about 0.330.
        const double gain = std::pow(10.0, c.volume / 2000.0);
        const double left = gain * (c.pan > 0 ? std::pow(10.0, -c.pan / 2000.0) : 1.0);
        const double right = gain * (c.pan < 0 ? std::pow(10.0, c.pan / 2000.0) : 1.0);
        // Linear interpolation of a 441 Hz sine at 11025 Hz is off by under 1%; 8-bit adds its own step.
        const double tolerance = c.source_rate == 22050 ? 0.5 : amplitude * (c.bits == 8 ? 0.02 : 0.012);
        double worst = 0;
        for (uint32_t k = 0; k < 4410; ++k) {
            // Playing faster than the source rate raises the pitch: the 8-bit row runs 11025 Hz
            // data at 22050, so its 441 Hz tone is expected at 882 Hz.
            const double wave =
                amplitude * std::sin(2 * M_PI * hz * k * (double(c.frequency) / c.source_rate) / 22050);
            if (c.output_channels == 1) {
                worst = std::max(worst, std::abs(sample_at(out, k) - wave * (left + right) / 2));
            } else {
                worst = std::max(worst, std::abs(sample_at(out, 2 * k) - wave * left));
                worst = std::max(worst, std::abs(sample_at(out, 2 * k + 1) - wave * right));
            }
        }
        // Judges the single worst sample, so a brief click fails the case as surely as a wrong
        // level.
        EXPECT_LE(worst, tolerance);
    }
}

TEST_F(SoundDevice, InjectedFailuresAreReported) {
    // An injected failure hits one call and is then used up: open() creates the device normally
    // right after it.
    host::fail_sound_call(host::SoundCall::create, host::SOUND_ERR_NO_DRIVER);
    EXPECT_EQ(host::sound_create(&device), host::SOUND_ERR_NO_DRIVER);
    EXPECT_EQ(device, 0u);
    open();
    const host::SoundBuffer buffer = make_buffer(pcm16({1, 2, 3}), host::pcm_format(22050, 1, 16));
    host::fail_sound_call(host::SoundCall::duplicate, host::SOUND_ERR_OUT_OF_MEMORY);
    // Starts at 7 so that the 0 found afterwards must have been written by the failed call.
    host::SoundBuffer twin = 7;
    EXPECT_EQ(host::sound_duplicate_buffer(device, buffer, &twin), host::SOUND_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(twin, 0u);
    EXPECT_EQ(host::sound_duplicate_buffer(device, buffer, &twin), host::SOUND_OK);
}

} // namespace

namespace {

// Sign changes of one channel of 16-bit frames [first, last): twice the frequency over a second.
int crossings(const std::string& data, uint32_t channels, uint32_t first, uint32_t last) {
    int count = 0;
    int16_t before = 0;
    for (uint32_t f = first; f < last; ++f) {
        const size_t at = size_t{f} * channels * 2;
        const auto sample =
            static_cast<int16_t>(static_cast<uint8_t>(data[at]) | static_cast<uint8_t>(data[at + 1]) << 8);
        // The first frame has no predecessor in the range, so it only sets the sign to compare
        // with.
        if (f > first && (sample < 0) != (before < 0))
            ++count;
        before = sample;
    }
    return count;
}

// Reads size bytes, lowest first. Going through uint8_t keeps a byte of 0x80 or more from
// spreading its sign over the higher bits.
uint32_t le(const std::string& bytes, size_t at, int size) {
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)])) << (8 * i);
    return value;
}

} // namespace

// A capture file has one format, the first mix's: a device made again in another format (the intro's
// stereo, then the game's mono at another rate) is converted, so the whole file plays as it was heard.
TEST_F(SoundDevice, ACaptureKeepsOneFormatWhenTheDeviceChangesItsOwn) {
    orbtest::TempDir scratch;
    const std::string path = scratch.path() + "/heard.wav";
    // Set once before the first device exists, so the capture has to carry on across the releases
    // in the loop.
    host::capture_sound_output_to(path);
    const struct {
        uint16_t channels;
        uint32_t rate;
    } parts[] = {{2, 22050}, {1, 11025}, {2, 22050}};
    for (const auto& part : parts) {
        open(part.channels, part.rate);
        // The source is the same mono tone for each device; only the format of the mix changes.
        const host::SoundBuffer buffer =
            make_buffer(sine(441, 22050, 22050, 10000, 16, 1), host::pcm_format(22050, 1, 16));
        ASSERT_EQ(host::buffer_play(buffer, 0, 0, host::PLAY_LOOPING), host::SOUND_OK);
        host::advance_clock(1000);
        // The device must go before the next round's open(), which creates another.
        host::sound_release(device);
    }
    ASSERT_TRUE(host::write_captured_sound());
    const std::string file = orbtest::read_file(path);
    ASSERT_GE(file.size(), 44u);
    // These fields of the WAV header must show the first device's format: 2 channels, 22050 Hz,
    // 22050 * 4 bytes a second and 16 bits.
    EXPECT_EQ(le(file, 22, 2), 2u);
    EXPECT_EQ(le(file, 24, 4), 22050u);
    EXPECT_EQ(le(file, 28, 4), 22050u * 4);
    EXPECT_EQ(le(file, 34, 2), 16u);
    const uint32_t data_bytes = le(file, 40, 4);
    // The header takes 44 bytes, and the sound data must fill the rest of the file.
    ASSERT_EQ(data_bytes, file.size() - 44);
    // Three seconds heard, three seconds in the file, the tone at its pitch in each.
    const uint32_t frames = data_bytes / 4;
    EXPECT_NEAR(frames, 3 * 22050, 4);
    const std::string data = file.substr(44);
    // The bound keeps the reads inside the data if conversion leaves the file a few frames short.
    // A 441 Hz tone changes sign 882 times a second; the mono part at 11025 Hz would miss that if
    // its samples were stored without conversion.
    for (uint32_t second = 0; second < 3 && (second + 1) * 22050 <= frames; ++second)
        for (uint32_t channel : {0u, 1u})
            EXPECT_NEAR(crossings(data.substr(channel * 2), 2, second * 22050, (second + 1) * 22050 - 1), 882,
                        4)
                << "second " << second << " channel " << channel;
}
