/*
 * Drives the text block cache through a headless 640x480 display and two page surfaces. A frame
 * marks the blocks stale, asks for its texts, erases what is still stale, then flushes the draw
 * lists and flips. The fixture keeps a known picture and a clean copy of it, so a test can tell
 * text from background on the shown page and in the clean copy. Because the pages alternate, a
 * block needs two frames to reach both and two more to leave both, and many checks follow that
 * rhythm.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fatal.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/font_fixture.h"
#include "gfx2d/text_blocks.h"
#include "platform/display_fixture.h"

using namespace orb::gfx2d;
namespace platform = orb::platform;

namespace {

// The background picture: a pattern of values no fixture glyph uses.
uint8_t picture_value(int32_t x, int32_t y) {
    // Cells of 4x4 pixels cycle through 200 to 203. For (99, 50) the cells are 24 and 12, their
    // sum 36 leaves 0, so the value is 200; one pixel to the right it is 201. Glyph pixels hold
    // the character code, such as 72 for 'H', so the two never meet.
    return static_cast<uint8_t>(200 + (x / 4 + y / 4) % 4);
}

// The glyph of code c drawn at pen (x, y) has its top-left here.
int32_t glyph_left(char c, int32_t pen_x) {
    return pen_x - orbtest::fixture_x_offset(c);
}
int32_t glyph_top(char c, int32_t line_top) {
    return line_top - orbtest::fixture_y_offset(c);
}

class TextBlockTest : public DisplayTest, protected orbtest::FontFixture {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        // A failure here leaves SetUp at once; gtest then skips the test body but still runs
        // TearDown.
        ASSERT_EQ(bring_up("/nm"), 1);
        start_fonts();
        reset_text_block_state();
        load(0, 1);
        select_font(1);

        uint8_t* picture_pixels = platform::create_surface_kind(&picture, 640, 480, 0);
        for (int32_t y = 0; y < 480; ++y)
            for (int32_t x = 0; x < 640; ++x)
                picture_pixels[y * platform::get_surface_width(picture) + x] = picture_value(x, y);
        platform::create_surface_kind(&clean, 640, 480, 0);
        // The clean copy starts equal to the picture, so a later difference from picture_value in
        // it can only come from a stamped text.
        platform::blit(picture, clean, nullptr, nullptr);
        ScreenBackgrounds backgrounds;
        backgrounds.clean_surface = clean;
        backgrounds.clean_pixels = platform::get_surface_pointer(clean);
        backgrounds.clean_pitch = platform::get_surface_width(clean);
        backgrounds.picture_surface = picture;
        set_screen_backgrounds(backgrounds);
        // Counted after both surfaces exist, so a rise above this number is the block surfaces
        // alone.
        objects_at_start = host::live_display_objects();
        // Both pages start with the picture.
        for (int page = 0; page < 2; ++page) {
            // Each pass fills the back page and flips it to the front, so two passes reach both
            // pages.
            platform::blit(picture, display().back_surface, nullptr, nullptr);
            platform::flip_screen();
        }
    }

    void TearDown() override {
        // Blocks are cleared and the backgrounds released while both surfaces still exist; fonts
        // and display are stopped afterwards.
        clear_text_blocks();
        release_screen_backgrounds();
        platform::release_dd_object(picture);
        platform::release_dd_object(clean);
        reset_text_block_state();
        stop_fonts();
        DisplayTest::TearDown();
    }

    // The defaults let a test write {"Hi"} for a text at (100, 50) with clip number 0.
    struct Request {
        std::string text;
        int32_t x = 100;
        int32_t y = 50;
        uint32_t clip = 0;
    };

    // One frame of a screen: the texts asked for, the flush and the flip.
    void frame(const std::vector<Request>& requests, bool flush = true) {
        // Staleness must be set before the requests: a request for a known block keeps it, and
        // what nobody asked for is still stale when the erase runs. With flush false the queues
        // stay filled for inspection, and the test has to call render_draw_lists and flip_screen
        // itself to finish the frame.
        mark_text_blocks_stale();
        for (const Request& request : requests)
            draw_text_block(request.text.c_str(), request.x, request.y, request.clip);
        erase_stale_text_blocks();
        if (!flush)
            return;
        render_draw_lists();
        platform::flip_screen();
    }

    static int32_t live_blocks() {
        int32_t live = 0;
        for (const TextBlock& block : text_block_state.blocks)
            live += block.live ? 1 : 0;
        return live;
    }
    static uint8_t shown(int32_t x, int32_t y) {
        return headless().capture().indices.at(static_cast<size_t>(y * 640 + x));
    }
    uint8_t clean_at(int32_t x, int32_t y) const {
        return clean->pixels()[static_cast<size_t>(y * clean->pitch() + x)];
    }
    // Returns a copy of the first count entries only, so the result stays valid after the flush.
    static std::vector<TextBlockEntry> queued_blocks() {
        const auto& list = draw_lists.text_blocks;
        return {list.entries.begin(), list.entries.begin() + list.count};
    }

    host::Surface* picture = nullptr;
    host::Surface* clean = nullptr;
    size_t objects_at_start = 0;
};

} // namespace

TEST_F(TextBlockTest, ATextAskedForEveryFrameIsRenderedOnceAndQueuedOnEachPageOnce) {
    const std::vector<Request> hi = {{"Hi"}};
    // The first request makes the block and its one surface, and queues it as kind 0 for the page
    // being drawn.
    frame(hi, false);
    ASSERT_EQ(live_blocks(), 1);
    EXPECT_EQ(host::live_display_objects(), objects_at_start + 1);
    auto queued = queued_blocks();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].kind, 0);
    EXPECT_EQ(queued[0].x, 100);
    // Two characters at an advance of 6 give 12, which is also why 'i' is looked for at pen 106.
    EXPECT_EQ(queued[0].width, 12);
    EXPECT_EQ(queued[0].height, 10);
    render_draw_lists();
    platform::flip_screen();
    EXPECT_EQ(shown(glyph_left('H', 100), glyph_top('H', 50)), 'H');
    EXPECT_EQ(shown(glyph_left('i', 106), glyph_top('i', 50)), 'i');
    EXPECT_EQ(shown(99, 50), picture_value(99, 50));
    // Stamped into the clean background too.
    EXPECT_EQ(clean_at(glyph_left('H', 100), glyph_top('H', 50)), 'H');

    // The other page gets it once, then nothing more is queued.
    frame(hi, false);
    queued = queued_blocks();
    ASSERT_EQ(queued.size(), 1u);
    // The second page is served from the existing block, so the entry is of kind 1 and no further
    // surface appears.
    EXPECT_EQ(queued[0].kind, 1);
    render_draw_lists();
    platform::flip_screen();
    EXPECT_EQ(shown(glyph_left('H', 100), glyph_top('H', 50)), 'H');
    // Three idle frames show both pages again, which proves that neither lost the text although
    // nothing was queued.
    for (int i = 0; i < 3; ++i) {
        frame(hi, false);
        EXPECT_TRUE(queued_blocks().empty());
        render_draw_lists();
        platform::flip_screen();
        EXPECT_EQ(shown(glyph_left('i', 106), glyph_top('i', 50)), 'i');
    }
    EXPECT_EQ(live_blocks(), 1);
    EXPECT_EQ(host::live_display_objects(), objects_at_start + 1);
}

TEST_F(TextBlockTest, ATextOfTheSameLengthAndSumIsADifferentBlock) {
    // '1' and '2' are 49 and 50, so both texts have length 2 and sum 99; only a comparison of the
    // characters themselves tells them apart. Each text runs for two frames to reach both pages.
    frame({{"12"}});
    frame({{"12"}});
    frame({{"21"}});
    frame({{"21"}});
    // '2' is now first: its glyph sits where '1' was.
    const int32_t x = glyph_left('2', 100), y = glyph_top('2', 50);
    EXPECT_EQ(shown(x, y), '2');
    EXPECT_EQ(clean_at(x, y), '2');
    frame({{"21"}});
    EXPECT_EQ(shown(x, y), '2');
    // The "12" record is gone by now: one frame restored the first page and the next frame the
    // second.
    EXPECT_EQ(live_blocks(), 1);
}

TEST_F(TextBlockTest, ABlockNoLongerAskedForLeavesTheCleanBackgroundAtOnceAndEachPageWhenItIsNextDrawn) {
    frame({{"Hi"}});
    frame({{"Hi"}});
    const int32_t x = glyph_left('H', 100), y = glyph_top('H', 50);
    // Moved by one pixel: a new block, and the old one is erased.
    frame({{"Hi", 101}}, false);
    // The clean copy is put right inside erase_stale_text_blocks, before any flush.
    EXPECT_EQ(clean_at(x, y), picture_value(x, y));
    ASSERT_EQ(draw_lists.text_block_restores.count, 1);
    EXPECT_EQ(draw_lists.text_block_restores.entries[0].kind, 0);
    // The old record stays live until its second page is restored, so it briefly stands beside the
    // new one.
    EXPECT_EQ(live_blocks(), 2);
    render_draw_lists();
    platform::flip_screen();
    EXPECT_EQ(shown(x, y), picture_value(x, y));
    EXPECT_EQ(shown(x + 1, y), 'H');

    frame({}, false);
    // The old record leaves its second page; the new one was drawn on the other page only.
    ASSERT_EQ(draw_lists.text_block_restores.count, 1);
    EXPECT_EQ(draw_lists.text_block_restores.entries[0].kind, 1);
    render_draw_lists();
    platform::flip_screen();
    EXPECT_EQ(shown(x, y), picture_value(x, y));
    EXPECT_EQ(shown(x + 1, y), picture_value(x + 1, y));
    // What remains is the block at 101. It is on the page not drawn in this frame, so its record
    // waits one more frame until that page comes round.
    EXPECT_EQ(live_blocks(), 1);
    frame({});
    EXPECT_EQ(live_blocks(), 0);
    EXPECT_EQ(shown(x + 1, y), picture_value(x + 1, y));
    EXPECT_EQ(clean_at(x + 1, y), picture_value(x + 1, y));
    EXPECT_EQ(host::live_display_objects(), objects_at_start);
}

TEST_F(TextBlockTest, LeadingCodesPlaceTheBlockAndChooseItsFont) {
    orbtest::FixtureFont other;
    other.advance = 8;
    load(3, 7, other);
    // The length 10 is given because the text holds a zero byte, at which a plain string
    // constructor would stop. The literal is split before "ab" because 'a' and 'b' are hex digits
    // and would join the \x07 escape. The position bytes are low byte first: 0x40 + 1 * 256 = 320
    // and 0xf0 = 240. The 7 picks the font loaded in slot 3, whose advance of 8 makes the width
    // 16.
    frame({{std::string("\x02\x40\x01\x03\xf0\x00\x01\x07"
                        "ab",
                        10)}},
          false);
    ASSERT_EQ(live_blocks(), 1);
    const TextBlock& block = text_block_state.blocks[0];
    EXPECT_EQ(block.x, 320);
    EXPECT_EQ(block.y, 240);
    EXPECT_EQ(block.font_slot, 3);
    EXPECT_EQ(block.text, "ab");
    EXPECT_EQ(block.width, 16);
    EXPECT_EQ(get_current_font_slot(), 3);

    // Nothing but codes: no record.
    for (const std::string& text : {std::string(), std::string("\x01\x01"), std::string("\x02\x10\x00", 3)})
        draw_text_block(text.c_str(), 0, 0, 0);
    EXPECT_EQ(live_blocks(), 1);
}

TEST_F(TextBlockTest, GlyphsAreCutToTheBlockAndTheBackgroundToTheClipRectangle) {
    orbtest::FixtureFont wide;
    wide.glyph_width = 9;
    wide.glyph_rows = 14;
    load(1, 7, wide);
    // The right edge at 106 cuts the block at x 100 after its columns 0 to 5.
    set_clip_rect(1, 0, 0, 480, 106);
    frame({{"\x01\x07"
            "ab",
            100, 50, 1}},
          false);
    ASSERT_EQ(live_blocks(), 1);
    const TextBlock& block = text_block_state.blocks[0];
    // Width and height do not grow with the 9x14 glyphs. 'b' starts at pen 6 and would run past
    // column 11, so the drawing has to be cut or it would leave the 12x10 surface.
    ASSERT_EQ(block.width, 12);
    ASSERT_EQ(block.height, 10);
    const uint8_t* pixels = block.surface->pixels();
    // 'b' reaches past the block's right and bottom edges: cut there.
    EXPECT_EQ(pixels[9 * 12 + 11], 'b');
    // Left of the clip edge the picture is under the text; right of it nothing was copied.
    EXPECT_EQ(pixels[0 * 12 + 0], picture_value(100, 50));
    EXPECT_EQ(pixels[1 * 12 + 1], 'a');
    EXPECT_EQ(pixels[0 * 12 + 6], 0);

    // A block wholly outside its clip rectangle gets no glyphs.
    set_clip_rect(2, 0, 0, 10, 10);
    frame({{"\x01\x07"
            "ab",
            100, 50, 1},
           {"\x01\x07"
            "ab",
            200, 200, 2}},
          false);
    ASSERT_EQ(live_blocks(), 2);
    // This is the same pixel, column 1 of row 1, that held 'a' in the first block.
    EXPECT_EQ(text_block_state.blocks[1].surface->pixels()[12 + 1], 0);
}

TEST_F(TextBlockTest, ClearingReleasesTheSurfacesOfLiveBlocks) {
    frame({{"a"}, {"b", 200}, {"c", 300}});
    // The three texts differ in place, so each owns a surface.
    EXPECT_EQ(host::live_display_objects(), objects_at_start + 3);
    clear_text_blocks();
    EXPECT_EQ(live_blocks(), 0);
    EXPECT_EQ(host::live_display_objects(), objects_at_start);
}

TEST_F(TextBlockTest, ClearingBeforeTheFlushLeavesNoReleasedSurfaceQueued) {
    frame({{"a"}, {"b", 200}}, false);
    ASSERT_EQ(queued_blocks().size(), 2u);
    // The queue entries outlive their blocks; clearing has to null their surfaces and leave the
    // count alone.
    clear_text_blocks();
    for (const TextBlockEntry& entry : queued_blocks())
        EXPECT_EQ(entry.surface, nullptr);
    // The flush would otherwise blit from the released surfaces.
    render_draw_lists();
    platform::flip_screen();
    EXPECT_EQ(shown(101, 51), picture_value(101, 51));
}

TEST_F(TextBlockTest, A121stLiveBlockIsRefused) {
    for (int32_t i = 0; i < TEXT_BLOCK_RECORDS; ++i) {
        // The same text at another x is another record, so the loop fills the table exactly.
        draw_text_block("x", i, 10, 0);
        if (i % 50 == 49)
            render_draw_lists(); // keeps the draw list itself below its own limit
    }
    EXPECT_EQ(live_blocks(), TEXT_BLOCK_RECORDS);
    try {
        draw_text_block("x", 500, 10, 0);
        FAIL() << "a 121st block was taken";
    } catch (const orb::base::FatalError& error) {
        EXPECT_EQ(error.code, TOO_MANY_TEXT_BLOCKS);
    }
    // The same text asked for again is still found.
    EXPECT_NO_THROW(draw_text_block("x", 5, 10, 0));
}
