#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gfx2d/blitter.h"
#include "gfx2d/packed_sprite.h"
#include "sprite_fixture.h"

using namespace orb::gfx2d;
using orbtest::sprite_from;
using orbtest::TestPage;

namespace {

// Blend levels lighten by level + 1, so every level, 0 included, changes what it covers.
std::vector<uint8_t> stepping_alpha_table() {
    std::vector<uint8_t> table(ALPHA_TABLE_SIZE);
    for (int32_t level = 0; level < 16; ++level)
        for (int32_t d = 0; d < 256; ++d)
            table[level * 256 + d] = static_cast<uint8_t>(d + level + 1);
    return table;
}

TEST(Blitter, SpanRoutinesWriteAndAdvanceByTheRule) {
    enum Kind { Span, Blend };
    struct Row {
        Kind kind;
        SpanTable table;
        int32_t code;
        uint8_t mask;
        const char* written; // the group's eight destination bytes afterwards, from "--------"
        int32_t source_advance;
        int32_t destination_advance;
    } rows[] = {
        {Span, SpanTable::PlainStraight, 0, 0xFF, "ABCDEFGH", 8, 8},
        {Span, SpanTable::PlainStraight, 0, 0xA5, "A-B--C-D", 4, 8},
        {Span, SpanTable::PlainStraight, 0, 0x00, "--------", 0, 8},
        {Span, SpanTable::PlainStraight, 3, 0xFF, "ABCDE---", 8, 8},
        {Span, SpanTable::PlainStraight, 3, 0x81, "A-------", 2, 8},
        {Span, SpanTable::PlainStraight, 8, 0xA5, "--------", 4, 8},
        {Span, SpanTable::PlainStraight, 11, 0xFF, "-----FGH", 8, 8},
        {Span, SpanTable::PlainStraight, 11, 0x81, "-------B", 2, 8},
        {Span, SpanTable::PlainStraight, 15, 0xFF, "-BCDEFGH", 8, 8},
        {Span, SpanTable::PlainMirrored, 0, 0xA5, "D-C--B-A", 4, 0},
        {Span, SpanTable::PlainMirrored, 3, 0xFF, "HGFED---", 8, 0},
        {Span, SpanTable::PlainMirrored, 11, 0xFF, "-----CBA", 8, 0},
        {Span, SpanTable::PlainMirrored, 8, 0xFF, "--------", 8, 0},
        // The unpacked table reads the background at the same positions.
        {Span, SpanTable::UnpackedStraight, 3, 0xA5, "A-C-----", 8, 8},
        {Span, SpanTable::UnpackedStraight, 16, 0xA5, "A-C--F-H", 8, 8},
        {Span, SpanTable::UnpackedStraight, 9, 0xFF, "-------H", 8, 8},
        // 'A' + 0x21 is 'b'.
        {Span, SpanTable::OffsetStraight, 0, 0xA5, "b-c--d-e", 4, 8},
        {Span, SpanTable::OffsetStraight, 13, 0xFF, "---efghi", 8, 8},
        {Span, SpanTable::OffsetMirrored, 11, 0xFF, "-----dcb", 8, 0},
        {Span, SpanTable::OffsetMirrored, 0, 0x81, "c------b", 2, 0},
        // Blending: levels 'A' & 15 = 1 and 'D' & 15 = 4 over '-' give '-' + 2 and '-' + 5.
        {Blend, SpanTable::PlainStraight, 0, 0x81, "/------2", 2, 8},
    };
    const std::vector<uint8_t> alpha = stepping_alpha_table();
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "table " << static_cast<int>(row.table) << " code " << row.code
                                        << " mask " << std::hex << int{row.mask});
        const uint8_t source[9] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0};
        uint8_t destination[9] = {'-', '-', '-', '-', '-', '-', '-', '-', 0};
        SpanAdvance advance{};
        if (row.kind == Blend) {
            uint8_t group[9] = {row.mask, 'A', 'D'};
            const uint8_t* end = blend_sprite_row(group, destination, 1, alpha.data());
            advance = SpanAdvance{static_cast<int32_t>(end - group - 1), 8};
        } else {
            advance = run_span_routine(row.table, row.code, row.mask, source, destination);
        }
        EXPECT_EQ(std::string(reinterpret_cast<char*>(destination), 8), row.written);
        EXPECT_EQ(advance.source, row.source_advance);
        EXPECT_EQ(advance.destination, row.destination_advance);
    }
}

