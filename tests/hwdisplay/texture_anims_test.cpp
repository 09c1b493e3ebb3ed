// Full-screen texture effects on the headless hardware display and the virtual clock: how long each kind
// runs, which shared textures it takes, the cells of each grid, and what the frames look like.
#include "hwdisplay/texture_anims.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gfx2d/gradients.h"
#include "host/clock.h"
#include "host/raster.h"
#include "hw_fixture.h"
#include "hwdisplay/d3d_frame.h"
#include "hwdisplay/gl_layer.h"
#include "platform/random.h"
#include "platform/timer.h"
#include "support/png.h"

namespace {

using namespace orb::hwdisplay;

// A designed test card: red across, green down, a blue frame and a dark centre cross.
std::vector<uint32_t> card(int32_t w, int32_t h) {
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t r = uint32_t(x * 255 / w), g = uint32_t(y * 255 / h);
            const bool frame = x < 8 || y < 8 || x >= w - 8 || y >= h - 8;
            // The arms are five pixels wide, for a distance of 0 to 2 on either side of the
            // centre.
            const bool cross = std::abs(x - w / 2) < 3 || std::abs(y - h / 2) < 3;
            const uint32_t b = frame ? 255 : cross ? 0 : 96;
            // The cross is chosen before the frame, so its dark grey runs right to the picture's
            // edges. That gives the hinge test a line to look for at any height.
            out[size_t(y) * size_t(w) + size_t(x)] =
                cross ? 0xFF101010u : 0xFF000000u | (frame ? 0 : r) << 16 | (frame ? 0 : g) << 8 | b;
        }
    return out;
}

// Runs each test on a headless display with a virtual clock and a fixed random seed, so that the
// same calls give the same frames. The clock is set before the timer state is reset, so the timer
// starts from virtual time, and the real clock is put back only after the effects and timers are
// reset.
class TextureAnims : public orbtest::HeadlessHwDisplay {
protected:
    void SetUp() override {
        orbtest::HeadlessHwDisplay::SetUp();
        host::use_virtual_clock(1000);
        orb::platform::reset_timer_state();
        orb::gfx2d::reset_gradient_state();
        orb::platform::seed_random(99);
        reset_texture_anims();
        load_texture_anim_textures();
    }
    void TearDown() override {
        reset_texture_anims();
        orb::gfx2d::reset_gradient_state();
        orb::platform::reset_timer_state();
        host::use_real_clock();
        orbtest::HeadlessHwDisplay::TearDown();
    }
    // Makes an effect from a card of the screen's size. The picture is gone when this returns, so
    // later frames have to come from the textures and not from these pixels.
    int32_t create(int32_t grid, int32_t method, int32_t shown = 1) {
        const int32_t w = int32_t(get_hw_screen_width()), h = int32_t(get_hw_screen_height());
        const std::vector<uint32_t> picture = card(w, h);
        return create_texture_anim(picture.data(), w, h, grid, method, shown);
    }
    // One frame `ms` after the last.
    void frame(uint32_t ms) {
        // The clock moves before the drawing, so the effect sees the new time in this very frame.
        host::advance_clock(ms);
        hw_begin_scene();
        gl_clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw_texture_anims();
        hw_end_scene();
    }
    // The milliseconds after the start at which the effect reports finished (frames of `step`).
    uint32_t run_until_finished(int32_t slot, uint32_t step, uint32_t limit) {
        start_texture_anim(slot, 0);
        // A frame with no time passed sets the starting point, so t counts from here. The flag is
        // read after each frame, so the result is rounded up to a multiple of `step`; 0 means the
        // limit was reached first.
        frame(0);
        for (uint32_t t = step; t <= limit; t += step) {
            frame(step);
            if (get_texture_anim_flag() != 0)
                return t;
        }
        return 0;
    }
};

