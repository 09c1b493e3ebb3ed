#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "matchdisplay/ground_shapes.h"
#include "page_fixture.h"

using namespace orb::matchdisplay;

namespace {

// A 16 x 16 picture: texel 2 on the left half, 0 on the right; the blend table gives 50 + texel, except
// that texel 0 turns every pixel into 7.
class GroundShapesTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                picture[y * 16 + x] = x < 8 ? 2 : 0;
        for (int32_t texel = 0; texel < 4; ++texel)
            for (int32_t pixel = 0; pixel < 256; ++pixel)
                blend[texel * 256 + pixel] = static_cast<uint8_t>(texel == 0 ? 7 : 50 + texel);
    }
    std::vector<uint8_t> picture = std::vector<uint8_t>(16 * 16);
    std::vector<uint8_t> blend = std::vector<uint8_t>(4 * 256);

    // First and last column of a row holding something other than the background 1.
    std::pair<int32_t, int32_t> drawn_span(int32_t y) const {
        std::pair<int32_t, int32_t> span{-1, -1};
        for (int32_t x = 0; x < 640; ++x)
            if (at(x, y) != 1) {
                if (span.first < 0)
                    span.first = x;
                span.second = x;
            }
        return span;
    }

    // Rows holding something other than the background 1.
    std::pair<int32_t, int32_t> drawn_rows() const {
        int32_t first = -1;
        int32_t last = -1;
        for (int32_t y = 0; y < 480; ++y)
            for (int32_t x = 0; x < 640; ++x)
                if (at(x, y) != 1) {
                    if (first < 0)
                        first = y;
                    last = y;
                    break;
                }
        return {first, last};
    }
};

TEST_F(GroundShapesTest, BehindTheCameraNothingAtDepthZeroDrawn) {
    set_view(0, 100, 0, 0, 0);
    clear(1);
    draw_world_shape_a(0, 0, -1, 50, screen(), picture.data(), 16, 16, blend.data());
    EXPECT_EQ(count(1), page.size());
    draw_world_shape_a(0, 0, 0, 50, screen(), picture.data(), 16, 16, blend.data());
    EXPECT_LT(count(1), page.size());
    // Wholly off the page.
    clear(1);
    draw_world_shape_a(5000, 0, 100, 50, screen(), picture.data(), 16, 16, blend.data());
    EXPECT_EQ(count(1), page.size());
}

TEST_F(GroundShapesTest, FromAboveACircleAlongTheGroundAtLeastTwoRows) {
    // Straight down onto a point 400 below: radius 100 becomes 686 / 1086 of it on the page.
    set_view(0, 400, 0, 0, 4096);
    clear(1);
    draw_world_shape_a(0, 0, 0, 100, screen(), picture.data(), 16, 16, blend.data());
    const int32_t r =
        static_cast<int32_t>((static_cast<int64_t>(686.0 / 1086.0 * 65536) * 100 + 32768) >> 16);
    ASSERT_EQ(drawn_rows(), std::make_pair(240 - r, 240 + r));
    for (int32_t dy = -r; dy <= r; ++dy) {
        const auto ends = drawn_span(240 + dy);
        const double half = r * std::sqrt(1.0 - static_cast<double>(dy * dy) / (r * r));
        EXPECT_NEAR(ends.first, 320 - half, 1.0) << dy;
        EXPECT_NEAR(ends.second, 320 + half, 1.0) << dy;
    }

    // Level with the ground, far away: flat but still at least two rows.
    set_view(0, 20, 0, 0, 0);
    clear(1);
    draw_world_shape_a(0, 0, 3000, 100, screen(), picture.data(), 16, 16, blend.data());
    const auto rows = drawn_rows();
    ASSERT_GE(rows.first, 0);
    EXPECT_GE(rows.second - rows.first + 1, 2);
    EXPECT_LE(rows.second - rows.first + 1, 5);
}

TEST_F(GroundShapesTest, MembersApplyTheirTexelRules) {
    set_view(0, 400, 0, 0, 4096);
    // b: texel 0 leaves the page, others are written as they are; all zero changes nothing.
    clear(1);
    std::vector<uint8_t> zeros(16 * 16, 0);
    draw_world_shape_b(0, 0, 0, 100, screen(), zeros.data(), 16, 16, blend.data());
    EXPECT_EQ(count(1), page.size());
    draw_world_shape_b(0, 0, 0, 100, screen(), picture.data(), 16, 16, blend.data());
    EXPECT_EQ(at(300, 240), 2);
    EXPECT_EQ(at(340, 240), 1);
    // a: every pixel through the table; c: texel 0 leaves the pixel.
    clear(1);
    draw_world_shape_a(0, 0, 0, 100, screen(), picture.data(), 16, 16, blend.data());
    EXPECT_EQ(at(300, 240), 52);
    EXPECT_EQ(at(340, 240), 7);
    clear(1);
    draw_world_shape_c(0, 0, 0, 100, screen(), picture.data(), 16, 16, blend.data());
    EXPECT_EQ(at(300, 240), 52);
    EXPECT_EQ(at(340, 240), 1);
    // The page's own member: centre and radii in pixels.
    clear(1);
    scan_circle_spans(100, 50, 40, 20, screen(), picture.data(), 16, 16, blend.data());
    EXPECT_EQ(drawn_rows(), std::make_pair(30, 70));
    EXPECT_EQ(at(61, 50), 52);
    EXPECT_EQ(at(139, 50), 7);
    EXPECT_EQ(at(100, 29), 1);
}

TEST_F(GroundShapesTest, ShapesAcrossEveryEdgeStayOnThePage) {
    // The bottom row and right-most column of the picture are its own, not one past it.
    std::vector<uint8_t> corner(16 * 16, 1);
    for (int32_t i = 0; i < 16; ++i) {
        corner[15 * 16 + i] = 3;
        corner[i * 16 + 15] = 3;
    }
    const int32_t centres[][2] = {{0, 0},   {320, 0}, {639, 0},   {639, 240}, {639, 479}, {320, 479},
                                  {0, 479}, {0, 240}, {-30, -30}, {670, 510}, {320, 240}};
    for (const auto& centre : centres) {
        clear(1);
        scan_circle_spans(centre[0], centre[1], 60, 45, screen(), corner.data(), 16, 16, blend.data());
        EXPECT_LT(count(1), page.size()) << centre[0] << "," << centre[1];
    }
    // Huge radii from a world point near the camera.
    set_view(0, 30, 0, 0, 2000);
    clear(1);
    draw_world_shape_c(0, 0, 40, 20000, screen(), corner.data(), 16, 16, blend.data());
    EXPECT_LT(count(1), page.size());
    clear(1);
    scan_circle_spans(320, 240, 2, 2, screen(), corner.data(), 16, 16, blend.data());
    EXPECT_EQ(at(320, 242), 53); // the last row
    EXPECT_EQ(at(322, 240), 53); // the right-most column
    EXPECT_EQ(at(321, 240), 51);
}

} // namespace
