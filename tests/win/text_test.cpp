/*
 * Checks text drawing by building small font files in memory, loading them and comparing pen
 * positions, single pixels and error reports with values worked out by hand. The usual path is
 * fixture() to writefontfile() to setfont(), then a cleared window, a text colour and fortextat(),
 * with readpixel() or textstate() giving the result. Font, colours, pen, tab stops, kerning and
 * the active window are global library state, so SetUp puts them in a known state before each
 * test. Error reports are collected in one shared list, and tests clear it or count on from it.
 * The last test draws the built-in fonts and compares them with their design.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cmn/abort.h"
#include "cmn/mem.h"
#include "win/builtin_fonts.h"
#include "win/font_writer.h"
#include "win/palette.h"
#include "win/text.h"
#include "win/threads.h"
#include "win/window.h"

namespace {

using namespace orb::win;

std::vector<std::string> reports;
// Copies the message into a string of its own, so the caller's buffer need not outlive the call.
// Tests that provoke a report carry on afterwards and look at what was kept.
int32_t keep_report(const char* text) {
    reports.emplace_back(text);
    return 0;
}

// Glyph i of a fixture font sits at (8i, 0) of its sheet; 'A' is a 6x7 frame, 'B' a 6x7 diagonal and
// space is blank. 4-bit sheets hold a ramp across the glyph.
FontSpec fixture(uint8_t sheettype, int8_t ascent, int8_t descent) {
    // Ascent plus descent gives the line height the tests rely on: 8 and 2 make 10, 16 and 4 make
    // 20.
    FontSpec f;
    f.ascent = ascent;
    f.descent = descent;
    f.sheettype = sheettype;
    f.sheetwidth = 24;
    f.sheetheight = 8;
    // Each entry starts with code, width, height, sheet x, sheet y and advance. The advances 4, 7
    // and 8 differ, so a sum of widths tells which glyphs were counted. The 1 near the end of 'B'
    // draws it one pixel right of the pen.
    f.glyphs = {{32, 6, 7, 16, 0, 4, 0, 0}, {65, 6, 7, 0, 0, 7, 0, 0}, {66, 6, 7, 8, 0, 8, 1, 0}};
    f.pixel = [sheettype](int32_t x, int32_t y) -> uint32_t {
        const int gx = x % 8;
        // Columns 6 and 7 of each cell and row 7 stay blank, as does the whole cell of the space
        // from x 16 on.
        if (gx >= 6 || y >= 7 || x >= 16)
            return 0;
        const bool ink = x < 8 ? (gx == 0 || gx == 5 || y == 0 || y == 6) : gx == y;
        if (!ink)
            return 0;
        // The ramp runs from 4 (gx 0, even row) to 15 (gx 5, odd row: 4 + 10 + 1), so it fits in 4
        // bits and ink is never level 0.
        return sheettype == 0x7A ? static_cast<uint32_t>(4 + gx * 2 + (y & 1)) : 1u;
    };
    return f;
}

class Text : public testing::Test {
protected:
    void SetUp() override {
        orb::cmn::resetabort();
        orb::cmn::abortfilter = keep_report;
        reports.clear();
        // A failed assertion here ends SetUp and the test body is skipped, though TearDown still
        // runs.
        ASSERT_NE(orb::cmn::initmem(2 << 20), 0u);
        initrow(nullptr, 0);
        resetlibpalette();
        inittextstate();
        // Tab stops and the box flag are cleared for every test because a test may leave them set.
        settabstops(0, nullptr);
        setmissingglyphbox(0);
    }
    void TearDown() override {
        // Text state and windows are let go while the memory pool still exists; the pool goes
        // after them.
        releasetextstate();
        resetwindows();
        orb::cmn::freemempool();
        orb::cmn::resetabort();
    }
    // Places a font file in a pool block of exactly its size. No test releases the block itself;
    // it goes with the pool in TearDown.
    static uint8_t* in_block(const std::vector<uint8_t>& bytes) {
        auto* block =
            static_cast<uint8_t*>(orb::cmn::reservememadr("font", static_cast<int32_t>(bytes.size()), 0));
        std::memcpy(block, bytes.data(), bytes.size());
        return block;
    }
    // The new window becomes the active one, which fillrect, readpixel and pixels() work on. It is
    // cleared to 0 so that untouched pixels have a known value.
    static WindowDesc* window(int32_t w, int32_t h, int32_t bpp) {
        WindowDesc* made = createwindowadr(w, h, bpp, 0, 1);
        activatewindow(made);
        fillrect(0, 0, w, h, 0);
        return made;
    }
    // The window's pixels row by row.
    static std::vector<uint32_t> pixels() {
        std::vector<uint32_t> out;
        for (int y = 0; y < activewindow().height; ++y)
            for (int x = 0; x < activewindow().width; ++x)
                out.push_back(readpixel(x, y));
        return out;
    }
};

TEST_F(Text, ALineFeedStartsTheNextLineAtTheStartX) {
    ASSERT_EQ(setfont(in_block(writefontfile(fixture(0x79, 8, 2)))), 1);
    window(40, 30, 8);
    textcolour(7, 0);
    fortextat("A\nA", 3, 2);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool frame = x == 0 || x == 5 || y == 0 || y == 6;
            ASSERT_EQ(readpixel(3 + x, 2 + y), frame ? 7u : 0u) << x << "," << y;
            // The second line lies one line height lower: 2 + 8 + 2 = 12.
            ASSERT_EQ(readpixel(3 + x, 12 + y), frame ? 7u : 0u) << x << "," << y;
        }
    EXPECT_EQ(textstate().textx, 3 + 7);
    EXPECT_EQ(textstate().texty, 12);
}

TEST_F(Text, TabsSpacesMissingGlyphsAndKerning) {
    ASSERT_EQ(setfont(in_block(writefontfile(fixture(0x79, 8, 2)))), 1);
    window(160, 20, 8);
    const int32_t stops[2] = {50, 100};
    settabstops(2, stops);
    fortextat("\t", 60, 0);
    // From 60 the stop at 50 is already behind, so the pen goes to 100. From 120 no stop is left
    // and the pen stays.
    EXPECT_EQ(textstate().textx, 100);
    fortextat("\t", 120, 0);
    EXPECT_EQ(textstate().textx, 120);
    std::vector<int32_t> many(40);
    // Stops at 3, 6, up to 120. The 32nd is 96, so reaching 111, the 37th, from 110 shows that
    // later stops still count.
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = 3 * static_cast<int32_t>(i + 1);
    settabstops(static_cast<int32_t>(many.size()), many.data());
    fortextat("\t", 110, 0); // past the 32nd stop
    EXPECT_EQ(textstate().textx, 111);
    settabstops(2, stops);
    fortextat(" \x01", 0, 0); // space and other low codes advance by the space
    EXPECT_EQ(textstate().textx, 8);

    EXPECT_EQ(textpixels(""), 0);
    EXPECT_EQ(textpixels("A?B"), 7 + 8); // no glyph for '?'
    EXPECT_EQ(textnpixels("ABAB", 3), 7 + 8 + 7);
    // One pair: codes 65 and 66 in two bytes each, low byte first, then the adjustment as a signed
    // byte. Read unsigned it would be 253, not -3.
    const uint8_t pairs[8] = {65, 0, 66, 0, static_cast<uint8_t>(-3), 0, 0, 0};
    settextkerning(pairs, 1);
    EXPECT_EQ(textpixels("AB"), 7 + 8 - 3);
    fortextat("AB", 0, 0);
    EXPECT_EQ(textstate().textx, 12);
    EXPECT_EQ(readpixel(7 + 1 - 3, 0), 0u);
    settextkerning(nullptr, 0);

    // A code without glyph draws a box when asked, a quarter line wide less 2, and moves on.
    setmissingglyphbox(1);
    fortextat("?", 10, 0);
    // A quarter of 10 is 2, which is the advance; less 2 leaves no width.
    EXPECT_EQ(textstate().textx, 12); // line height 10: a box of 0 wide is not drawn
    EXPECT_EQ(readpixel(10, 0), 0u);
    ASSERT_EQ(setfont(in_block(writefontfile(fixture(0x79, 16, 4)))), 1);
    fortextat("?", 10, 0);
    // With line height 20 the advance is 5 and the box 3 wide, so it covers columns 10 to 12 and
    // rows 0 to 9.
    EXPECT_EQ(textstate().textx, 15);
    const uint32_t red = mapcolour(0xFFAA0000);
    EXPECT_EQ(readpixel(10, 0), red);
    EXPECT_EQ(readpixel(12, 9), red);
    EXPECT_EQ(readpixel(13, 0), 0u);
    EXPECT_EQ(readpixel(10, 10), 0u);
}

TEST_F(Text, ColoursAndTheirLevels) {
    ASSERT_EQ(setfont(in_block(writefontfile(fixture(0x7A, 8, 2)))), 1);
    window(8, 8, 8);
    // 300 is 0x12C, above the 255 an 8-bit pixel can hold. The same value is accepted at 16 bits
    // below.
    textcolour(300, 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0],
              "textcolour - INVALID COLOUR INDEX.\nCURRENT WINDOW BPP 8. REQUESTED TEXTCOLOUR(0x12c,0x0).\n");
    window(8, 8, 32);
    textcolour(0xFFFFFFFF, 0xFF000000);
    EXPECT_EQ(reports.size(), 1u);
    for (uint32_t i = 0; i < 16; ++i) {
        // Division by 16, not 15, keeps the top level just short of the foreground: level 15 is
        // 255 * 15 / 16 = 239 with 240 in the top byte.
        const uint32_t grey = 255 * i / 16;
        EXPECT_EQ(textstate().levels[i], (i * 16) << 24 | grey << 16 | grey << 8 | grey) << i;
    }
    window(8, 8, 16);
    textcolour(300, 0);
    EXPECT_EQ(reports.size(), 1u);
    // The 8-bit blend map: level 0 keeps the pixel, level 15 of white gives white.
    window(8, 8, 8);
    textcolour(255, 0);
    settextblend(1);
    // The map holds 256 bytes per level, indexed by level * 256 + the pixel already there.
    const uint8_t* map = textstate().work + 64;
    EXPECT_EQ(map[0 * 256 + 37], 37);
    // Compared as palette colours without the top byte, so another index holding the same colour
    // also passes.
    EXPECT_EQ(libpalettecolour(map[15 * 256 + 37]) & 0xFFFFFF, libpalettecolour(255) & 0xFFFFFF);
}

TEST_F(Text, BlendingGivesTheSamePixelsInsideTheClipAndAcrossIt) {
    ASSERT_EQ(setfont(in_block(writefontfile(fixture(0x7A, 8, 2)))), 1);
    for (int bpp : {8, 15, 16, 32}) {
        SCOPED_TRACE(bpp);
        WindowDesc* whole = window(20, 12, bpp);
        fillrect(0, 0, 20, 12, mapcolour(0xFF3060A0));
        textcolour(mapcolour(0xFFFFE070), 0);
        settextblend(1);
        fortextat("AB", 2, 2);
        const std::vector<uint32_t> inside = pixels();
        WindowDesc* cut = window(20, 12, bpp);
        fillrect(0, 0, 20, 12, mapcolour(0xFF3060A0));
        // The text starts at (2, 2), so a clip from (4, 4) cuts through 'A' on its left and top,
        // while 'B' loses only its upper rows.
        setwindowclip(&activewindow(), 4, 4, 20, 12);
        fortextat("AB", 2, 2);
        resetwindowclip(&activewindow());
        const std::vector<uint32_t> across = pixels();
        int changed = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x) {
                const size_t i = static_cast<size_t>(y) * 20 + x;
                if (x >= 4 && y >= 4)
                    ASSERT_EQ(across[i], inside[i]) << x << "," << y;
                else
                    ASSERT_EQ(across[i], mapcolour(0xFF3060A0)) << x << "," << y;
                changed += inside[i] != mapcolour(0xFF3060A0);
            }
        // Guards against both windows being left blank and so agreeing. The two glyphs have 22 + 6
        // = 28 inked pixels, which leaves room for a few that blend back to the background colour.
        EXPECT_GT(changed, 20);
        disposewindow(cut);
        disposewindow(whole);
    }
}

TEST_F(Text, OneBitGlyphsAtEveryDepth) {
    ASSERT_EQ(setfont(in_block(writefontfile(fixture(0x79, 8, 2)))), 1);
    for (int bpp : {8, 16, 24, 32}) {
        SCOPED_TRACE(bpp);
        WindowDesc* w = window(10, 10, bpp);
        // The ink suits each depth: a palette index at 8 bits, a full 16-bit value, and three
        // different bytes at 24 and 32 so that swapped channels would show. Its top byte is 0
        // because a 24-bit pixel cannot hold one.
        const uint32_t ink = bpp == 8 ? 9u : bpp == 16 ? 0xF81Fu : 0x00C08040u;
        textcolour(ink, 0);
        fortextat("B", 0, 0); // the diagonal, one pixel right of the pen
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(readpixel(1 + i, i), ink) << i;
            EXPECT_EQ(readpixel(2 + i, i), 0u) << i;
        }
        disposewindow(w);
    }
    window(10, 10, 4);
    textcolour(3, 0);
    reports.clear();
    fortextat("B", 0, 0);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), "fortext1 - BLIT TO 4 BPP NOT IMPLEMENTED.\n");
}

TEST_F(Text, TwoByteCodes) {
    // The cases take both ends of each run, such as '0' at 0x824F and '9' nine later at 0x8258,
    // plus the punctuation around the runs, which follows no such order.
    struct Case {
        char ascii;
        uint16_t code;
    } cases[] = {{' ', 0x8140}, {'!', 0x8149}, {'/', 0x815E}, {'0', 0x824F}, {'9', 0x8258},
                 {':', 0x8146}, {'@', 0x8197}, {'A', 0x8260}, {'Z', 0x8279}, {'[', 0x816D},
                 {'`', 0x8165}, {'a', 0x8281}, {'z', 0x829A}, {'{', 0x816F}, {'\x7F', 0x81A6}};
    for (const Case& c : cases)
        EXPECT_EQ(fullwidthcode(static_cast<uint8_t>(c.ascii)), c.code) << c.ascii;
    const uint8_t text[] = {0x88, 0x9F, 'A', 0x93, 0};
    const uint8_t* p = text;
    EXPECT_EQ(readtwobyte(&p), 0x889Fu);
    EXPECT_EQ(readtwobyte(&p), 0x8260u);
    EXPECT_EQ(readtwobyte(&p), 0u); // a lead byte before the end ends the string
    // The pointer rests on the terminating zero, not beyond it, so the next call returns 0 again.
    EXPECT_EQ(p, text + 4);
    EXPECT_EQ(readtwobyte(&p), 0u);

    // The reader follows the font: the flag, 256 glyphs or a first code of 256 or more.
    FontSpec f = fixture(0x79, 8, 2);
    ASSERT_EQ(setfont(in_block(writefontfile(f))), 1);
    EXPECT_EQ(textstate().reader, readsinglebyte);
    f.flags = FONT_TWO_BYTE_CODES;
    ASSERT_EQ(setfont(in_block(writefontfile(f))), 1);
    EXPECT_EQ(textstate().reader, readtwobyte);
    window(100, 10, 8);
    centretextf(0, "%d", 5);
    EXPECT_EQ(reports.back(), "text function - THIS FUNCTION DOES NOT SUPPORT JIS STRINGS.\n");
    f.flags = 0;
    // The flag is off and there is one glyph, so only its code above 255 can select the two-byte
    // reader.
    f.glyphs = {{0x8260, 6, 7, 0, 0, 7, 0, 0}};
    ASSERT_EQ(setfont(in_block(writefontfile(f))), 1);
    EXPECT_EQ(textstate().reader, readtwobyte);
    EXPECT_EQ(textpixels("AA"), 14); // half-width letters find their full-width glyph
}

TEST_F(Text, StateSavesAndRestoresAndCentring) {
    ASSERT_EQ(setfont(in_block(writefontfile(fixture(0x79, 8, 2)))), 1);
    window(100, 10, 8);
    textcolour(5, 1);
    settextpos(11, 3);
    TextState saved;
    savetextstate(&saved);
    textcolour(9, 2);
    settextpos(40, 5);
    settextblend(0);
    restoretextstate(&saved);
    EXPECT_EQ(textstate().foreground, 5u);
    EXPECT_EQ(textstate().textx, 11);
    // Blending was on when the state was saved, and restoring undoes the settextblend(0) above.
    EXPECT_EQ(gettextblend(), 1);
    centretext("AB", 0);
    EXPECT_EQ(textstate().textx, 11); // kept
    // The text is 7 + 8 = 15 wide, so it starts at column 42, where the corner of the 'A' frame is
    // inked.
    EXPECT_EQ(readpixel((100 - 15) / 2, 0), 5u);
}

TEST_F(Text, BadFontFilesAreRefused) {
    std::vector<uint8_t> good = writefontfile(fixture(0x79, 8, 2));
    std::vector<uint8_t> unsigned_file = good;
    unsigned_file[0] = 'X';
    EXPECT_EQ(setfont(in_block(unsigned_file)), 0);
    EXPECT_EQ(reports.back(),
              "setfont - UNRECOGNIZED FONT SIGNATURE.\nFOUND XNTx. SIGNATURE SHOULD BE FNTx\n");
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
    } cases[] = {{"table past the end", 21, 0x40},
                 {"too many glyphs", 11, 0x40},
                 {"sheet past the end", 29, 0x40},
                 {"sheet of 8 bits", 0, 0x7B},
                 {"sheet rows past the end", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = good;
        // Taken from the bytes while they are still good, since a case may overwrite the offset
        // afterwards.
        const size_t sheet = bad[28] | bad[29] << 8;
        if (std::string(c.name) == "sheet of 8 bits")
            bad[sheet] = c.value;
        else if (std::string(c.name) == "sheet rows past the end")
            bad[sheet + 7] = 1;
        else
            bad[c.at] = c.value;
        reports.clear();
        EXPECT_EQ(setfont(in_block(bad)), 0);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], "setfont - BAD FONT FILE.\n");
    }
    // A glyph whose rectangle leaves the sheet is drawn clipped to it.
    FontSpec wide = fixture(0x79, 8, 2);
    wide.glyphs[1].x = 20;
    wide.glyphs[1].width = 200;
    ASSERT_EQ(setfont(in_block(writefontfile(wide))), 1);
    window(40, 10, 8);
    textcolour(3, 0);
    fortextat("A", 0, 0);
    // Column 4 would come from sheet column 24, the first beyond a sheet 24 wide.
    EXPECT_EQ(readpixel(4, 0), 0u); // sheet columns 20..23 are blank
    // The one report is left from the last bad file, so loading and drawing the wide glyph added
    // none.
    EXPECT_EQ(reports.size(), 1u);
}

} // namespace

namespace {

using namespace orb::win;

TEST_F(Text, TheBuiltInFonts) {
    const std::vector<uint8_t>& text = builtintextfont();
    const std::vector<uint8_t>& object = builtinobjectfont();
    struct Case {
        const std::vector<uint8_t>* font;
        int8_t ascent, descent;
        uint8_t sheettype;
        uint16_t width, height;
        uint16_t x32, y32, x33, y33;
    } cases[] = {{&text, 0, 10, 0x79, 888, 8, 0, 0, 8, 0}, {&object, 10, 0, 0x7A, 120, 91, 1, 1, 10, 1}};
    for (const Case& c : cases) {
        const std::vector<uint8_t>& f = *c.font;
        ASSERT_EQ(std::string(f.begin(), f.begin() + 4), "FNTF");
        EXPECT_EQ(f[4] | f[5] << 8 | f[6] << 16, static_cast<int>(f.size()));
        EXPECT_EQ(f[8] | f[9] << 8, 100);
        EXPECT_EQ(f[10] | f[11] << 8, BUILTIN_GLYPHS);
        EXPECT_EQ(static_cast<int8_t>(f[18]), c.ascent);
        EXPECT_EQ(static_cast<int8_t>(f[19]), c.descent);
        // These bytes are not in a pool block, so their length is passed along.
        ASSERT_EQ(setfontsized(f.data(), static_cast<int32_t>(f.size())), 1);
        EXPECT_EQ(textlineheight(), 10);
        EXPECT_EQ(textstate().sheet[0], c.sheettype);
        EXPECT_EQ(textstate().sheetwidth, c.width);
        EXPECT_EQ(textstate().sheetheight, c.height);
        GlyphRecord g{};
        ASSERT_NE(findglyph(32, &g), nullptr);
        EXPECT_EQ(g.x, c.x32);
        EXPECT_EQ(g.y, c.y32);
        ASSERT_NE(findglyph(33, &g), nullptr);
        EXPECT_EQ(g.x, c.x33);
        EXPECT_EQ(g.y, c.y33);
        EXPECT_EQ(g.advance, 8);
        ASSERT_NE(findglyph(142, &g), nullptr);
        EXPECT_EQ(findglyph(143, &g), nullptr);
    }
    // Every glyph is drawn as designed: the text font in a 16-bit window, the object font's body at
    // full level.
    window(8, 8, 16);
    for (int32_t code = 32; code < 32 + BUILTIN_GLYPHS; ++code) {
        for (const std::vector<uint8_t>* f : {&text, &object}) {
            ASSERT_EQ(setfontsized(f->data(), static_cast<int32_t>(f->size())), 1);
            fillrect(0, 0, 8, 8, 0);
            textcolour(0xFFFF, 0);
            settextblend(0);
            // Codes from 128 on turn negative where char is signed, but the byte in the string
            // stays the same.
            const char s[2] = {static_cast<char>(code), 0};
            fortextat(s, 0, 0);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const bool inked = builtinglyphink(code, x, y);
                    // The text font must match at every pixel, inked or blank. For the object font
                    // only the inked pixels are checked, so others may hold partial levels.
                    if (f == &text || inked) {
                        ASSERT_EQ(readpixel(x, y) == textstate().levels[15] || readpixel(x, y) == 0xFFFF,
                                  inked)
                            << code << " at " << x << "," << y;
                    }
                }
        }
    }
}

} // namespace
