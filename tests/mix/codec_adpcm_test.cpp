/*
 * Packs hand-chosen filters, shifts and nibbles into ADPCM blocks and checks the decoder's output
 * against a double-precision model of the same filter. Most tests follow one path: mono_blocks or
 * stereo_block builds the bytes, start() sets up `decoder` and `state`, decode() pulls frames and
 * expect_near compares them. Both numbers and history matter, so requests, blocks and loops are
 * made to end at awkward places. The suite runs once for the set that writes floats and once for
 * the set that writes 16-bit samples. The last two tests need no decoder state and check frame
 * counting and rounding alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "mix/codec_adpcm.h"
#include "mix/mix_support.h"

namespace {

using namespace orb::mix;
using namespace mixtest;

// Nibbles are kept as raw values 0 to 15, and the packers mask them to four bits. The reference
// reads 8 to 15 as -8 to -1. The packers index all 28, so a shorter vector would be read out of
// bounds.
struct Block {
    int32_t filter, shift;
    std::vector<int32_t> nibbles; // 28 per channel
};

// A mono block is one header byte and 14 bytes of nibble pairs, 15 bytes for 28 frames. The
// earlier frame sits in the high nibble.
std::vector<uint8_t> mono_blocks(const std::vector<Block>& blocks) {
    std::vector<uint8_t> data;
    for (const Block& b : blocks) {
        // Filter 2 with shift 7 gives the header 0x27.
        data.push_back(static_cast<uint8_t>(b.filter << 4 | b.shift));
        for (int32_t i = 0; i < 28; i += 2)
            data.push_back(static_cast<uint8_t>((b.nibbles[i] & 15) << 4 | (b.nibbles[i + 1] & 15)));
    }
    return data;
}

// A stereo block is two header bytes and 28 data bytes, 30 in all. The first header byte pairs the
// two filters and the second the two shifts: left {2, 6} with right {3, 9} gives 0x23, 0x69. Each
// data byte is one frame, left in the high nibble.
std::vector<uint8_t> stereo_block(const Block& l, const Block& r) {
    std::vector<uint8_t> data = {static_cast<uint8_t>(l.filter << 4 | r.filter),
                                 static_cast<uint8_t>(l.shift << 4 | r.shift)};
    for (int32_t i = 0; i < 28; ++i)
        data.push_back(static_cast<uint8_t>((l.nibbles[i] & 15) << 4 | (r.nibbles[i] & 15)));
    return data;
}

// The channel's samples worked out in double precision.
std::vector<double> reference(const std::vector<Block>& blocks) {
    // These are exact in binary (60/64, 115/64, 98/64, -52/64, -55/64), so the coefficients
    // themselves add no error to the reference.
    static constexpr double k0[4] = {0, 0.9375, 1.796875, 1.53125}, k1[4] = {0, 0, -0.8125, -0.859375};
    std::vector<double> out;
    // The history starts at zero and runs on from block to block, neither rounded nor clamped.
    double y1 = 0, y2 = 0;
    for (const Block& b : blocks)
        for (const int32_t n : b.nibbles) {
            const int32_t k = n >= 8 ? n - 16 : n;
            // Nibble 9 is -7, and at shift 4 it is scaled by 2^8 to -1792 before the filter adds
            // its share of the last two outputs. Shifts above 12 count as 12, and only the
            // filter's low two bits are used.
            const double y = k * std::ldexp(1.0, 12 - std::min(b.shift, 12)) + k0[b.filter & 3] * y1 +
                             k1[b.filter & 3] * y2;
            y2 = y1;
            y1 = y;
            out.push_back(y);
        }
    return out;
}

// A varied but bounded run of nibbles.
std::vector<int32_t> nibbles(int32_t seed) {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < 28; ++i)
        v.push_back((seed * 7 + i * 5 + (i * i) % 11) % 16);
    return v;
}

// decode() calls through the fixture's `decoder`, so a routine swapped in during one call is the
// one used by the next.
class AdpcmCodec : public CodecTest {
protected:
    // Decodes n frames: the floats of the float set, the 16-bit samples of the other.
    int32_t decode(int32_t n, int32_t channels, std::vector<double>* values) {
        // Four bytes per value fit the wider float output. The 0xAA fill makes a sample that the
        // decoder failed to write differ from silence.
        std::vector<uint8_t> out(size_t(n) * channels * 4, 0xAA);
        const int32_t result = decoder(state, n, out.data());
        values->clear();
        for (int32_t i = 0; i < n * channels; ++i)
            values->push_back(sixteen() ? reinterpret_cast<const int16_t*>(out.data())[i]
                                        : reinterpret_cast<const float*>(out.data())[i]);
        return result;
    }
    // What the set hands over for a reference value.
    void expect_near(double got, double want, const char* what, int32_t i) {
        // Only the final 16-bit value is clamped, never the history, and one step of slack covers
        // float against double rounding. The float set is held to a relative error above 1.0: a
        // value of 20000 may be off by 2.
        if (sixteen())
            EXPECT_NEAR(got, std::clamp(std::round(want), -32768.0, 32767.0), 1.0) << what << " " << i;
        else
            EXPECT_NEAR(got, want, 1e-4 * std::max(1.0, std::abs(want))) << what << " " << i;
    }
};

// With shift 12 the scale is 2^0 and filter 0 adds no history, so nibble 9 must come out as
// exactly -7 in both sets.
TEST_P(AdpcmCodec, FilterZeroShiftTwelveGivesEachNibbleItsSignedValue) {
    std::vector<int32_t> all;
    for (int32_t i = 0; i < 28; ++i)
        all.push_back(i % 16);
    const std::vector<uint8_t> data = mono_blocks({{0, 12, all}});
    start(16, data.data(), 28, 0, 0);
    std::vector<double> v;
    EXPECT_EQ(decode(28, 1, &v), 1);
    for (int32_t i = 0; i < 28; ++i)
        EXPECT_EQ(v[i], i % 16 < 8 ? i % 16 : i % 16 - 16) << i;
}

TEST_P(AdpcmCodec, FiltersAndShiftsFollowTheReference) {
    // Each filter over two blocks, then damaged headers: filter 15 acts as 3, shift 15 as 12.
    const std::vector<std::vector<Block>> cases = {
        {{0, 4, nibbles(1)}, {0, 0, nibbles(2)}},      {{1, 6, nibbles(3)}, {1, 9, nibbles(4)}},
        {{2, 8, nibbles(5)}, {2, 7, nibbles(6)}},      {{3, 8, nibbles(7)}, {3, 10, nibbles(8)}},
        {{15, 15, nibbles(9)}, {14, 13, nibbles(10)}},
    };
    // Both blocks are decoded in one request of 56 frames, so the second is right only if the
    // first block's last two outputs are carried into it.
    for (const std::vector<Block>& blocks : cases) {
        const std::vector<uint8_t> data = mono_blocks(blocks);
        start(16, data.data(), 56, 0, 0);
        std::vector<double> v;
        EXPECT_EQ(decode(56, 1, &v), 1);
        const std::vector<double> want = reference(blocks);
        for (int32_t i = 0; i < 56; ++i)
            expect_near(v[i], want[i], "filter", blocks[0].filter);
    }
}

TEST_P(AdpcmCodec, StereoBlocksKeepEachChannelsFilterAndHistory) {
    // The sides differ in filter, shift and nibbles, so swapped header halves or a shared history
    // would show up.
    const Block l = {2, 6, nibbles(11)}, r = {3, 9, nibbles(12)};
    const std::vector<uint8_t> data = stereo_block(l, r);
    start(20, data.data(), 28, 0, 0);
    std::vector<double> v;
    EXPECT_EQ(decode(28, 2, &v), 1);
    const std::vector<double> wl = reference({l}), wr = reference({r});
    for (int32_t i = 0; i < 28; ++i) {
        expect_near(v[2 * i], wl[i], "left", i);
        expect_near(v[2 * i + 1], wr[i], "right", i);
    }
}

TEST_P(AdpcmCodec, RequestsEndingInsideABlockContinueFromTheCarry) {
    // 30 frames: the second block is cut after two frames, and the data ends there.
    std::vector<uint8_t> data = mono_blocks({{2, 7, nibbles(13)}, {1, 8, nibbles(14)}});
    // The first block takes 15 bytes. The two that remain are a header and one byte of nibbles,
    // which is two frames: 28 + 2 = 30.
    data.resize(15 + 2);
    start(16, data.data(), 30, 0, 0);
    std::vector<double> whole, a, b;
    // The requests end at frames 10, 23 and 32. The first two stop inside block one, and the third
    // starts there, crosses into the cut block and runs out of data at frame 30.
    EXPECT_EQ(decode(10, 1, &a), 1);
    EXPECT_EQ(decode(13, 1, &b), 1);
    a.insert(a.end(), b.begin(), b.end());
    EXPECT_EQ(decode(9, 1, &b), 1); // 7 frames, then silence
    a.insert(a.end(), b.begin(), b.end());
    EXPECT_EQ(decode(9, 1, &b), -1);
    // The position counts frames asked for, silence included: 10 + 13 + 9. The call that returned
    // -1 did not move it.
    EXPECT_EQ(position(state), 32);
    start(16, data.data(), 30, 0, 0);
    EXPECT_EQ(decode(32, 1, &whole), 1);
    EXPECT_EQ(a, whole);
    // A sound at frame 29 shows that the last nibble before the cut was decoded rather than
    // padded.
    EXPECT_EQ(whole[29] != 0, true);
    EXPECT_EQ(whole[30], 0);
    EXPECT_EQ(whole[31], 0);
}

TEST_P(AdpcmCodec, LoopingSwitchesToItsLoopRoutineAndRepeatsTheRegion) {
    const std::vector<uint8_t> data =
        mono_blocks({{1, 8, nibbles(15)}, {2, 8, nibbles(16)}, {3, 9, nibbles(17)}});
    // The loop end is inclusive, so 40 to 69 is 30 frames. It starts inside the second block (28
    // to 55) and ends inside the third (56 to 83), so neither edge falls on a header.
    start(17, data.data(), 84, 40, 69);
    const CodecDecode first = decoder;
    std::vector<double> a, b;
    EXPECT_EQ(decode(20, 1, &a), 1);
    EXPECT_EQ(decoder, first); // the loop's block is not due yet
    EXPECT_EQ(decode(90, 1, &b), 1);
    EXPECT_NE(decoder, first);
    a.insert(a.end(), b.begin(), b.end());
    const std::vector<double> want =
        reference({{1, 8, nibbles(15)}, {2, 8, nibbles(16)}, {3, 9, nibbles(17)}});
    for (int32_t i = 0; i < 110; ++i) {
        // Output 99 is frame 69 and output 100 is frame 40 again. The expected value is that of
        // the first pass, so jumping back must also bring back the filter history that frame 40
        // had then.
        const int32_t frame = i < 70 ? i : 40 + (i - 70) % 30;
        expect_near(a[i], want[frame], "frame", i);
    }
    // Each pass sounds the same.
    EXPECT_EQ(decode(30, 1, &b), 1);
    // After 110 outputs the next frame is 40 + (110 - 70) % 30 = 50, the frame that a[80] holds.
    EXPECT_EQ(b, std::vector<double>(a.begin() + 80, a.end()));
    // Callback members end at once, and so does a loop past the data.
    for (const int32_t index : {18, 22}) {
        start(index, data.data(), 84, 0, 0);
        EXPECT_EQ(decode(8, 2, &b), -1) << index;
    }
    // With 84 frames the last valid inclusive end is 83.
    start(17, data.data(), 84, 40, 84);
    EXPECT_EQ(decode(8, 1, &b), -1);
}

TEST_P(AdpcmCodec, AVoicePlaysThroughTheMixer) {
    std::vector<int32_t> all;
    for (int32_t i = 0; i < 28; ++i)
        all.push_back(i % 16);
    const std::vector<uint8_t> data = mono_blocks({{0, 4, all}});
    // The list outlives a single test, and the last check compares it whole.
    freed_voices().clear();
    iSNDmixinit(SND_16STEREO, note_voice_end);
    ASSERT_EQ(
        iSNDmixstart(2, 4, 7, 1, reinterpret_cast<intptr_t>(data.data()), 28, 0, 0, 127, 127, 0x10000, 0, 0),
        0);
    const std::vector<int16_t> out = mix16(512);
    for (int32_t i = 0; i < 28; ++i) {
        // Shift 4 scales each nibble by 256, large enough to remain visible after the mixer's
        // volume. The output is interleaved stereo, so frame i's left sample is at 2 * i.
        const int32_t k = i % 16 < 8 ? i % 16 : i % 16 - 16;
        ASSERT_EQ(out[2 * i], through(k * 256, 127)) << i;
    }
    EXPECT_EQ(out[2 * 28], 0);
    EXPECT_EQ(freed_voices(), std::vector<int32_t>{2});
}

INSTANTIATE_TEST_SUITE_P(BothSets, AdpcmCodec, testing::Values(0, 1), set_name);

} // namespace

namespace {

// Whole blocks count 28 frames, and a cut block counts what follows its header. Mono 17 bytes is
// 15 + 2, giving 28 + 2 * (2 - 1) = 30. Stereo 33 is 30 + 3, giving 28 + (3 - 2) = 29. A lone
// header or a negative size holds nothing.
TEST(AdpcmData, FramesHeldByWholeAndCutBlocks) {
    struct Case {
        int32_t bytes, channels, frames;
    };
    for (const Case c : {Case{0, 1, 0},
                         {1, 1, 0},
                         {2, 1, 2},
                         {15, 1, 28},
                         {16, 1, 28},
                         {17, 1, 30},
                         {-5, 1, 0},
                         {2, 2, 0},
                         {3, 2, 1},
                         {30, 2, 28},
                         {32, 2, 28},
                         {33, 2, 29}})
        EXPECT_EQ(orb::mix::adpcm_frames_in(c.bytes, c.channels), c.frames) << c.bytes << " " << c.channels;
}

} // namespace

// The -0.5 case tells rounding half away from zero apart from floor(x + 0.5) and from
// half-to-even, which would both give 0.
TEST(Sample16, SaturatesRoundsHalfAwayAndSilencesNaN) {
    // A damaged block's filter can run past infinity into NaN, which once became an arbitrary integer.
    const std::pair<float, int16_t> cases[] = {{0.5f, 1},        {-0.5f, -1},         {32766.6f, 32767},
                                               {1.0e30f, 32767}, {-INFINITY, -32768}, {NAN, 0}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(orb::mix::sample16(in), out) << in;
}
