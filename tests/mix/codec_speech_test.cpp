/*
 * Tests the speech codec from two sides. Encoder round trips compare the decoder with the signal
 * the encoder says it will produce, and hand-built bit strings pin down single fields, pulse codes
 * and filter steps. For the latter, frame_start writes a set-up, a frame header and the first
 * subframe's fields, a test appends pulses, and first_frame runs speech_setup and then
 * speech_frame on one reader. That order matters, since the set-up bits come once, before the
 * first frame. Coefficients of zero make the filter pass pulses through, so most expected values
 * are just a pulse times the gain of 8.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "assetgen/sound_encoders.h"
#include "assetgen/speech.h"
#include "mix/codec_adpcm.h"
#include "mix/codec_speech.h"
#include "mix/mix_support.h"

namespace {

using namespace orb::mix;
using namespace mixtest;

// A voiced sound: a glottal pulse train with a gliding pitch through three formant resonators, its
// loudness rising and falling like a syllable, with a short pause.
std::vector<int16_t> voiced(int32_t samples) {
    std::vector<double> wave;
    // y keeps the last two outputs of each resonator.
    double phase = 0, y[3][2] = {};
    const double formants[3][2] = {{700, 110}, {1220, 140}, {2600, 200}};
    for (int32_t i = 0; i < samples; ++i) {
        const double t = i / 22050.0;
        // The pitch glides between 90 and 150 Hz.
        const double pitch = 120 + 30 * std::sin(2 * std::numbers::pi * 1.3 * t);
        phase += pitch / 22050.0;
        double source = 0;
        if (phase >= 1) {
            // Taking off 1 rather than resetting to 0 keeps the fraction, so the pulse spacing
            // follows the pitch without drift.
            phase -= 1;
            source = 1;
        }
        // Clamping the negative half of a 2 Hz sine gives a quarter second of sound and then a
        // quarter second of silence, which is the pause.
        const double syllable = std::max(0.0, std::sin(2 * std::numbers::pi * 2.0 * t));
        double v = source;
        for (int32_t f = 0; f < 3; ++f) {
            // A two-pole resonator: the bandwidth sets the pole radius r, and the centre frequency
            // sets its angle through c. r stays below 1, so the ringing dies away.
            const double r = std::exp(-std::numbers::pi * formants[f][1] / 22050.0);
            const double c = 2 * r * std::cos(2 * std::numbers::pi * formants[f][0] / 22050.0);
            const double next = (1 - r) * v + c * y[f][0] - r * r * y[f][1];
            y[f][1] = y[f][0];
            y[f][0] = next;
            // The resonators are in series, each one fed by the output of the one before.
            v = next;
        }
        wave.push_back(v * syllable);
    }
    // Scaling the peak to 20000 leaves room below 32767 for coding error. It needs a signal that
    // is not all zero.
    double peak = 0;
    for (const double v : wave)
        peak = std::max(peak, std::abs(v));
    std::vector<int16_t> out;
    for (const double v : wave)
        out.push_back(static_cast<int16_t>(std::lround(v * 20000 / peak)));
    return out;
}

// Mean over 432-sample segments that carry sound of each segment's signal-to-noise ratio.
double segmental_snr(const std::vector<int16_t>& signal, const std::vector<float>& decoded) {
    // `decoded` must be at least as long as `signal`, and a tail shorter than one segment is left
    // out.
    double sum = 0;
    int32_t segments = 0;
    for (size_t at = 0; at + SPEECH_FRAME <= signal.size(); at += SPEECH_FRAME) {
        double s = 0, n = 0;
        for (size_t i = at; i < at + SPEECH_FRAME; ++i) {
            s += double(signal[i]) * signal[i];
            n += (decoded[i] - double(signal[i])) * (decoded[i] - double(signal[i]));
        }
        // Skips segments whose mean square is under 10000, an RMS of 100, because near-silence
        // would pull the mean down without saying much about the coding.
        if (s < 1e6 * SPEECH_FRAME / 100)
            continue;
        // The floor of 1 keeps an exact match from dividing by zero.
        sum += 10 * std::log10(s / std::max(n, 1.0));
        ++segments;
    }
    return segments > 0 ? sum / segments : 0;
}

class SpeechCodecTest : public CodecTest {
protected:
    // Each call asks for a full piece, and what lies beyond n is dropped. For 22050 samples in
    // pieces of 300 that is 74 calls, with 150 samples kept from the last.
    std::vector<float> decode_all(int32_t n, int32_t piece) {
        std::vector<float> got;
        for (int32_t at = 0; at < n; at += piece) {
            std::vector<uint8_t> out(size_t(piece) * 4);
            EXPECT_EQ(decoder(state, piece, out.data()), 1);
            for (int32_t i = 0; i < std::min(piece, n - at); ++i)
                got.push_back(sixteen() ? reinterpret_cast<const int16_t*>(out.data())[i]
                                        : reinterpret_cast<const float*>(out.data())[i]);
        }
        return got;
    }
};

TEST_P(SpeechCodecTest, AVoicedSoundRoundTripsClosedLoopNearTheFormatsRate) {
    const std::vector<int16_t> signal = voiced(22050);
    assetgen::SpeechEncoder encoder;
    encoder.choose_setup(signal);
    std::vector<float> heard;
    // `heard` receives the encoder's own idea of the decoded sound. The decoder must match it bit
    // for bit, because in a closed loop each later choice was made on top of those values and a
    // small difference would grow.
    const std::vector<uint8_t> data = encoder.sound(signal, &heard);
    // For this codec the fourth argument is the size of the data in bytes, where the PCM and ADPCM
    // tests pass a loop start.
    start(24, data.data(), static_cast<int32_t>(signal.size()), static_cast<int32_t>(data.size()), 0);
    // 300 does not divide the 432-sample frame, so requests begin and end inside frames and the
    // remainder has to be carried over.
    const std::vector<float> got = decode_all(static_cast<int32_t>(signal.size()), 300);
    for (size_t i = 0; i < signal.size(); ++i) {
        if (sixteen())
            ASSERT_EQ(got[i], sample16(heard[i])) << i;
        else
            ASSERT_EQ(got[i], heard[i]) << i;
    }
    // Bytes per sample: the bound of 51 bytes for 256 samples is about 0.199.
    const double rate = double(data.size()) / signal.size();
    const double snr = segmental_snr(signal, heard);
    EXPECT_LT(rate, 51.0 / 256);
    EXPECT_GT(rate, 0.1);
    EXPECT_GT(snr, 20.0);
    // Mode 1 (pulses on every other sample) is closed loop too.
    assetgen::SpeechEncoder alternate;
    alternate.choose_setup(signal);
    alternate.mode = 1;
    heard.clear();
    const std::vector<uint8_t> half = alternate.sound(signal, &heard);
    start(24, half.data(), static_cast<int32_t>(signal.size()), static_cast<int32_t>(half.size()), 0);
    const std::vector<float> again_got = decode_all(static_cast<int32_t>(signal.size()), 512);
    for (size_t i = 0; i < signal.size(); ++i)
        ASSERT_EQ(again_got[i], sixteen() ? sample16(heard[i]) : heard[i]) << i;
    EXPECT_GT(segmental_snr(signal, heard), 15.0);
    // A fresh encoder given the same signal must produce the same bytes, even when nobody asks for
    // the heard samples.
    assetgen::SpeechEncoder again;
    again.choose_setup(signal);
    EXPECT_EQ(again.sound(signal), data);
}

TEST(SpeechEncoding, SpokenWordsKeepTheirShape) {
    // The speech comes from an external program, so the test is skipped where that is absent.
    if (!assetgen::speech_available())
        GTEST_SKIP() << "espeak-ng is not installed";
    std::vector<assetgen::SpeechJob> jobs = {
        {{"en-gb+m3", 160, 50}, {"He marks it on the forty and goes back for the kick at goal."}, {}}};
    ASSERT_TRUE(assetgen::speak_all(jobs));
    const std::vector<int16_t>& signal = jobs[0].spoken[0];
    // More than one second at 22050 Hz, enough for the rate and the ratio to mean something.
    ASSERT_GT(signal.size(), 22050u);
    assetgen::SpeechEncoder encoder;
    encoder.choose_setup(signal);
    std::vector<float> heard;
    const std::vector<uint8_t> data = encoder.sound(signal, &heard);
    const double rate = double(data.size()) / signal.size(), snr = segmental_snr(signal, heard);
    // The encoder spends what the format's rate allows, saving in pauses for louder syllables.
    EXPECT_NEAR(rate, 51.0 / 256, 0.01);
    EXPECT_GT(snr, 8.0);
}

TEST_P(SpeechCodecTest, TheTableHasEveryMemberButALoopingSpeechSound) {
    // Index 25 must be the one empty entry, and the start below asks for it with a loop and is
    // refused with -7.
    for (int32_t i = 0; i < CODEC_COUNT; ++i)
        EXPECT_EQ(mixerstate().codecs[i] == nullptr, i == 25) << i;
    const uint8_t data[4] = {};
    EXPECT_EQ(
        iSNDmixstart(0, 4, 9, 1, reinterpret_cast<intptr_t>(data), 432, 0, 100, 127, 127, 0x10000, 0, 0), -7);
    EXPECT_TRUE(reported("iSNDmixstart - CODEC NOT INITED.\n"));
    start(26, data, 432, 4, 0);
    std::vector<float> out(64);
    EXPECT_EQ(decoder(state, 64, out.data()), -1); // no buffer callback here
}

INSTANTIATE_TEST_SUITE_P(BothSets, SpeechCodecTest, testing::Values(0, 1), set_name);

// Builds bit strings as the decoder reads them: fields least significant bit first, codes in order.
struct Bits {
    std::vector<uint8_t> bytes;
    int32_t count = 0;
    // Value 5 in 4 bits goes out as 1, 0, 1, 0. Bytes fill from their low bit, and unused high
    // bits of the last byte stay 0.
    Bits& put(uint32_t value, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            if (count % 8 == 0)
                bytes.push_back(0);
            bytes.back() |= static_cast<uint8_t>(((value >> i) & 1) << (count % 8));
            ++count;
        }
        return *this;
    }
    // Codes go out in the order they are written, unlike a field: code("1100") equals put(3, 4).
    Bits& code(const std::string& bits) {
        for (const char c : bits)
            put(c == '1' ? 1 : 0, 1);
        return *this;
    }
};

// Set-up of mode `mode` with threshold 32 and first gain 8; a frame header whose coefficients are all 0
// (index 0 of the first picks the variable-length code, 32 the 2-bit code); the first subframe with no
// pitch and gain index 0. Its pulses follow.
Bits frame_start(int32_t mode, bool variable, int32_t k1index = -1) {
    Bits b;
    b.put(static_cast<uint32_t>(mode), 1).put(0, 4).put(0, 4).put(0, 6);
    // A k1index of 0 or more takes precedence over `variable`.
    b.put(k1index >= 0 ? static_cast<uint32_t>(k1index) : variable ? 0 : 32, 6);
    // Four 6-bit indices and eight 5-bit ones, 64 bits in all. The middle entries, 32 and 16,
    // stand for a coefficient of 0.
    for (int32_t j = 1; j < 4; ++j)
        b.put(32, 6);
    for (int32_t j = 4; j < 12; ++j)
        b.put(16, 5);
    b.put(0, 8).put(0, 4).put(0, 6);
    return b;
}

// The first frame of `b` (past its bits the reader gives zeros: every later field and pulse is 0).
std::vector<float> first_frame(const Bits& b, size_t bound = 0) {
    SpeechCodec codec;
    SpeechBits reader;
    // A non-zero bound ends the reader's data before the vector does, so a test can place other
    // bytes behind it.
    reader.start(b.bytes.data(), b.bytes.data() + (bound != 0 ? bound : b.bytes.size()));
    speech_setup(codec, reader);
    std::vector<float> out(SPEECH_FRAME);
    speech_frame(codec, reader, out.data());
    return out;
}

TEST(SpeechCode, EveryRowOfBothPulseCodesGivesItsValueAndNextState) {
    // Each row is followed by "10": +1 in state 0, the start of -2 ("100") in state 1.
    struct Row {
        bool state1;
        std::string code;
        std::vector<float> values;
        bool next1;
    };
    // A large value is an escape, then a count of 1 bits added to 7, a 0 to end the count, and a
    // sign bit where 1 is positive: "110" and "1" give 7 + 2 = +9. A zero run takes a 6-bit field,
    // low bit first, plus 7: "110000" is 3, so 10 zeros.
    const std::vector<Row> rows = {
        {false, "00", {0}, false},
        {false, "01", {-1}, false},
        {false, "10", {1}, false},
        {false, "1100", {-2}, true},
        {false, "1101", {2}, true},
        {false, "11100", {-3}, true},
        {false, "11101", {3}, true},
        {false, "111100", {-4}, true},
        {false, "111101", {4}, true},
        {false, "1111100", {-5}, true},
        {false, "1111101", {5}, true},
        {false, "11111100", {-6}, true},
        {false, "11111101", {6}, true},
        {false,
         "11111110"
         "110"
         "1",
         {9},
         true},
        {false,
         "11111110"
         "0"
         "0",
         {-7},
         true},
        {false,
         "11111111"
         "110000",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         false},
        {true, "00", {0}, false},
        {true, "010", {-1}, false},
        {true, "011", {1}, false},
        {true, "100", {-2}, true},
        {true, "101", {2}, true},
        {true, "1100", {-3}, true},
        {true, "1101", {3}, true},
        {true, "11100", {-4}, true},
        {true, "11101", {4}, true},
        {true, "111100", {-5}, true},
        {true, "111101", {5}, true},
        {true, "1111100", {-6}, true},
        {true, "1111101", {6}, true},
        {true,
         "1111110"
         "1110"
         "0",
         {-10},
         true},
        {true,
         "1111111"
         "000000",
         {0, 0, 0, 0, 0, 0, 0},
         false},
    };
    for (const Row& row : rows) {
        Bits b = frame_start(0, true);
        std::vector<float> want;
        // Decoding starts in state 0, so a -2 goes first to reach state 1, and it shows up as one
        // extra leading sample.
        if (row.state1) {
            b.code("1100");
            want.push_back(-2);
        }
        b.code(row.code).code("10");
        want.insert(want.end(), row.values.begin(), row.values.end());
        // In state 1 the trailing "10" is completed to "100" by the zero that the reader gives
        // past the data, hence -2.
        want.push_back(row.next1 ? -2 : 1);
        const std::vector<float> out = first_frame(b);
        for (size_t i = 0; i < SPEECH_FRAME; ++i)
            ASSERT_EQ(out[i], 8 * (i < want.size() ? want[i] : 0.0f)) << row.code << " at " << i;
    }
    // A zero run stops at the subframe's end: 70 zeros from sample 100 leave the next subframe's fields.
    Bits run = frame_start(0, true);
    // Code "10" is +1 and stays in state 0, so this places a pulse on each of samples 0 to 99.
    for (int32_t i = 0; i < 100; ++i)
        run.code("10");
    // 63 + 7 = 70 zeros are asked for, but only 8 samples are left in the 108-sample subframe. The
    // other 62 must not spill over, or the pulse at sample 108 would be lost.
    run.code("11111111").put(63, 6);
    run.put(0, 8).put(0, 4).put(0, 6).code("10"); // subframe 1: first pulse +1
    std::vector<float> out = first_frame(run);
    EXPECT_EQ(out[99], 8.0f);
    EXPECT_EQ(out[100], 0.0f);
    EXPECT_EQ(out[108], 8.0f);
    // The 2-bit code: 0, then 1 0 for -2 and 1 1 for +2.
    Bits two = frame_start(0, false);
    two.code("0"
             "10"
             "11"
             "0");
    out = first_frame(two);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 5), (std::vector<float>{0, -16, 16, 0, 0}));
}

TEST(SpeechCode, ALargeValueStopsAtTheEndOfItsData) {
    // Past the data, memory holds 1 bits; the reader must not count them.
    Bits b = frame_start(0, true);
    b.code("11111110"
           "11");
    // The string is 107 bits long, so its 14 bytes end in five 0 bits. The first two end the count
    // and give the sign. The bound has to be taken before the resize, which adds the 1 bits.
    const size_t bound = b.bytes.size();
    b.bytes.resize(bound + 64, 0xFF);
    const std::vector<float> out = first_frame(b, bound);
    // Two more 1 bits make 9; the 0 bits that follow end the count and give the sign.
    EXPECT_EQ(out[0], -8.0f * 9);
    // These samples are read mostly from beyond the bound, where any 1 bit taken from the 0xFF
    // bytes would become a pulse.
    for (size_t i = 1; i < SPEECH_FRAME; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
}

TEST(SpeechCode, SetUpFields) {
    Bits b;
    // Mode 1; 5 lowers the threshold from 32 to 27; 3 makes the first gain 32, where 0 gives 8; 20
    // makes each gain 1.06 times the one before.
    b.put(1, 1).put(5, 4).put(3, 4).put(20, 6);
    SpeechCodec codec;
    // Stale values are planted so that the zeros checked below prove that the set-up clears the
    // state.
    codec.history[10] = 5;
    codec.past[0] = 7;
    SpeechBits reader;
    reader.start(b.bytes.data(), b.bytes.data() + b.bytes.size());
    speech_setup(codec, reader);
    EXPECT_EQ(codec.mode, 1);
    EXPECT_EQ(codec.threshold, 27);
    EXPECT_EQ(codec.gains[0], 32.0f);
    // About 1257. The tolerance is relative, to allow for rounding in a table of floats.
    EXPECT_NEAR(codec.gains[63], 32.0 * std::pow(1.06, 63), 32.0 * std::pow(1.06, 63) * 1e-4);
    EXPECT_EQ(codec.history[10], 0.0f);
    EXPECT_EQ(codec.past[0], 0.0f);
}

TEST(SpeechCode, ModeOnePulsesWithZerosOrTheHalfBandBetween) {
    for (const int32_t offset : {0, 1})
        for (const int32_t zeros : {0, 1}) {
            Bits b = frame_start(1, true);
            // In mode 1 the subframe has two more bits before its pulses: which of the two sample
            // positions carries them, and whether the gaps are left at zero.
            b.put(static_cast<uint32_t>(offset), 1).put(static_cast<uint32_t>(zeros), 1);
            // Five spare zeros on each side let the interpolation reach p[-5] and p[5] at the
            // subframe's edges.
            std::vector<double> x(SPEECH_SUBFRAME + 10, 0.0);
            for (int32_t j = 0; j < 54; ++j) {
                const int32_t v = j % 3 - 1; // -1, 0, +1
                // These three codes all stay in state 0, so no state change disturbs the mapping.
                b.code(v == 0 ? "00" : v < 0 ? "01" : "10");
                x[5 + offset + 2 * j] = v;
            }
            const std::vector<float> out = first_frame(b);
            for (int32_t i = 0; i < SPEECH_SUBFRAME; ++i) {
                double want = x[5 + i] * 8;
                // An odd distance from the offset is a gap between pulses. Comparing with != 0
                // also works for i = 0 with offset 1, where the remainder is -1.
                if ((i - offset) % 2 != 0) {
                    const double* p = x.data() + 5 + i;
                    want = zeros != 0 ? 0.0
                                      : 0.59738597 * (p[-1] + p[1]) - 0.11459156 * (p[-3] + p[3]) +
                                            0.01803268 * (p[-5] + p[5]);
                    // The interpolated gaps use half the gain of 8, like the pulses next to them,
                    // so a +1 pulse comes out as 4.
                    want *= zeros != 0 ? 8 : 4;
                } else if (zeros == 0) {
                    want /= 2; // the fixed gain is halved
                }
                ASSERT_NEAR(out[i], want, 1e-4) << offset << zeros << " at " << i;
            }
        }
}

TEST(SpeechCode, TheCoefficientsStepOverTheFramesFirst36Samples) {
    // Frame 1: all coefficients 0 and silence. Frame 2: the first coefficient goes to T6[10] and a pulse
    // of +1 starts it, so y[n] = -k(n) y[n - 1] with k stepping a quarter of the way every 12 samples.
    Bits b = frame_start(0, true);
    // Each sample takes "00", the variable-length code for 0, over the subframe's 108 samples.
    b.code(std::string(2 * 108, '0'));
    for (int32_t s = 1; s < 4; ++s)
        b.put(0, 8).put(0, 4).put(0, 6).code(std::string(2 * 108, '0'));
    // The second frame starts straight at its coefficients, with no set-up. Index 10 keeps the
    // variable-length code, in which the later "10" is +1; the 2-bit code would read it as -2.
    b.put(10, 6);
    for (int32_t j = 1; j < 4; ++j)
        b.put(32, 6);
    for (int32_t j = 4; j < 12; ++j)
        b.put(16, 5);
    b.put(0, 8).put(0, 4).put(0, 6);
    b.code("10");
    SpeechCodec codec;
    SpeechBits reader;
    reader.start(b.bytes.data(), b.bytes.data() + b.bytes.size());
    speech_setup(codec, reader);
    std::vector<float> out(SPEECH_FRAME);
    speech_frame(codec, reader, out.data());
    // Silence here means that the second frame starts from an empty filter history, as the
    // recurrence below assumes.
    ASSERT_EQ(out[0], 0.0f);
    speech_frame(codec, reader, out.data());
    const double k = SPEECH_T6[10];
    double y = 8;
    EXPECT_NEAR(out[0], 8.0, 1e-6);
    for (int32_t n = 1; n < 60; ++n) {
        // Integer division makes the steps: k/4 for n below 12, k/2 up to 23, 3k/4 up to 35, then
        // the full k.
        const double kn = n < 36 ? k * (n / 12 + 1) / 4 : k;
        // y starts at 8, the +1 pulse times the gain. With the other coefficients at 0, each later
        // sample depends on the previous one alone.
        y *= -kn;
        ASSERT_NEAR(out[n], y, 1e-3 * std::max(1.0, std::abs(y))) << n;
    }
}

} // namespace