TEST(Blitter, ClipCodesFollowTheGroupsFirstColumn) {
    const struct {
        int32_t column;
        int32_t code;
    } cases[] = {{0, 0},    {632, 0}, {-3, 13}, {-1, 15}, {-7, 9},  {-8, 8},
                 {-100, 8}, {636, 4}, {639, 7}, {633, 1}, {640, 8}, {5000, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(clip_code(c.column, 640), c.code) << "column " << c.column;
}

class BlitterDraw : public testing::Test {
protected:
    void SetUp() override {
        reset_blitter();
        set_blit_destination(page.pixels.data(), page.width, page.width, page.height);
        set_blit_clip(0, page.width, 0, page.height);
    }
    TestPage page{640, 24};
};

TEST_F(BlitterDraw, ColumnsAreCutAtThePageEdges) {
    const auto group = sprite_from({"ABCDEFGH"});
    draw_sprite_now(group.data(), -3, 0, 0);
    EXPECT_EQ(page.span(0, 0, 6), "DEFGH-");

    // The second group covers 636..643: only 636..639 are written.
    const auto two = sprite_from({"abcdefghIJKLMNOP"});
    draw_sprite_now(two.data(), 628, 1, 0);
    EXPECT_EQ(page.span(1, 626, 14), "--abcdefghIJKL");

    // Mirrored across the left edge: the picture runs leftwards from column x + x offset - 1 = 2.
    draw_sprite_now(group.data(), 3, 2, KIND_MIRROR);
    EXPECT_EQ(page.span(2, 0, 4), "CBA-");
}

TEST_F(BlitterDraw, RowsAreCutAtTheClipRectangle) {
    const auto tall = sprite_from({"AAAA", "BBBB", "CCCC", "DDDD", "EEEE", "FFFF", "GGGG", "HHHH"});
    set_blit_clip(0, 640, 10, 14);
    draw_sprite_now(tall.data(), 100, 5, 0); // five rows above the top
    EXPECT_EQ(page.span(9, 100, 4), "----");
    EXPECT_EQ(page.span(10, 100, 4), "FFFF");
    EXPECT_EQ(page.span(12, 100, 4), "HHHH");
    draw_sprite_now(tall.data(), 200, 8, 0); // the last four rows fall below the bottom
    EXPECT_EQ(page.span(10, 200, 4), "CCCC");
    EXPECT_EQ(page.span(13, 200, 4), "FFFF");
    EXPECT_EQ(page.span(14, 200, 4), "----");

    const std::vector<uint8_t> before = page.pixels;
    draw_sprite_now(tall.data(), 300, 2, 0);  // wholly above
    draw_sprite_now(tall.data(), 300, 14, 0); // starts at the bottom
    EXPECT_EQ(page.pixels, before);
}

TEST_F(BlitterDraw, ClipRectangleSidesOnlyRejectSpritesWhollyBeside) {
    const auto sprite = sprite_from({"ABCDEFGHIJ"});
    set_blit_clip(100, 200, 0, 24);
    draw_sprite_now(sprite.data(), 195, 0, 0); // crosses the right side: drawn whole
    EXPECT_EQ(page.span(0, 195, 10), "ABCDEFGHIJ");
    draw_sprite_now(sprite.data(), 95, 1, 0); // crosses the left side
    EXPECT_EQ(page.span(1, 95, 10), "ABCDEFGHIJ");
    const std::vector<uint8_t> before = page.pixels;
    draw_sprite_now(sprite.data(), 200, 2, 0);
    draw_sprite_now(sprite.data(), 90, 2, 0);
    // Mirrored, the picture covers x - 10 .. x - 1.
    draw_sprite_now(sprite.data(), 210, 2, KIND_MIRROR);
    draw_sprite_now(sprite.data(), 100, 2, KIND_MIRROR);
    EXPECT_EQ(page.pixels, before);
    draw_sprite_now(sprite.data(), 205, 2, KIND_MIRROR);
    EXPECT_EQ(page.span(2, 195, 10), "JIHGFEDCBA");
}

TEST_F(BlitterDraw, PlacementAndMirroringForBothHeaderForms) {
    for (HeaderForm form : {HeaderForm::Short, HeaderForm::Long}) {
        std::fill(page.pixels.begin(), page.pixels.end(), '-');
        const auto sprite = sprite_from({"AB.DE"}, -2, 1, form);
        draw_sprite_now(sprite.data(), 100, 5, 0);
        EXPECT_EQ(page.span(4, 100, 8), "--AB-DE-");
        // Mirrored: columns x + x offset - w .. x + x offset - 1, reversed.
        draw_sprite_now(sprite.data(), 100, 6, KIND_MIRROR);
        EXPECT_EQ(page.span(5, 93, 6), "ED-BA-");
    }
}

TEST_F(BlitterDraw, ColourOffsetAddsToEveryPixel) {
    const auto sprite = sprite_from({"AB.D"});
    draw_sprite_now(sprite.data(), 0, 0, KIND_COLOUR_OFFSET);
    EXPECT_EQ(page.span(0, 0, 4), "bc-e");
    draw_sprite_now(sprite.data(), 10, 0, KIND_COLOUR_OFFSET | KIND_MIRROR);
    EXPECT_EQ(page.span(0, 6, 4), "e-cb");
    draw_sprite_now(sprite.data(), 20, 0, 0); // back to the plain tables
    EXPECT_EQ(page.span(0, 20, 4), "AB-D");
}

// Drawn without the clip rectangle, yet never outside the page: guard rows around it stay untouched.
TEST(BlitterUnclipped, IgnoresTheClipRectangleButStaysOnThePage) {
    constexpr int32_t width = 32, height = 8;
    std::vector<uint8_t> memory((height + 2) * width, '#');
    uint8_t* page = memory.data() + width;
    std::fill(page, page + width * height, '-');
    reset_blitter();
    set_blit_destination(page, width, width, height);
    set_blit_clip(10, 20, 2, 4);

    const auto sprite = sprite_from({"ABCDEFGHIJ", "KLMNOPQRST", "UVWXYZabcd"});
    draw_packed_sprite(sprite.data(), 0, 0, KIND_UNCLIPPED);
    EXPECT_EQ(std::string(page + 2 * width, page + 2 * width + 10), "UVWXYZabcd");
    for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{{-5, -2}, {27, 6}, {-40, 0}, {28, -1}})
        draw_packed_sprite(sprite.data(), x, y, KIND_UNCLIPPED);
    EXPECT_EQ(std::string(page, page + 5), "Zabcd"); // (-5, -2): its last row on the top row
    EXPECT_EQ(std::string(page + 6 * width + 27, page + 7 * width), "ABCDE"); // (27, 6)
    EXPECT_EQ(std::string(page + 7 * width + 27, page + 8 * width), "KLMNO");
    EXPECT_EQ(std::string(memory.begin(), memory.begin() + width), std::string(width, '#'));
    EXPECT_EQ(std::string(memory.end() - width, memory.end()), std::string(width, '#'));
}

TEST(BlitterUnclipped, LongSpritesDrawAllTheirRows) {
    std::vector<uint8_t> picture(300, 'x');
    const auto sprite = encode_packed_sprite(picture.data(), 1, 300, 1, '.', 0, 0);
    std::vector<uint8_t> page(300, '-');
    reset_blitter();
    set_blit_destination(page.data(), 1, 1, 300);
    draw_packed_sprite(sprite.data(), 0, 0, KIND_UNCLIPPED);
    EXPECT_EQ(std::string(page.begin(), page.end()), std::string(300, 'x'));
}

TEST_F(BlitterDraw, BlendingReadsTheAlphaTableByLevel) {
    const std::vector<uint8_t> alpha = stepping_alpha_table();
    std::vector<uint8_t> levels = {0, 1, 15, 0x13, 0xFF};
    const auto sprite = encode_packed_sprite(levels.data(), 5, 1, 5, 0xEE, 0, 0);
    page.pixels[3] = 200;
    draw_packed_sprite(sprite.data(), 0, 0, KIND_UNCLIPPED | KIND_BLEND); // no table: nothing
    EXPECT_EQ(page.span(0, 0, 3), "---");
    set_blit_alpha_table(alpha.data());
    draw_packed_sprite(sprite.data(), 0, 0, KIND_UNCLIPPED | KIND_BLEND);
    // Level 0 over d writes alpha[d]; levels above 15 use their low four bits.
    EXPECT_EQ(page.at(0, 0), '-' + 1);
    EXPECT_EQ(page.at(1, 0), '-' + 2);
    EXPECT_EQ(page.at(2, 0), '-' + 16);
    EXPECT_EQ(page.at(3, 0), 200 + 4);
    EXPECT_EQ(page.at(4, 0), '-' + 16);
    // Cut at the page's left edge like any unclipped sprite; the colour offset does not apply.
    draw_packed_sprite(sprite.data(), -3, 1, KIND_UNCLIPPED | KIND_BLEND | KIND_COLOUR_OFFSET);
    EXPECT_EQ(page.span(1, 0, 3), std::string({'-' + 4, '-' + 16, '-'}));
}

TEST_F(BlitterDraw, RestoreCopiesTheBackgroundUnderTheStraightShape) {
    TestPage background(640, 24, 'o');
    for (int32_t i = 0; i < background.width * background.height; ++i)
        background.pixels[i] = static_cast<uint8_t>('a' + i % 26);
    const auto sprite = sprite_from({"X.XX", "XX.X"});
    restore_sprite_background(sprite.data(), 0, 0); // no background registered: nothing
    EXPECT_EQ(page.span(0, 0, 4), "----");

    set_blit_background(background.pixels.data(), background.width, background.width, background.height);
    set_blit_clip(0, 640, 0, 1);
    restore_sprite_background(sprite.data(), 638, 0); // cut at the right edge and the clip's bottom
    EXPECT_EQ(page.span(0, 636, 4), "--" + background.span(0, 638, 1) + "-");
    set_blit_clip(0, 640, 0, 24);
    restore_sprite_background(sprite.data(), 10, 5);
    EXPECT_EQ(page.span(5, 10, 4), background.span(5, 10, 1) + "-" + background.span(5, 12, 2));
    EXPECT_EQ(page.span(6, 10, 4), background.span(6, 10, 2) + "-" + background.span(6, 13, 1));
    EXPECT_EQ(page.span(7, 10, 4), "----");
}

TEST(BlitterBuffers, DrawToBufferIsCutToTheBufferAndUnpackIgnoresOffsets) {
    const auto sprite = sprite_from({"ABC", "D.F"}, 1, 1);
    TestPage buffer(4, 2);
    draw_sprite_to_buffer(sprite.data(), 0, 0, buffer.pixels.data(), 4, 4, 2);
    EXPECT_EQ(buffer.row(0), "-F--");
    draw_sprite_to_buffer(sprite.data(), 2, 1, buffer.pixels.data(), 4, 4, 2);
    EXPECT_EQ(buffer.row(0), "-ABC");
    EXPECT_EQ(buffer.row(1), "-D-F");

    std::vector<uint8_t> unpacked(6, '-');
    unpack_sprite(sprite.data(), unpacked.data());
    EXPECT_EQ(std::string(unpacked.begin(), unpacked.end()), "ABCD-F");
}

} // namespace