TEST_F(TextureAnims, HowLongEachKindRuns) {
    struct Case {
        int32_t method;
        uint32_t earliest, latest;
    };
    // The hinges pass 90 degrees at 0.18 a millisecond, the shrinks fall below 0.002 of their size, and
    // the fades run 750 ms (the random ones up to 1150).
    const Case cases[] = {{13, 450, 550}, {16, 450, 550}, {20, 450, 550}, {4, 450, 550},
                          {9, 450, 550},  {1, 700, 800},  {23, 700, 800}, {25, 300, 1200}};
    for (const Case& c : cases) {
        const int32_t slot = create(0, c.method);
        ASSERT_GE(slot, 0);
        const uint32_t finished = run_until_finished(slot, 50, 3000);
        EXPECT_GE(finished, c.earliest) << c.method;
        EXPECT_LE(finished, c.latest) << c.method;
        EXPECT_EQ(is_texture_anim_running(slot, 0), 0) << c.method;
        // Only two effects can exist at once, so each case has to give its slot back.
        destroy_texture_anim(slot, 0);
    }
    // The plain picture never finishes by itself.
    const int32_t plain = create(0, 0);
    EXPECT_EQ(run_until_finished(plain, 100, 3000), 0u);
}

TEST_F(TextureAnims, TheHingeTurnsEveryCellAboutTheRightEdge) {
    const int32_t slot = create(2, 13);
    start_texture_anim(slot, 0);
    frame(0);
    frame(125);
    // 250 ms at 0.18 degrees a millisecond make 45. It is split into two frames because a single
    // one counts for 200 ms at most.
    frame(125); // 45 degrees
    TextureAnimView view;
    ASSERT_TRUE(texture_anim_view(slot, &view));
    EXPECT_FLOAT_EQ(view.first_angle[1], -0.18f * 250);
    frame(0); // drawn at 45 degrees
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> words = orbtest::render_target_words(&w, &h);
    orbtest::save_screenshot(words, w, h, "texture_anim_hinge");
    // The picture swings about its right edge: the dark line down its middle has moved right, towards
    // the hinge, and nothing dark is left where it was.
    auto at = [&](int32_t x, int32_t y) { return words[size_t(y) * size_t(w) + size_t(x)]; };
    auto dark = [](uint32_t p) { return (p >> 16 & 0xFF) < 40 && (p >> 8 & 0xFF) < 40 && (p & 0xFF) < 40; };
    // Both rows keep clear of the cross's level arm around y = 240, so a dark pixel here can only
    // belong to the upright one.
    for (const int32_t y : {100, 380}) {
        EXPECT_FALSE(dark(at(320, y))) << y;
        int32_t line = -1;
        // Without perspective the line, 320 pixels from the hinge, would land 320 * cos 45 = 226
        // from the right edge, at about x = 414. The limits of 400 and 560 leave room for
        // perspective.
        for (int32_t x = 330; x < 630 && line < 0; ++x)
            if (dark(at(x, y)))
                line = x;
        EXPECT_GT(line, 400) << y;
        EXPECT_LT(line, 560) << y;
    }
}

TEST_F(TextureAnims, ALongFrameAdvancesTwoHundredMilliseconds) {
    const int32_t slot = create(0, 13);
    start_texture_anim(slot, 0);
    frame(0);
    frame(1000);
    TextureAnimView view;
    ASSERT_TRUE(texture_anim_view(slot, &view));
    // The frame counts as 200 ms, so the angle is 36 degrees. Taken in full, 1000 ms would turn
    // the cells 180 degrees, past the 90 at which the effect finishes.
    EXPECT_FLOAT_EQ(view.first_angle[1], -0.18f * 200);
    EXPECT_EQ(get_texture_anim_flag(), 0);
}

