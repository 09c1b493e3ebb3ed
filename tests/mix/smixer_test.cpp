/*
 * Runs the software mixer over synthetic sounds and checks its samples, its voice state and its
 * error reports. A test starts voices with start_voice, pulls frames through mix16 or iSNDmixfill,
 * and compares them with through(), reference() or literal values. The suite runs once for the
 * float set and once for the 16-bit set, and sixteen() picks the expected values where the two
 * differ. Loops over cases rebuild the shared mixer each time, calling resetmixer, then
 * iSNDmixforceset, then init, before a voice is started, so nothing carries over from the previous
 * case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mix/mix_support.h"

namespace {

using namespace orb::mix;
using namespace mixtest;

using Mixer = MixerTest;

TEST_P(Mixer, MixesARequestInBlocksOfAtMost256Frames) {
    // At a step of one, each output frame uses one source frame, so the sizes asked of the sound
    // equal the block sizes: 600 = 256 + 256 + 88.
    std::vector<int32_t> requests;
    TestSound s;
    s.requests = &requests;
    ASSERT_EQ(start_voice(0, s, 127, 127, 0x10000), 0);
    mix16(600);
    EXPECT_EQ(requests, (std::vector<int32_t>{256, 256, 88}));
}

TEST_P(Mixer, LevelsRampOneStepAFrameBeforeTheMainMix) {
    TestSound s;
    s.wave = Wave::constant;
    s.amplitude = 8000;
    ASSERT_EQ(start_voice(0, s, 0, 0, 0x10000), 0);
    iSNDmixsetvolume(0, 127, 127);
    const std::vector<int16_t> out = mix16(256);
    for (int32_t k = 0; k < 256; ++k) {
        // The level moves before the frame is scaled, so frame 0 is already at level 1. Frame 126
        // reaches 127 and the rest of the block holds there.
        const int32_t level = std::min(k + 1, 127);
        ASSERT_EQ(out[2 * k], through(8000, level)) << k;
        ASSERT_EQ(out[2 * k + 1], through(8000, level)) << k; // mono: both sides
    }
    EXPECT_EQ(mixerstate().voices[0].left, 127);
}

TEST_P(Mixer, AStepOfOneIsAPassThroughAndStepsAreCappedAtEight) {
    TestSound s;
    s.channels = 2;
    ASSERT_EQ(start_voice(0, s, 127, 127, 0x10000), 0);
    const std::vector<int16_t> out = mix16(700);
    // The default wave gives the frame number on the left and its negative on the right, so one
    // lost or repeated frame at a block boundary would fail here; 700 frames cross two of them.
    for (int32_t k = 0; k < 700; ++k) {
        ASSERT_EQ(out[2 * k], through(k, 127)) << k;
        ASSERT_EQ(out[2 * k + 1], through(-k, 127)) << k;
    }
    // Steps are 16.16 fixed point, so 0x90000 is nine source frames per output frame. Both ways of
    // setting a step, at the start and later through iSNDmixsetstep, cut it to 0x80000, which is
    // eight.
    ASSERT_EQ(start_voice(1, s, 127, 127, 0x90000), 0);
    EXPECT_EQ(mixerstate().voices[1].resampler.step, 0x80000);
    iSNDmixsetstep(1, 0x7FFFFFFF);
    EXPECT_EQ(mixerstate().voices[1].resampler.step, 0x80000);
}

// The reference: positions in exact 16.16 steps, values interpolated in double precision.
double reference(const TestSound& s, int64_t position, bool linear, int32_t channel) {
    // The high bits pick the source frame and the low 16 the fraction. Position 0x1C000 is frame 1
    // and 0xC000 / 65536 = 0.75, so the interpolated value is a quarter of frame 1 plus three
    // quarters of frame 2.
    const int64_t i = position >> 16;
    const double f = static_cast<double>(position & 0xFFFF) / 65536.0;
    const double a = sample_of(s, static_cast<int32_t>(i), channel);
    // Without interpolation the fraction is dropped, so the earlier frame is used even at 0.75.
    if (!linear)
        return a;
    return a * (1.0 - f) + sample_of(s, static_cast<int32_t>(i + 1), channel) * f;
}

TEST_P(Mixer, ResamplersFollowADoublePrecisionReferenceAcrossBlocks) {
    struct Case {
        int32_t step;
        int32_t quality;
        int32_t channels;
    };
    const Case cases[] = {{0x8000, 0, 1},  {0x8000, 50, 2},  {0xB6D2, 50, 1},  {0x10000, 50, 2},
                          {0x1C000, 0, 2}, {0x1C000, 50, 1}, {0x2B3A1, 50, 2}, {0x80000, 0, 1},
                          {0x4E20, 0, 2},  {0x18000, 50, 2}};
    for (const Case& c : cases) {
        resetmixer();
        iSNDmixforceset(GetParam());
        init(SND_16STEREO);
        TestSound s;
        s.wave = Wave::sine;
        s.amplitude = 12000;
        s.period = 37.3;
        s.channels = c.channels;
        ASSERT_EQ(start_voice(0, s, 127, 127, c.step, c.quality), 0);
        // The 16-bit set always interpolates.
        const bool linear = sixteen() || c.quality > QUALITY_LINEAR;
        const std::vector<int16_t> out = mix16(900);
        for (int32_t k = 0; k < 900; ++k) {
            for (int32_t ch = 0; ch < 2; ++ch) {
                // The position is computed afresh as step times frame, not accumulated, so a
                // fraction lost by the mixer between blocks would show as a growing drift. A mono
                // sound is compared on both sides against its only channel.
                const double v = reference(s, int64_t{c.step} * k, linear, c.channels == 2 ? ch : 0);
                // Full level in the 16-bit set is slightly under unity: 127 * 256 / 65536, doubled
                // on output, is 254 / 256. A sample of 12000 is therefore expected near 11906. The
                // wider tolerance below allows for that set's integer rounding.
                const double expected = sixteen() ? v * 254.0 / 256.0 : v;
                ASSERT_NEAR(out[2 * k + ch], expected, sixteen() ? 4.0 : 1.0)
                    << "step " << std::hex << c.step << std::dec << " quality " << c.quality << " frame "
                    << k;
            }
        }
    }
}

TEST_P(Mixer, CrossingAStepOfOneClearsPhaseAndHistory) {
    TestSound s;
    ASSERT_EQ(start_voice(0, s, 127, 127, 0x9000, 50), 0);
    mix16(100);
    // This is a reference into the live voice, so the checks below see each change without
    // fetching the state again. A hundred steps of 0x9000 advance 56.25 source frames, which
    // leaves a fraction in the phase.
    const ResamplerState& r = mixerstate().voices[0].resampler;
    EXPECT_NE(r.phase, 0u);
    EXPECT_GT(r.lead, 0);
    iSNDmixsetstep(0, 0xA000); // same side: kept
    EXPECT_NE(r.phase, 0u);
    // 0x9000 and 0xA000 both lie below one, while 0x14000 lies above it, so this change crosses
    // over and must drop the old phase and lead.
    iSNDmixsetstep(0, 0x14000);
    EXPECT_EQ(r.phase, 0u);
    EXPECT_EQ(r.lead, 0);
    // Ten frames at 1.25 advance 12.5 source frames, so there is a phase to clear again when the
    // step becomes exactly one.
    mix16(10);
    iSNDmixsetstep(0, 0x10000);
    EXPECT_EQ(r.phase, 0u);
    EXPECT_EQ(r.lead, 0);
}

TEST_P(Mixer, TwoFullScaleVoicesSaturateInEveryOutputFormat) {
    TestSound high;
    high.wave = Wave::constant;
    high.amplitude = 30000;
    high.channels = 2; // left 30000, right 60000 clipped to 32767
    struct Case {
        int32_t flags;
        int32_t bytes;
        int32_t expected;
    };
    // Two voices add up to about 60000 on the left, beyond either sample size. The 16-bit formats
    // must stop at 32767 and the unsigned 8-bit ones at 255, instead of wrapping.
    for (const Case c : {Case{SND_16STEREO, 2, 32767}, Case{SND_8STEREO, 1, 255}, Case{SND_16MONO, 2, 32767},
                         Case{SND_8MONO, 1, 255}}) {
        resetmixer();
        iSNDmixforceset(GetParam());
        init(c.flags);
        ASSERT_EQ(start_voice(0, high, 127, 127, 0x10000), 0);
        ASSERT_EQ(start_voice(1, high, 127, 127, 0x10000), 0);
        std::vector<uint8_t> out(1024, 0);
        iSNDmixfill(out.data(), 16);
        // Words are put together low byte first, and the cast to int16_t brings back the sign.
        const int32_t value = c.bytes == 2 ? static_cast<int16_t>(out[0] | out[1] << 8) : out[0];
        EXPECT_EQ(value, c.expected) << c.flags;
    }
}

TEST_P(Mixer, OutsizedFloatValuesSaturateToTheirOwnSignAndNaNIsSilence) {
    if (sixteen())
        GTEST_SKIP() << "the 16-bit set has no float step";
    // Sums past 2^22 used to wrap round in the float-to-integer step: a full-scale click of the wrong sign.
    struct Case {
        float scale;
        int32_t expected;
    };
    for (const Case c : {Case{1.0e4f, 32767}, Case{-1.0e3f, -32768}, Case{-1.0e4f, -32768},
                         Case{1.0e30f, 32767}, Case{NAN, 0}}) {
        resetmixer();
        iSNDmixforceset(0);
        init(SND_16STEREO);
        TestSound loud;
        loud.wave = Wave::constant;
        loud.amplitude = 20000;
        loud.float_scale = c.scale;
        ASSERT_EQ(start_voice(0, loud, 127, 127, 0x10000), 0);
        std::vector<uint8_t> out(1024, 0);
        iSNDmixfill(out.data(), 16);
        // Past the level ramp's first frames.
        EXPECT_EQ(static_cast<int16_t>(out[60] | out[61] << 8), c.expected) << c.scale;
    }
}

TEST_P(Mixer, OneVoiceAtFullLevelInEachOutputFormat) {
    // 16-bit set: half scale in the accumulator, doubled on output.
    TestSound s;
    s.wave = Wave::constant;
    s.amplitude = 5120;
    s.channels = 2; // 5120 and 10240
    // 32512 is the full level 127 times 256. For 5120 the accumulator holds 2540, which doubles to
    // 5080; for 10240 the result is 10160. The float set passes both values unchanged.
    const int32_t l = sixteen() ? 2 * ((5120 * 32512) >> 16) : 5120;
    const int32_t r = sixteen() ? 2 * ((10240 * 32512) >> 16) : 10240;
    struct Case {
        int32_t flags;
        int32_t blockbytes;
        std::vector<int32_t> frame; // first frame's bytes or words
    };
    // A block is 256 frames, so blockbytes is 256 times the bytes in a frame. 8-bit output is
    // unsigned with silence at 128: in the float set 5120 becomes 20 + 128 = 148. Mono is the mean
    // of the sides, here 7680, or 158 in 8 bits.
    const Case cases[] = {
        {SND_16STEREO, 1024, {l, r}},
        {SND_8STEREO, 512, {(l >> 8) + 128, (r >> 8) + 128}},
        {SND_16MONO, 512, {sixteen() ? (l + r) / 2 : (l + r) / 2}},
        {SND_8MONO, 256, {sixteen() ? ((l + r) / 2 >> 8) + 128 : (l + r) / 512 + 128}},
    };
    for (const Case& c : cases) {
        resetmixer();
        iSNDmixforceset(GetParam());
        init(c.flags);
        EXPECT_EQ(mixerstate().blockbytes, c.blockbytes);
        ASSERT_EQ(start_voice(0, s, 127, 127, 0x10000), 0);
        std::vector<uint8_t> out(4096, 0);
        iSNDmixfill(out.data(), 300);
        const bool words = c.flags == SND_16STEREO || c.flags == SND_16MONO;
        for (size_t i = 0; i < c.frame.size(); ++i) {
            const int32_t got = words ? static_cast<int16_t>(out[2 * i] | out[2 * i + 1] << 8) : out[i];
            EXPECT_NEAR(got, c.frame[i], 1) << c.flags << " value " << i;
        }
    }
    reports().clear();
    iSNDmixreinit(0x30);
    EXPECT_TRUE(reported("iSNDmixreinit - INVALID OUTPUT FORMAT.\n"));
}

TEST_P(Mixer, EachLevelPairScalesItsSides) {
    TestSound s;
    s.wave = Wave::constant;
    s.amplitude = 6000;
    s.channels = 2; // 6000 and 12000
    const std::pair<int32_t, int32_t> levels[] = {{0, 0},    {0, 64},   {64, 0}, {127, 127},
                                                  {127, 64}, {64, 127}, {64, 32}};
    for (const auto& [left, right] : levels) {
        resetmixer();
        iSNDmixforceset(GetParam());
        init(SND_16STEREO);
        ASSERT_EQ(start_voice(0, s, left, right, 0x10000), 0);
        const std::vector<int16_t> out = mix16(40);
        // Frame 0 must already be at the given levels: a voice starts on them, and only a later
        // volume change ramps.
        for (int32_t k : {0, 1, 39}) {
            EXPECT_EQ(out[2 * k], through(6000, left)) << left << "," << right;
            EXPECT_EQ(out[2 * k + 1], through(12000, right)) << left << "," << right;
        }
    }
}

TEST_P(Mixer, ADecoderAtItsEndStopsTheVoiceAfterItsTailAndNothingSkipsABlock) {
    TestSound ends;
    // The first block takes frames 0 to 255 and the second the remaining 44, so index 43 there is
    // frame 299. The voice is not freed in the block that runs short but in the next one, when the
    // decoder has nothing left.
    ends.frames = 300;
    ASSERT_EQ(start_voice(3, ends, 127, 127, 0x10000), 0);
    std::vector<int16_t> out = mix16(256);
    EXPECT_EQ(out[2 * 255], through(255, 127));
    out = mix16(256); // frames 256..299, then silence to the block's end
    EXPECT_EQ(out[2 * 43], through(299, 127));
    EXPECT_EQ(out[2 * 44], 0);
    EXPECT_TRUE(freed_voices().empty());
    out = mix16(256);
    EXPECT_EQ(freed_voices(), std::vector<int32_t>{3});
    EXPECT_EQ(mixerstate().voices[3].active, 0);

    TestSound waiting;
    waiting.frames = 0;
    // With an end result of 0, a decoder that delivers no frames is silent but not finished. The
    // voice stays active, and the one freed voice is still voice 3 from above.
    waiting.end_result = 0;
    ASSERT_EQ(start_voice(4, waiting, 127, 127, 0x10000), 0);
    out = mix16(256);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(mixerstate().voices[4].active, 1);
    EXPECT_EQ(freed_voices().size(), 1u);
}

TEST_P(Mixer, AVoiceMissingAStageIsNotStarted) {
    TestSound s;
    mixerstate().codecs[8] = nullptr; // 16-bit mono one-shot
    EXPECT_EQ(start_voice(2, s, 127, 127, 0x10000), -7);
    EXPECT_TRUE(reported("iSNDmixstart - CODEC NOT INITED.\n"));
    EXPECT_EQ(mixerstate().voices[2].active, 0);
    // An unsupported sample format or play type refuses the voice with -7, whereas a malformed
    // sample or an unsupported compression type is only reported and the start still answers 0.
    EXPECT_EQ(iSNDmixstart(2, 3, 0, 1, 0, 0, 0, 0, 127, 127, 0x10000, 0, 0), -7);
    EXPECT_TRUE(reported("iSNDmixstart - UNSUPPORTED SAMPLE FORMAT.\n"));
    EXPECT_EQ(iSNDmixstart(2, 1, 7, 1, 0, 0, 0, 0, 127, 127, 0x10000, 0, 0), 0); // malformed, goes on
    EXPECT_TRUE(reported("iSNDmixstart - MALFORMED SAMPLE.\n"));
    EXPECT_EQ(iSNDmixstart(2, 8, 3, 1, 0, 0, 0, 0, 127, 127, 0x10000, 0, 0), 0);
    EXPECT_TRUE(reported("iSNDmixstart - UNSUPPORTED COMPRESSION TYPE.\n"));
    EXPECT_EQ(iSNDmixstart(2, 4, 0, 5, 0, 0, 0, 0, 127, 127, 0x10000, 0, 0), -7);
    EXPECT_TRUE(reported("iSNDmixstart - UNSUPPORTED PLAY TYPE.\n"));
}

INSTANTIATE_TEST_SUITE_P(BothSets, Mixer, testing::Values(0, 1), set_name);

} // namespace
