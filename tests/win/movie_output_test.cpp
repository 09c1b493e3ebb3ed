/*
 * Checks the movie output against pixels worked out separately in the tests: first the row
 * converters and their tables, then the software blit on a 16-bit window, then the overlay and
 * blit ways on a headless display. A source word holds two pixels as 7-bit samples: left luma,
 * right luma, Cb and Cr from the top byte down. The software tests compare exact pixels, with a
 * fill colour marking what stays undrawn. The card tests read the captured screen and allow a
 * small difference from the software picture, because the two ways scale levels differently.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "cmn/library_support.h"
#include "cmn/mem.h"
#include "win/movie_output.h"
#include "win/window.h"

using namespace orb::win;

namespace {

// The pixel of (Y, Cb, Cr) from the conversion's equations: rounded (left pixel) or truncated form.
uint32_t reference_pixel(int32_t luma, int32_t cb, int32_t cr, bool rounded, int32_t depth) {
    // Samples are centred on 64. With luma, Cb and Cr all 64, y is 0, the red and blue terms round
    // to 1 and both green terms to 0, giving levels 131, 129 and 131 before the cut to 5 or 6
    // bits.
    const int32_t y = luma - 64;
    // The 0.5 takes each chroma step at its middle. Every term is rounded by itself: at chroma 64
    // the green terms are -0.172 and -0.357, which round to 0 each, while their sum would round to
    // -1.
    auto term = [](double k, int32_t s) { return static_cast<int32_t>(std::lround(k * (s - 64 + 0.5))); };
    const int32_t index[3] = {y + term(1.402, cr), y + term(-0.3441, cb) + term(-0.7141, cr),
                              y + term(1.772, cb)};
    const int32_t bits[3] = {5, depth == 16 ? 6 : 5, 5};
    const int32_t shift[3] = {depth == 16 ? 11 : 10, 5, 0};
    uint32_t pixel = 0;
    for (int c = 0; c < 3; ++c) {
        // The clamp is needed at both ends of the range: luma 127 with chroma 64 gives red 2 * 64
        // + 129 = 257, and strong chroma on dark luma goes below 0.
        const int32_t v = std::clamp(2 * index[c] + 129, 0, 255);
        const int32_t drop = 8 - bits[c];
        // Rounding 255 to five bits gives (255 + 4) >> 3 = 32, one more than the field holds.
        // Without the cap the carry would spill into the neighbouring channel.
        const int32_t q = rounded ? std::min((v + (1 << (drop - 1))) >> drop, (1 << bits[c]) - 1) : v >> drop;
        pixel |= static_cast<uint32_t>(q) << shift[c];
    }
    return pixel;
}

uint32_t word(int32_t y0, int32_t y1, int32_t cb, int32_t cr) {
    // Arguments have to be 0 to 127: a larger luma would reach the sign bit of the int, and a
    // negative sample would set the bits of its neighbours.
    return static_cast<uint32_t>(y0 << 24 | y1 << 16 | cb << 8 | cr);
}

// A small frame with every sample varying, deterministic.
std::vector<uint32_t> test_frame(int32_t width, int32_t height) {
    // A row is width / 2 words, so the width has to be even.
    std::vector<uint32_t> frame(static_cast<size_t>(width / 2 * height));
    // The masks keep every sample within 7 bits. Each sample has its own row and column factors,
    // so mixing up samples, rows or columns changes the result.
    for (int32_t r = 0; r < height; ++r)
        for (int32_t c = 0; c < width / 2; ++c)
            frame[r * (width / 2) + c] = word((r * 7 + c * 13) & 127, (r * 5 + c * 11 + 40) & 127,
                                              (c * 9 + r * 3) & 127, (r * 17 + c) & 127);
    return frame;
}

// Gives each test a fresh memory pool and an active 64x24 window of 16 bits. The helpers work on
// the active window, not on the window member, so a test that activates another one reads and
// fills that one.
class MovieOutput : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(orb::cmn::initmem(4 << 20), 0u);
        initrow(nullptr, 0);
        resetmovieoutput();
        window = createwindow(64, 24, 16, 0);
        ASSERT_NE(window, nullptr);
        activatewindow(window);
    }
    void TearDown() override {
        deactivatewindow();
        // Disposes of whatever the member points to by now. A test that replaces the window has to
        // dispose of the old one and store the new one here.
        disposewindow(window);
        resetwindows();
        orb::cmn::freemempool();
    }
    uint16_t pixel(int32_t x, int32_t y) const {
        uint16_t p;
        // Both the pitch and the base count in bytes, hence x * 2 for a 16-bit pixel.
        std::memcpy(&p, activewindow().base + y * activewindow().pitch + x * 2, 2);
        return p;
    }
    void fill(uint16_t value) {
        for (int32_t y = 0; y < activewindow().height; ++y)
            for (int32_t x = 0; x < activewindow().width; ++x)
                std::memcpy(activewindow().base + y * activewindow().pitch + x * 2, &value, 2);
    }
    WindowDesc* window = nullptr;
};

} // namespace

TEST(MovieYuy2, EveryByteValueScalesToStudioRangeWithLumaAndCrSwapped) {
    std::vector<uint32_t> source(256), out(256);
    // Below 128 all four bytes equal b. From 128 on, bytes 0 and 2 are also XORed with 0x55, so
    // the lanes differ and a swapped lane shows, while every byte stays below 128.
    for (uint32_t b = 0; b < 256; ++b)
        source[b] = (b & 127) * 0x01010101u ^ (b >> 7) * 0x00550055u; // every 7-bit value, mixed words
    yuv_row_to_yuy2(source.data(), out.data(), 256);
    for (uint32_t i = 0; i < 256; ++i) {
        uint8_t in[4], got[4];
        std::memcpy(in, &source[i], 4);
        std::memcpy(got, &out[i], 4);
        // Maps 0 to 16, 64 to 128 and 127 to 254 - 31 + 16 = 239.
        auto scale = [](uint8_t b) { return static_cast<uint8_t>(2 * b - (b >> 2) + 16); };
        // In memory the source word is Cr, Cb, right luma, left luma. The output has to be left
        // luma, Cb, right luma, Cr, so bytes 0 and 3 trade places and the middle two stay.
        EXPECT_EQ(got[0], scale(in[3])) << i;
        EXPECT_EQ(got[1], scale(in[1])) << i;
        EXPECT_EQ(got[2], scale(in[2])) << i;
        EXPECT_EQ(got[3], scale(in[0])) << i;
    }
    EXPECT_EQ(out[0], 0x10101010u);
}

TEST(MovieTables, PairsMatchTheEquationsInBothDepthsRoundedLeftTruncatedRight) {
    for (int32_t depth : {15, 16}) {
        build_movie_tables(depth);
        for (int32_t y0 = 0; y0 < 128; y0 += 9)
            for (int32_t cb = 0; cb < 128; cb += 7)
                for (int32_t cr = 0; cr < 128; cr += 5) {
                    // The two lumas run against each other, so a converter that swapped the left
                    // and right pixel would fail.
                    const int32_t y1 = 127 - y0;
                    const uint32_t w = word(y0, y1, cb, cr);
                    uint32_t got = 0;
                    yuv_row_to_rgb(&w, &got, 1);
                    // The left pixel is the low half of the output word, which puts it first in
                    // little-endian memory; the right pixel is the high half.
                    ASSERT_EQ(got & 0xFFFF, reference_pixel(y0, cb, cr, true, depth)) << depth;
                    ASSERT_EQ(got >> 16, reference_pixel(y1, cb, cr, false, depth)) << depth;
                }
    }
    // Full white and black saturate.
    build_movie_tables(16);
    // Left is white: its rounded channels reach the cap. Right is black: its levels are 3, 1 and
    // 3, which all truncate to 0.
    const uint32_t extremes = word(127, 0, 64, 64);
    uint32_t got = 0;
    yuv_row_to_rgb(&extremes, &got, 1);
    EXPECT_EQ(got & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(got >> 16, 0u);
}

TEST_F(MovieOutput, EachModeMatchesAPerPixelReference) {
    const int32_t fw = 16, fh = 8;
    const std::vector<uint32_t> frame = test_frame(fw, fh);
    // Picks byte b of the word covering source pixel sx, counted from the low end: 0 is Cr, 1 is
    // Cb, 2 the right luma and 3 the left. Both pixels of a word share its chroma.
    auto sample = [&](int32_t sx, int32_t sy, int b) {
        return static_cast<int32_t>((frame[sy * (fw / 2) + sx / 2] >> (8 * b)) & 0xFF);
    };
    auto luma = [&](int32_t sx, int32_t sy) { return sample(sx, sy, sx % 2 == 0 ? 3 : 2); };
    for (int32_t mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        // The marker colour is laid down again for each mode, so rows a mode leaves out can be
        // told from rows it draws.
        fill(0x1234);
        ASSERT_EQ(movie_software_blit(4, 2, frame.data(), fw, fh, mode), 0);
        // Mode 0 keeps the source size; the others double it both ways. At (4, 2) the doubled
        // frame ends at column 36 and row 18, inside the window.
        const int32_t f = mode == 0 ? 1 : 2;
        for (int32_t dy = 0; dy < f * fh; ++dy)
            for (int32_t dx = 0; dx < f * fw; ++dx) {
                const int32_t sy = dy / f;
                int32_t expect = -1;
                if (mode == 0) {
                    expect =
                        reference_pixel(luma(dx, sy), sample(dx, sy, 1), sample(dx, sy, 0), dx % 2 == 0, 16);
                } else if (mode == 1 || (mode == 2 && dy % 2 == 0)) {
                    // Mode 1 leaves the odd rows untouched. On the drawn rows each source pixel
                    // becomes a pair of the same colour, rounded on the left and truncated on the
                    // right.
                    expect = dy % 2 == 1 ? 0x1234
                                         : reference_pixel(luma(dx / 2, sy), sample(dx / 2, sy, 1),
                                                           sample(dx / 2, sy, 0), dx % 2 == 0, 16);
                } else if (mode == 2) {
                    if (sy + 1 >= fh) {
                        expect = 0x1234; // no row below the last to average with
                    } else {
                        // The samples of the two source rows are averaged before conversion, not
                        // the finished pixels, and each average rounds down.
                        const int32_t sx = dx / 2;
                        auto avg = [&](int32_t a, int32_t b) { return (a + b) >> 1; };
                        expect =
                            reference_pixel(avg(luma(sx, sy), luma(sx, sy + 1)),
                                            avg(sample(sx, sy, 1), sample(sx, sy + 1, 1)),
                                            avg(sample(sx, sy, 0), sample(sx, sy + 1, 0)), dx % 2 == 0, 16);
                    }
                } else {
                    // At dx = 28 the word's left pixel is 14, and the chroma average would need
                    // pixel 16, past the end of the 16-pixel row.
                    if (dx >= 2 * fw - 4 || (dy % 2 == 1 && sy + 1 >= fh))
                        continue; // the interpolated row ends a word short; the last odd row has no partner
                    // Interpolated luma along the row; chroma of the word, or of the two words for
                    // the second half of a word.
                    const int32_t half = dx / 2; // interpolated pixel index
                    const int32_t sx = half / 2;
                    // Odd rows average the two source rows first and the columns afterwards. Both
                    // steps round down, so the order counts: samples 0, 2 above 1, 1 give 0 this
                    // way, but 1 with columns first.
                    auto at = [&](int32_t row, int b, int32_t x) {
                        if (dy % 2 == 0)
                            return sample(x, row, b);
                        return (sample(x, row, b) + sample(x, row + 1, b)) >> 1;
                    };
                    auto lum = [&](int32_t x) { return at(sy, x % 2 == 0 ? 3 : 2, x); };
                    int32_t l, cb, cr;
                    const int32_t p = 2 * sx; // the word's left source pixel
                    // One word spreads over four screen pixels. For the word at source pixel 2, dx
                    // 4 to 7 take luma 2, the mean of 2 and 3, luma 3, and the mean of 3 and 4.
                    // The last two also take chroma averaged with the next word's.
                    if (half % 2 == 0) {
                        l = dx % 2 == 0 ? lum(p) : (lum(p) + lum(p + 1)) >> 1;
                        cb = at(sy, 1, p);
                        cr = at(sy, 0, p);
                    } else {
                        l = dx % 2 == 0 ? lum(p + 1) : (lum(p + 1) + lum(p + 2)) >> 1;
                        cb = (at(sy, 1, p) + at(sy, 1, p + 2)) >> 1;
                        cr = (at(sy, 0, p) + at(sy, 0, p + 2)) >> 1;
                    }
                    expect = reference_pixel(l, cb, cr, dx % 2 == 0, 16);
                }
                ASSERT_EQ(pixel(4 + dx, 2 + dy), expect) << dx << "," << dy;
            }
        // The pixels just left of and above the frame still hold the marker, so the blit did not
        // start early.
        EXPECT_EQ(pixel(3, 2), 0x1234u);
        EXPECT_EQ(pixel(4, 1), 0x1234u);
    }
}

TEST_F(MovieOutput, AlignmentClippingAndRefusals) {
    const std::vector<uint32_t> frame = test_frame(16, 4);
    build_movie_tables(16);
    uint32_t first = 0;
    yuv_row_to_rgb(frame.data(), &first, 1);
    // Odd x is brought down to the pair; rows 2 modulo 4 move the frame one pixel right.
    fill(0);
    ASSERT_EQ(movie_software_blit(5, 0, frame.data(), 16, 4, 0), 0);
    EXPECT_EQ(pixel(4, 0), first & 0xFFFF);
    // A reference to the live descriptor: the changes below shift the window itself and have to be
    // undone before it is used as usual again.
    WindowDesc& active = activewindow();
    active.base += 2;
    // With the base one pixel further on, the width and right bound shrink by one so that the row
    // still ends at the same place in memory.
    active.width -= 1;
    active.maxx -= 1;
    fill(0);
    ASSERT_EQ(movie_software_blit(4, 0, frame.data(), 16, 4, 0), 0);
    EXPECT_EQ(pixel(5, 0), first & 0xFFFF);
    EXPECT_EQ(pixel(4, 0), 0u);
    active.base -= 2;
    active.width += 1;
    active.maxx += 1;

    // A left clip by 3 pixels at mode 0 skips two whole source words.
    fill(0);
    // The clip edge falls inside the second word, which covers pixels 2 and 3. That word is
    // dropped whole, so pixel 3 stays blank although it lies within the clip.
    setwindowclip(&active, 3, 0, 64, 24);
    ASSERT_EQ(movie_software_blit(0, 0, frame.data(), 16, 4, 0), 0);
    EXPECT_EQ(pixel(2, 0), 0u);
    EXPECT_EQ(pixel(3, 0), 0u);
    uint32_t third = 0;
    yuv_row_to_rgb(frame.data() + 2, &third, 1);
    EXPECT_EQ(pixel(4, 0), third & 0xFFFF);
    resetwindowclip(&active);

    // One source word per row draws nothing.
    fill(0);
    ASSERT_EQ(movie_software_blit(0, 0, frame.data(), 2, 4, 0), 0);
    EXPECT_EQ(pixel(0, 0), 0u);
    // An unknown mode returns -1 and a window that is not 16-bit returns -2; the cases above that
    // merely draw nothing still return 0.
    EXPECT_EQ(movie_software_blit(0, 0, frame.data(), 16, 4, 4), -1);
    WindowDesc* eight = createwindow(16, 16, 8, 0);
    activatewindow(eight);
    EXPECT_EQ(movie_software_blit(0, 0, frame.data(), 16, 4, 0), -2);
    // The fixture's window becomes active again before the 8-bit one is disposed of, so the active
    // window is never one already given back.
    activatewindow(window);
    disposewindow(eight);
}

TEST_F(MovieOutput, SmoothingIsGivenUpOnLargeAreasOnlyWhenTheRelockFails) {
    deactivatewindow();
    disposewindow(window);
    window = createwindow(640, 482, 16, 0);
    activatewindow(window);
    const std::vector<uint32_t> frame = test_frame(320, 241);
    // Static, so that the lambda below can read it without a capture.
    static int32_t relock_result = 0;
    movieoutput().relock = [] { return relock_result; };
    for (int32_t mode : {2, 3})
        for (int32_t ok : {0, 1}) {
            relock_result = ok;
            fill(0x1234);
            ASSERT_EQ(movie_software_blit(0, 0, frame.data(), 320, 241, mode), 0);
            // Row 1 lies between two source rows, so it is drawn only by smoothing. It has to be
            // filled exactly when the relock returns nonzero; row 0 is drawn either way.
            EXPECT_EQ(pixel(0, 1) != 0x1234, ok == 1) << mode;
            EXPECT_NE(pixel(0, 0), 0x1234);
        }
}

TEST_F(MovieOutput, ModeThreeCutsRowsWiderThanItsScratchRow) {
    deactivatewindow();
    disposewindow(window);
    window = createwindow(1600, 4, 16, 0);
    activatewindow(window);
    const std::vector<uint32_t> frame = test_frame(800, 2);
    fill(0x1234);
    ASSERT_EQ(movie_software_blit(0, 0, frame.data(), 800, 2, 3), 0);
    // 320 interpolated source words become 640 pixel pairs; the rest of the row is left alone.
    EXPECT_NE(pixel(1279, 0), 0x1234);
    // Each word gives four pixels, so 320 words end at pixel 1279. The source row has 400 words
    // and would otherwise reach well past this point.
    EXPECT_EQ(pixel(1280, 0), 0x1234);
}

namespace {

// A smooth frame (luma ramps across and down, colour across), as a movie's pictures mostly are.
std::vector<uint32_t> smooth_frame(int32_t width, int32_t height) {
    std::vector<uint32_t> frame(static_cast<size_t>(width / 2 * height));
    for (int32_t r = 0; r < height; ++r)
        for (int32_t c = 0; c < width / 2; ++c)
            frame[static_cast<size_t>(r * (width / 2) + c)] =
                word(20 + 3 * c + r, 21 + 3 * c + r, 40 + c, 90 - c);
    return frame;
}

// The library's display up at 640x480x16, full screen; frames presented and read back as shown.
class MovieCard : public libtest::Library {
protected:
    void SetUp() override {
        // The library has to be started before the movie output is reset on top of it; TearDown
        // goes the other way round.
        Library::SetUp();
        start();
        resetmovieoutput();
    }
    void TearDown() override {
        resetmovieoutput();
        Library::TearDown();
    }
    static const host::Frame& shown() { return host::headless_backend()->capture(); }
    // The frame at (x, y), doubled, as the screen shows it.
    static std::vector<uint32_t> area(int32_t x, int32_t y, int32_t w, int32_t h) {
        const host::Frame& f = shown();
        std::vector<uint32_t> out;
        for (int32_t row = y; row < y + h; ++row)
            for (int32_t col = x; col < x + w; ++col)
                out.push_back(f.rgb.at(static_cast<size_t>(row) * f.width + static_cast<size_t>(col)));
        return out;
    }
    static int channel_difference(uint32_t a, uint32_t b) {
        // The largest difference over the three 8-bit channels, so a shift in one colour is not
        // averaged away by the other two.
        int worst = 0;
        for (int shift : {0, 8, 16})
            worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                             static_cast<int>((b >> shift) & 0xFF)));
        return worst;
    }
};

constexpr int32_t FW = 32, FH = 32, FX = 100, FY = 60;

} // namespace

// The capability record picks the card's way, and asking for software or a failed query picks software.
TEST_F(MovieCard, TheKindFollowsTheCardsCapabilities) {
    using namespace host;
    const uint32_t overlay = DDCAPS_OVERLAYFOURCC | DDCAPS_OVERLAYSTRETCH;
    const struct {
        const char* name;
        uint32_t removed;
        int32_t software;
        bool query_fails;
        int32_t kind;
    } cases[] = {
        {"the default card", 0, 0, false, MOVIE_OUTPUT_OVERLAY},
        {"overlays without stretching", DDCAPS_OVERLAYSTRETCH, 0, false, MOVIE_OUTPUT_BLIT},
        {"no overlays", overlay, 0, false, MOVIE_OUTPUT_BLIT},
        {"no YUV blits either", overlay | DDCAPS_BLTFOURCC, 0, false, MOVIE_OUTPUT_SOFTWARE},
        {"blits that cannot stretch", overlay | DDCAPS_BLTSTRETCH, 0, false, MOVIE_OUTPUT_SOFTWARE},
        {"software asked for", 0, 1, false, MOVIE_OUTPUT_SOFTWARE},
        {"the query fails", 0, 0, true, MOVIE_OUTPUT_SOFTWARE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from the default capabilities, because the line after it only
        // clears bits.
        display_options().hardware_caps = default_hardware_caps();
        display_options().hardware_caps.caps &= ~c.removed;
        // Armed right before the setup, whose capability query is the call meant to fail.
        if (c.query_fails)
            fail_next_call(DisplayCall::GetCaps);
        movie_output_setup(FX, FY, FW, FH, 3, c.software);
        EXPECT_EQ(movie_presenter_kind(), c.kind);
    }
}

// Overlay and blit show the whole frame, doubled, within a few levels of the software path's picture.
TEST_F(MovieCard, BothCardWaysShowTheWholeFrameAsSoftwareDoes) {
    const std::vector<uint32_t> frame = smooth_frame(FW, FH);
    // The software picture is taken first and serves as the reference for both card ways.
    movie_output_setup(FX, FY, FW, FH, 3, 1);
    movie_present(frame.data());
    const std::vector<uint32_t> software = area(FX, FY, 2 * FW, 2 * FH);
    for (const bool overlay : {true, false}) {
        SCOPED_TRACE(overlay ? "overlay" : "blit");
        host::display_options().hardware_caps = host::default_hardware_caps();
        if (!overlay)
            host::display_options().hardware_caps.caps &= ~host::DDCAPS_OVERLAYFOURCC;
        movie_output_setup(FX, FY, FW, FH, 3, 0);
        ASSERT_EQ(movie_presenter_kind(), overlay ? MOVIE_OUTPUT_OVERLAY : MOVIE_OUTPUT_BLIT);
        movie_present(frame.data());
        // Without these two checks a silent fallback to software would compare the software
        // picture with itself and pass.
        EXPECT_EQ(movieoutput().card.shown, 1);
        EXPECT_EQ(movie_presenter_kind(), overlay ? MOVIE_OUTPUT_OVERLAY : MOVIE_OUTPUT_BLIT);
        const std::vector<uint32_t> card = area(FX, FY, 2 * FW, 2 * FH);
        // Software mode 3 leaves the last source word's pixels and the last row undrawn: compare the rest.
        int worst = 0;
        double sum = 0;
        int counted = 0;
        for (int32_t y = 0; y < 2 * FH - 2; ++y)
            for (int32_t x = 0; x < 2 * FW - 4; ++x) {
                const int d = channel_difference(card[static_cast<size_t>(y * 2 * FW + x)],
                                                 software[static_cast<size_t>(y * 2 * FW + x)]);
                worst = std::max(worst, d);
                sum += d;
                ++counted;
            }
        // The tolerance: the 16-bit screen's red and blue come in steps of 8 levels, software rounds its
        // left and truncates its right pixel, and the card's studio range scales a 7-bit level by 2.04
        // where software takes 2: about two steps at worst, under one on average.
        EXPECT_LE(worst, 20);
        EXPECT_LE(sum / counted, 7.0);
        // The frame's last column and row reach the screen (a white edge on a black frame), and nothing
        // goes beyond them.
        std::vector<uint32_t> edged(frame.size(), word(0, 0, 64, 64));
        // Only the right pixel of the last word is white, so the expected edge is a single source
        // column, two screen pixels wide.
        for (int32_t r = 0; r < FH; ++r)
            edged[static_cast<size_t>(r * (FW / 2) + FW / 2 - 1)] = word(0, 127, 64, 64);
        for (int32_t c = 0; c < FW / 2; ++c)
            edged[static_cast<size_t>((FH - 1) * (FW / 2) + c)] = word(127, 127, 64, 64);
        movie_present(edged.data());
        const host::Frame& f = shown();
        auto green = [&](int32_t x, int32_t y) {
            return (f.rgb.at(static_cast<size_t>(y) * 640 + x) >> 8) & 0xFF;
        };
        EXPECT_EQ(green(FX + 2 * FW - 1, FY), 255u); // the last column, top
        EXPECT_EQ(green(FX, FY + 2 * FH - 1), 255u); // the last row, left
        EXPECT_EQ(green(FX + 2 * FW - 1, FY + 2 * FH - 1), 255u);
        EXPECT_EQ(green(FX + FW, FY + FH), 0u); // the black inside
        EXPECT_EQ(green(FX + 2 * FW, FY), 0u);  // nothing right of the frame
        EXPECT_EQ(green(FX, FY + 2 * FH), 0u);  // nor below it
        movie_output_release();
        // Blank the screen for the next way.
        ASSERT_NE(displaywindow(), 0);
        // The white edge left by the overlay round would otherwise still be there to satisfy the
        // checks of the blit round.
        fillrect(0, 0, 640, 480, 0);
        deactivatewindow();
    }
}

// What happens to the card between frames, on the overlay: each event's frame, and the kind after it.
TEST_F(MovieCard, EventsBetweenFramesSkipRestoreRemakeOrFallBack) {
    const std::vector<uint32_t> frame = smooth_frame(FW, FH);
    enum class Event {
        None,
        WindowMoved,
        ModeChanged,
        Lost,
        LostInAnotherMode,
        Busy,
        LostForGood,
        NoSurface
    };
    // The counts cover both frames of a case. The first frame accounts for one shown, one surface
    // and one key fill, so anything above that comes from the event.
    const struct {
        const char* name;
        Event event;
        int32_t shown, skipped, surfaces, keyfills;
        int32_t kind;
    } cases[] = {
        {"nothing: the overlay keeps showing", Event::None, 2, 0, 1, 1, MOVIE_OUTPUT_OVERLAY},
        {"the window moved: the key colour again", Event::WindowMoved, 2, 0, 1, 2, MOVIE_OUTPUT_OVERLAY},
        {"a new display mode: a new surface", Event::ModeChanged, 2, 0, 2, 2, MOVIE_OUTPUT_OVERLAY},
        {"a lost surface is restored", Event::Lost, 2, 0, 1, 1, MOVIE_OUTPUT_OVERLAY},
        {"restored in the wrong mode: skipped", Event::LostInAnotherMode, 1, 1, 1, 1, MOVIE_OUTPUT_OVERLAY},
        {"a busy lock: skipped", Event::Busy, 1, 1, 1, 1, MOVIE_OUTPUT_OVERLAY},
        {"a restore that fails otherwise: software", Event::LostForGood, 1, 0, 1, 1, MOVIE_OUTPUT_SOFTWARE},
        {"no surface after a mode change: software", Event::NoSurface, 1, 0, 1, 1, MOVIE_OUTPUT_SOFTWARE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        movie_output_setup(FX, FY, FW, FH, 1, 0);
        ASSERT_EQ(movie_presenter_kind(), MOVIE_OUTPUT_OVERLAY);
        movie_present(frame.data());
        // Also shows that setup starts the counts afresh, since every case passes through here.
        ASSERT_EQ(movieoutput().card.shown, 1);
        host::Surface* surface = movieoutput().surface;
        switch (c.event) {
        case Event::None:
            break;
        case Event::WindowMoved:
            host::post_message(mainwindow(), host::WM_MOVE, 0, 0);
            // Lets the posted move be handled before the second frame is presented.
            ASSERT_TRUE(sync());
            break;
        case Event::ModeChanged:
            requestdisplaymode(640, 480, 16);
            break;
        case Event::Lost:
            surface->make_lost();
            break;
        case Event::LostInAnotherMode:
            surface->make_lost();
            // The surface is lost first, so presenting has to restore it, and that one restore
            // fails. The error code decides what follows: the wrong mode only skips the frame, the
            // general error below gives up the card.
            surface->fail_restores(1, host::DDERR_WRONGMODE);
            break;
        case Event::Busy:
            surface->make_busy(1);
            break;
        case Event::LostForGood:
            surface->make_lost();
            surface->fail_restores(1, host::DDERR_GENERIC);
            break;
        case Event::NoSurface:
            requestdisplaymode(640, 480, 16);
            host::fail_next_call(host::DisplayCall::CreateSurface);
            break;
        }
        // The second frame is darker everywhere: the screen tells whether it came.
        std::vector<uint32_t> second = frame;
        // Takes 10 from both lumas. The smallest luma in the frame is 20, so nothing borrows from
        // a neighbouring byte.
        for (uint32_t& w : second)
            w -= 0x0A0A0000;
        movie_present(second.data());
        EXPECT_EQ(movieoutput().card.shown, c.shown);
        EXPECT_EQ(movieoutput().card.skipped, c.skipped);
        EXPECT_EQ(movieoutput().card.surfaces, c.surfaces);
        EXPECT_EQ(movieoutput().card.keyfills, c.keyfills);
        EXPECT_EQ(movie_presenter_kind(), c.kind);
        // Whichever way it went out, a frame shown is the second one; a skipped one leaves the first.
        const uint32_t centre = shown().rgb.at(static_cast<size_t>(FY + FH) * 640 + FX + FW);
        // Judged by the skipped count, not the shown one: after a fallback to software the card's
        // shown count stays at 1 although the second frame is on the screen.
        const bool second_shown = c.skipped == 0;
        SCOPED_TRACE(second_shown ? "second frame expected" : "first frame expected");
        movie_output_release();
        ASSERT_NE(displaywindow(), 0);
        fillrect(0, 0, 640, 480, 0);
        deactivatewindow();
        // Reference: the expected frame alone through the software way.
        movie_output_setup(FX, FY, FW, FH, 1, 1);
        movie_present((second_shown ? second : frame).data());
        const uint32_t expected = shown().rgb.at(static_cast<size_t>(FY + FH) * 640 + FX + FW);
        // Ten luma levels move a channel by about 20, so a tolerance of 12 absorbs the difference
        // in scaling and still tells the two frames apart.
        EXPECT_LE(channel_difference(centre, expected), 12) << std::hex << centre << " " << expected;
        ASSERT_NE(displaywindow(), 0);
        fillrect(0, 0, 640, 480, 0);
        deactivatewindow();
    }
}
