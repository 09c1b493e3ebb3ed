// Hardware fonts: glyph quads placed by the inline codes, clipped and measured; the queue and the flush
// seen through a recording GL-style context; the table's limits and bad description files.
#include "hwdisplay/hw_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gfx2d/screen.h"
#include "host/raster.h"
#include "hw_fixture.h"
#include "hwdisplay/card_textures.h"
#include "hwdisplay/d3d_frame.h"
#include "hwdisplay/gl_layer.h"
#include "hwdisplay/hw_camera.h"
#include "hwdisplay/hw_display.h"
#include "hwdisplay/tga_image.h"
#include "support/hw_layer_probe.h"
#include "support/support.h"

namespace {

using namespace orb::hwdisplay;

// Lays out text with small made-up fonts and checks it at two points: the page views, which hold
// the quads waiting to be drawn, and a probe that records the draws made at a flush. Tests write a
// description and its page images to a temporary directory, load them with add_hw_font, draw
// strings, which fill pages or the queue, and call draw_hw_fonts to flush. Fonts, textures, camera
// and display size are global state, so the fixtures reset them around a test. The last test draws
// on the headless device instead and reads pixels back.
constexpr float LINE = 12, SPACE = 5;
// Quads are centre-relative on the 640 x 480 display.
constexpr float HALF_W = 320, HALF_H = 240;

// Codes 32..90; 'A' 8 x 10 advancing 9 on page 0, 'B' on page 1, 'Z' on a page the font lacks.
HwFontDescription sample_description() {
    HwFontDescription d;
    d.page_count = 2;
    d.line_height = uint32_t(LINE);
    d.space_width = uint32_t(SPACE);
    d.first = 32;
    // Both ends count, so there are 59 glyphs. Lower-case letters lie beyond the last.
    d.glyphs.resize(90 - 32 + 1);
    for (size_t i = 0; i < d.glyphs.size(); ++i) {
        HwGlyph& g = d.glyphs[i];
        g.u_left = 0.1f;
        g.u_right = 0.2f;
        g.v_top = 0.4f;
        g.v_bottom = 0.8f;
        g.width = 8;
        g.height = 10;
        // Neighbouring codes differ in advance, so a lookup that is one off shows up. 'Z' has
        // index 58 and 58 % 3 is 1, which gives it 8, the value the test of a missing page relies
        // on.
        g.advance = uint8_t(7 + i % 3);
        // The offsets shift the quad and not the pen: with the pen at 10, 20 the quad starts at
        // 11, 22, and the next glyph still starts from 10 plus the advance.
        g.x_offset = 1;
        g.y_offset = 2;
    }
    d.glyphs['A' - 32].advance = 9;
    d.glyphs['B' - 32].page = 1;
    // Page 5 is past page_count, yet the description still loads; the glyph is passed over when it
    // is drawn.
    d.glyphs['Z' - 32].page = 5;
    return d;
}

class HwFonts : public testing::Test {
protected:
    void SetUp() override {
        reset_hw_fonts();
        reset_texture_table();
        // No display is set up here, so the size is given by hand. The quads are placed relative
        // to its centre, and HALF_W and HALF_H must stay half of it.
        hw_display_size = {640, 480};
    }
    void TearDown() override {
        hw_display_size = {};
        reset_hw_camera();
        // The fonts hold handles into the texture table, so they are dropped before it is reset.
        reset_hw_fonts();
        reset_texture_table();
        release_card_texture_list();
    }
    // The description file and its white pages; the full name of the description.
    std::string write_font(const std::string& stem, const std::vector<uint8_t>& description,
                           int32_t pages = 2) {
        // The pages lie beside the description under its stem, so score.tff goes with score_0.tga
        // and score_1.tga. The default of two matches page_count in the sample.
        const std::string name =
            dir.write(stem + ".tff", std::string(description.begin(), description.end()));
        TgaImage page;
        page.width = page.height = 16;
        page.bits_per_pixel = 32;
        page.image_type = 2;
        page.descriptor = 0x28;
        // 16 x 16 gives the 256 pixels. They are all the same white, so the row order of the image
        // cannot affect a result.
        page.pixels.assign(256, 0xFFFFFFFF);
        const std::vector<uint8_t> bytes = page.save(32);
        for (int32_t p = 0; p < pages; ++p)
            dir.write(stem + "_" + std::to_string(p) + ".tga", std::string(bytes.begin(), bytes.end()));
        return name;
    }
    // Returns the slot number, which is 0 when the table has just been reset.
    int32_t sample_font() {
        return add_hw_font(write_font("score", encode_hw_font_description(sample_description())).c_str());
    }

