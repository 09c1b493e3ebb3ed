#include <gtest/gtest.h>

#include <vector>

#include "gfx2d/anim_paths.h"
#include "gfx2d/font_fixture.h"

using namespace orb::gfx2d;

namespace {

class AnimPathTest : public orbtest::FontTest {
protected:
    void SetUp() override {
        FontTest::SetUp();
        reset_anim_path_state();
        load(0, 1);
        select_font(1);
    }

    // Draws the text at (100, 200) with path `number` at `frame`; returns the walker's result.
    int32_t draw(const char* text, int32_t number, int32_t frame) {
        reset_draw_list_state();
        anim_path_state.path_frame = frame;
        return draw_string_with(text, 100, 200, text_path_table[static_cast<size_t>(number)], 0);
    }
};

struct Glyph {
    int32_t x;
    int32_t y;
    int32_t scale;
};

} // namespace

TEST(AnimPaths, OffsetTables) {
    struct Case {
        int32_t table;
        int32_t count;
        int16_t first;
        int16_t second;
        int16_t last;
    };
    const Case cases[] = {
        {1, 40, -480, -468, -12}, {2, 31, 496, 495, 31},   {3, 40, 600, 585, 15}, {4, 40, -600, -585, -15},
        {5, 40, 15, 30, 600},     {6, 40, -15, -30, -600}, {7, 31, 1, 2, 466},    {8, 40, -12, -24, -480},
    };
    for (const Case& c : cases) {
        const PathOffsets& table = path_offset_tables[static_cast<size_t>(c.table - 1)];
        EXPECT_EQ(table.count, c.count) << c.table;
        EXPECT_EQ(table.entries[0], c.first) << c.table;
        EXPECT_EQ(table.entries[1], c.second) << c.table;
        EXPECT_EQ(table.entries[static_cast<size_t>(c.count - 1)], c.last) << c.table;
    }
    EXPECT_EQ(path_offset_tables[1].entries[3], 490);
    EXPECT_EQ(path_offset_tables[6].entries[4], 11);
    for (size_t empty : {0u, 7u, 8u, 9u})
        EXPECT_EQ(text_path_table[empty], nullptr);
    EXPECT_EQ(text_path_table[14], text_path_table[10]);
}

TEST(AnimPaths, ZoomTableGrowsToNaturalSizeAndEndsThere) {
    EXPECT_EQ(zoom_table.size(), 75u);
    for (size_t k = 1; k < zoom_table.size(); ++k) {
        EXPECT_GE(zoom_table[k], zoom_table[k - 1]);
        EXPECT_GT(zoom_table[k], 0);
        EXPECT_LE(zoom_table[k], NATURAL_SCALE);
    }
    EXPECT_EQ(zoom_table[0], 37);
    EXPECT_EQ(zoom_table.back(), NATURAL_SCALE);
}

TEST_F(AnimPathTest, EntryPathAtFrameZeroShowsOnlyTheFirstGlyphAtItsStart) {
    EXPECT_EQ(draw("abc", 1, 0), 0);
    const auto sprites = queued_text_sprites();
    ASSERT_EQ(sprites.size(), 3u);
    EXPECT_EQ(sprites[0].x, 100 - 600);
    EXPECT_EQ(sprites[0].y, 200);
    EXPECT_EQ(sprites[1].y, PATH_HIDDEN_Y);
    EXPECT_EQ(sprites[2].y, PATH_HIDDEN_Y);
}

TEST_F(AnimPathTest, EachGlyphRunsItsPathOneFrameAfterTheOneBefore) {
    // Drop in from the top: glyph k at frame f is at table 1 entry f - k.
    EXPECT_EQ(draw("ab c", 3, 5), 0);
    const auto sprites = queued_text_sprites();
    ASSERT_EQ(sprites.size(), 3u);
    EXPECT_EQ(sprites[0].y, 200 - 480 + 12 * 5);
    EXPECT_EQ(sprites[1].y, 200 - 480 + 12 * 4);
    // The space is glyph 2.
    EXPECT_EQ(sprites[2].y, 200 - 480 + 12 * 2);
    EXPECT_EQ(sprites[2].x, 115);
}

