/*
 * Checks the sample slots end to end: records are built in memory or written as WAV files,
 * installed or loaded into a slot, played, and then judged by what the headless device reports for
 * the slot's voices. Time moves only when a test advances the virtual clock, so when a voice ends
 * and which one is oldest are exact. Device failures are injected before the call that should meet
 * them, and fatal errors are caught and compared by code and tag. Counts of live buffers and
 * tracked heap blocks show whether anything was left behind.
 */
#include "sound_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "base/fatal.h"
#include "base/heap.h"
#include "host/clock.h"
#include "host/mm_timer.h"
#include "host/paths.h"
#include "host/sound_device.h"
#include "host/window.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "platform/wavfile.h"
#include "support/support.h"

using namespace orb::platform;

namespace {

class SoundSlots : public orbtest::SoundTest {
protected:
    // The clock starts at 10000 ms, and the start times expected in the voice test are counted
    // from there.
    SoundSlots() : SoundTest(10000) {}
};

// Joins byte pairs low byte first, so 0x34 0x12 becomes 0x1234 and 0xFF 0xFF becomes -1. An odd
// last byte is dropped by the division.
std::vector<int16_t> samples_of(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

// The amplitude must stay within 32767, because the rounded value is cast to 16 bits without a
// clamp. Sample 0 is always 0.
std::vector<int16_t> tone(size_t count, double hz, uint32_t rate, double amplitude) {
    std::vector<int16_t> samples(count);
    for (size_t n = 0; n < count; ++n)
        samples[n] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * n / rate)));
    return samples;
}

// A 16-bit mono record of `frames` frames of silence at `rate`.
std::vector<uint8_t> pcm_record(uint32_t frames, uint16_t rate = 22050) {
    return make_sample_record(rate, SAMPLE_16BIT, std::vector<uint8_t>(frames * 2, 0));
}

// Slot -1 asks for the lowest free slot. The group is fixed at 3, which the voice test reads back
// after freeing.
int install(const std::vector<uint8_t>& record, int slot = -1) {
    return install_sample(record.data(), record.size(), slot, 3);
}

// Returns the code of the fatal error the action raises, or -1 if it returns normally, so a
// missing error cannot match an expected code. The tag is written only when an error is caught;
// other exceptions pass through.
template <typename Action> int fatal_code(Action action, std::string* tag = nullptr) {
    try {
        action();
    } catch (const orb::base::FatalError& error) {
        if (tag != nullptr)
            *tag = error.tag;
        return error.code;
    }
    return -1;
}

uint32_t frequency_of(host::SoundBuffer buffer) {
    uint32_t frequency = 0;
    EXPECT_EQ(host::buffer_get_frequency(buffer, &frequency), host::SOUND_OK);
    return frequency;
}
int32_t volume_of(host::SoundBuffer buffer) {
    // Starts at 1 rather than 0, so a call that writes nothing cannot be taken for full volume,
    // which is 0.
    int32_t volume = 1;
    EXPECT_EQ(host::buffer_get_volume(buffer, &volume), host::SOUND_OK);
    return volume;
}
int32_t pan_of(host::SoundBuffer buffer) {
    int32_t pan = 1;
    EXPECT_EQ(host::buffer_get_pan(buffer, &pan), host::SOUND_OK);
    return pan;
}
uint32_t status_of(host::SoundBuffer buffer) {
    uint32_t status = 0;
    EXPECT_EQ(host::buffer_get_status(buffer, &status), host::SOUND_OK);
    return status;
}

