/*
 * Checks bitmap fonts from file to screen: loading them into slots, measuring and queueing
 * strings, freeing them, and encoding the files that hold them. The FontTest cases run on small
 * made-up fonts with known advances, so widths and pen positions can be worked out by hand and
 * compared with the queued sprites. A font is loaded into a slot under an id; selecting goes by
 * id, while glyph lookups and freeing go by slot. Later tests cover the encoder and the design
 * sheet parser alone, then load the fonts the asset builder wrote and hold them to limits on size
 * and colour.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "assetgen/font_designs.h"
#include "base/fatal.h"
#include "gfx2d/font_fixture.h"
#include "gfx2d/palette_map.h"

using namespace orb::gfx2d;
using orbtest::FixtureFont;
using orbtest::FontTest;

namespace {

// The size is passed because these strings hold zero bytes, at which construction from a plain
// literal would stop.
std::string text(const char* bytes, size_t size) {
    return std::string(bytes, size);
}

} // namespace

TEST_F(FontTest, LoadsAFontIdIntoASlotAndFreesIt) {
    load(2, 1);
    // The map is indexed by font id and holds the slot: id 1 is in slot 2.
    EXPECT_EQ(font_state.font_slot_map[1], 2);
    // A loaded font accounts for three tracked blocks, which is the figure the leak checks in
    // these tests count with.
    EXPECT_EQ(orb::base::tracked_block_count(), blocks_at_start + 3);
    select_font(1);
    EXPECT_EQ(get_current_font_slot(), 2);
    int32_t height = 0, line_advance = 0;
    get_font_metrics(1, &height, &line_advance);
    EXPECT_EQ(height, 10);
    EXPECT_EQ(line_advance, 12);
    // An id of -1 asks for the metrics of the current font.
    get_font_metrics(-1, &height, &line_advance);
    EXPECT_EQ(height, 10);

    const uint8_t* glyph = font_glyph(2, 'A');
    ASSERT_NE(glyph, nullptr);
    // The fixture's glyphs carry their own character code as a pixel value, so one pixel tells
    // which glyph was found.
    EXPECT_EQ(packed_sprite_pixel(glyph, 0, 0), 'A');
    EXPECT_EQ(get_sprite_x_offset(glyph), orbtest::fixture_x_offset('A'));

    free_font(2);
    EXPECT_EQ(is_font_loaded(2), 0);
    EXPECT_EQ(orb::base::tracked_block_count(), blocks_at_start);
    // The id still names the slot.
    EXPECT_EQ(font_state.font_slot_map[1], 2);
}

TEST_F(FontTest, FreeingAFontDropsItsGlyphsFromTheSpriteLists) {
    load(0, 1);
    select_font(1);
    print_string("ab", 10, 10, 0, 0);
    // Moves "ab" out of the current set, so that freeing has to reach sprites queued for an
    // earlier frame as well as the "c" of this one.
    rotate_draw_lists();
    print_string("c", 10, 30, 0, 0);
    ASSERT_EQ(queued_sprites().size(), 1u);
    free_font(0);
    // The flushes of the next frames would draw and restore them from the freed bank.
    auto& layer = draw_lists.main_layer;
    // Entries may stay in the sets, but their sprite pointer has to be null. All three generations
    // are walked, because older ones are still used to restore the background.
    for (const auto* set : {&layer.current, &layer.previous, &layer.oldest})
        for (const DrawListEntry* entry = layer.begin(*set); entry != layer.end(*set); ++entry)
            EXPECT_EQ(entry->sprite, nullptr);
}

TEST_F(FontTest, FreeingAFontKeepsTheTextSpritesOfOtherFonts) {
    load(0, 1);
    load(1, 7);
    add_text_sprite(font_glyph(0, 'a'), 10, 10, NATURAL_SCALE, 0);
    add_text_sprite(font_glyph(1, 'b'), 20, 10, NATURAL_SCALE, 0);
    // After this 'a' and 'b' are in the previous set, and only 'c' goes into the current one.
    rotate_draw_lists();
    add_text_sprite(font_glyph(1, 'c'), 30, 10, NATURAL_SCALE, 0);
    free_font(0);
    auto& list = draw_lists.text_sprites;
    std::vector<const uint8_t*> kept;
    // The sets are read newest first, which gives the order expected below: 'c' from current, then
    // the cleared 'a' and the kept 'b' from previous.
    for (const auto* set : {&list.current, &list.previous, &list.oldest})
        for (const TextSpriteEntry* entry = list.begin(*set); entry != list.end(*set); ++entry)
            kept.push_back(entry->sprite);
    // The other font's text is still restored from its glyphs; the freed font's draws nothing.
    EXPECT_EQ(kept, (std::vector<const uint8_t*>{font_glyph(1, 'c'), nullptr, font_glyph(1, 'b')}));
}

TEST_F(FontTest, LoadingOverASlotReleasesWhatItHeld) {
    load(0, 1);
    load(0, 7);
    // Still three blocks and not six: the second load gave back the first font's blocks before or
    // while taking its own.
    EXPECT_EQ(orb::base::tracked_block_count(), blocks_at_start + 3);
    load(1, 3);
    free_all_fonts();
    EXPECT_EQ(orb::base::tracked_block_count(), blocks_at_start);
}

TEST_F(FontTest, IdsWithoutFontsAndSlotsOutOfRangeAreIgnored) {
    // No files exist: loading any of these would be fatal.
    for (int32_t id : {4, 9, 12, 15, 21, 24, 25, 300, -1})
        EXPECT_NO_THROW(load_font(0, id)) << "id " << id;
    EXPECT_NO_THROW(load_font(25, 1));
    EXPECT_NO_THROW(load_font(-1, 1));
    // An ignored load must not touch the map either, or an id would select a slot that was not
    // filled for it.
    for (uint8_t slot : font_state.font_slot_map)
        EXPECT_EQ(slot, 0);
    // A font code for an id beyond the map keeps the font.
    load(3, 1);
    select_font(1);
    // Id 200 has no entry in the map, so the selection is dropped and slot 3 stays current.
    select_font(200);
    EXPECT_EQ(get_current_font_slot(), 3);
}

TEST_F(FontTest, AMissingFontFileIsFatal) {
    try {
        // Unlike the ids ignored above, id 3 does name a font, so its missing file is an error and
        // not a skip.
        load_font(0, 3);
        FAIL() << "loaded a missing font";
    } catch (const orb::base::FatalError& error) {
        EXPECT_EQ(error.code, 196); // "file not found"
    }
}

TEST_F(FontTest, FontFilesThatDoNotHoldTogetherAreRefusedNamingTheFile) {
    const FixtureFont font;
    // Each case damages one file of a good font. The extension is that of the file the error must
    // name, and the fault is the expected sub-code.
    struct Case {
        const char* name;
        const char* extension;
        FontFault fault;
        void (*spoil)(assetgen::FontFiles&);
    };
    const Case cases[] = {
        {"metrics one byte short", ".WTH", FONT_SHORT_METRICS,
         [](assetgen::FontFiles& f) { f.metrics.pop_back(); }},
        {"94 offsets", ".DWD", FONT_SHORT_OFFSETS, [](assetgen::FontFiles& f) { f.offsets.resize(94 * 4); }},
        {"offset past the bank", ".SPR", FONT_BAD_GLYPH,
         [](assetgen::FontFiles& f) {
             const auto size = static_cast<uint32_t>(f.glyphs.size());
             // Bytes 8 to 11 are the third offset, for code 35, stored low byte first. Setting it
             // to the bank's size makes it point just past the last glyph byte.
             f.offsets[8] = static_cast<uint8_t>(size);
             f.offsets[9] = static_cast<uint8_t>(size >> 8);
             f.offsets[10] = static_cast<uint8_t>(size >> 16);
         }},
        {"glyph cut short", ".SPR", FONT_BAD_GLYPH, [](assetgen::FontFiles& f) { f.glyphs.pop_back(); }},
        {"long header", ".SPR", FONT_BAD_GLYPH,
         [](assetgen::FontFiles& f) { f.glyphs[0] |= LONG_HEADER_FLAG; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Encoded afresh for each case, so the damage of one case does not carry over into the
        // next.
        assetgen::FontFiles files =
            assetgen::encode_font(orbtest::fixture_glyphs(font), orbtest::fixture_metrics(font));
        c.spoil(files);
        ASSERT_TRUE(assetgen::write_font(install.path(), orbtest::font_base(1), files));
        try {
            load_font(0, 1);
            FAIL() << "took a bad font";
        } catch (const orb::base::FatalError& error) {
            EXPECT_EQ(error.code, FONT_BAD_FILE);
            EXPECT_EQ(error.sub_code, c.fault);
            EXPECT_EQ(error.tag, "load_font: " + orbtest::font_base(1) + c.extension);
        }
        // A refused font leaves the slot empty and gives back whatever was allocated before the
        // fault was found.
        EXPECT_EQ(is_font_loaded(0), 0);
        EXPECT_EQ(orb::base::tracked_block_count(), blocks_at_start);
    }
}

TEST_F(FontTest, StringWidthAndHeight) {
    // The default fixture has 6-pixel letters, a height of 10 and a line advance of 12. This
    // second font differs in all three, so a result shows which font was used to measure.
    FixtureFont other;
    other.advance = 8;
    other.height = 7;
    other.line_advance = 9;
    load(0, 1);
    load(1, 7, other);
    select_font(1);
    struct Case {
        std::string text;
        int32_t width;
        int32_t height;
    };
    // The width is that of the furthest line end, and the height is one glyph height plus a line
    // advance per code 10: "ab\ncde" gives 3 * 6 = 18 and 10 + 12 = 22. In the last case the font
    // changes after "ab", so the width is 2 * 6 + 2 * 8 = 28 and the height 7 + 9 = 16, both from
    // the second font. For code 2, bytes 0x40 0x01 read as 320, and one more letter ends at 326.
    const Case cases[] = {
        {"ab", 12, 10},
        {"ab\ncde", 18, 22},
        {"ab\n\rcde", 18, 22},
        {"ab\r\ncde", 18, 22},
        {"ab\n\ncde", 18, 34},
        // A lone 13 breaks the line but adds no height.
        {"abcd\rx", 24, 10},
        {"W W", 21, 10},
        // Bytes below 32 and from 128 up are passed over.
        {"a\x80\x05\xff"
         "b",
         12, 10},
        // Code 2 starts a segment at its x scaled from 640 wide; the u16 may hold a zero byte.
        {"abcdefgh\x02\x40\x01"
         "c",
         326, 10},
        {text("ab\x02\x00\x01"
              "c",
              6),
         262, 10},
        {text("\x02\x05\x00"
              "ab",
              5),
         17, 10},
        // Code 3 is passed over with its two bytes.
        {text("ab\x03\x0a\x00"
              "c",
              6),
         18, 10},
        // Font codes switch the measuring font, up to the end of the string.
        {"ab\x01\x07"
         "cd\ne",
         28, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        // Only a pointer is passed, so a zero byte ends the string, except as an operand of code 2
        // or 3, whose two bytes are stepped over unread as text.
        EXPECT_EQ(get_string_width(c.text.c_str()), c.width);
        EXPECT_EQ(get_string_height(c.text.c_str()), c.height);
    }
    // Measuring leaves the current font alone.
    EXPECT_EQ(get_current_font_slot(), 0);

    set_fixed_pitch_text();
    // Fixed pitch gives each character the font's single width of 9, spaces included: 3 * 9 = 27.
    // Proportional text measures 9 + 3 + 9 = 21.
    EXPECT_EQ(get_string_width("W W"), 27);
    toggle_proportional_text();
    EXPECT_EQ(get_string_width("W W"), 21);
    // Switches back to fixed pitch, so that the next call has something to undo.
    toggle_proportional_text();
    set_proportional_text();
    EXPECT_EQ(get_string_width("W W"), 21);
}

TEST_F(FontTest, PrintStringPlacesTheFirstVisibleGlyphsTopLeftOnThePoint) {
    FixtureFont other;
    other.advance = 8;
    other.line_advance = 20;
    load(0, 1);
    load(1, 7, other);
    select_font(1);
    // The pre-scan passes over spaces and leading codes without applying them.
    print_string("\x01\x07 ab\ncd", 100, 50, 9, 3);
    const int32_t dx = orbtest::fixture_x_offset('a');
    const int32_t dy = orbtest::fixture_y_offset('a');
    const auto sprites = queued_sprites();
    ASSERT_EQ(sprites.size(), 4u);
    struct Expected {
        char c;
        int32_t pen_x;
        int32_t line_y;
    };
    // The space moves the pen 3 pixels, so 'a' stands at 103 and 'b' 8 further on at 111. The line
    // break returns to x 100 and goes down by 20.
    const Expected expected[] = {{'a', 103, 50}, {'b', 111, 50}, {'c', 100, 70}, {'d', 108, 70}};
    for (size_t i = 0; i < sprites.size(); ++i) {
        SCOPED_TRACE(expected[i].c);
        const DrawListEntry& entry = sprites[i];
        EXPECT_EQ(entry.sprite, font_glyph(1, expected[i].c));
        // The offset of 'a', the first visible glyph, is added to every pen position, not each
        // glyph's own. That puts the corner of 'a' on its pen point and keeps the others in place
        // relative to it.
        EXPECT_EQ(entry.x, expected[i].pen_x + dx);
        EXPECT_EQ(entry.y, expected[i].line_y + dy);
        EXPECT_EQ(entry.kind, PRINT_KIND);
        EXPECT_EQ(entry.depth, PRINT_DEPTH);
        EXPECT_EQ(entry.scale, NATURAL_SCALE);
        EXPECT_EQ(entry.clip, 3);
        EXPECT_EQ(entry.extra, 255);
        EXPECT_EQ(entry.angle, 0u);
    }
    // The font the string switched to stays current.
    EXPECT_EQ(get_current_font_slot(), 1);
}

TEST_F(FontTest, PrintStringFromTheStartOfALine) {
    load(0, 1);
    select_font(1);
    print_string("ab", 40, 30, 0, 0);
    const auto sprites = queued_sprites();
    ASSERT_EQ(sprites.size(), 2u);
    // The top-left of 'a' is on the point; 'b' keeps its place relative to it.
    EXPECT_EQ(sprites[0].x - get_sprite_x_offset(sprites[0].sprite), 40);
    EXPECT_EQ(sprites[0].y - get_sprite_y_offset(sprites[0].sprite), 30);
    // The pen is at 40 + 6 = 46, shifted by the offset of 'a' and not of 'b'.
    EXPECT_EQ(sprites[1].x, 46 + orbtest::fixture_x_offset('a'));
    // Codes 2 and 3 set the pen in screen pixels.
    reset_draw_list_state();
    // Bytes 0xc8 0x01 read as 456 and 0x64 0x01 as 356. The literal is split before the "b"
    // because a hex escape would otherwise take it in as another digit.
    print_string("a\x02\xc8\x01\x03\x64\x01"
                 "b",
                 0, 0, 0, 0);
    const auto moved = queued_sprites();
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[1].x, 456 + orbtest::fixture_x_offset('a'));
    EXPECT_EQ(moved[1].y, 356 + orbtest::fixture_y_offset('a'));
}

namespace {

// Values a glyph had when the callback received it, before the callback changed them.
struct Offered {
    int32_t index;
    int32_t x;
    int32_t y;
};
// Global because the callback is a plain function pointer and cannot capture a local vector. Tests
// that use it must clear it first.
std::vector<Offered> offered;

// Gets pointers to the sprite, position and scale about to be queued, so whatever it writes there
// is what gets queued. It records the position before moving it.
void nudge(const uint8_t** sprite, int32_t* x, int32_t* y, uint16_t* scale, int32_t glyph_index,
           uint8_t* done) {
    offered.push_back({glyph_index, *x, *y});
    EXPECT_EQ(*scale, NATURAL_SCALE);
    *x += 1;
    *scale = 128;
    // Index 3 is the 'c' of the test string. Its sprite is swapped for one from another slot, and
    // clearing the flag for this single glyph makes the whole call return 0.
    if (glyph_index == 3) {
        *done = 0;
        *sprite = font_glyph(0, 'Z');
    }
}

} // namespace

TEST_F(FontTest, DrawStringWithOffersEachGlyphAndQueuesWhatTheFunctionLeaves) {
    FixtureFont other;
    other.advance = 8;
    load(0, 1);
    load(1, 7, other);
    select_font(1);
    offered.clear();
    EXPECT_EQ(draw_string_with("a b\x01\x07"
                               "c\nd",
                               10, 20, nudge, 5),
              0);
    // The space counts in the index but is not offered; the font switch applies from 'c' on.
    ASSERT_EQ(offered.size(), 4u);
    // In the first font 'a' is at 10, the space at 16, 'b' at 19 and 'c' at 25; 'd' starts a new
    // line at 20 + 12 = 32. Font codes and line breaks take no index. The pixel that nudge adds
    // does not carry into the next pen position.
    const Offered expected[] = {{0, 10, 20}, {2, 19, 20}, {3, 25, 20}, {4, 10, 32}};
    for (size_t i = 0; i < offered.size(); ++i) {
        EXPECT_EQ(offered[i].index, expected[i].index);
        EXPECT_EQ(offered[i].x, expected[i].x);
        EXPECT_EQ(offered[i].y, expected[i].y);
    }
    const auto sprites = queued_text_sprites();
    ASSERT_EQ(sprites.size(), 4u);
    // Offered at 10 and moved by one, so it is queued at 11 with the reduced scale.
    EXPECT_EQ(sprites[0].sprite, font_glyph(0, 'a'));
    EXPECT_EQ(sprites[0].x, 11);
    EXPECT_EQ(sprites[0].scale, 128);
    EXPECT_EQ(sprites[0].clip, 5);
    EXPECT_EQ(sprites[2].sprite, font_glyph(0, 'Z'));
    EXPECT_EQ(get_current_font_slot(), 1);

    reset_draw_list_state();
    select_font(1);
    // Without a callback the glyphs are queued as they are and the result is 1. No shift by a
    // first glyph's offset is made here: 'b' is at 10 + 6 = 16.
    EXPECT_EQ(draw_string_with("ab", 10, 20, nullptr, 0), 1);
    const auto plain = queued_text_sprites();
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[1].x, 16);
    EXPECT_EQ(plain[1].scale, NATURAL_SCALE);
}

TEST_F(FontTest, DrawCharQueuesOneGlyphOfTheCurrentFont) {
    load(0, 1);
    select_font(1);
    draw_char('q', 5, 6, 2);
    // Codes outside the glyph range must queue nothing. -56 is the byte 200 read as a signed char,
    // which would index before the table if it were not turned away.
    for (int32_t c : {32, 10, 1, 0, 128, 200, -56})
        draw_char(c, 5, 6, 2);
    disable_text_sprites();
    // Dropped and not held back: enabling text sprites again does not bring it out, so the list
    // still holds just the first 'q'.
    draw_char('q', 5, 6, 2);
    enable_text_sprites();
    const auto sprites = queued_text_sprites();
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0].sprite, font_glyph(0, 'q'));
    EXPECT_EQ(sprites[0].x, 5);
    EXPECT_EQ(sprites[0].y, 6);
}

TEST_F(FontTest, TextWithoutALoadedFontDrawsNothing) {
    load(0, 1);
    select_font(1);
    // The current slot is now empty, yet measuring and drawing must not read the freed glyphs. The
    // width is 0, and draw_string_with still returns 1.
    free_font(0);
    EXPECT_EQ(get_string_width("abc"), 0);
    print_string("abc", 0, 0, 0, 0);
    EXPECT_EQ(draw_string_with("abc", 0, 0, nullptr, 0), 1);
    EXPECT_TRUE(queued_sprites().empty());
    EXPECT_TRUE(queued_text_sprites().empty());
}

TEST(FontWriter, StoresEqualGlyphsOnceAndWritesTheMetricsInOrder) {
    FixtureFont font;
    auto glyphs = orbtest::fixture_glyphs(font);
    // Glyph arrays start at code 33 and advance arrays at code 32, which has an advance but no
    // drawn glyph.
    glyphs['b' - 33] = glyphs['A' - 33];
    assetgen::FontMetrics metrics = orbtest::fixture_metrics(font);
    // Advances are signed bytes; this one is read back as int8_t from the last place of the
    // metrics file.
    metrics.advances[127 - 32] = -2;
    const assetgen::FontFiles files = assetgen::encode_font(glyphs, metrics);
    ASSERT_EQ(files.offsets.size(), 95u * 4);
    auto offset = [&](int32_t code) {
        const size_t at = static_cast<size_t>(code - 33) * 4;
        // Offsets are four bytes each, low byte first, counted from the start of the glyph bank.
        return files.offsets[at] | files.offsets[at + 1] << 8 | files.offsets[at + 2] << 16 |
               files.offsets[at + 3] << 24;
    };
    EXPECT_EQ(offset('b'), offset('A'));
    EXPECT_EQ(offset('!'), 0);
    // There are 95 codes from 33 to 127, but 'b' shares the bytes of 'A', so 94 glyphs of equal
    // size are stored.
    EXPECT_EQ(files.glyphs.size(), 94 * glyphs[0].size());
    // Three leading bytes and one advance for each of the 96 codes from 32 to 127. The leading
    // bytes are the height, the line advance and the fixed-pitch width, and the first advance is
    // that of the space.
    ASSERT_EQ(files.metrics.size(), 99u);
    EXPECT_EQ(files.metrics[0], 10);
    EXPECT_EQ(files.metrics[1], 12);
    EXPECT_EQ(files.metrics[2], 9);
    EXPECT_EQ(files.metrics[3], 3);
    EXPECT_EQ(static_cast<int8_t>(files.metrics[98]), -2);
    EXPECT_TRUE(assetgen::encode_font({}, metrics).glyphs.empty());
}

TEST(FontDesigns, MalformedSheetsAreRefused) {
    struct Case {
        const char* sheet;
        const char* error;
    };
    // Sheets are parsed here with 3 rows to a glyph, each as wide as the glyph's first row and
    // made of '#' and '.'. The error names the glyph by code, or as -1 when a row comes before any
    // label.
    const Case cases[] = {
        {"=A\n#\n#\n", "glyph 65 has 2 rows"},
        {"=A\n#\n#\n#\n=A\n#\n#\n#\n", "glyph 65 drawn twice"},
        {"=A\n#.\n#\n#\n", "bad row \"#\" in glyph 65"},
        {"=A\n#\nx\n#\n", "bad row \"x\" in glyph 65"},
        {"#\n", "bad row \"#\" in glyph -1"},
        {"=128\n#\n#\n#\n", "bad glyph label \"=128\""},
    };
    for (const Case& c : cases) {
        assetgen::TypeDesign design;
        std::string error;
        EXPECT_FALSE(assetgen::parse_design_sheet(c.sheet, 3, design, error)) << c.sheet;
        EXPECT_EQ(error, c.error);
    }
    assetgen::TypeDesign design;
    std::string error;
    // A label is either a decimal code or the character itself, so "=127" and "=\"" are both
    // accepted.
    ASSERT_TRUE(assetgen::parse_design_sheet("=127\n#.\n.#\n##\n=\"\n#\n.\n.\n", 3, design, error)) << error;
    EXPECT_EQ(design.glyphs.at(127).width, 2);
    EXPECT_TRUE(design.glyphs.at(127).at(1, 1));
    EXPECT_FALSE(design.glyphs.at('"').at(0, 1));
}

// The fonts the asset builder wrote next to the game.
class GeneratedFonts : public testing::Test {
protected:
    void SetUp() override {
        reset_font_state();
        reset_screen_info();
        set_screen_format(0, 0);
    }
    void TearDown() override { reset_font_state(); }
};

TEST_F(GeneratedFonts, EveryFontTheGameLoadsHasEachGlyphInsideItsAdvanceAndLine) {
    // Several ids can name the same font; the set holds each base once for the comparison at the
    // end.
    std::set<std::string> named;
    for (int32_t id = 0; id < FONT_TABLE_ROWS; ++id) {
        if (software_font_row(id).glyphs == nullptr)
            continue;
        const std::string base = orbtest::font_base(id);
        SCOPED_TRACE(base);
        named.insert(base);
        load_font(0, id);
        ASSERT_EQ(is_font_loaded(0), 1);
        const int32_t height = font_height(0);
        // The same as a line advance of at least the height, so that lines of text do not overlap.
        EXPECT_GT(font_line_advance(0), height - 1);
        for (int32_t code = FIRST_GLYPH_CODE; code <= LAST_GLYPH_CODE; ++code) {
            const uint8_t* glyph = font_glyph(0, code);
            ASSERT_NE(glyph, nullptr) << code;
            // A sprite's left edge is its x less its x offset, so the negated offset is the gap
            // after the pen. A gap of 1 and a width of 5 need an advance of at least 6; the rows
            // are held to the font height in the same way.
            const int32_t left = -get_sprite_x_offset(glyph);
            const int32_t top = -get_sprite_y_offset(glyph);
            EXPECT_GE(left, 0) << code;
            EXPECT_GE(top, 0) << code;
            EXPECT_LE(left + get_sprite_width(glyph), font_advance(0, code)) << code;
            EXPECT_LE(top + get_sprite_height(glyph), height) << code;
        }
        EXPECT_GT(font_advance(0, ' '), 0);
        free_font(0);
    }
    // The asset builder writes exactly the fonts the table names.
    std::set<std::string> written;
    for (const assetgen::FontFace& face : assetgen::font_faces())
        written.insert(face.base);
    // Equality works both ways: it catches a font the table names but the builder does not list,
    // and one that is listed but not named.
    EXPECT_EQ(written, named);
}

TEST_F(GeneratedFonts, EachFaceIsInkedInTheColourItsNameMarks) {
    namespace pal = palette_map;
    for (const assetgen::FontFace& face : assetgen::font_faces()) {
        const std::string base = face.base;
        SCOPED_TRACE(base);
        const std::string name = base.substr(base.rfind('\\') + 1);
        // White unless the name after the last backslash is one of those below.
        uint8_t ink = pal::TEXT_WHITE;
        if (name == "black")
            ink = pal::TEXT_BLACK;
        else if (name == "Ns2g" || name == "Smestg")
            ink = pal::TEXT_GREY;
        else if (name == "Ns2s" || name == "Smests")
            ink = pal::TEXT_CYAN;
        EXPECT_EQ(face.face, ink);

        const assetgen::BuiltFont font = assetgen::build_face(face);
        // Gathers the distinct colours in the font. A negative pixel value means nothing is drawn
        // there, so it is left out.
        std::set<int32_t> used;
        for (const auto& glyph : font.glyphs)
            for (int32_t y = 0; y < get_sprite_height(glyph.data()); ++y)
                for (int32_t x = 0; x < get_sprite_width(glyph.data()); ++x)
                    if (const int32_t value = packed_sprite_pixel(glyph.data(), x, y); value >= 0)
                        used.insert(value);
        // The checks below would also pass for a font drawn only in shade and shadow, so the ink
        // itself has to appear.
        EXPECT_TRUE(used.contains(ink));
        for (int32_t value : used) {
            EXPECT_TRUE(value == face.face || value == face.shade || value == pal::TEXT_SHADOW) << value;
            EXPECT_GE(value, pal::TEXT_FIRST);
            EXPECT_LE(value, pal::TEXT_LAST);
        }
    }
}

TEST_F(GeneratedFonts, SizesFollowTheNames) {
    // Loads into slot 0 and frees it again, so the sizes can be read one after another.
    auto height_of = [](int32_t id) {
        load_font(0, id);
        const int32_t height = font_height(0);
        free_font(0);
        return height;
    };
    const int32_t tiny = height_of(20), smallest = height_of(7), small = height_of(1), large = height_of(3);
    EXPECT_LT(tiny, smallest);
    EXPECT_LT(smallest, small);
    EXPECT_LT(small, large);
    EXPECT_EQ(height_of(17), smallest);
    EXPECT_EQ(height_of(19), small);
}
