#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "cmn/mem.h"
#include "win/movie_output.h"
#include "win/window.h"

using namespace orb::win;

namespace {

// The pixel of (Y, Cb, Cr) from the conversion's equations: rounded (left pixel) or truncated form.
uint32_t reference_pixel(int32_t luma, int32_t cb, int32_t cr, bool rounded, int32_t depth) {
    const int32_t y = luma - 64;
    auto term = [](double k, int32_t s) { return static_cast<int32_t>(std::lround(k * (s - 64 + 0.5))); };
    const int32_t index[3] = {y + term(1.402, cr), y + term(-0.3441, cb) + term(-0.7141, cr),
                              y + term(1.772, cb)};
    const int32_t bits[3] = {5, depth == 16 ? 6 : 5, 5};
    const int32_t shift[3] = {depth == 16 ? 11 : 10, 5, 0};
    uint32_t pixel = 0;
    for (int c = 0; c < 3; ++c) {
        const int32_t v = std::clamp(2 * index[c] + 129, 0, 255);
        const int32_t drop = 8 - bits[c];
        const int32_t q = rounded ? std::min((v + (1 << (drop - 1))) >> drop, (1 << bits[c]) - 1) : v >> drop;
        pixel |= static_cast<uint32_t>(q) << shift[c];
    }
    return pixel;
}

uint32_t word(int32_t y0, int32_t y1, int32_t cb, int32_t cr) {
    return static_cast<uint32_t>(y0 << 24 | y1 << 16 | cb << 8 | cr);
}

// A small frame with every sample varying, deterministic.
std::vector<uint32_t> test_frame(int32_t width, int32_t height) {
    std::vector<uint32_t> frame(static_cast<size_t>(width / 2 * height));
    for (int32_t r = 0; r < height; ++r)
        for (int32_t c = 0; c < width / 2; ++c)
            frame[r * (width / 2) + c] = word((r * 7 + c * 13) & 127, (r * 5 + c * 11 + 40) & 127,
                                              (c * 9 + r * 3) & 127, (r * 17 + c) & 127);
    return frame;
}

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
        disposewindow(window);
        resetwindows();
        orb::cmn::freemempool();
    }
    uint16_t pixel(int32_t x, int32_t y) const {
        uint16_t p;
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
    for (uint32_t b = 0; b < 256; ++b)
        source[b] = (b & 127) * 0x01010101u ^ (b >> 7) * 0x00550055u; // every 7-bit value, mixed words
    yuv_row_to_yuy2(source.data(), out.data(), 256);
    for (uint32_t i = 0; i < 256; ++i) {
        uint8_t in[4], got[4];
        std::memcpy(in, &source[i], 4);
        std::memcpy(got, &out[i], 4);
        auto scale = [](uint8_t b) { return static_cast<uint8_t>(2 * b - (b >> 2) + 16); };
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
                    const int32_t y1 = 127 - y0;
                    const uint32_t w = word(y0, y1, cb, cr);
                    uint32_t got = 0;
                    yuv_row_to_rgb(&w, &got, 1);
                    ASSERT_EQ(got & 0xFFFF, reference_pixel(y0, cb, cr, true, depth)) << depth;
                    ASSERT_EQ(got >> 16, reference_pixel(y1, cb, cr, false, depth)) << depth;
                }
    }
    // Full white and black saturate.
    build_movie_tables(16);
    const uint32_t extremes = word(127, 0, 64, 64);
    uint32_t got = 0;
    yuv_row_to_rgb(&extremes, &got, 1);
    EXPECT_EQ(got & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(got >> 16, 0u);
}

TEST_F(MovieOutput, EachModeMatchesAPerPixelReference) {
    const int32_t fw = 16, fh = 8;
    const std::vector<uint32_t> frame = test_frame(fw, fh);
    auto sample = [&](int32_t sx, int32_t sy, int b) {
        return static_cast<int32_t>((frame[sy * (fw / 2) + sx / 2] >> (8 * b)) & 0xFF);
    };
    auto luma = [&](int32_t sx, int32_t sy) { return sample(sx, sy, sx % 2 == 0 ? 3 : 2); };
    for (int32_t mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        fill(0x1234);
        ASSERT_EQ(movie_software_blit(4, 2, frame.data(), fw, fh, mode), 0);
        const int32_t f = mode == 0 ? 1 : 2;
        for (int32_t dy = 0; dy < f * fh; ++dy)
            for (int32_t dx = 0; dx < f * fw; ++dx) {
                const int32_t sy = dy / f;
                int32_t expect = -1;
                if (mode == 0) {
                    expect =
                        reference_pixel(luma(dx, sy), sample(dx, sy, 1), sample(dx, sy, 0), dx % 2 == 0, 16);
                } else if (mode == 1 || (mode == 2 && dy % 2 == 0)) {
                    expect = dy % 2 == 1 ? 0x1234
                                         : reference_pixel(luma(dx / 2, sy), sample(dx / 2, sy, 1),
                                                           sample(dx / 2, sy, 0), dx % 2 == 0, 16);
                } else if (mode == 2) {
                    if (sy + 1 >= fh) {
                        expect = 0x1234; // no row below the last to average with
                    } else {
                        const int32_t sx = dx / 2;
                        auto avg = [&](int32_t a, int32_t b) { return (a + b) >> 1; };
                        expect =
                            reference_pixel(avg(luma(sx, sy), luma(sx, sy + 1)),
                                            avg(sample(sx, sy, 1), sample(sx, sy + 1, 1)),
                                            avg(sample(sx, sy, 0), sample(sx, sy + 1, 0)), dx % 2 == 0, 16);
                    }
                } else {
                    if (dx >= 2 * fw - 4 || (dy % 2 == 1 && sy + 1 >= fh))
                        continue; // the interpolated row ends a word short; the last odd row has no partner
                    // Interpolated luma along the row; chroma of the word, or of the two words for
                    // the second half of a word.
                    const int32_t half = dx / 2; // interpolated pixel index
                    const int32_t sx = half / 2;
                    auto at = [&](int32_t row, int b, int32_t x) {
                        if (dy % 2 == 0)
                            return sample(x, row, b);
                        return (sample(x, row, b) + sample(x, row + 1, b)) >> 1;
                    };
                    auto lum = [&](int32_t x) { return at(sy, x % 2 == 0 ? 3 : 2, x); };
                    int32_t l, cb, cr;
                    const int32_t p = 2 * sx; // the word's left source pixel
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
    WindowDesc& active = activewindow();
    active.base += 2;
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
    EXPECT_EQ(movie_software_blit(0, 0, frame.data(), 16, 4, 4), -1);
    WindowDesc* eight = createwindow(16, 16, 8, 0);
    activatewindow(eight);
    EXPECT_EQ(movie_software_blit(0, 0, frame.data(), 16, 4, 0), -2);
    activatewindow(window);
    disposewindow(eight);
}

TEST_F(MovieOutput, SmoothingIsGivenUpOnLargeAreasOnlyWhenTheRelockFails) {
    deactivatewindow();
    disposewindow(window);
    window = createwindow(640, 482, 16, 0);
    activatewindow(window);
    const std::vector<uint32_t> frame = test_frame(320, 241);
    static int32_t relock_result = 0;
    movieoutput().relock = [] { return relock_result; };
    for (int32_t mode : {2, 3})
        for (int32_t ok : {0, 1}) {
            relock_result = ok;
            fill(0x1234);
            ASSERT_EQ(movie_software_blit(0, 0, frame.data(), 320, 241, mode), 0);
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
    EXPECT_EQ(pixel(1280, 0), 0x1234);
}