// A start that fails must report which step failed, leave the sound calls harmless, and still
// allow a later start to succeed.
TEST_F(SoundSlots, StartUpFailuresLeaveSoundUnavailable) {
    EXPECT_EQ(sound_available, 1u);
    EXPECT_EQ(volume_table[0], -4961);
    EXPECT_EQ(volume_table[63], -2500);
    EXPECT_EQ(volume_table[127], 0);
    const host::WaveFormat mix = host::sound_output_format();
    EXPECT_EQ(mix.samples_per_sec, 22050u);
    EXPECT_EQ(mix.channels, 1u);
    EXPECT_EQ(mix.bits_per_sample, 16u);

    struct Case {
        host::SoundCall call;
        int result;
    };
    // The result tells the steps apart: 1 for creating the device object, 2 for the cooperative
    // level. The injected failure is used up within the pass, so the start at its end succeeds and
    // the next case begins from working sound.
    for (const Case c : {Case{host::SoundCall::create, 1}, Case{host::SoundCall::cooperative_level, 2}}) {
        host::fail_sound_call(c.call, host::SOUND_ERR_INVALID_PARAM);
        EXPECT_EQ(initialise_directsound(), c.result);
        EXPECT_EQ(sound_available, 0u);
        // Every operation is a no-op: a load into "any slot" returns -1 and makes nothing.
        EXPECT_EQ(load_sample("missing.wav", -1, 0), -1);
        // An explicit slot number is handed back even though nothing is made, so the return value
        // alone does not prove that a sample is there; voice 0 stays 0.
        EXPECT_EQ(install(pcm_record(10), 4), 4);
        EXPECT_EQ(sample_slot(4).voices[0], 0u);
        release_directsound();
        EXPECT_EQ(host::live_sound_buffers(), 0u);
        // The object of a failed start is not left holding the device.
        EXPECT_EQ(initialise_directsound(), 0);
    }
}

