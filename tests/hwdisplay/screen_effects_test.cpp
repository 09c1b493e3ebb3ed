/*
 * Runs the full-screen transitions from one 8-bit picture to another on a headless display and
 * checks the frames and tables behind them. The current picture is all 1 and the next all 2, so a
 * pixel's value tells which picture it came from; 8 and 9 mark page contents that belong to
 * neither. Some tests read the display pages after an effect, others collect each frame through
 * the hook, and the rest check the precomputed heights, offsets and rates directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/clock.h"
#include "hwdisplay/screen_effects.h"
#include "platform/display_fixture.h"
#include "platform/timer.h"

using namespace orb::hwdisplay;

namespace {

constexpr uint32_t W = 640;
constexpr uint32_t H = 480;

// Brings the display up with paced flips and undoes both in reverse order. The hook is cleared
// first in TearDown so that no later effect can write into this test's frames.
class ScreenEffects : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_EQ(bring_up("/nm"), 1);
        headless().set_flip_pacing(true);
        current.assign(W * H, 1);
        next.assign(W * H, 2);
        frames.clear();
    }
    void TearDown() override {
        set_effect_frame_hook(nullptr);
        headless().set_flip_pacing(false);
        DisplayTest::TearDown();
    }
    static std::vector<uint8_t> page(int which) {
        uint8_t* pixels = orb::platform::lock_surface(which);
        std::vector<uint8_t> out(W * H);
        for (uint32_t y = 0; y < H; ++y)
            std::copy_n(pixels + orb::gfx2d::screen_info.pitch_row_table[y], W, out.begin() + y * W);
        orb::platform::unlock_surface(which, pixels);
        return out;
    }
    // The hook is set from a static function or a lambda without captures, which cannot reach the
    // fixture object. That is why the frames are a static member, cleared in SetUp.
    static void keep_frame(const uint8_t* frame, int32_t) { frames.emplace_back(frame, frame + W * H); }

    std::vector<uint8_t> current, next;
    static std::vector<std::vector<uint8_t>> frames;
};
std::vector<std::vector<uint8_t>> ScreenEffects::frames;

TEST_F(ScreenEffects, EveryEffectEndsOnTheNextPictureButTheEmptyOne) {
    for (int32_t effect : {1, 2, 3, 5, 6}) {
        // Page 1 is the one on show after a flip. Filling it with 9 first means a pixel the effect
        // never wrote cannot pass for the next picture.
        fill_back(9);
        orb::platform::flip_screen();
        run_screen_effect(effect, current.data(), next.data());
        EXPECT_EQ(page(1), next) << "effect " << effect;
    }
    fill_back(9);
    orb::platform::flip_screen();
    fill_back(8);
    const uint64_t presents = headless().present_count();
    // Effect 4 must not present a frame or touch either page: the shown 9s and the back page's 8s
    // both stay.
    run_screen_effect(4, current.data(), next.data());
    EXPECT_EQ(headless().present_count(), presents);
    EXPECT_EQ(page(1), std::vector<uint8_t>(W * H, 9));
    EXPECT_EQ(page(0), std::vector<uint8_t>(W * H, 8));
}

// The smallest screen has no spiral blocks: the spiral shows the next picture at once, on both pages.
TEST_F(ScreenEffects, TheSpiralOnTheSmallestScreenShowsTheNextPicture) {
    fill_back(9);
    orb::platform::flip_screen();
    fill_back(9);
    orb::gfx2d::ScreenInfo& screen = orb::gfx2d::screen_info;
    const uint32_t width = screen.width;
    const uint32_t height = screen.height;
    screen.width = 320;
    screen.height = 200;
    const std::vector<uint8_t> small_next(320 * 200, 2);
    const std::vector<uint8_t> small_current(320 * 200, 1);
    // The pictures are packed 320 by 200 for this call, while page() still copies rows of W. The
    // count below therefore steps by W and looks only at the top left 320 by 200 pixels.
    run_screen_effect(5, small_current.data(), small_next.data());
    screen.width = width;
    screen.height = height;
    for (const int which : {0, 1}) {
        const std::vector<uint8_t> shown = page(which);
        size_t next_pixels = 0;
        for (uint32_t y = 0; y < 200; ++y)
            for (uint32_t x = 0; x < 320; ++x)
                next_pixels += shown[y * W + x] == 2 ? 1 : 0;
        EXPECT_EQ(next_pixels, 320u * 200u) << "page " << which;
    }
}

TEST_F(ScreenEffects, SquashShowsAThreeRowStripLast) {
    const int32_t mode = screen_mode_index(W, H);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(squash_heights(mode).back(), 3);
    std::vector<uint8_t> work(W * H);
    // A strip of 3 rows in a band of 60 leaves 57 rows, split into 28 above and 29 below. Each of
    // the eight bands repeats this, and one column is enough to read it.
    build_squash_frame(current.data(), next.data(), work.data(), W, H, squash_band(mode), 3);
    for (int32_t band = 0; band < 8; ++band) {
        std::string rows;
        for (int32_t r = 0; r < 60; ++r)
            rows += work[(band * 60 + r) * W] == 1 ? 'c' : 'n';
        EXPECT_EQ(rows, std::string(28, 'n') + "ccc" + std::string(29, 'n')) << band;
    }
}

TEST_F(ScreenEffects, ASlowFrameMovesTheCombByItsSteps) {
    set_effect_frame_hook([](const uint8_t* frame, int32_t index) {
        keep_frame(frame, index);
        if (index == 0) { // the next frame comes ten steps later
            orb::platform::reset_frame_steps();
            // 167 ms is ten steps at sixty a second. The step count is reset first, so that only
            // this delay counts towards the next frame.
            host::advance_clock(167);
        }
    });
    run_screen_effect(2, current.data(), next.data());
    ASSERT_GE(frames.size(), 2u);
    const auto next_rows = [](const std::vector<uint8_t>& frame) {
        int32_t rows = 0;
        for (uint32_t y = 0; y < H; ++y)
            rows += frame[y * W + 16] == 2 ? 1 : 0;
        return rows;
    };
    EXPECT_EQ(next_rows(frames[0]), 3);
    // The first frame shows 3 rows and each step adds 8, so ten steps later there are 3 + 10 * 8 =
    // 83.
    EXPECT_EQ(next_rows(frames[1]), 83);
    // The other half of each 32-byte group slides the other way.
    EXPECT_EQ(frames[1][0], 2);
    EXPECT_EQ(frames[1][83 * W], 1);
    // At column 0 the next picture comes in from the top and fills rows 0 to 82. At column 16 it
    // comes from the bottom, so row 82 still shows the current picture.
    EXPECT_EQ(frames[1][82 * W + 16], 1);
}

TEST_F(ScreenEffects, TheSpiralStartsTopLeftAndEndsInTheCentre) {
    // An 8 by 8 grid of blocks, each 80 by 60 pixels. Turning inwards clockwise, the path ends at
    // row 4, column 3 of the grid.
    const std::vector<uint32_t> offsets = spiral_block_offsets(2, W);
    ASSERT_EQ(offsets.size(), 64u);
    EXPECT_EQ(offsets.front(), 0u);
    EXPECT_EQ(offsets[7], 7u * 80);          // along the top row
    EXPECT_EQ(offsets[8], 60u * W + 7 * 80); // then down the right column
    EXPECT_EQ(offsets.back(), 4u * 60 * W + 3 * 80);
    EXPECT_TRUE(spiral_block_offsets(0, 320).empty());
    // Sorting brings equal offsets together, so finding no equal neighbours proves that the 64
    // blocks are all different and the whole screen gets covered.
    std::vector<uint32_t> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());

    set_effect_frame_hook(keep_frame);
    run_screen_effect(5, current.data(), next.data());
    // One frame for each block; the first adds exactly one block of 80 * 60 pixels.
    ASSERT_EQ(frames.size(), 64u);
    EXPECT_EQ(std::count(frames[0].begin(), frames[0].end(), 2), 80 * 60);
    EXPECT_EQ(frames[0][59 * W + 79], 2);
    EXPECT_EQ(frames[0][60 * W], 1);
}

TEST_F(ScreenEffects, RollAndCurlTablesMeetTheirAnchors) {
    const auto& roll = roll_table();
    const int32_t roll_rates[] = {8193, 8198, 8208, 8224};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(roll[static_cast<size_t>(i)].rate, roll_rates[i]);
    EXPECT_EQ(roll[39].rate, 73425);
    EXPECT_EQ(roll[40].rate, 73425);
    EXPECT_EQ(roll[41].rate, 30633);
    EXPECT_EQ(roll[42].rate, 23659);
    for (size_t i = 0; i < roll.size(); ++i) {
        EXPECT_EQ(roll[i].step, i < 40 ? 1 : -1) << i;
        // Rates rise strictly up to entry 39 and fall strictly after entry 40. Entry 40 is left
        // out of both checks because it repeats the rate of 39.
        if (i > 0 && i < 40) {
            EXPECT_GT(roll[i].rate, roll[i - 1].rate) << i;
        }
        if (i > 40) {
            EXPECT_LT(roll[i].rate, roll[i - 1].rate) << i;
        }
    }
    const auto& curl = curl_table();
    const int32_t curl_rates[] = {8195, 8216, 8258, 8321};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(curl[static_cast<size_t>(i)].rate, curl_rates[i]);
    EXPECT_EQ(curl[18].rate, 21867);
    EXPECT_EQ(curl[19].rate, 52029);
    EXPECT_EQ(curl[20].step, 0);
    EXPECT_EQ(curl[20].rate, 52029);
    EXPECT_EQ(curl[21].rate, 21867);
    EXPECT_EQ(curl[22].rate, 17004);
    EXPECT_EQ(curl[23].rate, 14531);
    EXPECT_EQ(curl.back().rate, 8192);
    for (size_t i = 0; i < curl.size(); ++i) {
        EXPECT_EQ(curl[i].step, i < 20 ? 1 : (i == 20 ? 0 : -1)) << i;
        // Entry 20 is the turning point, with step 0 and the rate of 19. Entries 20 and 21 are
        // pinned by value above, and the fall is checked from 22 on, where equal neighbours are
        // allowed.
        if (i > 0 && i < 20) {
            EXPECT_GT(curl[i].rate, curl[i - 1].rate) << i;
        }
        if (i > 21) {
            EXPECT_LE(curl[i].rate, curl[i - 1].rate) << i;
        }
    }
}

} // namespace
