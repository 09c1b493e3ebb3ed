/*
 * Exercises bitmap fonts from a synthetic sheet: attributes, colour levels, layout, clipping,
 * drawing, meshes, blocks and driver memory. The fixture builds a font file in memory, copies it
 * into the memory pool and turns it into a font object, which a test then lays out into vertices
 * or draws into a window it reads back. Abort messages are collected in a shared list, so error
 * paths can be checked by their text. The window has to be active before the font is made wherever
 * drawing matters, because the texture is built for that window's depth.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cmn/abort.h"
#include "cmn/mem.h"
#include "win/font_writer.h"
#include "win/fontobj.h"
#include "win/palette.h"
#include "win/threads.h"
#include "win/window.h"

namespace {

using namespace orb::win;

std::vector<std::string> reports;
// Copies the text into the list, so a test can compare it after the reporting call has returned.
// Tests go on past a report and often trigger several in a row.
int32_t keep_report(const char* text) {
    reports.emplace_back(text);
    return 0;
}

// 'A' (6x7 at sheet (0, 0), advance 7, y offset -7) and 'B' (6x7 at (8, 0), advance 8, y offset -7) on a
// 4-bit sheet of level 15; ascent 7, descent 2.
std::vector<uint8_t> fixture(uint32_t flags = 0) {
    // The glyph rows read as character, width, height, sheet x, sheet y, advance, x offset, y
    // offset. The pixel function makes A and B solid 6x7 boxes and leaves the space's cell at x 16
    // blank, so the expected ink can be worked out from positions alone.
    FontSpec f;
    f.flags = flags;
    f.ascent = 7;
    f.descent = 2;
    f.sheettype = 0x7A;
    f.sheetwidth = 24;
    f.sheetheight = 8;
    f.glyphs = {{32, 6, 7, 16, 0, 4, 0, -7}, {65, 6, 7, 0, 0, 7, 0, -7}, {66, 6, 7, 8, 0, 8, 0, -7}};
    f.pixel = [](int32_t x, int32_t y) -> uint32_t { return x < 16 && x % 8 < 6 && y < 7 ? 15 : 0; };
    return writefontfile(f);
}

// Gives every test a fresh pool, palette and driver, and frees the fonts it made through font().
class FontObjects : public testing::Test {
protected:
    // The driver is chosen here, before a font exists, because font objects take their memory from
    // whichever driver is set at that time.
    void SetUp() override {
        orb::cmn::resetabort();
        orb::cmn::abortfilter = keep_report;
        reports.clear();
        ASSERT_NE(orb::cmn::initmem(2 << 20), 0u);
        initrow(nullptr, 0);
        resetlibpalette();
        FONT_setdriver(&pcfontdriver());
    }
    // Fonts are freed first, while the pool that holds their file blocks is still there; the pool
    // goes after the windows.
    void TearDown() override {
        for (FontObject* f : made)
            FONT_free(f);
        resetwindows();
        orb::cmn::freemempool();
        orb::cmn::resetabort();
    }
    // Returns what FONT_setfont gives and records it for TearDown. A failed font is recorded too,
    // as null, so a test that provokes a failure has to pop that entry itself.
    FontObject* font(uint32_t flags = 0) {
        const std::vector<uint8_t> bytes = fixture(flags);
        auto* block =
            static_cast<uint8_t*>(orb::cmn::reservememadr("font", static_cast<int32_t>(bytes.size()), 0));
        std::memcpy(block, bytes.data(), bytes.size());
        FontObject* f = FONT_setfont(block);
        made.push_back(f);
        return f;
    }
    // Makes the new window active and clears it to 0, so that a non-zero pixel read later is ink
    // from the text.
    static WindowDesc* window(int32_t w, int32_t h, int32_t bpp) {
        WindowDesc* made_window = createwindowadr(w, h, bpp, 0, 1);
        activatewindow(made_window);
        fillrect(0, 0, w, h, 0);
        return made_window;
    }
    std::vector<FontObject*> made;
};

TEST_F(FontObjects, DefaultsAndAttributes) {
    FontObject* f = font();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->top, 0); // 'A': height 7 + y offset -7
    EXPECT_EQ(f->bottom, 7);
    EXPECT_EQ(FONT_getattribute(f, 2), 65536);
    EXPECT_EQ(FONT_getattribute(f, 8), static_cast<int32_t>(0xFFFFFFFF));
    EXPECT_EQ(FONT_getattribute(f, 9), 0x00FFFFFF);
    EXPECT_EQ(FONT_getattribute(f, 14), static_cast<int32_t>(0xFFFFFFFF));
    // Order matters for ids 3 and 4: the y scale of 1.5 is in place before the line height of 30
    // is set. That height still reads back as 30, though the field holds 20.
    struct Case {
        int32_t id, value, read;
    } cases[] = {{1, 0x4000, 0x4000},
                 {2, 0x20000, 0x20000},
                 {3, 0x18000, 0x18000},
                 {4, 0x1E0000, 0x1E0000},
                 {5, 1, 1},
                 {6, 1, 1},
                 {7, 0, 0},
                 {8, 0x11223344, 0x11223344},
                 {11, 0x55667788, 0x55667788},
                 {12, 0x0A0B0C0D, 0x0A0B0C0D},
                 {15, 0x01020304, 0x01020304}};
    for (const Case& c : cases) {
        FONT_setattribute(f, c.id, c.value);
        EXPECT_EQ(FONT_getattribute(f, c.id), c.read) << c.id;
    }
    EXPECT_EQ(f->lineheight, 20); // 30 lines of 16.16 over a y scale of 1.5
    EXPECT_EQ(f->corners[2], 0x01020304u);
    // An id outside the handled set is ignored on writing and reads as 0.
    FONT_setattribute(f, 17, 5);
    EXPECT_EQ(FONT_getattribute(f, 17), 0);
    // Id 0 puts the defaults back: the shear set to 0x4000 above reads 0 again and the y scale
    // returns to 65536, which is 1.0 in 16.16.
    FONT_setattribute(f, 0, 0);
    EXPECT_EQ(FONT_getattribute(f, 1), 0);
    EXPECT_EQ(FONT_getattribute(f, 3), 65536);
}

// Flags in the font file choose how the 16 sheet levels become colours. Without flags, alpha rises
// with the level while the text colour stays: level 5 gives 255 * 5 / 15 = 85, so 0x55F00000.
TEST_F(FontObjects, TextureLevels) {
    uint32_t levels[16];
    FontObject* plain = font();
    FONT_setattribute(plain, 8, static_cast<int32_t>(0xFFF00000));
    FONT_texturelevels(plain, levels);
    EXPECT_EQ(levels[15], 0xFFF00000u);
    EXPECT_EQ(levels[0], 0x00F00000u); // a see-through background takes the text's colour
    EXPECT_EQ(levels[5], (0xFFu * 5 / 15) << 24 | 0xF00000u);
    // With flag 4 the levels pass through the colour of id 11: transparent at 0, opaque at 8, and
    // the text's white at 15.
    FontObject* ramps = font(4);
    FONT_setattribute(ramps, 11, 0xFF0000FF);
    FONT_texturelevels(ramps, levels);
    EXPECT_EQ(levels[0], 0x000000FFu);
    EXPECT_EQ(levels[8], 0xFF0000FFu);
    EXPECT_EQ(levels[15], 0xFFFFFFFFu);
    FontObject* outline = font(2);
    FONT_setattribute(outline, 9, static_cast<int32_t>(0xFF202020));
    FONT_texturelevels(outline, levels);
    EXPECT_EQ(levels[0], 0xFF202020u);
    EXPECT_EQ(levels[1], 0xFF000000u);
    EXPECT_EQ(levels[9], 0xFFFFFFFFu);
    // The array still holds the previous font's results, where level 15 was white, so the zero
    // there shows that the unused top levels are written and not skipped.
    EXPECT_EQ(levels[14], 0u);
    EXPECT_EQ(levels[15], 0u);
}

TEST_F(FontObjects, Layout) {
    FontObject* f = font();
    float pen = 0;
    // Each drawn character yields four vertices, in the order top left, top right, bottom right,
    // bottom left. The newline yields none and returns x to the starting 10, so the second A
    // begins at index 4.
    std::vector<FontVertex> v = FONT_layout(f, 10, 20, 0.5f, "A\nA", &pen);
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[0].x, 10);
    EXPECT_EQ(v[0].y, 13); // y offset -7
    EXPECT_EQ(v[4].x, 10);
    EXPECT_EQ(v[4].y, 13 + 7); // a line (top + bottom) lower
    EXPECT_EQ(v[2].u, 6);
    EXPECT_EQ(v[2].v, 7);
    EXPECT_EQ(v[1].z, 0.5f);
    uint32_t rhw;
    // Copied out as raw bits so the comparison is exact and free of float rules.
    std::memcpy(&rhw, &v[0].rhw, 4);
    EXPECT_EQ(rhw, FONT_RHW_BITS);

    const float stops[2] = {50, 100};
    FONT_settabs(f, 2, stops);
    // A tab moves the pen to the first stop beyond it: from 60 the stop at 50 is passed over and
    // 100 is taken. From 120 no stop is left, so the pen stays put.
    FONT_layout(f, 60, 0, 0, "\t", &pen);
    EXPECT_EQ(pen, 100);
    FONT_layout(f, 120, 0, 0, "\t", &pen);
    EXPECT_EQ(pen, 120);
    const float* read = nullptr;
    ASSERT_EQ(FONT_gettabs(f, &read), 2);
    EXPECT_EQ(std::vector<float>(read, read + 2), std::vector<float>(stops, stops + 2));
    // Any number of stops is kept, the caller's array need not outlive the call.
    {
        std::vector<float> many(40);
        for (size_t i = 0; i < many.size(); ++i)
            many[i] = 10.0f * static_cast<float>(i + 1);
        FONT_settabs(f, static_cast<int32_t>(many.size()), many.data());
    }
    FONT_layout(f, 395, 0, 0, "\t", &pen);
    EXPECT_EQ(pen, 400);
    // Stops lie at 10, 20, up to 400, so 40 tabs reach the last one only if a pen standing exactly
    // on a stop moves on to the next.
    FONT_layout(f, 0, 0, 0, std::string(40, '\t').c_str(), &pen);
    EXPECT_EQ(pen, 400);

    // Id 5 turns on the box for characters the font lacks. Ascent 7 plus descent 2 makes 9, and
    // the integer quarter is 2, which is also the advance; u 23 is the last column of the 24-wide
    // sheet.
    FONT_setattribute(f, 5, 1);
    v = FONT_layout(f, 0, 0, 0, "?", &pen);
    ASSERT_EQ(v.size(), 4u); // the box of a missing glyph, a quarter line wide
    EXPECT_EQ(v[1].x - v[0].x, 9 / 4);
    EXPECT_EQ(v[0].u, 23);
    EXPECT_EQ(pen, 2);

    // Kerning pairs given out of order are searched after sorting.
    const uint8_t pairs[16] = {66, 0, 66, 0, 5, 0, 0, 0, 65, 0, 66, 0, static_cast<uint8_t>(-2), 0, 0, 0};
    EXPECT_EQ(FONT_getkerning(f, nullptr), 0);
    // An entry is 8 bytes: two 16-bit characters, low byte first, then a signed byte for the
    // adjustment and three of padding. The byte 0xFE therefore means -2, not 254.
    FONT_setkerning(f, pairs, 2);
    const uint8_t* sorted = nullptr;
    ASSERT_EQ(FONT_getkerning(f, &sorted), 2);
    EXPECT_EQ(
        std::vector<uint8_t>(sorted, sorted + 16),
        std::vector<uint8_t>({65, 0, 66, 0, static_cast<uint8_t>(-2), 0, 0, 0, 66, 0, 66, 0, 5, 0, 0, 0}))
        << "read back as sorted";
    FONT_layout(f, 0, 0, 0, "AB", &pen);
    EXPECT_EQ(pen, 7 - 2 + 8);
    FONT_layout(f, 0, 0, 0, "BB", &pen);
    EXPECT_EQ(pen, 8 + 5 + 8);
    // An empty table (or none) clears the pairs and copies nothing.
    for (const uint8_t* none : {pairs, static_cast<const uint8_t*>(nullptr)}) {
        // The pairs are set again in each round, so that the clearing call always has something to
        // clear.
        FONT_setkerning(f, pairs, 2);
        FONT_setkerning(f, none, 0);
        EXPECT_EQ(FONT_getkerning(f, &sorted), 0);
        EXPECT_EQ(sorted, nullptr);
        FONT_layout(f, 0, 0, 0, "AB", &pen);
        EXPECT_EQ(pen, 7 + 8);
    }

    // Shear: the top corners move by shear times the baseline distance, the bottom ones back by the rest.
    FontObject* s = font();
    // 0x8000 is a shear of 0.5. With d = 7 the top corners shift right by 3.5, and the bottom
    // ones, lying on the baseline, stay at 0.
    FONT_setattribute(s, 1, 0x8000);
    v = FONT_layout(s, 0, 10, 0, "A", &pen);
    const float d = 0 - (-7); // y scale x top - y scale x y offset
    EXPECT_EQ(v[0].x, 0.5f * d);
    EXPECT_EQ(v[3].x, -0.5f * (7 - d));
}

// The texture is built with the font, for the window active then: made under a 16-bit window, an 8-bit
// draw has no blend map for it; made under the 8-bit window, both draw.
TEST_F(FontObjects, TheTextureIsBuiltWithTheFontForTheActiveWindow) {
    window(20, 20, 16);
    FontObject* wide = font();
    ASSERT_NE(wide, nullptr);
    EXPECT_NE(wide->texture, nullptr);
    EXPECT_EQ(wide->dirty, 0u);
    window(20, 20, 8);
    FontObject* narrow = font();
    // Cleared so that the list is empty unless the next draw reports something.
    reports.clear();
    FONTdrawtext(narrow, 0, 10, 0, "A");
    EXPECT_TRUE(reports.empty());
    // Drawn at y 10 with offset -7, the A covers columns 0 to 5 and rows 3 to 9, so (2, 6) lies
    // inside it.
    EXPECT_NE(readpixel(2, 6), 0u);
    FONTdrawtext(wide, 0, 10, 0, "A");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(
        reports[0],
        "FONT_drawtext - 8bit draws not initialized, Must call FONT_tupdate while 8bit window is active");
}

TEST_F(FontObjects, DoubleSpacingDrawsGlyphsUnscaled) {
    FontObject* f = font();
    // 0x20000 is 2.0, so the advance of 7 becomes 14 and two characters end at 28. The glyphs keep
    // their width of 6; if they were stretched too, columns 6 to 11 would hold ink.
    FONT_setattribute(f, 2, 0x20000);
    float pen = 0;
    const std::vector<FontVertex> v = FONT_layout(f, 0, 7, 0, "AA", &pen);
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[4].x, 14);
    EXPECT_EQ(pen, 28);
    window(40, 10, 16);
    FONTdrawtext(f, 0, 7, 0, "AA");
    for (int x = 0; x < 24; ++x) {
        const bool ink = x < 6 || (x >= 14 && x < 20);
        EXPECT_EQ(readpixel(x, 3) != 0, ink) << x;
    }
}

TEST_F(FontObjects, ClippingCutsQuadsInProportion) {
    FontObject* f = font();
    // Id 6 switches clipping on; the rectangle is set separately.
    FONT_setattribute(f, 6, 1);
    FONT_setcliprect(f, 10, 100, 0, 100);
    float pen = 0;
    EXPECT_TRUE(FONT_layout(f, 0, 20, 0, "A", &pen).empty()); // wholly left of the rectangle
    // The quad spans x 7 to 13 and the left edge cuts it at 10. Texture coordinates move along
    // with the cut edge, so the remaining half keeps its scale instead of squeezing the whole
    // glyph into it.
    const std::vector<FontVertex> v = FONT_layout(f, 7, 20, 0, "A", &pen);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].x, 10);
    EXPECT_EQ(v[0].u, 3); // 3 of the 6 pixels cut
    EXPECT_EQ(v[1].u, 6);
    EXPECT_EQ(v[3].u, 3);
}

TEST_F(FontObjects, MeshesBlocksExtentsAndMessages) {
    window(60, 40, 16);
    FontObject* f = font();
    TextMesh* mesh = FONTallocmesh(f, 5, 10, 0, "AB");
    ASSERT_NE(mesh, nullptr);
    const float x0 = mesh->vertices[0].x;
    // Takes a new origin, not an offset: going from x 5 to 15 shifts the vertices by 10, and the
    // end pen from 5 + 7 + 8 = 20 to 30.
    FONT_movemesh(mesh, 15, 30, 1);
    EXPECT_EQ(mesh->vertices[0].x, x0 + 10);
    EXPECT_EQ(mesh->vertices[0].z, 1);
    EXPECT_EQ(mesh->penx, 5 + 15 + 10);
    const int32_t before = fontselects();
    FONT_beginblock();
    FONT_drawmesh(mesh);
    FONTdrawtext(f, 0, 20, 0, "B");
    EXPECT_EQ(fontselects(), before + 1); // the texture stays selected in the block
    // Blocks do not nest. The second begin only reports, so the first end closes the block and the
    // second end finds none open.
    FONT_beginblock();
    EXPECT_EQ(reports.back(), "FONT_beginblock: Already in a block\n");
    FONT_endblock();
    FONT_endblock();
    EXPECT_EQ(reports.back(), "FONT_endblock: No block was begun\n");
    // The moved mesh has its A at y 30 - 7 = 23 and x 15, so this is its top left pixel; the B
    // drawn at x 0 does not reach it.
    EXPECT_NE(readpixel(15, 23), 0u);
    FONT_freemesh(mesh);
    FONT_movemesh(nullptr, 0, 0, 0);
    EXPECT_EQ(reports.back(), "FONT_movemesh - NULL mesh\n");

    float extent[4];
    FONT_textextent(f, "AB", extent);
    EXPECT_EQ(extent[0], 0);
    EXPECT_EQ(extent[1], -7);
    // Advances 7 + 8, not the right edge of the last glyph, which would be 13.
    EXPECT_EQ(extent[2], 15);
    EXPECT_EQ(extent[3], 7);
    FONT_textextent(f, "", extent);
    EXPECT_EQ(extent[2], 0);

    const std::string long_text(600, 'A');
    reports.clear();
    FONT_drawtextf(f, 0, 0, 0, "%s", long_text.c_str());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "FONT_drawtextf - string too long, max 511 characters\n");
    // The texture was loaded for a 16-bit window: an 8-bit window has no blend map for it.
    window(20, 20, 8);
    FONTdrawtext(f, 0, 10, 0, "A");
    EXPECT_EQ(
        reports.back(),
        "FONT_drawtext - 8bit draws not initialized, Must call FONT_tupdate while 8bit window is active");
}

// A driver of the PC driver's operations whose memory is counted, and can run out.
int allocations = 0, releases = 0;
// While set, the allocator returns null before counting, so failed requests do not show up in the
// totals.
bool out_of_memory = false;
void* counted_allocate(size_t bytes) {
    if (out_of_memory)
        return nullptr;
    ++allocations;
    return pcfontdriver().allocate(bytes);
}
void counted_release(void* memory) {
    ++releases;
    pcfontdriver().release(memory);
}

TEST_F(FontObjects, ObjectsAndMeshesComeFromTheDriversMemory) {
    FontDriver counted = pcfontdriver();
    counted.allocate = counted_allocate;
    counted.release = counted_release;
    FONT_setdriver(&counted);
    allocations = releases = 0;
    out_of_memory = false;
    FontObject* f = font();
    ASSERT_NE(f, nullptr);
    TextMesh* mesh = FONTallocmesh(f, 0, 0, 0, "AB");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->vertices.size(), 8u);
    // One allocation for the font and one for the mesh.
    EXPECT_EQ(allocations, 2);
    FONT_freemesh(mesh);
    EXPECT_EQ(releases, 1);
    out_of_memory = true;
    EXPECT_EQ(FONTallocmesh(f, 0, 0, 0, "AB"), nullptr) << "no memory, no mesh";
    EXPECT_EQ(font(), nullptr) << "no memory, no font";
    // Drops the null that the failed font() recorded. The real font is then freed by hand and the
    // list cleared, so TearDown does not free it a second time.
    made.pop_back();
    out_of_memory = false;
    FONT_free(f);
    made.clear();
    EXPECT_EQ(releases, 2);
    FONT_setdriver(&pcfontdriver());

    // The PC driver's memory comes zeroed.
    auto* block = static_cast<uint8_t*>(pcfontdriver().allocate(300));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::count(block, block + 300, 0), 300);
    pcfontdriver().release(block);
    EXPECT_EQ(&pcfontdrivertable().operations, &pcfontdriver());
}

// Needs no fixture, as no font is made. The 700-character word is longer than the 511 that
// FONT_drawtextf accepts, yet it has to come out uncut and in call order.
TEST(FontPrint, FormattedTextGoesToTheStandardOutputWhole) {
    const std::string long_word(700, 'x');
    testing::internal::CaptureStdout();
    fontprintf("%s %d\n", "score", 42);
    fontprintf("%s", long_word.c_str());
    pcfontdrivertable().print("!");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "score 42\n" + long_word + "!");
}

} // namespace