    orbtest::TempDir dir;
};

TEST_F(HwFonts, CodesMoveThePenAsTheyShould) {
    const int32_t font = sample_font();
    ASSERT_EQ(font, 0);
    struct Case {
        const char* name;
        std::string text;
        float x, y; // top-left of the last glyph's quad
    };
    // Code 1 is followed by one operand byte, codes 2 and 3 by two, low byte first: 0x40 0x01 is
    // 0x140, so the A lands at 100 + 320 + 1 = 421. The explicit lengths 4 and 7 keep zero bytes
    // that a plain literal would end at. The literals are split because an A straight after a hex
    // escape would be read as one more hex digit.
    const Case cases[] = {
        {"line feed returns to the start x one line lower", std::string("A\nB"), 100 + 1, 50 + LINE + 2},
        {"code 2 sets the pen to start x + 0x140",
         std::string("\x02\x40\x01"
                     "A",
                     4),
         100 + 320 + 1, 50 + 2},
        {"zero operands do not end the string",
         std::string("\x01\x00"
                     "A\x03\x00\x00"
                     "A",
                     7),
         100 + 9 + 1, 52},
        {"space advances by the space width; 13 does nothing", std::string(" \rA"), 100 + SPACE + 1, 52},
    };
    for (const Case& c : cases) {
        float xy[2] = {100, 50};
        std::vector<char> text(c.text.begin(), c.text.end());
        // Ends the string, and leaves spare zeros so that a code that looks for operands at the
        // end still reads inside the buffer.
        text.insert(text.end(), 4, '\0');
        draw_hw_string_at(text.data(), xy, font);
        // The last glyph decides the page to look at: 'B' is on page 1, the other cases end in 'A'
        // on page 0.
        const int32_t page = c.text.back() == 'B' ? 1 : 0;
        const HwPageView view = hw_font_page(font, page);
        ASSERT_GT(view.quads, 0) << c.name;
        // Four vertices to a quad, top left first, so this is the first corner of the last quad
        // added.
        const VECTOR_3D& top_left = view.vertices[(view.quads - 1) * 4];
        EXPECT_FLOAT_EQ(top_left.x + HALF_W, c.x) << c.name;
        EXPECT_FLOAT_EQ(top_left.y + HALF_H, c.y) << c.name;
        // The flush empties the pages. Quads left from this case could otherwise satisfy the next
        // one even if it drew nothing.
        draw_hw_fonts();
    }
    // The caller's position is left after the last glyph.
    float xy[2] = {100, 50};
    // The line feed takes x back to 100 and y to 62, and the last A then advances 9, which leaves
    // the pen at 109, 62.
    draw_hw_string_at("AA\nA", xy, font);
    EXPECT_FLOAT_EQ(xy[0], 109);
    EXPECT_FLOAT_EQ(xy[1], 50 + LINE);
}

TEST_F(HwFonts, AQuadCarriesItsCornersTextureAndColour) {
    const int32_t font = sample_font();
    set_hw_font_colour(font, 0x80FF4020);
    float xy[2] = {10, 20};
    draw_hw_string_at("A", xy, font);
    const HwPageView v = hw_font_page(font, 0);
    ASSERT_EQ(v.quads, 1);
    // Clockwise from the top left. The pen at 10, 20 plus the offsets 1, 2 gives 11, 22, and the 8
    // x 10 glyph ends at 19, 32.
    const float corners[4][4] = {
        {11, 22, 0.1f, 0.4f}, {19, 22, 0.2f, 0.4f}, {19, 32, 0.2f, 0.8f}, {11, 32, 0.1f, 0.8f}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v.vertices[k].x + HALF_W, corners[k][0]) << k;
        EXPECT_FLOAT_EQ(v.vertices[k].y + HALF_H, corners[k][1]) << k;
        EXPECT_FLOAT_EQ(v.uv[2 * k], corners[k][2]) << k;
        EXPECT_FLOAT_EQ(v.uv[2 * k + 1], corners[k][3]) << k;
        EXPECT_EQ(v.colours[k], 0x80FF4020u);
    }
    // Two triangles that share the diagonal from corner 0 to corner 2.
    EXPECT_EQ(std::vector<uint32_t>(v.indices, v.indices + 6), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
}

TEST_F(HwFonts, ClippedGlyphsAreCutWithTheirTextureOrDropped) {
    const int32_t font = sample_font();
    // Clip 1 from y 27 down: the glyph spans 22..32, so its top half goes.
    orb::gfx2d::set_clip_rect(1, 27, 0, 400, 600);
    float xy[2] = {10, 20};
    // The argument before the font picks the clip rectangle, here the one set as number 1.
    draw_hw_string_at("A", xy, 1, font);
    HwPageView v = hw_font_page(font, 0);
    ASSERT_EQ(v.quads, 1);
    EXPECT_FLOAT_EQ(v.vertices[0].y + HALF_H, 27);
    // Five of the ten rows are cut, so v moves by the same half: 0.4 + 0.5 x 0.4 = 0.6. The bottom
    // corner, whose v is uv[5], is not touched.
    EXPECT_FLOAT_EQ(v.uv[1], 0.6f) << "v top halfway to v bottom";
    EXPECT_FLOAT_EQ(v.uv[5], 0.8f);
    // Wholly above the rectangle: no quad, though the pen still moves.
    xy[0] = 10;
    xy[1] = 0;
    draw_hw_string_at("A", xy, 1, font);
    // Nothing was flushed in between, so the one quad is the first string's. The second would span
    // y 2 to 12, all above 27.
    EXPECT_EQ(hw_font_page(font, 0).quads, 1);
    EXPECT_FLOAT_EQ(xy[0], 19);
}

TEST_F(HwFonts, Measures) {
    const int32_t font = sample_font();
    struct Case {
        const char* text;
        int32_t width, height;
    };
    const int32_t a = get_hw_glyph_width('A', font);
    EXPECT_EQ(a, 9);
    EXPECT_EQ(get_hw_glyph_width(' ', font), SPACE);
    EXPECT_EQ(get_hw_glyph_width(200, font), 0) << "codes above 127 are negative, outside the font";
    EXPECT_EQ(get_hw_glyph_width('A', 7), 0) << "an empty slot";
    // The width is that of the widest line and the height is 12 for every line begun. A trailing
    // line feed therefore counts as a line, and an empty string is still one line high. Code 5
    // adds no width.
    const Case cases[] = {
        {"AA\r\nA", 2 * a, 2 * int32_t(LINE)},
        {"A\n\nAAA", 3 * a, 3 * int32_t(LINE)},
        {"A\n\r", a, 2 * int32_t(LINE)},
        {"", 0, int32_t(LINE)},
        {"A\x05"
         "A",
         2 * a, int32_t(LINE)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(get_hw_string_width(c.text, font), c.width) << c.text;
        EXPECT_EQ(get_hw_string_height(c.text, font), c.height) << c.text;
    }
    // "ab", 13, 10, "cd": two lines, not three.
    EXPECT_EQ(get_hw_string_width("AB\r\nAAA", font), 3 * a);
}

TEST_F(HwFonts, QueuedStringsDrawInOrderAtTheFlushOnePageOneDraw) {
    const int32_t font = sample_font();
    orbtest::HwLayerProbe probe;
    push_hw_camera();
    // The text's own settings are 0 and the caller's toggles 1, so a draw made with the wrong set,
    // or a toggle not put back, is seen below.
    set_hw_text_alpha_blend(0);
    set_hw_text_filter(0);
    set_alpha_blend(1);
    set_bilinear_filter(1);
    set_hw_spare_toggle(1);

    float first[2] = {10, 10}, second[2] = {10, 100};
    // In queue mode a string is kept as text and laid out at the flush, which is why the page has
    // no quads yet.
    set_hw_text_queue_mode(1);
    draw_hw_string_at("AB", first, font);
    draw_hw_string_at("AA", second, font);
    EXPECT_EQ(hw_text_queue_length(), 2);
    EXPECT_EQ(hw_font_page(font, 0).quads, 0) << "nothing drawn before the flush";
    EXPECT_TRUE(probe.draws.empty());

    draw_hw_fonts();
    // The queue is flushed string by string, so the second string's glyphs on page 0 are not
    // merged with the first's. That keeps later text on top of earlier text.
    ASSERT_EQ(probe.draws.size(), 3u) << "first string: page 0 and page 1; second: page 0";
    EXPECT_FLOAT_EQ(probe.draws[0].vertices[0].y + HALF_H, 12);
    // A starts at 10 and advances 9, and B's offset adds 1, so its quad starts at 20.
    EXPECT_FLOAT_EQ(probe.draws[1].vertices[0].x + HALF_W, 10 + 9 + 1) << "B on page 1";
    EXPECT_FLOAT_EQ(probe.draws[2].vertices[0].y + HALF_H, 102);
    for (const orbtest::HwLayerDraw& d : probe.draws) {
        EXPECT_EQ(d.alpha_blend, 0);
        EXPECT_EQ(d.filter, 0);
        EXPECT_EQ(d.spare, 0);
    }
    EXPECT_EQ(get_hw_text_queue_mode(), 1u);
    EXPECT_EQ(hw_text_queue_length(), 0);
    EXPECT_EQ(get_alpha_blend(), 1) << "the toggles come back";
    EXPECT_EQ(get_bilinear_filter(), 1);
    EXPECT_EQ(get_hw_spare_toggle(), 1);

    // Without the queue, many strings on one page are one selection and one draw.
    set_hw_text_queue_mode(0);
    probe.draws.clear();
    for (int i = 0; i < 5; ++i) {
        float xy[2] = {0, float(i * 20)};
        draw_hw_string_at("AAA", xy, font);
    }
    draw_hw_fonts();
    ASSERT_EQ(probe.draws.size(), 1u);
    // Five strings of three glyphs make 15 quads at six indices each. Without the queue they
    // collect on the page until the flush.
    EXPECT_EQ(probe.draws[0].indices.size(), 15u * 6);
    TextureHandle pages[HW_FONT_PAGES];
    ASSERT_EQ(get_hw_font_pages(font, pages), 2);
    ASSERT_GE(pages[0], 0);
    EXPECT_EQ(probe.draws[0].texture, pages[0]);
}

// Strings taken out of the queue leave it empty; queued again in a later frame they draw as they would
// have, in their order, and a string whose font has been freed since is skipped.
TEST_F(HwFonts, TakenStringsQueueAgainInALaterFrame) {
    const int32_t font = sample_font();
    const int32_t gone =
        add_hw_font(write_font("gone", encode_hw_font_description(sample_description())).c_str());
    ASSERT_GE(gone, 0);
    orbtest::HwLayerProbe probe;
    push_hw_camera();
    set_hw_text_queue_mode(1);
    float first[2] = {10, 10}, second[2] = {30, 100}, third[2] = {50, 200};
    draw_hw_string_at("AB", first, font);
    draw_hw_string_at("A", second, gone);
    draw_hw_string_at("AA", third, font);
    // Taking empties the queue and hands the strings to the caller, so the flush below has nothing
    // to draw.
    const std::vector<HwKeptText> kept = take_hw_text_queue();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(hw_text_queue_length(), 0);
    draw_hw_fonts();
    EXPECT_TRUE(probe.draws.empty()) << "taken strings are not drawn at this flush";

    // Freed between taking and queuing again, so the kept string now names an empty slot.
    free_hw_font(gone);
    queue_hw_texts(kept);
    // Queued a second time from the same list, which shows that queuing does not use the list up.
    queue_hw_texts(kept);
    // Four and not six: the string of the freed font is left out as the strings are queued, both
    // times.
    EXPECT_EQ(hw_text_queue_length(), 4);
    draw_hw_fonts();
    ASSERT_EQ(probe.draws.size(), 6u) << "each time: AB on pages 0 and 1, then AA on page 0";
    // Steps over one round of three draws: A of the first string, B of the first string, then the
    // whole third string.
    for (size_t i = 0; i < 6; i += 3) {
        EXPECT_FLOAT_EQ(probe.draws[i].vertices[0].y + HALF_H, 12) << i;
        EXPECT_FLOAT_EQ(probe.draws[i + 1].vertices[0].x + HALF_W, 10 + 9 + 1) << i;
        EXPECT_FLOAT_EQ(probe.draws[i + 2].vertices[0].y + HALF_H, 202) << i;
    }
}

TEST_F(HwFonts, FullPagesAreDrawnNotOverrunAndStringsPastTheQueueWaitInOrder) {
    const std::string name = write_font("small", encode_hw_font_description(sample_description()));
    // The capacities are in quads, one entry per page. Two is small enough for a short string to
    // overflow the page.
    const int32_t capacities[8] = {2, 2, 0, 0, 0, 0, 0, 0};
    const int32_t font = add_hw_font(name.c_str(), capacities);
    orbtest::HwLayerProbe probe;
    push_hw_camera();
    float xy[2] = {0, 0};
    draw_hw_string_at("AAAAA", xy, font);
    // Five quads at two per page: two full pages are drawn while the string is laid out, and the
    // fifth quad waits for the flush.
    EXPECT_EQ(probe.draws.size(), 2u) << "two full pages drawn on the way";
    EXPECT_EQ(hw_font_page(font, 0).quads, 1);

    // Drawn before the frame's flush, a string would go under what the frame draws after it.
    draw_hw_fonts();
    probe.draws.clear();
    set_hw_text_queue_mode(1);
    for (int i = 0; i < HW_TEXT_QUEUE + 5; ++i) {
        // The x position carries the string's number, so the order of the draws can be read back
        // from their first vertex.
        float at[2] = {float(i), 0};
        draw_hw_string_at("A", at, font);
    }
    // HW_TEXT_QUEUE is not a hard limit: five strings more are kept too.
    EXPECT_EQ(hw_text_queue_length(), HW_TEXT_QUEUE + 5);
    EXPECT_TRUE(probe.draws.empty()) << "nothing drawn before the flush";
    draw_hw_fonts();
    ASSERT_EQ(probe.draws.size(), size_t(HW_TEXT_QUEUE + 5)) << "every string, one draw each";
    for (int i = 0; i < HW_TEXT_QUEUE + 5; ++i)
        EXPECT_FLOAT_EQ(probe.draws[size_t(i)].vertices[0].x + HALF_W, float(i) + 1) << "in the order queued";

    // A queue that nobody flushes is drawn at its bound rather than grown without end.
    probe.draws.clear();
    for (int i = 0; i < HW_TEXT_QUEUE_BOUND + 1; ++i) {
        float at[2] = {0, 0};
        draw_hw_string_at("A", at, font);
    }
    // When the last string arrives the queue is at its bound, so those waiting are drawn first and
    // the newcomer is left alone in it.
    EXPECT_EQ(hw_text_queue_length(), 1);
    EXPECT_EQ(probe.draws.size(), size_t(HW_TEXT_QUEUE_BOUND));
}

TEST_F(HwFonts, TheTableAndItsSlots) {
    const std::string name = write_font("score", encode_hw_font_description(sample_description()));
    for (int32_t i = 0; i < HW_FONT_SLOTS; ++i)
        ASSERT_EQ(add_hw_font(name.c_str()), i);
    // A full table adds nothing and answers the first free slot, one past the table, which names no font.
    EXPECT_EQ(add_hw_font(name.c_str()), HW_FONT_SLOTS) << "a full table";
    EXPECT_EQ(hw_font_count(), HW_FONT_SLOTS);
    float xy[2] = {0, 0};
    // An unmoved pen is the sign used in this test that nothing was drawn, as a drawn A would add
    // 9.
    draw_hw_string_at("A", xy, HW_FONT_SLOTS);
    EXPECT_FLOAT_EQ(xy[0], 0) << "the answer of a full table draws nothing";
    // Freeing a number outside the table changes nothing. The answer is the count of fonts in use.
    EXPECT_EQ(free_hw_font(HW_FONT_SLOTS), HW_FONT_SLOTS);

    // The current font is taken by number below the count, in use or not.
    EXPECT_EQ(free_hw_font(3), HW_FONT_SLOTS - 1);
    set_current_hw_font(5);
    EXPECT_EQ(get_current_hw_font(), 5);
    // The last slot still holds a font, but after one removal the count equals its number, so it
    // is refused. The test is on the count and not on what the slot holds.
    set_current_hw_font(HW_FONT_SLOTS - 1);
    EXPECT_EQ(get_current_hw_font(), 5) << "a font at the count or above is not taken";
    set_current_hw_font(3);
    EXPECT_EQ(get_current_hw_font(), 3) << "a freed slot below the count is";
    draw_hw_string("A", xy);
    EXPECT_FLOAT_EQ(xy[0], 0) << "an empty current slot draws nothing";
    set_current_hw_font(5);
    EXPECT_EQ(free_hw_font(5), HW_FONT_SLOTS - 2);
    // Freeing the current font leaves no current font, so drawing with it cannot reach an empty
    // slot by an old number.
    EXPECT_EQ(get_current_hw_font(), -1);
    draw_hw_string("A", xy);
    draw_hw_string_at("A", xy, -1);
    EXPECT_FLOAT_EQ(xy[0], 0) << "no font draws nothing";
    EXPECT_EQ(get_hw_font_height(-1), 0);
    // Slots 3 and 5 are both free by now, and the lower one is taken.
    EXPECT_EQ(add_hw_font(name.c_str()), 3) << "the first free slot";
}

TEST_F(HwFonts, ASecondFontOfOneNameSharesItsDescription) {
    const std::string name = write_font("score", encode_hw_font_description(sample_description()));
    const int32_t first = add_hw_font(name.c_str());
    // The file changes on disk; the second font still copies the first's description.
    HwFontDescription other = sample_description();
    other.line_height = 40;
    // The same stem gives the same full name, which is what the second font is matched by. A
    // height of 40 would mean that the file had been read again.
    write_font("score", encode_hw_font_description(other));
    const int32_t second = add_hw_font(name.c_str());
    EXPECT_EQ(get_hw_font_height(second), int32_t(LINE));
    EXPECT_EQ(get_hw_font_height(first), int32_t(LINE));
}

TEST_F(HwFonts, BadDescriptionsAreRefused) {
    const std::vector<uint8_t> good = encode_hw_font_description(sample_description());
    std::vector<uint8_t> nine_pages_bytes = good;
    nine_pages_bytes[4] = 9;
    const std::vector<uint8_t> nine_pages = nine_pages_bytes;
    // One byte short, so the last glyph's record is incomplete.
    const std::vector<uint8_t> short_records(good.begin(), good.end() - 1);
    const std::vector<uint8_t> huge_count = [&] {
        std::vector<uint8_t> v(good.begin(), good.begin() + 20);
        // Byte 3 is the top of the little-endian count at the start, so the file claims over
        // 0x40000000 glyphs in 20 bytes. The claim has to be checked against the size before
        // anything is reserved for it.
        v[3] = 0x40;
        return v;
    }();
    // A line height or space width far past any glyph's 255 pixels.
    const auto spacing = [&](size_t at) {
        std::vector<uint8_t> v = good;
        // The top byte of the 32-bit field at this offset; 8 is the line height and 12 the space
        // width.
        v[at + 3] = 0x9E;
        return v;
    };
    const std::vector<uint8_t> tall_lines = spacing(8), wide_spaces = spacing(12);
    HwFontDescription out;
    // The undamaged bytes must parse first, otherwise the refusals below would prove nothing about
    // the damage.
    EXPECT_TRUE(parse_hw_font_description(good.data(), good.size(), &out));
    for (const auto* bad : {&nine_pages, &short_records, &huge_count, &tall_lines, &wide_spaces}) {
        EXPECT_FALSE(parse_hw_font_description(bad->data(), bad->size(), &out));
        // One file name serves all five, as a refused font leaves nothing in the table for the
        // next to share.
        EXPECT_EQ(add_hw_font(write_font("bad", *bad).c_str()), -1);
    }
    EXPECT_EQ(add_hw_font((dir.path() + "/missing.tff").c_str()), -1);
    EXPECT_EQ(hw_font_count(), 0);

    // A glyph on a page beyond the font's is skipped, its advance kept.
    const int32_t font = sample_font();
    float xy[2] = {0, 0};
    draw_hw_string_at("Z", xy, font);
    EXPECT_FLOAT_EQ(xy[0], 8) << "its advance is kept";
    // Page 5, which the glyph names, is looked at as well, so a quad put on a page the font lacks
    // would be found.
    for (int32_t p = 0; p < HW_FONT_PAGES; ++p)
        EXPECT_EQ(hw_font_page(font, p).quads, 0);
}

// Glyph pages are made as colour-keyed textures (load options 16, 1) whatever the options were, and the
// caller's options are back afterwards.
TEST_F(HwFonts, PagesLoadColourKeyedAndTheOptionsAreRestored) {
    const std::string name = write_font("score", encode_hw_font_description(sample_description()));
    // Neither value is the 1 that the page loading uses, so options left behind by the loader
    // would differ from what is expected.
    for (const int32_t second : {0, 2}) {
        SCOPED_TRACE(second);
        // The textures have to go as well as the fonts. Otherwise the second round could find the
        // pages already loaded and not test the options at all.
        reset_hw_fonts();
        reset_texture_table();
        release_card_texture_list();
        set_texture_load_options(8, second);
        const int32_t font = add_hw_font(name.c_str());
        ASSERT_GE(font, 0);
        TextureHandle pages[HW_FONT_PAGES];
        ASSERT_EQ(get_hw_font_pages(font, pages), 2);
        for (const TextureHandle page : {pages[0], pages[1]}) {
            ASSERT_GE(page, 0);
            // The handle leads to the texture's name, and the name to the entry in the card list
            // that holds the flags.
            const CardTexture* texture = find_card_texture(texture_name(page));
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(uint32_t{texture->flags}, CARD_ALPHA_KEY) << texture->name;
        }
        int32_t options[2] = {};
        get_texture_load_options(&options[0], &options[1]);
        EXPECT_EQ(options[0], 8);
        EXPECT_EQ(options[1], second);
    }
}

TEST_F(HwFonts, DescriptionsRoundTrip) {
    const HwFontDescription d = sample_description();
    const std::vector<uint8_t> bytes = encode_hw_font_description(d);
    ASSERT_EQ(bytes.size(), HW_FONT_HEADER_SIZE + HW_GLYPH_RECORD_SIZE * d.glyphs.size());
    HwFontDescription back;
    ASSERT_TRUE(parse_hw_font_description(bytes.data(), bytes.size(), &back));
    // Encoding the parsed description again compares all the stored fields at once, without a
    // field-by-field comparison.
    EXPECT_EQ(encode_hw_font_description(back), bytes);
}

} // namespace

namespace {

using namespace orb::hwdisplay;

// On the headless device: text drawn over a cleared page shows where its quads are.
class HwFontsOnDevice : public orbtest::HeadlessHwDisplay {
protected:
    void TearDown() override {
        // The fonts go before the base class resets the texture table and expects no live display
        // objects.
        reset_hw_fonts();
        orbtest::HeadlessHwDisplay::TearDown();
    }
    orbtest::TempDir dir;
};

TEST_F(HwFontsOnDevice, TextShowsOnThePage) {
    const std::vector<uint8_t> description = encode_hw_font_description(sample_description());
    const std::string name = dir.write("ink.tff", std::string(description.begin(), description.end()));
    TgaImage page;
    page.width = page.height = 16;
    page.bits_per_pixel = 32;
    page.image_type = 2;
    page.pixels.assign(256, 0xFFFFFFFF);
    const std::vector<uint8_t> bytes = page.save(32);
    // Both pages are written, though the text uses page 0 alone, because the description names
    // two.
    for (int p = 0; p < 2; ++p)
        dir.write("ink_" + std::to_string(p) + ".tga", std::string(bytes.begin(), bytes.end()));
    const int32_t font = add_hw_font(name.c_str());
    ASSERT_GE(font, 0);
    set_hw_font_colour(font, 0xFFFFC000);
    set_hw_colour_mode(2, 0);
    hw_begin_scene();
    gl_clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    push_hw_camera();
    float xy[2] = {100, 60};
    draw_hw_string_at("AAAA", xy, font);
    // The string so far is quads in memory. The flush has to come while the scene is open and the
    // camera still pushed.
    draw_hw_fonts();
    pop_hw_camera();
    hw_end_scene();

    host::Surface* target = framework.frame.render_target;
    host::RasterFormat format;
    ASSERT_TRUE(host::raster_format_of(target->pixel_format(), &format));
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    // The target is read after the scene has ended, when the text is in it.
    ASSERT_EQ(target->lock(nullptr, &desc, host::DDLOCK_WAIT | host::DDLOCK_READONLY), host::DD_OK);
    const host::RasterImage image{format, int32_t(desc.width), int32_t(desc.height), desc.pitch,
                                  static_cast<uint8_t*>(desc.surface)};
    // The first glyph covers x 101..108, y 62..71 (give or take the pixel centres); a gap of one column
    // parts it from the next.
    const uint32_t inside = host::raster_read_argb(image, 104, 66) & 0xFFFFFF;
    uint32_t gap = 0xFFFFFF;
    // The first quad ends at x 109 and the next starts at 110. Taking the least value over columns
    // 108 to 111 finds the black column whichever way the edges round.
    for (int32_t x = 108; x <= 111; ++x)
        gap = std::min(gap, host::raster_read_argb(image, x, 66) & 0xFFFFFF);
    const uint32_t above = host::raster_read_argb(image, 104, 58) & 0xFFFFFF;
    // The samples are copied out first, so a failed check below cannot leave the surface locked.
    target->unlock(desc.surface);
    // The colour is 0xFFC000, that is red 255, green 192 and blue 0. The wide bounds allow for a
    // target with fewer bits per channel.
    EXPECT_GT(inside >> 16 & 0xFF, 200u) << std::hex << inside;
    EXPECT_GT(inside >> 8 & 0xFF, 150u) << std::hex << inside;
    EXPECT_LT(inside & 0xFF, 60u) << std::hex << inside;
    EXPECT_EQ(gap, 0u);
    EXPECT_EQ(above, 0u);
}

} // namespace
