/*
 * Checks the asset generator's sound encoders against the decoding side of the library. For ADPCM
 * a chord is encoded, decoded again and compared with the reconstruction the encoder reports, so
 * the encoder's idea of the output and the decoder's must agree exactly; the signal-to-noise
 * figure then judges the quality. The ADPCM tests run once for each decoder set, while the 8-bit
 * PCM test does the decoder's scaling itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "assetgen/sound_encoders.h"
#include "mix/codec_adpcm.h"
#include "mix/mix_support.h"

namespace {

using namespace orb::mix;
using namespace mixtest;

// A major chord with a soft attack and decay; stereo puts the third on the right.
std::vector<int16_t> chord(int32_t frames, int32_t channels) {
    std::vector<int16_t> out;
    for (int32_t i = 0; i < frames; ++i) {
        // The attack reaches full level after 0.05 s, and the decay leaves about 22% at one
        // second. The partials add up to at most 19000 in mono and 14000 per channel in stereo, so
        // the casts to 16 bits cannot overflow.
        const double t = i / 22050.0, envelope = std::min(1.0, t * 20) * std::exp(-t * 1.5);
        const auto tone = [&](double hz) { return std::sin(2 * std::numbers::pi * hz * t); };
        const double root = 6000 * tone(220.0) + 3000 * tone(440.0), third = 5000 * tone(277.18),
                     fifth = 5000 * tone(329.63);
        if (channels == 1) {
            out.push_back(static_cast<int16_t>(std::lround(envelope * (root + third + fifth))));
        } else {
            out.push_back(static_cast<int16_t>(std::lround(envelope * (root + fifth))));
            out.push_back(static_cast<int16_t>(std::lround(envelope * (root + third))));
        }
    }
    return out;
}

// The ratio of signal energy to error energy in decibels; 50 dB means 100000 to 1. The signal sets
// the length, so decoded must hold at least as many samples.
double snr_db(const std::vector<int16_t>& signal, const std::vector<float>& decoded) {
    double s = 0, n = 0;
    for (size_t i = 0; i < signal.size(); ++i) {
        s += double(signal[i]) * signal[i];
        n += (decoded[i] - double(signal[i])) * (decoded[i] - double(signal[i]));
    }
    return 10 * std::log10(s / n);
}

// Adds nothing to CodecTest, which supplies start, state, decoder and sixteen; its own name lets
// the suite be instantiated for both sets below.
class AdpcmEncoding : public CodecTest {};

TEST_P(AdpcmEncoding, TheChordRoundTripsClosedLoopAboveItsNoiseFloor) {
    for (const int32_t channels : {1, 2}) {
        const int32_t frames = 22050; // not a whole number of blocks: the last is padded
        const std::vector<int16_t> signal = chord(frames, channels);
        assetgen::AdpcmEncoder encoder{channels};
        std::vector<float> reconstruction;
        const std::vector<uint8_t> data = encoder.blocks(signal, &reconstruction);
        // 22050 frames need 788 blocks of 28, which hold 22064, so the last block carries 14
        // frames of padding.
        ASSERT_EQ(data.size(), size_t((frames + 27) / 28) * adpcm_block_bytes(channels));
        start(channels == 1 ? 16 : 20, data.data(), frames, 0, 0);
        // Sized for floats; the 16-bit set fills only the first half.
        std::vector<uint8_t> out(size_t(frames) * channels * 4);
        ASSERT_EQ(decoder(state, frames, out.data()), 1);
        for (int32_t i = 0; i < frames * channels; ++i) {
            if (sixteen())
                ASSERT_EQ(reinterpret_cast<const int16_t*>(out.data())[i], std::lround(reconstruction[i]))
                    << i;
            else
                ASSERT_EQ(reinterpret_cast<const float*>(out.data())[i], reconstruction[i]) << i;
        }
        reconstruction.resize(signal.size());
        EXPECT_GT(snr_db(signal, reconstruction), 50.0) << channels;
        // The same sound codes to the same bytes.
        assetgen::AdpcmEncoder again{channels};
        // This needs a new encoder because one that has already coded a sound carries its history
        // on, as the packets test shows.
        EXPECT_EQ(again.blocks(signal), data);
    }
}

TEST_P(AdpcmEncoding, PacketsStartWithTheHistoryTheyContinueFrom) {
    const std::vector<int16_t> signal = chord(560, 2);
    assetgen::AdpcmEncoder encoder{2};
    std::vector<float> reconstruction;
    // 560 samples are 280 stereo frames, or ten blocks, so each packet takes half of the signal.
    const std::vector<uint8_t> first =
        encoder.packet({signal.begin(), signal.begin() + 560}, &reconstruction);
    const std::vector<uint8_t> second = encoder.packet({signal.begin() + 560, signal.end()}, &reconstruction);
    // Four 16-bit history words, then ten stereo blocks of 30 bytes.
    ASSERT_EQ(second.size(), 8u + 10 * 30);
    EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 8), std::vector<uint8_t>(8, 0));
    // The second packet's words are the first packet's last two outputs per channel, rounded.
    const auto w = [&](int32_t i) { return static_cast<int16_t>(second[2 * i] | second[2 * i + 1] << 8); };
    // The newest output comes first, then the one before it, left pair before right pair. Frame
    // 279 is the first packet's last, at samples 558 and 559.
    EXPECT_EQ(w(0), std::lround(reconstruction[2 * 279]));
    EXPECT_EQ(w(1), std::lround(reconstruction[2 * 278]));
    EXPECT_EQ(w(2), std::lround(reconstruction[2 * 279 + 1]));
    EXPECT_EQ(w(3), std::lround(reconstruction[2 * 278 + 1]));
    // Decoding the blocks from those words gives the encoder's reconstruction.
    float history[2][2] = {{float(w(0)), float(w(1))}, {float(w(2)), float(w(3))}};
    float decoded[56];
    // Decodes only the second packet's first block, past its 8 history bytes. The encoder appends
    // to reconstruction, so this packet's outputs begin at index 560.
    adpcm_decode_block<2>(second.data() + 8, 28, history, decoded);
    for (int32_t i = 0; i < 56; ++i)
        ASSERT_EQ(decoded[i], reconstruction[560 + i]) << i;
}

// 8-bit PCM keeps the nearest of the decoder's steps of 256: the error is at most half a step, with no
// bias, and the ends of the range stay in it.
TEST(PcmEncoding, EightBitSamplesAreTheNearestStep) {
    // Ties go away from zero: 128 becomes 1 and -128 becomes -1. 32640 is 127.5 steps and would
    // round to 128, so it is held at 127.
    const struct {
        int16_t sample;
        uint8_t byte;
    } cases[] = {{0, 0},   {127, 0},      {128, 1},      {-128, 0xFF},   {-127, 0},    {-129, 0xFF},
                 {383, 1}, {32767, 0x7F}, {32640, 0x7F}, {-32768, 0x80}, {-200, 0xFF}, {1000, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(assetgen::encode_pcm({c.sample}, 8), std::vector<uint8_t>{c.byte}) << c.sample;
    const std::vector<int16_t> signal = chord(22050, 1);
    const std::vector<uint8_t> bytes = assetgen::encode_pcm(signal, 8);
    double bias = 0;
    for (size_t i = 0; i < signal.size(); ++i) {
        const double decoded = static_cast<int8_t>(bytes[i]) * 256.0;
        // Half a step holds because the chord stays below 19000. Near the top it would not: 32767
        // is held at 127, which decodes to 32512, 255 away.
        EXPECT_LE(std::fabs(decoded - signal[i]), 128.0) << i;
        bias += decoded - signal[i];
    }
    EXPECT_LT(std::fabs(bias / double(signal.size())), 8.0) << "a cut-off low byte biases by about -128";
}

INSTANTIATE_TEST_SUITE_P(BothSets, AdpcmEncoding, testing::Values(0, 1), set_name);

} // namespace