TEST_F(SoundSlots, LevelsAndFrequenciesOfPlayAndTheSetters) {
    const int slot = install(pcm_record(2205, 11025));
    const host::SoundBuffer voice0 = sample_slot(slot).voices[0];
    struct Case {
        uint32_t frequency;
        uint32_t level;
        uint32_t expected_frequency;
        int32_t expected_volume;
    };
    // The order of the rows matters: the third passes frequency 0 and expects the 100000 left by
    // the second. Frequencies are held to 100..100000, so 50 becomes 100, and level 200 counts as
    // 127. Level 0 in play_sample gives full volume, not the quietest entry.
    const Case cases[] = {
        {50, 63, 100, -2500}, {200000, 127, 100000, 0}, {0, 1, 100000, volume_table[1]}, // 0 leaves it
        {22050, 0, 22050, 0}, {30000, 200, 30000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frequency " << c.frequency << ", level " << c.level);
        // The arguments after the slot are voice, frequency, level, pan and loop. Naming voice 0
        // makes each pass restart the same buffer.
        ASSERT_EQ(play_sample(slot, 0, c.frequency, c.level, 0, 0), 0);
        EXPECT_EQ(frequency_of(voice0), c.expected_frequency);
        EXPECT_EQ(volume_of(voice0), c.expected_volume);
    }

    set_sample_volume(slot, 0, 0); // level 0 is the quietest entry here
    EXPECT_EQ(volume_of(voice0), -4961);
    set_sample_volume(slot, 0, 500);
    EXPECT_EQ(volume_of(voice0), 0);
    // Unlike in play_sample, a frequency of 0 does not mean "leave it" here; it is raised to the
    // lower limit of 100.
    set_sample_frequency(slot, 0, 0);
    EXPECT_EQ(frequency_of(voice0), 100u);
    set_sample_frequency(slot, 0, 300000);
    EXPECT_EQ(frequency_of(voice0), 100000u);
    set_sample_frequency(slot, 7, 5000); // a voice outside 0..2 is ignored
    EXPECT_EQ(frequency_of(voice0), 100000u);

    // Pan: 1..63 toward the left, 64..127 toward the right, held to 127.
    const std::pair<uint32_t, int32_t> pans[] = {
        {0, -4961}, {1, volume_table[2]}, {63, volume_table[126]}, {64, 4961}, {127, 40}, {300, 40}};
    // On the left the expected value is volume_table[2 * pan], so 1 reads entry 2 and 63 reads
    // entry 126. On the right the sign flips: 64 gives 4961, the negative of entry 0, and 127 is
    // down to 40.
    for (const auto& [pan, expected] : pans) {
        set_sample_pan(slot, 0, pan);
        EXPECT_EQ(pan_of(voice0), expected) << "pan " << pan;
    }
    ASSERT_EQ(play_sample(slot, 0, 0, 127, 0, 0), 0);
    EXPECT_EQ(pan_of(voice0), 40) << "pan 0 leaves the voice's pan";

    // Nothing was installed in slot 9. An empty slot is fatal, while a voice number out of range
    // is merely ignored.
    EXPECT_EQ(fatal_code([] { set_sample_volume(9, 0, 10); }), 218);
    EXPECT_EQ(fatal_code([] { play_sample(9, -1, 0, 0, 0, 0); }), 218);
}

TEST_F(SoundSlots, VoicesAreReusedDuplicatedAndTheOldestCut) {
    // 100 ms at 22050 Hz.
    const int slot = install(pcm_record(2205));
    SampleSlot& record = sample_slot(slot);
    // Voice -1 lets play_sample choose: an idle voice first, then a new duplicate, and with all
    // three busy the one started earliest. The return value is the voice used.
    EXPECT_EQ(play_sample(slot, -1, 0, 127, 0, 0), 0);
    host::advance_clock(100);
    EXPECT_EQ(status_of(record.voices[0]), 0u) << "a one-shot voice is idle once played out";
    EXPECT_EQ(play_sample(slot, -1, 0, 127, 0, 0), 0);
    EXPECT_EQ(host::live_sound_buffers(), 1u) << "an idle voice is reused, not duplicated";

    host::advance_clock(10);
    EXPECT_EQ(play_sample(slot, -1, 0, 127, 0, 1), 1);
    host::advance_clock(10);
    EXPECT_EQ(play_sample(slot, -1, 0, 127, 0, 1), 2);
    EXPECT_TRUE(host::buffers_share_data(record.voices[0], record.voices[2]));
    EXPECT_EQ(record.start_times[0], 10100u);
    EXPECT_EQ(record.start_times[2], 10120u);
    // The clock now reads 10170. Voice 0 was restarted at 10100 and runs until 10200, so it is
    // still sounding and, having the lowest start time, is the one cut.
    host::advance_clock(50);
    EXPECT_EQ(play_sample(slot, -1, 0, 127, 0, 1), 0) << "the fourth play cuts the voice started first";
    EXPECT_EQ(record.start_times[0], 10170u);
    // Starts at 1 so that a position that was never written does not pass for the rewind to 0.
    uint32_t position = 1;
    host::buffer_get_current_position(record.voices[0], &position, nullptr);
    EXPECT_EQ(position, 0u);
    // The voice was a one-shot before; the loop flag of the new play replaces that.
    EXPECT_EQ(status_of(record.voices[0]), host::STATUS_PLAYING | host::STATUS_LOOPING);

    stop_sample(slot);
    for (host::SoundBuffer voice : record.voices)
        EXPECT_EQ(status_of(voice), 0u);
    free_sample(record);
    EXPECT_EQ(host::live_sound_buffers(), 0u);
    // Freeing a free slot only clears its start times.
    record.start_times[1] = 5;
    free_sample(record);
    EXPECT_EQ(record.start_times[1], 0u);
    // Freeing leaves the group number as it was.
    EXPECT_EQ(record.group, 3u);
}

// The looping first voice is never idle, so the second play has to duplicate. When that fails the
// voice entry stays 0, and the next play can fill the same entry.
TEST_F(SoundSlots, AFailedDuplicatePlaysNothing) {
    const int slot = install(pcm_record(22050));
    ASSERT_EQ(play_sample(slot, -1, 0, 127, 0, 1), 0);
    host::fail_sound_call(host::SoundCall::duplicate, host::SOUND_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(play_sample(slot, -1, 0, 127, 0, 1), -1);
    EXPECT_EQ(sample_slot(slot).voices[1], 0u);
    EXPECT_EQ(play_sample(slot, -1, 0, 127, 0, 1), 1);
}

TEST_F(SoundSlots, SlotChoiceAndAFullTable) {
    EXPECT_EQ(install(pcm_record(10), 2), 2);
    // With slot 2 taken by number, the automatic choice fills 0 and 1 and then skips to 3.
    EXPECT_EQ(install(pcm_record(10)), 0);
    EXPECT_EQ(install(pcm_record(10)), 1);
    EXPECT_EQ(install(pcm_record(10)), 3);
    EXPECT_EQ(install(pcm_record(20), 1), 1) << "loading into a used slot frees it first";
    // Five installs leave four buffers, because the second load into slot 1 released the first
    // one's buffer.
    EXPECT_EQ(host::live_sound_buffers(), 4u);
    const std::vector<uint8_t> compressed = make_adpcm_sample_record(22050, {1, 2, 3, 4});
    // The remaining slots are filled with compressed records, which get no device buffer until
    // they are played.
    for (int slot = 4; slot < SAMPLE_SLOT_COUNT; ++slot)
        ASSERT_EQ(install(compressed), slot);
    EXPECT_EQ(fatal_code([&] { install(compressed); }), 217);
    EXPECT_STREQ(orb::base::fatal_text(217), "Sample slots full\n");
}

TEST_F(SoundSlots, BadRecordsAndWavFilesAreFatal) {
    std::vector<uint8_t> record = pcm_record(100);
    std::string tag;
    // One byte less than the record needs is enough to be refused, and the tag names the function
    // that refused it.
    EXPECT_EQ(fatal_code([&] { install_sample(record.data(), record.size() - 1, -1, 0); }, &tag), 216);
    EXPECT_EQ(tag, "install_sample");

    orbtest::TempDir dir;
    const std::string good = dir.write("orb99_sfx/Good.wav", [] {
        const auto bytes = make_wav_file(host::pcm_format(11025, 1, 8), std::vector<uint8_t>(1000, 0x80));
        return std::string(bytes.begin(), bytes.end());
    }());
    // The length 12 is given explicitly because the zero bytes in the size field would otherwise
    // end the string after five characters.
    const std::string not_wave = dir.write("bad.wav", std::string("RIFF\x04\0\0\0AVI ", 12));
    const std::string empty_data = dir.write("empty.wav", [] {
        const auto bytes = make_wav_file(host::pcm_format(11025, 1, 8), {});
        return std::string(bytes.begin(), bytes.end());
    }());
    // A file that is absent or is not a wave gives 215 with its path as the tag. One that parses
    // but holds no samples gives 216 with the function's name.
    for (const std::string& bad : {not_wave, dir.path() + "/missing.wav"}) {
        EXPECT_EQ(fatal_code([&] { load_sample(bad, -1, 0); }, &tag), 215);
        EXPECT_EQ(tag, bad);
    }
    EXPECT_EQ(fatal_code([&] { load_sample(empty_data, -1, 0); }, &tag), 216);
    EXPECT_EQ(tag, "load_sample");

    // Game names: backslashes, any case, relative to the install directory, through the data path.
    host::set_install_dir(dir.path());
    // Each entry holds a name, a slot and a group. The second name is resolved here, so the
    // install directory must already be set, and its slot -1 lands in 0 because the failed loads
    // above left that slot free.
    const SampleListEntry list[] = {{"ORB99_SFX\\GOOD.WAV", 7, 2},
                                    {resolve_data_path("orb99_sfx\\good.wav"), -1, 1}};
    load_sample_list(list, 2);
    // The fixture does not reset the paths, so the test does it before the temporary directory
    // goes away.
    host::reset_paths();
    EXPECT_NE(sample_slot(7).voices[0], 0u);
    EXPECT_EQ(sample_slot(7).group, 2u);
    EXPECT_NE(sample_slot(0).voices[0], 0u);
    EXPECT_EQ(frequency_of(sample_slot(7).voices[0]), 11025u);
    EXPECT_EQ(play_sample(7, -1, 0, 0, 0, 0), 0);
}

TEST_F(SoundSlots, CompressedRecordsAreCheckedWhenInstalledAndLeaveNothingOnFatalPaths) {
    const uint32_t blocks = orb::base::tracked_block_count();
    std::string tag;
    // A rate the device refuses is caught when the record is installed, not when it is first played.
    const std::vector<uint8_t> slow = make_adpcm_sample_record(50, {1, 2, 3, 4});
    EXPECT_EQ(fatal_code([&] { install_sample(slow.data(), slow.size(), 3, 0); }, &tag), 216);
    EXPECT_EQ(tag, "install_sample");
    // Back at the starting count: the refused install kept no block of its own.
    EXPECT_EQ(orb::base::tracked_block_count(), blocks);

    // The decoded copy does not outlive a device that refuses its buffer.
    const std::vector<uint8_t> good = make_adpcm_sample_record(22050, {1, 2, 3, 4});
    install_sample(good.data(), good.size(), 3, 0);
    // Installing a compressed record leaves no device buffer behind, so the failure is set up
    // after it and meets the buffer that the first play needs.
    host::fail_sound_call(host::SoundCall::create_buffer, host::SOUND_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(fatal_code([&] { play_sample(3, -1, 0, 0, 0, 0); }, &tag), 216);
    EXPECT_EQ(orb::base::tracked_block_count(), blocks + 1) << "only the installed record";
}

TEST_F(SoundSlots, AdpcmDecodesTheKnownCasesAndRoundTrips) {
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t count;
        std::vector<int16_t> samples;
    };
    // The high nibble is decoded first. 0x70 is 7 then 0: the 7 adds 11, and the 0 still adds 2,
    // giving 13. The next 7 adds 25 and gives 38, and the F after it is not reached because the
    // count is 3. 0xF0 starts with the sign bit set, hence -11, then -9.
    const Case cases[] = {
        {{0x70}, 2, {11, 13}},
        {{0xF0}, 2, {-11, -9}},
        {{0x70, 0x7F}, 3, {11, 13, 38}}, // the third sample is the high nibble of the second byte
        {{0x70}, 0, {}},
    };
    for (const Case& c : cases) {
        // One extra element holds a marker, which also covers the count of 0, where the marker is
        // the only element.
        std::vector<int16_t> out(c.samples.size() + 1, 1234);
        decode_adpcm(c.bytes.data(), out.data(), c.count);
        EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + c.count), c.samples);
        EXPECT_EQ(out[c.count], 1234) << "nothing written past the count";
    }

    std::vector<int16_t> signal = tone(4001, 300, 22050, 12000);
    // Adds a repeatable disturbance of -500..500 to the tone; at n = 1, 7919 % 1001 is 912, so 412
    // is added. The peak stays near 12500, well inside 16 bits.
    for (size_t n = 0; n < signal.size(); ++n)
        signal[n] = static_cast<int16_t>(signal[n] + static_cast<int16_t>((n * 7919) % 1001) - 500);
    // Two samples go into a byte, rounded up: 4001 samples take 2001 bytes.
    std::vector<uint8_t> codes((signal.size() + 1) / 2);
    encode_adpcm(codes.data(), signal.data(), static_cast<int32_t>(signal.size()));
    EXPECT_EQ(codes.back() & 0x0F, 0) << "an odd count leaves the last low nibble 0";
    std::vector<int16_t> decoded(signal.size());
    decode_adpcm(codes.data(), decoded.data(), static_cast<int32_t>(decoded.size()));
    double error = 0;
    for (size_t n = 100; n < signal.size(); ++n) // after the step has adapted
        error = std::max(error, std::abs(double(decoded[n]) - signal[n]));
    EXPECT_LT(error, 1200.0);
}