TEST_F(TextureAnims, GridsGiveTheirCells) {
    // The cells of grids 0 to 7 in order; grid 7 has none at all. The number of tiles stays 20
    // throughout, as it depends on the picture and not on the grid.
    const int32_t cells[] = {20, 300, 80, 20, 20, 80, 75, 0};
    for (int32_t grid = 0; grid < 8; ++grid) {
        const int32_t slot = create(grid, 0);
        TextureAnimView view;
        ASSERT_TRUE(texture_anim_view(slot, &view));
        EXPECT_EQ(view.cells, cells[grid]) << grid;
        EXPECT_EQ(view.tiles, 20) << grid;
        // Each grid is restarted on the one after it, and 7 wraps round to 0, so the step from no
        // cells back to 20 is covered too.
        restart_texture_anim(slot, 0, (grid + 1) % 8, 0);
        ASSERT_TRUE(texture_anim_view(slot, &view));
        EXPECT_EQ(view.cells, cells[(grid + 1) % 8]) << "restarted on grid " << (grid + 1) % 8;
        destroy_texture_anim(slot, 0);
    }
}

TEST_F(TextureAnims, TwoEffectsShareTheTexturesAndAThirdIsRefused) {
    const int32_t first = create(0, 0);
    const int32_t second = create(0, 0);
    ASSERT_EQ(first, 0);
    ASSERT_EQ(second, 1);
    for (int32_t tile = 0; tile < 20; ++tile) {
        // The first effect takes shared set 0 and the second set 1, tile by tile. With both sets
        // in use there is nothing left for a third.
        EXPECT_EQ(texture_anim_tile_texture(first, tile), texture_anim_shared_texture(0, tile));
        EXPECT_EQ(texture_anim_tile_texture(second, tile), texture_anim_shared_texture(1, tile));
    }
    EXPECT_EQ(next_texture_anim(first), second);
    EXPECT_EQ(next_texture_anim(second), -1);

    // Live textures and reference counts are noted before the refused call, so that anything it
    // took and did not give back would show up below.
    const int32_t live = live_texture_count();
    std::vector<uint32_t> references;
    for (int32_t set = 0; set < 2; ++set)
        for (int32_t i = 0; i < 20; ++i)
            references.push_back(get_texture_reference_count(texture_anim_shared_texture(set, i)));
    EXPECT_EQ(create(0, 0), -1);
    EXPECT_EQ(live_texture_count(), live);
    for (int32_t set = 0, k = 0; set < 2; ++set)
        for (int32_t i = 0; i < 20; ++i, ++k)
            EXPECT_EQ(get_texture_reference_count(texture_anim_shared_texture(set, i)),
                      references[size_t(k)]);

    // Destroying the first frees set A for the next; the order list closes up.
    destroy_texture_anim(-1, 0);
    EXPECT_EQ(get_texture_reference_count(texture_anim_shared_texture(0, 0)), 0u);
    const int32_t third = create(0, 0);
    EXPECT_EQ(third, 0);
    EXPECT_EQ(texture_anim_tile_texture(third, 0), texture_anim_shared_texture(0, 0));
    // The order follows creation and not slot numbers: the new effect reuses slot 0 but comes
    // after slot 1.
    EXPECT_EQ(next_texture_anim(second), third);
}

TEST_F(TextureAnims, EffectsThatDoNotExistReportFinished) {
    // The plus sign turns each lambda into a plain function pointer. Without it the three would
    // have different types and could not share one list.
    for (const auto& call : {+[] { restart_texture_anim(-1, 0, 1, 12); }, +[] { start_texture_anim(1, 0); },
                             +[] { draw_texture_anims(); }}) {
        const int32_t slot = create(0, 1);
        start_texture_anim(slot, 0);
        EXPECT_EQ(get_texture_anim_flag(), 0);
        destroy_texture_anim(slot, 0);
        // Slot -1 means the first effect in the order, and after the destroy there is none. The
        // flag then has to read 1, or code waiting for the end of an effect would wait for ever.
        start_texture_anim(-1, 0); // nothing to start: still finished
        EXPECT_EQ(get_texture_anim_flag(), 1);
        call();
        EXPECT_EQ(get_texture_anim_flag(), 1);
    }
    // A restart only rebuilds the cells: the explosion waits for its start, then runs until every piece
    // has left.
    create(0, 0);
    // The restart changes both grid and method, to 1 and 12, but the effect is not running until
    // it is started. The frame of 200 ms must therefore leave every cell in place.
    restart_texture_anim(-1, 0, 1, 12);
    EXPECT_EQ(is_texture_anim_running(-1, 0), 0);
    frame(200);
    TextureAnimView still;
    ASSERT_TRUE(texture_anim_view(0, &still));
    EXPECT_EQ(still.active_cells, still.cells);
    start_texture_anim(-1, 0);
    EXPECT_EQ(is_texture_anim_running(-1, 0), 1);
    EXPECT_EQ(get_texture_anim_flag(), 0);
    uint32_t t = 0;
    // The pieces leave the screen at random speeds, so only an upper limit is set. It also ends
    // the loop if the flag never changes.
    while (get_texture_anim_flag() == 0 && t < 20000) {
        frame(40);
        t += 40;
    }
    EXPECT_LT(t, 20000u);
}

