/*
 * Decodes PCM whose sample values count the frames, so each output value tells which source frame
 * it came from. Tests go through start() and then decode(), which brings both sets' output to one
 * 16-bit scale so that the same expectations serve for floats and for stored samples. They cover
 * running out of data, looping, 8-bit samples and refused starts, and then play one voice through
 * the mixer to its end callback.
 */
#include <gtest/gtest.h>

#include <vector>

#include "mix/codec_pcm.h"
#include "mix/mix_support.h"

namespace {

using namespace orb::mix;
using namespace mixtest;

class PcmCodec : public CodecTest {
protected:
    // Decodes n frames through codec `index` and reads them back as values on the 16-bit scale (stored
    // bytes in the 16-bit set).
    int32_t decode(int32_t n, int32_t channels, int32_t bits, std::vector<int32_t>* values) {
        // The fill keeps unwritten output from passing as the silence that several tests expect.
        std::vector<uint8_t> out(size_t(n) * channels * 4, 0xAA);
        const int32_t result = decoder(state, n, out.data());
        values->clear();
        for (int32_t i = 0; i < n * channels; ++i) {
            // The cast drops no fraction, since the source samples are whole numbers. For 8-bit
            // sounds the 16-bit set writes one byte per sample, which is scaled by 256 here, while
            // the float set's values are compared without scaling.
            if (!sixteen())
                values->push_back(static_cast<int32_t>(reinterpret_cast<const float*>(out.data())[i]));
            else if (bits == 8)
                values->push_back(static_cast<int8_t>(out[i]) * 256);
            else
                values->push_back(reinterpret_cast<const int16_t*>(out.data())[i]);
        }
        return result;
    }
};

// The first channel counts up and any other counts down: stereo frame 3 is (3, -3). Swapped
// channels therefore change the sign.
std::vector<int16_t> counting(int32_t frames, int32_t channels) {
    std::vector<int16_t> data;
    for (int32_t i = 0; i < frames * channels; ++i)
        data.push_back(static_cast<int16_t>(i % channels == 0 ? i / channels : -(i / channels)));
    return data;
}

TEST_P(PcmCodec, OneShotEndsWithSilenceThenTheEnd) {
    const std::vector<int16_t> data = counting(300, 1);
    start(8, data.data(), 300, 0, 0);
    std::vector<int32_t> v;
    EXPECT_EQ(decode(256, 1, 16, &v), 1);
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_EQ(v[i], i);
    EXPECT_EQ(decode(256, 1, 16, &v), 1);
    // The first request used frames 0 to 255, so 44 remain (256 to 299) and 212 zeros fill the
    // rest. A partly filled request still returns 1, and only the next one reports the end.
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_EQ(v[i], i < 44 ? 256 + i : 0) << i;
    EXPECT_EQ(decode(256, 1, 16, &v), -1);
    EXPECT_EQ(position(state), 512);
}

TEST_P(PcmCodec, LoopingPlaysItsRegionOverAndOver) {
    const std::vector<int16_t> data = counting(300, 2);
    // Both ends are inclusive, making a loop of 100 frames. Frames 200 to 299 exist but must not
    // be heard.
    start(13, data.data(), 300, 100, 199);
    std::vector<int32_t> v;
    EXPECT_EQ(decode(250, 2, 16, &v), 1);
    for (int32_t i = 0; i < 250; ++i) {
        // Output 199 is frame 199, output 200 goes back to frame 100, and the request ends on
        // frame 149.
        const int32_t frame = i < 200 ? i : 100 + (i - 200);
        ASSERT_EQ(v[2 * i], frame) << i;
        ASSERT_EQ(v[2 * i + 1], -frame) << i;
    }
    EXPECT_EQ(decode(250, 2, 16, &v), 1);
    // The second request resumes at frame 150 and wraps 50 frames later, so the loop position must
    // survive between calls.
    EXPECT_EQ(v[0], 150);
    EXPECT_EQ(v[2 * 50], 100);
}

TEST_P(PcmCodec, EightBitSamplesAreSignedBytesTimes256) {
    const std::vector<int8_t> data = {0, 1, -1, 127, -128, 64};
    start(4, data.data(), 3, 0, 0); // 8-bit stereo one-shot
    std::vector<int32_t> v;
    // The data holds three stereo frames, so the fourth is a pair of zeros.
    EXPECT_EQ(decode(4, 2, 8, &v), 1);
    EXPECT_EQ(v, (std::vector<int32_t>{0, 256, -256, 127 * 256, -128 * 256, 64 * 256, 0, 0}));
    start(1, data.data(), 6, 2, 3); // 8-bit mono looping over -1, 127
    EXPECT_EQ(decode(5, 1, 8, &v), 1);
    EXPECT_EQ(v, (std::vector<int32_t>{0, 256, -256, 127 * 256, -256}));
}

TEST_P(PcmCodec, CallbackMembersAndBadLoopsEndAtOnce) {
    const std::vector<int16_t> data = counting(10, 1);
    std::vector<int32_t> v;
    // The buffer is sized for two channels so that the same call fits any of these members.
    for (const int32_t index : {2, 6, 10, 14}) {
        start(index, data.data(), 10, 0, 0);
        EXPECT_EQ(decode(16, 2, 16, &v), -1) << index;
    }
    // Ten frames make 9 the last valid end. The next case is in range but ends before it starts.
    start(9, data.data(), 10, 5, 12); // loop past the data
    EXPECT_EQ(decode(16, 1, 16, &v), -1);
    start(9, data.data(), 10, 6, 5);
    EXPECT_EQ(decode(16, 1, 16, &v), -1);
    start(9, data.data(), 0, 0, 0); // a sound of no frames has no loop to play
    EXPECT_EQ(decode(16, 1, 16, &v), -1);
}

TEST_P(PcmCodec, AOneShotVoicePlaysThroughTheMixerAndEnds) {
    // Emptied first because the final check wants voice 5 to be the sole entry.
    freed_voices().clear();
    iSNDmixinit(SND_16STEREO, note_voice_end);
    const std::vector<int16_t> data = counting(400, 1);
    ASSERT_EQ(
        iSNDmixstart(5, 4, 0, 1, reinterpret_cast<intptr_t>(data.data()), 400, 0, 0, 127, 127, 0x10000, 0, 0),
        0);
    // 768 frames run well past the sound's 400, so the end is reached within this one mix.
    const std::vector<int16_t> out = mix16(768);
    EXPECT_EQ(out[2 * 399], through(399, 127));
    EXPECT_EQ(out[2 * 400], 0);
    EXPECT_EQ(freed_voices(), std::vector<int32_t>{5});
}

INSTANTIATE_TEST_SUITE_P(BothSets, PcmCodec, testing::Values(0, 1), set_name);

} // namespace