TEST_F(SoundSlots, CompressedSamplesDecodeTo16BitWhateverTheirFlags) {
    const std::vector<int16_t> signal = tone(2205, 441, 22050, 15000);
    // A record without the 16-bit flag: its decoded buffer is 16-bit all the same.
    std::vector<uint8_t> record = make_adpcm_sample_record(22050, signal);
    // Byte 6 of the record holds the flags; this leaves only the ADPCM one set.
    record[6] = SAMPLE_ADPCM;
    const uint32_t blocks = orb::base::tracked_block_count();
    const int slot = install(record);
    EXPECT_EQ(sample_slot(slot).voices[0], 0u);
    EXPECT_EQ(orb::base::tracked_block_count(), blocks + 1) << "the record is kept compressed";

    host::capture_sound_output(true);
    ASSERT_EQ(play_sample(slot, -1, 0, 127, 0, 0), 0);
    // 200 ms at 22050 Hz is 4410 output samples, about twice the length of the sample, so the
    // silence after its end is captured too.
    host::advance_clock(200);
    const std::vector<int16_t> out = samples_of(host::take_sound_output());
    // The 2205 samples are packed into 1103 bytes, which decode to 2206, so the padding nibble is
    // heard as one more sample.
    std::vector<int16_t> expected(2206);
    decode_adpcm(record.data() + SAMPLE_RECORD_HEADER_BYTES, expected.data(), 2206);
    ASSERT_EQ(out.size(), 4410u);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 2206), expected);
    EXPECT_EQ(std::vector<int16_t>(out.begin() + 2206, out.end()), std::vector<int16_t>(4410 - 2206, 0));

    const int32_t index = sample_slot(slot).decompression_index;
    // The link runs both ways: the slot holds the buffer's index, or -1 for none, and the buffer
    // holds the slot as its owner.
    ASSERT_GE(index, 0);
    EXPECT_EQ(decompression_buffer(index).owner, slot);
    EXPECT_EQ(decompression_buffer(index).flags[0], 1u);
    // Played again, the decoded copy is reused: nothing new is made.
    const uint32_t buffers = host::live_sound_buffers();
    // The 100 ms sample ended during the 200 ms advance, so its voice is idle and can simply be
    // started again.
    EXPECT_EQ(play_sample(slot, -1, 0, 127, 0, 0), 0);
    EXPECT_EQ(sample_slot(slot).decompression_index, index);
    EXPECT_EQ(host::live_sound_buffers(), buffers);
    EXPECT_EQ(orb::base::tracked_block_count(), blocks + 1) << "the decoded block is freed once copied";
}