TEST_F(AnimPathTest, EntryPathsEndAtRestWhenEveryGlyphIsDone) {
    struct Case {
        int32_t number;
        int32_t length;
    };
    for (const Case& c : {Case{1, 40}, Case{2, 40}, Case{3, 40}, Case{4, 31}, Case{5, 75}, Case{6, 40}}) {
        SCOPED_TRACE(c.number);
        // Three glyphs: the last one finishes at frame 2 + length.
        EXPECT_EQ(draw("abc", c.number, c.length + 1), 0);
        EXPECT_EQ(draw("abc", c.number, c.length + 2), 1);
        const auto sprites = queued_text_sprites();
        ASSERT_EQ(sprites.size(), 3u);
        for (size_t i = 0; i < sprites.size(); ++i) {
            EXPECT_EQ(sprites[i].x, 100 + 6 * static_cast<int32_t>(i));
            EXPECT_EQ(sprites[i].y, 200);
            EXPECT_EQ(sprites[i].scale, NATURAL_SCALE);
        }
        EXPECT_EQ(draw("abc", c.number, 100000), 1);
    }
}

TEST_F(AnimPathTest, ZoomAndDiagonalEntries) {
    EXPECT_EQ(draw("ab", 5, 10), 0);
    auto sprites = queued_text_sprites();
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(sprites[0].scale, zoom_table[10]);
    EXPECT_EQ(sprites[1].scale, zoom_table[9]);
    EXPECT_EQ(sprites[0].y, 200);
    EXPECT_EQ(draw("ab", 5, 75), 0);
    EXPECT_EQ(queued_text_sprites()[1].scale, NATURAL_SCALE);

    EXPECT_EQ(draw("a", 6, 3), 0);
    sprites = queued_text_sprites();
    EXPECT_EQ(sprites[0].x, 100 + 600 - 45);
    EXPECT_EQ(sprites[0].y, 200 - 480 + 36);
}

TEST_F(AnimPathTest, ExitPathsRestBeforeTheyStartAndHideWhenDone) {
    for (int32_t number : {10, 11, 12, 13, 14}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(draw("abc", number, -1), 0);
        auto sprites = queued_text_sprites();
        ASSERT_EQ(sprites.size(), 3u);
        for (const TextSpriteEntry& sprite : sprites)
            EXPECT_EQ(sprite.y, 200);
        EXPECT_EQ(draw("abc", number, 42), 1);
        for (const TextSpriteEntry& sprite : queued_text_sprites())
            EXPECT_EQ(sprite.y, PATH_HIDDEN_Y);
    }
    // Moving out to the left: table 6 on x.
    EXPECT_EQ(draw("a", 11, 2), 0);
    EXPECT_EQ(queued_text_sprites()[0].x, 100 - 45);
    EXPECT_EQ(draw("a", 13, 2), 0);
    EXPECT_EQ(queued_text_sprites()[0].y, 200 - 36);
}

TEST_F(AnimPathTest, EdgeExitsFinishOnceTheGlyphIsOffTheScreen) {
    // Sliding right from x 100: entry k adds 15 + 15k; off the 640-wide screen from k = 35 on.
    EXPECT_EQ(draw("a", 10, 34), 0);
    EXPECT_EQ(queued_text_sprites()[0].x, 100 + 525);
    EXPECT_EQ(draw("a", 10, 35), 1);
    EXPECT_EQ(queued_text_sprites()[0].x, 100 + 540);
    // Falling from y 200: entry k adds 1 + k(k+1)/2; off the 480-high screen from k = 24 on.
    EXPECT_EQ(draw("a", 12, 23), 0);
    EXPECT_EQ(draw("a", 12, 24), 1);
    EXPECT_EQ(queued_text_sprites()[0].y, 200 + 301);
}

TEST_F(AnimPathTest, OffsetsScaleWithTheScreen) {
    orb::gfx2d::screen_info.width = 1280;
    orb::gfx2d::screen_info.height = 960;
    EXPECT_EQ(draw("a", 2, 0), 0);
    EXPECT_EQ(queued_text_sprites()[0].x, 100 + 1200);
    EXPECT_EQ(draw("a", 4, 0), 0);
    EXPECT_EQ(queued_text_sprites()[0].y, 200 + 992);
}
