/*
 * Checks the video decoder from its code tables up to whole key and delta frames. Streams come
 * either from the asset encoder or bit by bit from a BitWriter, which lets a test place one exact
 * code or header. decode() turns a stream into packed words of two pixels each, and frame_planes()
 * splits those into luma and chroma planes for comparison. The tests of single blocks and
 * coefficients call decode_frame_start() first, since it sets the stream, quantiser and position
 * that the later calls share through video_decoder().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "assetgen/movie_encoder.h"
#include "host/paths.h"
#include "support/png.h"
#include "support/support.h"
#include "win/video_codes.h"
#include "win/video_decoder.h"

namespace {

using namespace orb::win;
using namespace assetgen;
using Frame = std::vector<uint32_t>;
using Bytes = std::vector<uint8_t>;

// The decoder keeps its state in one global object, so it is reset on both sides of each test to
// keep a half-read stream from reaching the next one.
class Video : public testing::Test {
protected:
    void SetUp() override { reset_video_decoder(); }
    void TearDown() override { reset_video_decoder(); }
};

// Every word starts as a value no decoded word can have, so a word left unwritten shows.
Frame decode(const Bytes& stream, int32_t delta, int32_t q, const Frame* reference, int32_t width,
             int32_t height) {
    // One word covers two pixels, so a 48x32 frame takes 768 words.
    Frame out(static_cast<size_t>(width) * height / 2, 0xFFFFFFFFu);
    EXPECT_TRUE(decode_video_frame(stream, delta, q, reference != nullptr ? reference->data() : nullptr,
                                   out.data(), width, height));
    return out;
}

bool all_written(const Frame& frame) {
    // The four samples in a word are 7-bit values from 0 to 127, so a set top bit in any byte
    // marks a word still holding its 0xFFFFFFFF filler.
    return std::all_of(frame.begin(), frame.end(), [](uint32_t w) { return (w & 0x80808080u) == 0; });
}

double psnr(const YuvPicture& a, const YuvPicture& b) {
    // The squared error is pooled over all three planes, so luma, with four times the samples of
    // either chroma plane, weighs most. The peak is 127: a mean squared error of 1 gives about
    // 42.1 dB.
    double error = 0;
    size_t count = 0;
    const auto add = [&](const std::vector<uint8_t>& x, const std::vector<uint8_t>& y) {
        // The bytes are promoted to int before subtracting, so a negative difference does not
        // wrap. The second plane must be at least as long as the first.
        for (size_t i = 0; i < x.size(); ++i)
            error += (x[i] - y[i]) * (x[i] - y[i]);
        count += x.size();
    };
    add(a.y, b.y);
    add(a.cb, b.cb);
    add(a.cr, b.cr);
    // Identical pictures would divide by zero, so they report a fixed 99 dB.
    return error == 0 ? 99.0 : 10 * std::log10(127.0 * 127.0 * static_cast<double>(count) / error);
}

// Half the orthonormal 2-D inverse DCT of F, in sample units.
double reference_idct(const double* f, int32_t y, int32_t x) {
    // Sums all 64 frequencies directly in floating point, slow but simple enough to judge the
    // fixed-point transform by. The first index of f is the vertical frequency.
    double sum = 0;
    for (int32_t u = 0; u < 8; ++u)
        for (int32_t v = 0; v < 8; ++v)
            sum += (u == 0 ? std::sqrt(0.125) : 0.5) * (v == 0 ? std::sqrt(0.125) : 0.5) * f[u * 8 + v] *
                   std::cos((2 * y + 1) * u * std::numbers::pi / 16) *
                   std::cos((2 * x + 1) * v * std::numbers::pi / 16);
    // With f[0] = 8 * dc and the rest zero, the sum is 0.125 * 8 * dc = dc and the result dc / 2,
    // the same scale as a DC-only block's dc * 32768 divided by 65536.
    return sum / 2;
}

// For people to look at: the frame as RGB in the build's screenshot folder.
void screenshot(const Frame& frame, int32_t width, int32_t height, const std::string& name) {
    const YuvPicture p = frame_planes(frame.data(), width, height);
    std::vector<uint32_t> rgb(static_cast<size_t>(width) * height);
    // Widens the 7-bit range to 8 bits: a grey of luma 0 is -64 after centring and gives 1, and
    // luma 127 is 63 and gives 255. Strong colours can go beyond either end, hence the clamp.
    const auto channel = [](double v) { return static_cast<uint32_t>(std::clamp(2 * v + 129, 0.0, 255.0)); };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const double l = p.y[static_cast<size_t>(y) * width + x] - 64;
            // Chroma has half the resolution both ways, so each 2x2 group of pixels shares one
            // sample.
            const size_t c = static_cast<size_t>(y / 2) * (width / 2) + x / 2;
            const double cb = p.cb[c] - 64 + 0.5, cr = p.cr[c] - 64 + 0.5;
            rgb[static_cast<size_t>(y) * width + x] = channel(l + 1.402 * cr) << 16 |
                                                      channel(l - 0.3441 * cb - 0.7141 * cr) << 8 |
                                                      channel(l + 1.772 * cb);
        }
    const std::string folder = orbtest::bin_dir() + "/screenshots";
    ASSERT_TRUE(host::make_directories(folder));
    EXPECT_TRUE(orbtest::write_png(folder + "/" + name + ".png", width, height, rgb));
}

TEST(VideoTables, HoldTheirKnownValuesAndTheCodesAreComplete) {
    EXPECT_EQ(std::vector<int32_t>(intra_quantiser.begin(), intra_quantiser.begin() + 8),
              (std::vector<int32_t>{8, 16, 19, 22, 26, 27, 29, 34}));
    EXPECT_EQ(intra_quantiser[63], 83);
    EXPECT_EQ(std::vector<int32_t>(dct_prescale().begin(), dct_prescale().begin() + 8),
              (std::vector<int32_t>{8192, 5906, 6270, 6967, 8192, 10426, 15137, 29692}));

    // The scan walks the anti-diagonals, going down-left on odd ones and up-right on even ones.
    std::vector<bool> seen(64, false);
    // Sixty-four distinct entries make the scan a permutation of the block, so no coefficient is
    // visited twice or missed.
    for (int32_t n = 0; n < 64; ++n) {
        const int32_t row = zigzag[n] / 8, column = zigzag[n] % 8;
        ASSERT_FALSE(seen[zigzag[n]]);
        seen[zigzag[n]] = true;
        if (n > 0) {
            const int32_t before_row = zigzag[n - 1] / 8, before_column = zigzag[n - 1] % 8;
            // Within a diagonal the row moves by one; on diagonal 1, for instance, the step from
            // (0, 1) to (1, 0) raises the row. Leaving a diagonal must lead to the next one.
            if (row + column == before_row + before_column)
                EXPECT_EQ(row - before_row, (row + column) % 2 == 1 ? 1 : -1) << n;
            else
                EXPECT_EQ(row + column, before_row + before_column + 1) << n;
        }
    }

    // Prefix-free, one code per (run, level), and together with end-of-block and escape they leave
    // unused only the patterns that begin with twelve zeros.
    struct Code {
        uint32_t bits;
        int32_t length;
    };
    // End-of-block and escape share the code space with the table, so they take part in the prefix
    // and completeness checks.
    std::vector<Code> all = {{END_OF_BLOCK_BITS, END_OF_BLOCK_LENGTH}, {ESCAPE_BITS, ESCAPE_LENGTH}};
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (const CoefficientCode& c : coefficient_codes()) {
        all.push_back({c.bits, c.length});
        pairs.emplace_back(c.run, c.level);
    }
    // Sorting brings equal pairs side by side, where one pass over neighbours finds a duplicate.
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(std::adjacent_find(pairs.begin(), pairs.end()), pairs.end());
    // A code of n bits takes up 2^-n of all patterns. The parts are powers of two and add up
    // exactly in a double, which is why the total can be compared with ==.
    double kraft = 0;
    for (const Code& a : all) {
        kraft += std::ldexp(1.0, -a.length);
        for (const Code& b : all) {
            // Dropping the longer code's extra low bits leaves its first a.length bits; if those
            // equal the shorter code, a reader could not tell the two apart.
            if (&a != &b && a.length <= b.length) {
                EXPECT_NE(b.bits >> (b.length - a.length), a.bits) << a.bits << "/" << a.length;
            }
        }
    }
    EXPECT_EQ(kraft, 1.0 - std::ldexp(1.0, -12));
}

TEST_F(Video, EveryCodeAndEscapeDecodesToItsRunAndLevel) {
    // Each table code is added twice, positive and then negative, so entries 2n and 2n + 1 belong
    // to code n. The length check at the end relies on this order.
    std::vector<RunLevel> written;
    for (const CoefficientCode& c : coefficient_codes())
        for (const int32_t sign : {1, -1})
            written.push_back({c.run, sign * c.level});
    // Escapes: at the level limits and the run limits, and pairs the table has no code for.
    for (const RunLevel escape : {RunLevel{0, -512}, RunLevel{0, 511}, RunLevel{63, -512}, RunLevel{63, 511},
                                  RunLevel{0, 41}, RunLevel{2, -6}, RunLevel{32, 1}, RunLevel{40, -3}})
        written.push_back(escape);

    BitWriter out;
    std::vector<size_t> ends;
    for (const RunLevel& c : written) {
        write_coefficient(out, c.run, c.level);
        // The bit position after each coefficient, compared below with the decoder's own count to
        // catch a code that yields the right values but takes the wrong number of bits.
        ends.push_back(out.bit_count());
    }
    write_end_of_block(out);
    const Bytes stream = out.finish();

    // Coefficients are read from the shared state, so the frame must be started even though no
    // picture is decoded.
    decode_frame_start(stream.data(), stream.size(), 0, 1, nullptr, 16, 16);
    for (size_t i = 0; i < written.size(); ++i) {
        const CoefficientRead read = decode_coefficient();
        EXPECT_EQ(read.end, 0) << i;
        EXPECT_EQ(read.run, written[i].run) << i;
        EXPECT_EQ(read.level, written[i].level) << i;
        EXPECT_EQ(video_decoder().used, ends[i]) << i;
    }
    EXPECT_EQ(decode_coefficient().end, 1);
    // A table pair costs its code and sign, never an escape; an escape 22 bits.
    for (size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(ends[i] - (i == 0 ? 0 : ends[i - 1]),
                  i < 2 * coefficient_codes().size() ? coefficient_codes()[i / 2].length + 1u : 22u)
            << i;
}

TEST_F(Video, DcOnlyBlocksFillFlatAndAgreeWithTheTransform) {
    // Both ends of the signed 8-bit DC range, the values around zero and a few between.
    for (const int32_t dc : {-128, -77, -1, 0, 1, 64, 127}) {
        BitWriter out;
        write_intra_block(out, dc, {});
        const Bytes stream = out.finish();
        decode_frame_start(stream.data(), stream.size(), 0, 4, nullptr, 16, 16);
        // A return of 1 means nothing followed the DC value, the case in which a flat fill can
        // replace the transform.
        ASSERT_EQ(decode_intra_block(), 1) << dc;
        EXPECT_EQ(video_decoder().used, 10u);
        int32_t filled[64], transformed[64];
        // Both routines work from the same decoded coefficients; the shortcut has to match the
        // full transform exactly, or flat blocks would differ from their neighbours.
        fill_block(filled, 8);
        inverse_dct(transformed, 8);
        for (int32_t i = 0; i < 64; ++i) {
            // Samples are 16.16 fixed point with DC counting half units: 127 gives 63.5 and -128
            // gives -64.
            ASSERT_EQ(filled[i], dc * 32768) << dc;
            ASSERT_EQ(transformed[i], filled[i]) << dc;
        }
    }

    // A flat picture is all DC-only blocks (8 + 2 bits each) and decodes exactly.
    for (const uint8_t level :
         {uint8_t{0}, uint8_t{1}, uint8_t{63}, uint8_t{64}, uint8_t{100}, uint8_t{127}}) {
        const YuvPicture flat = flat_picture(48, 32, level, static_cast<uint8_t>(127 - level), 64);
        const Bytes stream = encode_key_frame(flat, 8);
        // 48x32 is 6 macroblocks of 6 blocks at 10 bits, or 360 bits. That rounds up to 23 words
        // of 16 bits, 46 bytes, and 4 more bytes end the stream, making 50.
        EXPECT_EQ(stream.size(), (6 * 6 * 10 + 15) / 16 * 2 + 4u);
        const Frame frame = decode(stream, 0, 8, nullptr, 48, 32);
        const YuvPicture back = frame_planes(frame.data(), 48, 32);
        EXPECT_EQ(back.y, flat.y) << int{level};
        EXPECT_EQ(back.cb, flat.cb);
        EXPECT_EQ(back.cr, flat.cr);
    }
}

TEST_F(Video, RunsPastTheBlockEndAreIgnoredAndTheBlockReadsOn) {
    BitWriter out;
    out.put(10, 8);                // DC
    write_coefficient(out, 62, 5); // scan position 63
    write_coefficient(out, 0, 3);  // 64: past the end
    write_escape(out, 63, -200);   // far past it
    write_end_of_block(out);
    // A second block directly behind the first shows that the ignored coefficients were still read
    // in full: one bit too many or too few would spoil these values.
    write_intra_block(out, 20, {{0, 2}});
    const Bytes stream = out.finish();

    decode_frame_start(stream.data(), stream.size(), 0, 2, nullptr, 16, 16);
    decode_intra_block();
    // A reference to the live state, so the checks after the next decode_intra_block() see the
    // second block's coefficients.
    const VideoDecoderState& s = video_decoder();
    for (int32_t i = 1; i < 63; ++i)
        ASSERT_EQ(s.coefficients[i], 0) << i;
    EXPECT_EQ(s.coefficients[63], 5 * s.dequant[63]);
    EXPECT_EQ(decode_intra_block(), 2);
    // DC is scaled by 32768 whatever the quantiser, which is 2 here; only the other coefficients
    // go through it.
    EXPECT_EQ(s.coefficients[0], 20 * 32768);
    EXPECT_EQ(s.coefficients[1], 2 * s.dequant[1]);
}

TEST_F(Video, APatternThatIsNoCodeEndsTheBlock) {
    BitWriter out;
    out.put(5, 8);
    out.put(0, 12); // twelve zeros begin no code
    // Ones after the zeros keep data in the stream, so the block ends because of the pattern and
    // not for want of bits.
    out.put(0xFFF, 12);
    const Bytes stream = out.finish();
    decode_frame_start(stream.data(), stream.size(), 0, 1, nullptr, 16, 16);
    EXPECT_EQ(decode_intra_block(), 1);
    // 8 bits of DC plus 2: the bad pattern costs as much as an end-of-block code, not its full
    // twelve zeros.
    EXPECT_EQ(video_decoder().used, 10u);
    EXPECT_EQ(video_decoder().coefficients[0], 5 * 32768);
}

TEST_F(Video, TransformIsWithinOneUnitOfTheReference) {
    // The fixed seed gives the same trials in each run, so a reported trial number can be
    // reproduced.
    std::mt19937 random(7);
    for (int32_t trial = 0; trial < 300; ++trial) {
        const int32_t q = 1 + static_cast<int32_t>(random() % 8);
        // No stream is needed here; the call only prepares the dequantisation factors for q, and
        // the coefficients are then written straight into the state.
        decode_frame_start(nullptr, 0, 0, q, nullptr, 16, 16);
        VideoDecoderState& s = video_decoder();
        double f[64] = {};
        const int32_t dc = static_cast<int32_t>(random() % 256) - 128;
        s.coefficients[0] = dc * s.dequant[0];
        // f holds the true coefficient in floating point beside the decoder's scaled integer. For
        // the others, level 3 at q 4 with a table entry of 16 gives 3 * 4 * 16 / 8 = 24.
        f[0] = 8.0 * dc;
        // Some sparse blocks, some dense ones.
        const int32_t count = trial % 3 == 0 ? 63 : 1 + static_cast<int32_t>(random() % 6);
        const int32_t span = trial % 3 == 0 ? 9 : 80;
        for (int32_t i = 1; i < 64; ++i)
            s.coefficients[i] = 0;
        for (int32_t k = 0; k < count; ++k) {
            // The same position may be drawn twice. Both arrays are overwritten together, so they
            // still describe the same block.
            const int32_t at = 1 + static_cast<int32_t>(random() % 63);
            const int32_t level = static_cast<int32_t>(random() % (2 * span + 1)) - span;
            s.coefficients[at] = level * s.dequant[at];
            f[at] = level * q * intra_quantiser[at] / 8.0;
        }
        int32_t samples[64];
        inverse_dct(samples, 8);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                ASSERT_NEAR(samples[y * 8 + x] / 65536.0, reference_idct(f, y, x), 1.0)
                    << "trial " << trial << " at " << y << "," << x;
    }
}

TEST(VideoPacking, SamplesClampAtBothEndsWithoutWrapping) {
    struct Case {
        int32_t sample;
        uint32_t packed;
    };
    // Packing rounds down, adds 64 and clamps to 0..127. So -1, just under zero, becomes 63, and
    // 17 * 65536 + 40000 becomes 81, where rounding to nearest would give 82. The huge values
    // would wrap if the clamp came too late.
    for (const Case c :
         {Case{0, 64}, Case{-1, 63}, Case{63 * 65536 + 65535, 127}, Case{64 * 65536, 127},
          Case{200 * 65536, 127}, Case{0x3FFFFFFF, 127}, Case{-64 * 65536, 0}, Case{-64 * 65536 - 1, 0},
          Case{-200 * 65536, 0}, Case{-0x40000000, 0}, Case{17 * 65536 + 40000, 81}})
        EXPECT_EQ(packed_sample(c.sample), c.packed) << c.sample;
}

TEST_F(Video, KeyFramesRoundTripWithinThePsnrOfTheirQuantiser) {
    struct Expectation {
        SamplePicture kind;
        const char* name;
        double minimum[3]; // for q 1, 4, 8
    };
    const Expectation expectations[] = {
        {SamplePicture::Gradients, "gradients", {51, 48, 44}},
        {SamplePicture::DiscsAndBars, "discs", {52, 43, 39}},
        {SamplePicture::Noise, "noise", {44, 33, 27}},
    };
    const int32_t qs[3] = {1, 4, 8};
    for (const Expectation& e : expectations)
        for (const auto& [width, height] : {std::pair{320, 240}, std::pair{640, 480}}) {
            const YuvPicture picture = sample_picture(e.kind, width, height);
            // Above any value psnr() can return here, so the first quantiser passes the
            // falling-quality check.
            double previous = 1000;
            for (int32_t i = 0; i < 3; ++i) {
                const Frame frame =
                    decode(encode_key_frame(picture, qs[i]), 0, qs[i], nullptr, width, height);
                ASSERT_TRUE(all_written(frame));
                const double quality = psnr(picture, frame_planes(frame.data(), width, height));
                EXPECT_GE(quality, e.minimum[i]) << e.name << " " << width << " q " << qs[i];
                // A coarser quantiser must lose quality each time; equal figures would suggest
                // that q has no effect.
                EXPECT_LT(quality, previous) << e.name << " " << width << " q " << qs[i];
                previous = quality;
                std::printf("%-9s %dx%d q %d: %.1f dB\n", e.name, width, height, qs[i], quality);
                if (width == 320 && qs[i] == 4)
                    screenshot(frame, width, height, std::string("video_key_") + e.name);
            }
        }
}

TEST(VideoChunks, HeadCarriesTagSizePeriodSizeAndQuantiser) {
    const Bytes bitstream = {1, 2, 3, 4};
    const Bytes chunk = video_chunk(DELTA_FRAME_TAG, bitstream, 0x00042AAB, 320, 240, -3);
    // Numbers are little-endian. The size of 28 counts the whole chunk, 24 bytes of head and 4 of
    // bitstream; 320 is stored as 64, 1, and the quantiser -3 as the single byte 0xFD.
    const Bytes expected = {'M',  'A', 'D', 'm', 28,  0, 0, 0,    0, 0, 0, 0, 0xAB, 0x2A,
                            0x04, 0,   64,  1,   240, 0, 0, 0xFD, 0, 0, 1, 2, 3,    4};
    EXPECT_EQ(chunk, expected);
}

// A delta frame over a noise reference, written macroblock by macroblock: the macroblock at (16, 16) of
// a 48x48 frame carries `centre`; the others are intra blocks of flat grey.
struct DeltaFixture {
    // Three macroblocks each way leave 16 pixels on every side of the centre one, so motion of up
    // to 16 stays inside the reference and needs no clamping.
    static constexpr int32_t SIZE = 48;
    Frame reference;
    YuvPicture planes;
    DeltaFixture() {
        // Noise has hardly any repeats, so a copy taken from even one pixel away shows up as a
        // mismatch.
        const YuvPicture noise = sample_picture(SamplePicture::Noise, SIZE, SIZE, 3);
        reset_video_decoder();
        reference = decode(encode_key_frame(noise, 1), 0, 1, nullptr, SIZE, SIZE);
        // Taken from the decoded reference and not from the noise picture, because copies repeat
        // what the decoder produced, coding loss included.
        planes = frame_planes(reference.data(), SIZE, SIZE);
    }
    template <typename Centre> Frame decode_with(Centre centre) const {
        BitWriter out;
        for (int32_t mb = 0; mb < 9; ++mb) {
            // Macroblocks go row by row, so number 4 of 9 is the middle one. The callback must
            // write exactly one macroblock, header included, or those after it are misread.
            if (mb == 4) {
                centre(out);
                continue;
            }
            // The two-bit header 00 means six intra blocks and no motion; DC 0 with no
            // coefficients gives the flat grey 64.
            out.put(0, 2);
            for (int32_t b = 0; b < 6; ++b)
                write_intra_block(out, 0, {});
        }
        return decode(out.finish(), 1, 1, &reference, SIZE, SIZE);
    }
    // The block of the centre macroblock copied from (dx, dy) with offset d, clamped as the decoder does.
    void expect_copy(const YuvPicture& got, int32_t block, int32_t dx, int32_t dy, int32_t d) const {
        for (int32_t r = 0; r < 8; ++r)
            for (int32_t c = 0; c < 8; ++c) {
                int32_t want = 0, have = 0;
                // Blocks 0 to 3 are the luma quarters, left to right and then down; 4 is cb and 5
                // is cr.
                if (block < 4) {
                    const int32_t x = 16 + (block & 1) * 8 + c, y = 16 + (block >> 1) * 8 + r;
                    want = planes.y[static_cast<size_t>(y + dy) * SIZE + x + dx];
                    have = got.y[static_cast<size_t>(y) * SIZE + x];
                } else {
                    const std::vector<uint8_t>& from = block == 4 ? planes.cb : planes.cr;
                    const std::vector<uint8_t>& to = block == 4 ? got.cb : got.cr;
                    const int32_t x = 8 + c, y = 8 + r;
                    // Chroma moves by half the motion, rounded down: -1 becomes -1, 1 becomes 0
                    // and -3 becomes -2. A division would round towards zero and pick the wrong
                    // sample for odd negative motion.
                    want = from[static_cast<size_t>(y + (dy >> 1)) * (SIZE / 2) + x + (dx >> 1)];
                    have = to[static_cast<size_t>(y) * (SIZE / 2) + x];
                }
                // The offset is added after the copy and the sum clamped, so a sample of 120 with
                // offset 16 gives 127 and does not spill into the neighbouring sample of the word.
                ASSERT_EQ(have, std::clamp(want + d, 0, 127))
                    << "block " << block << " row " << r << " column " << c << " motion " << dx << "," << dy;
            }
    }
    void expect_flat(const YuvPicture& got, int32_t block, int32_t value) const {
        for (int32_t r = 0; r < 8; ++r)
            for (int32_t c = 0; c < 8; ++c) {
                // Finds the sample in the same centre macroblock and with the same block numbering
                // as expect_copy().
                const int32_t have =
                    block < 4
                        ? got.y[static_cast<size_t>(16 + (block >> 1) * 8 + r) * SIZE + 16 + (block & 1) * 8 +
                                c]
                        : (block == 4 ? got.cb : got.cr)[static_cast<size_t>(8 + r) * (SIZE / 2) + 8 + c];
                ASSERT_EQ(have, value) << "block " << block;
            }
    }
};

TEST_F(Video, IntraHeaderReadsNoMotion) {
    // Header 00 before each macroblock of a key frame's blocks gives the key frame's picture.
    const YuvPicture picture = sample_picture(SamplePicture::DiscsAndBars, 48, 32);
    BitWriter out;
    int32_t blocks[6][64];
    // Macroblocks are written in the order the decoder reads them, row by row from the top left,
    // each with four luma blocks and then cb and cr.
    for (int32_t y = 0; y < 32; y += 16)
        for (int32_t x = 0; x < 48; x += 16) {
            out.put(0, 2);
            for (int32_t b = 0; b < 6; ++b) {
                for (int32_t i = 0; i < 64; ++i)
                    blocks[b][i] =
                        b < 4
                            ? picture.y[static_cast<size_t>(y + (b >> 1) * 8 + i / 8) * 48 + x + (b & 1) * 8 +
                                        i % 8]
                            : (b == 4 ? picture.cb
                                      : picture.cr)[static_cast<size_t>(y / 2 + i / 8) * 24 + x / 2 + i % 8];
                write_block_samples(out, blocks[b], 2);
            }
        }
    const Frame key = decode(encode_key_frame(picture, 2), 0, 2, nullptr, 48, 32);
    // A grey reference of 64 in every sample: had the decoder copied anything from it, the result
    // would differ from the key frame.
    const Frame grey(48 * 32 / 2, 0x40404040u);
    EXPECT_EQ(decode(out.finish(), 1, 2, &grey, 48, 32), key);
}

TEST_F(Video, CopiesTakeTheirMotionAndEachBlockItsOffset) {
    const DeltaFixture fixture;
    struct Motion {
        int32_t dx, dy;
    };
    // Covers both signs, zero and the largest offsets used here. The values differ from block to
    // block, so offsets applied to the wrong block are noticed.
    const int32_t offsets[6] = {-16, 16, 0, 5, -7, 9};
    for (const Motion m : {Motion{0, 0}, Motion{-1, 0}, Motion{1, 0}, Motion{-3, 5}, Motion{-16, -16},
                           Motion{16, 16}, Motion{15, -9}, Motion{0, -1}}) {
        // Header 1: all six blocks copied.
        const Frame all = fixture.decode_with([&](BitWriter& out) {
            // A single 1 bit is the whole header; the motion follows once for the macroblock, then
            // one offset for each block.
            out.put(1, 1);
            write_signed_value(out, m.dx);
            write_signed_value(out, m.dy);
            for (const int32_t d : offsets)
                write_signed_value(out, d);
        });
        ASSERT_TRUE(all_written(all));
        const YuvPicture got = frame_planes(all.data(), 48, 48);
        for (int32_t b = 0; b < 6; ++b)
            fixture.expect_copy(got, b, m.dx, m.dy, offsets[b]);

        // Header 01 with a pattern: blocks 0, 2 and 5 copied, the rest intra.
        const int32_t pattern = 0b100101;
        const Frame mixed = fixture.decode_with([&](BitWriter& out) {
            // The top two bits are the header 01 and the low six the pattern, with bit b standing
            // for block b: 0x40 | 0x25 is 0x65.
            out.put(0x40 | pattern, 8);
            write_signed_value(out, m.dx);
            write_signed_value(out, m.dy);
            // Copied and intra blocks are interleaved in block order, each bringing only its own
            // data, so one misread pattern bit throws off all that follows.
            for (int32_t b = 0; b < 6; ++b)
                if ((pattern >> b & 1) != 0)
                    write_signed_value(out, offsets[b]);
                else
                    write_intra_block(out, 2 * b, {});
        });
        const YuvPicture got_mixed = frame_planes(mixed.data(), 48, 48);
        // DC counts half units around 64, so the DC of 2 * b written above comes out as 64 + b:
        // block 3 has DC 6 and decodes to 67.
        for (int32_t b = 0; b < 6; ++b)
            if ((pattern >> b & 1) != 0)
                fixture.expect_copy(got_mixed, b, m.dx, m.dy, offsets[b]);
            else
                fixture.expect_flat(got_mixed, b, 64 + b);
    }
}

TEST_F(Video, OddMotionTakesLumaFromTheNextLaneAndChromaFromItsWord) {
    // Words numbered by position so each byte says where it came from.
    Frame reference(32 * 16 / 2);
    for (size_t i = 0; i < reference.size(); ++i) {
        const uint32_t n = static_cast<uint32_t>(i % 16);
        // From the top byte down: left luma, right luma, cb, cr. Luma equals the pixel's column
        // from 0 to 31, while chroma carries the word's column plus 64 or 96.
        reference[i] = (2 * n) << 24 | (2 * n + 1) << 16 | (n + 64) << 8 | (n + 96);
    }
    BitWriter out;
    out.put(0, 2);
    for (int32_t b = 0; b < 6; ++b)
        write_intra_block(out, 0, {});
    // The second macroblock is copied one pixel from the left with no offsets. An odd step splits
    // the luma pairs, so each output word needs luma from two reference words.
    out.put(1, 1);
    write_signed_value(out, -1);
    write_signed_value(out, 0);
    for (int32_t b = 0; b < 6; ++b)
        write_signed_value(out, 0);
    const Frame frame = decode(out.finish(), 1, 1, &reference, 32, 16);
    // The second macroblock starts at word 8: its first pixel is the right luma of word 7.
    const uint32_t first = frame[8];
    // Pixels 16 and 17 come from columns 15 and 16. Chroma moves by -1 >> 1 = -1 whole word, to
    // word 7.
    EXPECT_EQ(first >> 24, 15u);
    EXPECT_EQ((first >> 16) & 0xFF, 16u);
    EXPECT_EQ((first >> 8) & 0xFF, 64u + 7);
    EXPECT_EQ(first & 0xFF, 96u + 7);
    // The last word of the row holds pixels 30 and 31, taken from columns 29 and 30.
    EXPECT_EQ(frame[15] >> 24, 29u);
    EXPECT_EQ((frame[15] >> 16) & 0xFF, 30u);
}

TEST_F(Video, ShiftedPicturesAreCodedAsExactCopies) {
    constexpr int32_t W = 320, H = 240;
    const Frame reference =
        decode(encode_key_frame(sample_picture(SamplePicture::Noise, W, H, 11), 2), 0, 2, nullptr, W, H);
    const YuvPicture planes = frame_planes(reference.data(), W, H);
    struct Shift {
        int32_t dx, dy, brightness;
    };
    for (const Shift s : {Shift{5, -3, 0}, Shift{-1, 0, 0}, Shift{-16, 16, 0}, Shift{16, -16, 0},
                          Shift{0, 7, 0}, Shift{-7, -2, 5}}) {
        // Each source pixel is the reference pixel at its place plus the shift; chroma moves by the
        // shift's halves rounded down, as copies take it.
        YuvPicture source = planes;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                // Positions outside the picture repeat the edge pixel, so the source is fully
                // defined even where the shift uncovers new area.
                const int32_t from_x = std::clamp(x + s.dx, 0, W - 1),
                              from_y = std::clamp(y + s.dy, 0, H - 1);
                source.y[static_cast<size_t>(y) * W + x] = static_cast<uint8_t>(
                    std::clamp(planes.y[static_cast<size_t>(from_y) * W + from_x] + s.brightness, 0, 127));
            }
        for (int32_t y = 0; y < H / 2; ++y)
            for (int32_t x = 0; x < W / 2; ++x) {
                const size_t from = static_cast<size_t>(std::clamp(y + (s.dy >> 1), 0, H / 2 - 1)) * (W / 2) +
                                    std::clamp(x + (s.dx >> 1), 0, W / 2 - 1);
                const size_t to = static_cast<size_t>(y) * (W / 2) + x;
                source.cb[to] = static_cast<uint8_t>(std::clamp(planes.cb[from] + s.brightness, 0, 127));
                source.cr[to] = static_cast<uint8_t>(std::clamp(planes.cr[from] + s.brightness, 0, 127));
            }
        // The encoder searches the decoded planes, the same samples the decoder will copy from;
        // only then can a shifted picture be matched exactly.
        const DeltaFrame delta = encode_delta_frame(source, planes, 4);
        const Frame frame = decode(delta.bitstream, 1, 4, &reference, W, H);
        ASSERT_TRUE(all_written(frame));
        const YuvPicture got = frame_planes(frame.data(), W, H);
        int32_t inside = 0;
        for (int32_t my = 0; my < H / 16; ++my)
            for (int32_t mx = 0; mx < W / 16; ++mx) {
                const int32_t x = mx * 16 + s.dx, y = my * 16 + s.dy;
                // Only macroblocks whose shifted source lies wholly inside the reference can be
                // exact copies; the others are left to the looser check after the loop.
                if (x < 0 || y < 0 || x > W - 16 || y > H - 16)
                    continue;
                ++inside;
                const DeltaMacroblock& mb = delta.macroblocks[static_cast<size_t>(my * (W / 16) + mx)];
                // All six pattern bits are set: every block is a copy, and the motion found must
                // be the shift itself, not merely one that looks similar.
                ASSERT_EQ(mb.pattern, 0x3F) << mx << "," << my;
                ASSERT_EQ(mb.dx, s.dx);
                ASSERT_EQ(mb.dy, s.dy);
                for (const int32_t d : mb.offsets)
                    ASSERT_EQ(d, s.brightness);
                for (int32_t r = 0; r < 16; ++r)
                    for (int32_t c = 0; c < 16; ++c) {
                        const size_t at = static_cast<size_t>(my * 16 + r) * W + mx * 16 + c;
                        ASSERT_EQ(got.y[at], source.y[at]);
                        const size_t chroma = static_cast<size_t>(my * 8 + r / 2) * (W / 2) + mx * 8 + c / 2;
                        ASSERT_EQ(got.cb[chroma], source.cb[chroma]);
                        ASSERT_EQ(got.cr[chroma], source.cr[chroma]);
                    }
            }
        // Keeps the skip above from emptying the test. With the shift (5, -3), 19 of 20 columns
        // and 14 of 15 rows remain, which is 266 of 300 macroblocks.
        EXPECT_GT(inside, 200);
        // The edge macroblocks the shift uncovers are still close to the source.
        EXPECT_GT(psnr(source, got), 18.0) << s.dx << "," << s.dy;
        if (s.dx == 5)
            screenshot(frame, W, H, "video_delta_noise");
    }
}

TEST_F(Video, AMovingFadingPictureHoldsItsQualityOverDeltaFrames) {
    // A window panning over a larger picture while it brightens; each frame coded against the last one
    // decoded.
    constexpr int32_t W = 320, H = 240;
    // The 64 spare pixels each way leave room for the pan, which reaches 32 across and 16 down in
    // the last frame.
    const YuvPicture scene = sample_picture(SamplePicture::DiscsAndBars, W + 64, H + 64);
    // Builds source frame t: the scene moved by 4 * t across and 2 * t down, with luma raised by t
    // and stopped at 127. Chroma moves half as far and does not brighten.
    const auto window = [&](int32_t t) {
        YuvPicture p = flat_picture(W, H, 0, 0, 0);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                p.y[static_cast<size_t>(y) * W + x] = static_cast<uint8_t>(
                    std::min(127, scene.y[static_cast<size_t>(y + 2 * t) * (W + 64) + x + 4 * t] + t));
        for (int32_t y = 0; y < H / 2; ++y)
            for (int32_t x = 0; x < W / 2; ++x) {
                const size_t from = static_cast<size_t>(y + t) * ((W + 64) / 2) + x + 2 * t;
                p.cb[static_cast<size_t>(y) * (W / 2) + x] = scene.cb[from];
                p.cr[static_cast<size_t>(y) * (W / 2) + x] = scene.cr[from];
            }
        return p;
    };
    const Bytes key = encode_key_frame(window(0), 4);
    Frame frame = decode(key, 0, 4, nullptr, W, H);
    for (int32_t t = 1; t <= 8; ++t) {
        const YuvPicture source = window(t);
        // Coding against the decoder's own last output keeps both sides on the same reference, so
        // losses are seen and corrected instead of adding up over the frames.
        const DeltaFrame delta = encode_delta_frame(source, frame_planes(frame.data(), W, H), 4);
        // decode() fills a new vector before the assignment replaces the old one, so the reference
        // stays intact for the whole frame.
        frame = decode(delta.bitstream, 1, 4, &frame, W, H);
        EXPECT_GT(psnr(source, frame_planes(frame.data(), W, H)), 30.0) << "frame " << t;
        EXPECT_LT(delta.bitstream.size(), key.size()) << "frame " << t;
        const auto copies = std::count_if(delta.macroblocks.begin(), delta.macroblocks.end(),
                                          [](const DeltaMacroblock& mb) { return mb.pattern != 0; });
        // A non-zero pattern means at least one copied block. More than half of the 300
        // macroblocks must have one, so the quality cannot come from coding nearly everything
        // afresh.
        EXPECT_GT(copies, static_cast<std::ptrdiff_t>(delta.macroblocks.size() / 2)) << "frame " << t;
    }
    screenshot(frame, W, H, "video_delta_moving");
}

TEST_F(Video, MotionPastEveryEdgeIsKeptInsideTheReference) {
    for (const auto& [width, height] : {std::pair{16, 16}, std::pair{32, 48}, std::pair{64, 32}}) {
        const YuvPicture noise = sample_picture(SamplePicture::Noise, width, height, 5);
        const Frame reference = decode(encode_key_frame(noise, 1), 0, 1, nullptr, width, height);
        const YuvPicture planes = frame_planes(reference.data(), width, height);
        // Points towards all four corners and is used in turn by macroblock number, so the edge
        // macroblocks ask for samples outside the picture. Two entries have an odd part to
        // exercise chroma rounding as well.
        const int32_t motions[4][2] = {{-16, -16}, {16, -16}, {-15, 16}, {16, 15}};
        BitWriter out;
        int32_t i = 0;
        for (int32_t y = 0; y < height; y += 16)
            for (int32_t x = 0; x < width; x += 16, ++i) {
                out.put(1, 1);
                write_signed_value(out, motions[i % 4][0]);
                write_signed_value(out, motions[i % 4][1]);
                for (int32_t b = 0; b < 6; ++b)
                    write_signed_value(out, 0);
            }
        const Frame frame = decode(out.finish(), 1, 1, &reference, width, height);
        const YuvPicture got = frame_planes(frame.data(), width, height);
        i = 0;
        for (int32_t y = 0; y < height; y += 16)
            for (int32_t x = 0; x < width; x += 16, ++i) {
                // The decoder moves the whole source square back inside rather than repeating edge
                // pixels. In a 32-pixel-wide frame, x 16 with motion 16 asks for column 32 and
                // gets 16; in a 16x16 frame every motion ends at 0.
                const int32_t sx = std::clamp(x + motions[i % 4][0], 0, width - 16);
                const int32_t sy = std::clamp(y + motions[i % 4][1], 0, height - 16);
                for (int32_t r = 0; r < 16; ++r)
                    for (int32_t c = 0; c < 16; ++c)
                        ASSERT_EQ(got.y[static_cast<size_t>(y + r) * width + x + c],
                                  planes.y[static_cast<size_t>(sy + r) * width + sx + c])
                            << width << "x" << height << " macroblock " << i;
                // The clamped position is not negative, so halving it rounds down: a source column
                // of 1 reads chroma from column 0.
                for (int32_t r = 0; r < 8; ++r)
                    for (int32_t c = 0; c < 8; ++c)
                        ASSERT_EQ(got.cr[static_cast<size_t>(y / 2 + r) * (width / 2) + x / 2 + c],
                                  planes.cr[static_cast<size_t>(sy / 2 + r) * (width / 2) + sx / 2 + c]);
            }
    }
}

TEST_F(Video, DamagedStreamsDecodeToTheEndOfTheFrame) {
    std::mt19937 random(23);
    for (const auto& [width, height] : {std::pair{16, 16}, std::pair{32, 48}, std::pair{96, 64},
                                        std::pair{320, 240}, std::pair{640, 480}}) {
        const YuvPicture picture = sample_picture(SamplePicture::DiscsAndBars, width, height);
        const Bytes full = encode_key_frame(picture, 4);
        const Frame whole = decode(full, 0, 4, nullptr, width, height);
        const Frame reference = whole;

        // Where each macroblock's bits end.
        std::vector<uint64_t> ends;
        // Decodes the intact stream again, one macroblock at a time and in picture order, because
        // each call goes on from the bit where the last one stopped.
        decode_frame_start(full.data(), full.size(), 0, 4, nullptr, width, height);
        Frame scratch(whole.size());
        for (int32_t y = 0; y < height; y += 16)
            for (int32_t x = 0; x < width; x += 16) {
                // The output address is in words of two pixels, hence the division by 2, while the
                // width is passed on in pixels.
                decode_macroblock(nullptr, scratch.data() + (static_cast<size_t>(y) * width + x) / 2, width);
                ends.push_back(video_decoder().used);
            }

        // Nothing at all, odd lengths that split a 16-bit word, a cut well inside the picture and
        // one close to its end.
        for (const size_t cut : {size_t{0}, size_t{1}, size_t{7}, full.size() / 3, full.size() - 5}) {
            const Bytes truncated(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
            const Frame frame = decode(truncated, 0, 4, nullptr, width, height);
            ASSERT_TRUE(all_written(frame)) << width << "x" << height << " cut " << cut;
            // Macroblocks wholly before the cut's last whole word are unchanged.
            size_t mb = 0;
            // Bits count only in whole 16-bit words: a cut after 7 bytes leaves 3 words, so
            // macroblocks that end by bit 48 must match the intact frame.
            for (int32_t y = 0; y < height; y += 16)
                for (int32_t x = 0; x < width; x += 16, ++mb)
                    if (ends[mb] <= cut / 2 * 16)
                        for (int32_t r = 0; r < 16; ++r)
                            for (int32_t k = 0; k < 8; ++k) {
                                const size_t at = (static_cast<size_t>(y + r) * width + x) / 2 + k;
                                ASSERT_EQ(frame[at], whole[at]) << "cut " << cut << " macroblock " << mb;
                            }
            // The same bytes read as a delta frame make no sense as headers and motion, yet every
            // word must still be written.
            ASSERT_TRUE(all_written(decode(truncated, 1, 4, &reference, width, height)));
        }
        for (int32_t trial = 0; trial < 4; ++trial) {
            Bytes noise(static_cast<size_t>(random() % 4000));
            for (uint8_t& b : noise)
                b = static_cast<uint8_t>(random());
            // Spans the whole signed 8-bit range, zero and negative quantisers included.
            const int32_t q = static_cast<int32_t>(random() % 256) - 128;
            ASSERT_TRUE(all_written(decode(noise, 0, q, nullptr, width, height)));
            ASSERT_TRUE(all_written(decode(noise, 1, q, &reference, width, height)));
            // A delta frame without a reference must also fill the picture, although its random
            // headers may ask for copies.
            ASSERT_TRUE(all_written(decode(noise, 1, q, nullptr, width, height)));
        }
    }
}

TEST(VideoFrames, RefusesSizesThatAreNotWholeMacroblocks) {
    // The filler is compared again at the end, so a refused size must leave the output untouched
    // as well as return false.
    Frame out(64, 0xFFFFFFFFu);
    const Bytes stream(8, 0);
    for (const auto& [width, height] :
         {std::pair{0, 16}, std::pair{16, 0}, std::pair{8, 16}, std::pair{16, 24}, std::pair{-16, 16}})
        EXPECT_FALSE(decode_video_frame(stream, 0, 1, nullptr, out.data(), width, height));
    EXPECT_EQ(out, Frame(64, 0xFFFFFFFFu));
}

} // namespace