TEST_F(SoundSlots, DecompressionBuffersFollowTheirOwners) {
    const std::vector<uint8_t> compressed = make_adpcm_sample_record(22050, tone(2000, 200, 22050, 8000));
    const int freed = install(compressed, 5);
    ASSERT_EQ(play_sample(freed, -1, 0, 127, 0, 0), 0);
    // The sample lasts about 91 ms, so its voice has finished before the slot is freed.
    host::advance_clock(500);
    // A freed slot takes its decoded copy with it, so nothing later mistakes the slot's next sample for
    // the owner of that copy.
    free_sample(sample_slot(freed));
    for (int index = 0; index < DECOMPRESSION_BUFFER_COUNT; ++index)
        EXPECT_NE(decompression_buffer(index).owner, freed);
    // The freed slot now holds an uncompressed sample. Playing slot 6 may take over an idle
    // decompression buffer, and that must not remove slot 5's new voice.
    install(pcm_record(22050), freed);
    const int other = install(compressed, 6);
    ASSERT_EQ(play_sample(other, -1, 0, 127, 0, 0), 0);
    EXPECT_NE(sample_slot(freed).voices[0], 0u);
    EXPECT_EQ(play_sample(freed, -1, 0, 127, 0, 0), 0);

    // 32 compressed slots looping hold every buffer; a 33rd finds none and sounds nothing.
    reset_sound_state();
    host::reset_sound_device();
    ASSERT_EQ(initialise_directsound(), 0);
    for (int slot = 0; slot < DECOMPRESSION_BUFFER_COUNT; ++slot) {
        install(compressed, slot);
        // Looping keeps the voices from ever going idle, so no buffer can be reclaimed until a
        // slot is stopped.
        ASSERT_EQ(play_sample(slot, -1, 0, 127, 0, 1), 0);
    }
    install(compressed, 40);
    EXPECT_EQ(play_sample(40, -1, 0, 127, 0, 0), -1);
    // Once one has stopped, its buffer is taken from its owner, whose idle voice goes with it.
    stop_sample(3);
    EXPECT_EQ(play_sample(40, -1, 0, 127, 0, 0), 0);
    EXPECT_EQ(sample_slot(3).voices[0], 0u);
    // Only the decoded copy is lost. The compressed record stays in slot 3, which is why it can
    // play again below without a new install.
    EXPECT_EQ(sample_slot(3).decompression_index, -1);
    EXPECT_EQ(decompression_buffer(sample_slot(40).decompression_index).owner, 40);
    // Slot 3 plays again by decoding anew into the buffer slot 40 no longer needs.
    stop_sample(40);
    // Slots other than 3 and 40 are still looping, so the buffer just stopped is the only one that
    // can be taken.
    EXPECT_EQ(play_sample(3, -1, 0, 127, 0, 1), 0);
    EXPECT_EQ(sample_slot(40).voices[0], 0u);
}

// Covers both kinds of slot: one with its own device buffer, and one compressed with a decoded
// voice still looping when the release comes.
TEST_F(SoundSlots, ReleaseFreesEverySlot) {
    const uint32_t blocks = orb::base::tracked_block_count();
    install(pcm_record(100), 10);
    install(make_adpcm_sample_record(22050, {5, 6, 7}), 11);
    play_sample(11, -1, 0, 127, 0, 1);
    release_directsound();
    EXPECT_EQ(sound_available, 0u);
    EXPECT_EQ(host::live_sound_buffers(), 0u);
    EXPECT_EQ(orb::base::tracked_block_count(), blocks);
    EXPECT_EQ(sample_slot(10).voices[0], 0u);
    EXPECT_EQ(sample_slot(11).compressed, nullptr);
    // With sound unavailable, playing an empty slot returns -1 instead of raising the fatal error
    // 218 that it causes while sound is running.
    EXPECT_EQ(play_sample(10, -1, 0, 127, 0, 0), -1);
}

} // namespace