TEST_F(TextureAnims, AFrameInMidExplosionMatchesItsChecksum) {
    // Grid 2 has 80 cells, so the check for more than 60 active ones still lets a few leave in the
    // first 150 ms.
    const int32_t slot = create(2, 12);
    start_texture_anim(slot, 0);
    frame(0);
    for (int i = 0; i < 3; ++i)
        frame(50);
    TextureAnimView view;
    ASSERT_TRUE(texture_anim_view(slot, &view));
    EXPECT_GT(view.active_cells, 60) << "few pieces have left the screen yet";
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> words = orbtest::render_target_words(&w, &h);
    orbtest::save_screenshot(words, w, h, "texture_anim_explode");
    int32_t covered = 0;
    for (const uint32_t word : words)
        covered += word != 0 ? 1 : 0;
    EXPECT_GT(covered, 640 * 480 / 3) << "the pieces still fill much of the screen";
    EXPECT_LT(covered, 640 * 480) << "gaps open between them";
    // The sum covers every pixel, so it depends on the seed and clock set in SetUp and on the
    // order in which random numbers are drawn. Changing any of these changes it even if the effect
    // still looks right.
    EXPECT_EQ(orbtest::picture_checksum(words), 6877224437505430292ull)
        << "a regression guard: the picture was looked at";
}

TEST_F(TextureAnims, ALargerDisplayShowsWholePictures) {
    // The effects are reset while their display still exists, and the shared textures are loaded
    // again only after the new one is set up.
    reset_texture_anims();
    reset_hw_display();
    setup_hw_display(0, 0, 1, 1);
    ASSERT_EQ(get_hw_screen_width(), 800u);
    load_texture_anim_textures();
    const std::vector<uint32_t> picture = card(800, 600);
    const int32_t slot = create_texture_anim(picture.data(), 800, 600, 0, 0, 1);
    TextureAnimView view;
    ASSERT_TRUE(texture_anim_view(slot, &view));
    EXPECT_EQ(view.tiles, 35);
    // Tiles 0 to 19 can use the shared set. The larger picture needs 35, so the other 15 must have
    // been given textures as well.
    for (int32_t tile = 20; tile < 35; ++tile)
        EXPECT_GE(texture_anim_tile_texture(slot, tile), 0) << tile;
    frame(10);
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> words = orbtest::render_target_words(&w, &h);
    ASSERT_EQ(w, 800);
    orbtest::save_screenshot(words, w, h, "texture_anim_800");
    int32_t off = 0;
    // The steps of 37 and 41 spread the samples over all tiles without lining up with their edges.
    for (int32_t y = 20; y < 600; y += 37)
        for (int32_t x = 20; x < 798; x += 41) {
            const uint32_t want = picture[size_t(y) * 800 + size_t(x)] & 0xFFFFFF,
                           got = words[size_t(y) * 800 + size_t(x)];
            // Only red, green and blue are compared, with a tolerance of 20 for rounding and
            // filtering. The break counts a pixel once however many channels differ.
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(int32_t(want >> shift & 0xFF) - int32_t(got >> shift & 0xFF)) > 20) {
                    ++off;
                    break;
                }
        }
    EXPECT_EQ(off, 0) << "every tile shows its own part of the picture, edge tiles too";
}

} // namespace
