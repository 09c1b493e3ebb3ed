/*
 * Tests of the shape library: pixel-row converters, colour tables, shape files and their
 * directories, and drawing into windows of several depths. Most tests follow one path: a ShapeSpec
 * is filled in, writeshapefile turns it into file bytes, in_block puts those into a library block,
 * shapepointer or locateshape finds the shape there, and readpixel reads back what a draw left in
 * the active window. Expected pixels come from hand-worked numbers or from small reference
 * functions kept here beside the tests. The tests share the library's global state and the
 * `reports` list, so the fixture sets both up afresh for each test. The last test also draws tiles
 * and text at several depths and saves them as one picture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "assetgen/packers.h"
#include "cmn/abort.h"
#include "cmn/mem.h"
#include "support/png.h"
#include "support/support.h"
#include "win/builtin_fonts.h"
#include "win/convert.h"
#include "win/fontobj.h"
#include "win/palette.h"
#include "win/shape.h"
#include "win/shape_writer.h"
#include "win/text.h"
#include "win/threads.h"
#include "win/window.h"

namespace {

using namespace orb::win;

// The library's messages in order of arrival, so back() is the latest. It is a global because the
// hook below is a plain function that receives nothing but the text.
std::vector<std::string> reports;
// Stores a copy of the text, so a test can still read it after the caller's buffer is gone. With
// this hook in place the tests carry on after a report and then check its exact wording.
int32_t keep_report(const char* text) {
    reports.emplace_back(text);
    return 0;
}

// Gives each test an empty message list, a fresh memory pool and default palette state. Tests may
// leave windows open and blocks unfreed, because TearDown clears both.
class Shapes : public testing::Test {
protected:
    // The hook is installed and the list emptied before the pool is made, so anything initmem
    // reports is kept for the test to see.
    void SetUp() override {
        orb::cmn::resetabort();
        orb::cmn::abortfilter = keep_report;
        reports.clear();
        // A result of 0 means there is no pool. The fatal assertion then ends SetUp and the test
        // body is skipped, so no test runs without memory.
        ASSERT_NE(orb::cmn::initmem(2 << 20), 0u);
        initrow(nullptr, 0);
        resetlibpalette();
        setinversetable(nullptr);
    }
    // Runs after a failed assertion too, so one broken test does not hand its windows or its pool
    // to the next. Windows are cleared while the pool still exists.
    void TearDown() override {
        resetwindows();
        orb::cmn::freemempool();
        orb::cmn::resetabort();
    }
    // The bytes in a library block, as files are loaded.
    static uint8_t* in_block(const std::vector<uint8_t>& bytes) {
        // The block is asked for at exactly the size of the data, which the tests of damaged files
        // depend on: an offset or a row count beyond it must be noticed. The name matters too,
        // since DirectoryWalk expects 'shapes' in locateshape's message. Nothing here frees the
        // block; the pool's release in TearDown does.
        auto* block =
            static_cast<uint8_t*>(orb::cmn::reservememadr("shapes", static_cast<int32_t>(bytes.size()), 0));
        std::memcpy(block, bytes.data(), bytes.size());
        return block;
    }
    // Makes the new window the active one, which the drawing and reading calls use, and clears it
    // to 0 so that a pixel no draw has touched reads as 0. Loops that make several windows dispose
    // of each one themselves; otherwise TearDown does it.
    static WindowDesc* window(int32_t w, int32_t h, int32_t bpp) {
        WindowDesc* made = createwindowadr(w, h, bpp, 0, 1);
        activatewindow(made);
        fillrect(0, 0, w, h, 0);
        return made;
    }
};

// Fills in the fields every shape needs. The caller adds the pixel data and, if wanted, a colour
// table; without one the shape is drawn through the library palette.
ShapeSpec spec(const char* name, uint8_t type, uint16_t width, uint16_t height) {
    ShapeSpec s;
    s.name = name;
    s.type = type;
    s.width = width;
    s.height = height;
    return s;
}

// ---- converters ----

TEST_F(Shapes, ConverterYieldsFollowTheTable) {
    // Rows: source class; columns: destination class (4, 8, 15, 16, 24, 32, 4-4-4-4, swapped 15).
    const uint8_t yields[8][8] = {
        {0x7A, 0x7B, 0x7E, 0x78, 0x7B, 0x7B, 0x7B, 0x7E}, {0x7A, 0x7B, 0x7E, 0x78, 0x7F, 0x7D, 0x6D, 0x7E},
        {0x78, 0x78, 0x7E, 0x78, 0x78, 0x7D, 0x7D, 0x42}, {0x7B, 0x7B, 0x7E, 0x78, 0x7F, 0x7D, 0x6D, 0x7E},
        {0x7D, 0x7D, 0x7D, 0x7D, 0x7F, 0x7D, 0x7D, 0x7D}, {0x78, 0x78, 0x7E, 0x78, 0x7F, 0x7D, 0x6D, 0x7E},
        {0x7D, 0x7D, 0x7D, 0x7D, 0x7D, 0x7D, 0x6D, 0x7D}, {0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x42},
    };
    // The table gives the type one step really produces, which need not be the type asked for.
    // Class 0 to class 4 yields 0x7B, not 0x7F: a 4-bit row first becomes 8-bit, and a second step
    // from class 1 reaches 0x7F. WholeShapeConversion follows that very path.
    for (int from = 0; from < 8; ++from)
        for (int to = 0; to < 8; ++to) {
            EXPECT_EQ(converteryield(from, to), yields[from][to]) << from << "->" << to;
            // The two forms differ only for 32-bit sources.
            if (from != 5) {
                EXPECT_EQ(rowconverter(from, to, true), rowconverter(from, to, false));
            }
        }
    // A type without a class gives -1, and this is the type convertshapedepth is later expected to
    // refuse. Type 0x43 shares class 4, whose column in the table yields 0x7F.
    EXPECT_EQ(converterclass(0x79), -1);
    EXPECT_EQ(converterclass(0x43), 4);
}

// Runs a class 5 converter over one pixel and returns the stored result. `out` has room for two
// bytes, so `to` must be a class with 16-bit pixels; a wider one would write past it. The word is
// handed over as its bytes in memory, which on a little-endian machine are blue, green, red,
// alpha.
uint16_t convert_one_32(int to, bool keep, uint32_t argb) {
    uint8_t out[2] = {};
    rowconverter(5, to, keep)(reinterpret_cast<const uint8_t*>(&argb), 0, out, 0, 1);
    return static_cast<uint16_t>(out[0] | out[1] << 8);
}

TEST_F(Shapes, TheKeepingFormOfThirtyTwoBitSources) {
    // Alpha below 0x40 is transparent; a visible black must not read as transparent.
    EXPECT_EQ(convert_one_32(3, true, 0x3FFFFFFF), 0);
    // The other form takes no notice of alpha, so the same see-through white comes out as a
    // colour.
    EXPECT_NE(convert_one_32(3, false, 0x3FFFFFFF), 0);
    // Opaque black would be 0 in 16 bits, the value that stands for transparent, so the keeping
    // form moves it to 1, the faintest blue. The 15-bit class needs no such shift: its top bit
    // marks a visible pixel, and black becomes 0x8000.
    EXPECT_EQ(convert_one_32(3, true, 0xFF000000), 1);
    EXPECT_EQ(convert_one_32(3, false, 0xFF000000), 0);
    EXPECT_EQ(convert_one_32(2, true, 0x3F123456), 0);
    EXPECT_EQ(convert_one_32(2, true, 0xFF000000), 0x8000);
    EXPECT_EQ(convert_one_32(3, true, 0xFFFF0000), 0xF800);
}

// Pixel-rule references, written apart from the converters.
uint32_t read_px(const std::vector<uint8_t>& row, int bits, int i) {
    // Reads pixel `i` of a tightly packed row, low byte first. In a 4-bit row the low half of a
    // byte is the earlier pixel: 0x21 holds 1, then 2. A `bits` value without a case is read as
    // 32, so 15-bit pixels must be passed as 16.
    switch (bits) {
    case 4:
        return (row[i / 2] >> (i % 2 * 4)) & 15;
    case 8:
        return row[i];
    case 16:
        return row[2 * i] | row[2 * i + 1] << 8;
    case 24:
        return row[3 * i] | row[3 * i + 1] << 8 | row[3 * i + 2] << 16;
    default:
        // The top byte is cast before its shift because a value of 0x80 or more, promoted to int,
        // would be shifted into the sign bit.
        return row[4 * i] | row[4 * i + 1] << 8 | row[4 * i + 2] << 16 |
               static_cast<uint32_t>(row[4 * i + 3]) << 24;
    }
}

TEST_F(Shapes, RowConvertersMatchAPerPixelReference) {
    // The three channels change at different rates, so swapped channels or a wrong index show up:
    // entry 1 is 0xFF070DFE.
    uint32_t clut[256];
    for (uint32_t i = 0; i < 256; ++i)
        clut[i] = 0xFF000000u | (i * 7 & 0xFF) << 16 | (i * 13 & 0xFF) << 8 | (255 - i);
    // A shape laid out by hand: 16 bytes of header, 16 of pixels, a 16-byte table header at 32 and
    // 256 four-byte entries from 48. The converters take their pixels from `source` further down,
    // so this shape serves only for its table.
    std::vector<uint8_t> shape(16 + 16 + 16 + 256 * 4, 0);
    shape[0] = 0x7B;
    shape[4] = 40;
    shape[6] = 1;
    // The offset is counted from the start of the shape, so 32 lands on the table's own header.
    setattachoffset(shape.data(), 16 + 16);
    shape[32] = CLUT_ARGB;
    shape[36] = 0;
    shape[37] = 1; // 256 entries
    std::memcpy(shape.data() + 48, clut, sizeof clut);
    uint8_t* block = in_block(shape);
    // `from` and `to` are converter classes, while `frombits` and `tobits` are storage widths, so
    // a 15-bit class is listed with 16. `rule` maps the stored value of a source pixel to the
    // stored value expected in the destination.
    struct Case {
        const char* name;
        int from, to, frombits, tobits;
        std::function<uint32_t(uint32_t)> rule;
        bool lookup; // the shape's table is chosen first
    } cases[] = {
        {"15->16", 2, 3, 16, 16,
         [](uint32_t v) { return (v >> 10 & 31) << 11 | (v >> 5 & 31) << 6 | (v & 31); }, false},
        {"16->15", 3, 2, 16, 16, [](uint32_t v) { return (v >> 11) << 10 | (v >> 6 & 31) << 5 | (v & 31); },
         false},
        {"16->24", 3, 4, 16, 24,
         [](uint32_t v) { return (v & 31) << 3 | (v >> 5 & 63) << 10 | (v >> 11) << 19; }, false},
        {"16->32", 3, 5, 16, 32,
         [](uint32_t v) {
             // A stored 0 stays 0, alpha included, and any other value becomes opaque. The low
             // bits are left at zero, not filled in: 0xF800 becomes 0xFFF80000, whereas a colour
             // table widens the same red to 0xFF.
             return v == 0 ? 0 : 0xFF000000u | (v >> 11) << 19 | (v >> 5 & 63) << 10 | (v & 31) << 3;
         },
         false},
        {"24->32", 4, 5, 24, 32, [](uint32_t v) { return v | 0xFF000000u; }, false},
        {"32->24", 5, 4, 32, 24, [](uint32_t v) { return v & 0xFFFFFF; }, false},
        {"4444->32", 6, 5, 16, 32,
         [](uint32_t v) {
             // Multiplying a 4-bit value by 17 repeats it in both halves of a byte, so 0 stays 0
             // and 15 becomes 255. 0x8F21 becomes 0x88FF2211.
             uint32_t out = 0;
             for (int n = 0; n < 4; ++n)
                 out |= (v >> (4 * n) & 15) * 17 << (8 * n);
             return out;
         },
         false},
        {"32->4444", 5, 6, 32, 16,
         [](uint32_t v) {
             // Keeps the upper half of each channel and drops the rest, so 0x88FF2211 goes back to
             // 0x8F21.
             return (v >> 28) << 12 | (v >> 20 & 15) << 8 | (v >> 12 & 15) << 4 | (v >> 4 & 15);
         },
         false},
        {"exchange", 7, 2, 16, 16, [](uint32_t v) { return (v & 0x83E0) | (v >> 10 & 31) | (v & 31) << 10; },
         false},
        {"8->32 via the table", 1, 5, 8, 32, [&](uint32_t v) { return clut[v]; }, true},
        {"8->16 via the lookup", 1, 3, 8, 16,
         [&](uint32_t v) { return argbto16(clut[v]) == 0 ? 1 : argbto16(clut[v]); }, true},
        {"pack 8->4", 1, 0, 8, 4, [](uint32_t v) { return v & 15; }, false},
        {"unpack 4->8", 0, 1, 4, 8, [](uint32_t v) { return v; }, false},
        {"copy 4", 0, 0, 4, 4, [](uint32_t v) { return v; }, false},
    };
    for (const Case& c : cases) {
        // The destination starts at pixel 3, so even and odd widths end on different halves of a
        // byte in 4-bit rows. Width 1 covers a row that is a single pixel.
        for (int width : {1, 2, 7, 8, 33}) {
            SCOPED_TRACE(std::string(c.name) + " width " + std::to_string(width));
            // Both buffers are sized for the widest pixel, four bytes, with the start offsets
            // added: at width 33 they hold 140 and 148 bytes. The last four bytes of the
            // destination lie beyond the row in every case, so an overrun lands on 0xA5 and is
            // seen.
            std::vector<uint8_t> source((width + 1) * 4 + 4), dest((width + 3) * 4 + 4, 0xA5);
            // 37 is odd, so the bytes repeat only after 256 steps, more than the buffer holds.
            // Each byte value is therefore unique, and a pixel read from the wrong place rarely
            // passes unnoticed.
            for (size_t i = 0; i < source.size(); ++i)
                source[i] = static_cast<uint8_t>(i * 37 + 11);
            // chooserowconverter wants a destination type rather than a class, hence the call to
            // converteryield: class 1 to class 5 gives 0x7D. It also makes the shape's table the
            // one the converter looks up, which the plain rowconverter call does not do.
            RowConverter convert = c.lookup ? chooserowconverter(block, converteryield(c.from, c.to), true)
                                            : rowconverter(c.from, c.to, true);
            ASSERT_NE(convert, nullptr);
            const std::vector<uint8_t> before = dest;
            convert(source.data(), 1, dest.data(), 3, width); // odd starts on both sides
            for (int i = 0; i < width + 3; ++i) {
                // Destination pixel 3 comes from source pixel 1, so pixel `i` is compared with
                // source pixel i - 2. Pixels 0 to 2 must keep their old value. That matters most
                // in 4-bit rows, where pixel 2 shares a byte with the first pixel written.
                const uint32_t got = read_px(dest, c.tobits, i);
                const uint32_t want =
                    i < 3 ? read_px(before, c.tobits, i) : c.rule(read_px(source, c.frombits, i - 3 + 1));
                ASSERT_EQ(got, want) << "pixel " << i;
            }
            // Nothing past the row changes.
            const size_t last = (static_cast<size_t>(width + 3) * c.tobits + 7) / 8;
            // `last` is rounded up to a whole byte. A 4-bit row of width 2 ends after 5 pixels, or
            // 20 bits, so checking starts at byte 3 and the spare half of byte 2 is left out.
            for (size_t b = last; b < dest.size(); ++b)
                ASSERT_EQ(dest[b], 0xA5) << "byte " << b;
        }
    }
}

TEST_F(Shapes, ColourTablesInEveryForm) {
    // Each row is one stored entry and the colour it must give. Stored words are low byte first,
    // so {0x00, 0xF8} is 0xF800, and its 31 of 31 widens to a full 255. A 6-bit 32 becomes 32 *
    // 255 / 63, rounded to 130 or 0x82. The forms with alpha keep a 16-bit colour in the low half
    // and alpha in the top byte.
    struct Case {
        uint8_t type;
        std::vector<uint8_t> entry; // entry 0 as stored
        uint32_t argb;
    } cases[] = {
        {CLUT_RGB8, {0x10, 0x80, 0xFF}, 0xFF1080FF},
        {CLUT_RGB6, {63, 32, 0}, 0xFFFF8200},
        {CLUT_16, {0x00, 0xF8}, 0xFFFF0000},
        {CLUT_15, {0x1F, 0x00}, 0xFF0000FF},
        {CLUT_15SWAPPED, {0x1F, 0x00}, 0xFFFF0000},
        {CLUT_ARGB, {0x44, 0x33, 0x22, 0x11}, 0x11223344},
        {CLUT_16A, {0xE0, 0x07, 0x00, 0x80}, 0x8000FF00},
        {CLUT_15A, {0xE0, 0x03, 0x00, 0x40}, 0x4000FF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        ShapeSpec one = spec("A", 0x7B, 1, 1);
        one.data = {0};
        one.cluttype = c.type;
        one.clutentries = 1;
        one.clut = c.entry;
        const uint8_t* file = in_block(writeshapefile({one}));
        const uint8_t* shape = shapepointer(file, 0);
        uint32_t out[256];
        // The filler shows that getclutptr writes all 256 slots: entries after the only stored one
        // must come back as 0, not as the filler.
        std::fill_n(out, 256, 0xDEADBEEF);
        getclutptr(shape, out);
        EXPECT_EQ(out[0], c.argb);
        EXPECT_EQ(out[1], 0u);
        EXPECT_EQ(out[255], 0u);
        uint16_t out16[256];
        getclut16ptr(shape, out16);
        EXPECT_EQ(out16[0], argbto16(c.argb));
        uint32_t out16a[256];
        getclut16aptr(shape, out16a);
        // Just the alpha is compared here; the colour half of these words is not checked.
        EXPECT_EQ(out16a[0] & 0xFF000000u, c.argb & 0xFF000000u);
    }
    // A table claiming more than 256 entries, and more than its block holds.
    ShapeSpec big = spec("B", 0x7B, 1, 1);
    big.data = {0};
    big.cluttype = CLUT_ARGB;
    big.clutentries = 300;
    // Twenty entries are stored although 300 are claimed, so the limit must come from the block's
    // size as well as from the 256 slots.
    big.clut.assign(20 * 4, 0x77);
    const uint8_t* file = in_block(writeshapefile({big}));
    uint32_t out[257];
    // One slot more than a table can fill. It is a guard: following the claimed 300 entries would
    // overwrite it.
    out[256] = 0x12345678;
    getclutptr(shapepointer(file, 0), out);
    EXPECT_EQ(out[19], 0x77777777u);
    EXPECT_EQ(out[21], 0u); // beyond the block
    EXPECT_EQ(out[256], 0x12345678u);
    // No table: the library palette.
    ShapeSpec plain = spec("C", 0x7B, 1, 1);
    plain.data = {0};
    const uint8_t* none = in_block(writeshapefile({plain}));
    // `out` still holds the 0x77 entries of the table before, so a match with the palette means
    // the slots were really rewritten.
    getclutptr(shapepointer(none, 0), out);
    EXPECT_EQ(out[7], libpalettecolour(7));
    // The six conversions.
    const uint8_t six[6] = {63, 0, 32, 0, 63, 63};
    // The counts passed to these calls are entries of three bytes, so 2 covers all six. Going up
    // and back must lose nothing: 32 becomes 130, and 130 comes back as 32.
    uint8_t eight[6], back[6];
    clut6to8(six, eight, 2);
    EXPECT_EQ(std::vector<uint8_t>(eight, eight + 6), (std::vector<uint8_t>{255, 0, 130, 0, 255, 255}));
    clut8to6(eight, back, 2);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 6), std::vector<uint8_t>(six, six + 6));
    uint32_t words[256];
    std::vector<uint8_t> rgb(256 * 3, 0x80);
    clut8tobgra(rgb.data(), words, 256);
    EXPECT_EQ(words[0], 0xFF808080u);
    EXPECT_EQ(words[255], 0x00808080u); // entry 255 transparent
    clut6tobgra(six, words, 2);
    EXPECT_EQ(words[0], 0xFFFF0082u);
    clutbgrato8(words, eight, 1);
    EXPECT_EQ(std::vector<uint8_t>(eight, eight + 3), (std::vector<uint8_t>{255, 0, 130}));
    clutbgrato6(words, back, 1);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 3), (std::vector<uint8_t>{63, 0, 32}));
}

TEST_F(Shapes, WholeShapeConversion) {
    // 4-bit with a table to 24-bit: 4 -> 8 (0x7B), then 8 -> 24 through the table.
    ShapeSpec four = spec("F", 0x7A, 3, 2);
    // Three 4-bit pixels take two bytes a row, low half first: 0x21, 0x03 is 1, 2, 3 and 0x54,
    // 0x06 is 4, 5, 6.
    four.data = {0x21, 0x03, 0x54, 0x06};
    four.cluttype = CLUT_RGB8;
    four.clutentries = 8;
    // Entry i is red i * 30, green i and blue 7, so each channel can be told apart in the result.
    // Pixel value 4 becomes (120, 4, 7).
    for (int i = 0; i < 8; ++i)
        four.clut.insert(four.clut.end(), {static_cast<uint8_t>(i * 30), static_cast<uint8_t>(i), 7});
    const uint8_t* file = in_block(writeshapefile({four}));
    const int32_t free_before = orb::cmn::largestfreemem();
    uint8_t* made = convertshapedepth(shapepointer(file, 0), 0x7F, false, true);
    ASSERT_NE(made, nullptr);
    // The block carries the name of the last step, not of the whole 4-to-24 conversion. Its attach
    // offset is 0 because 24-bit pixels need no table.
    EXPECT_STREQ(orb::cmn::memblockname(made), "8to24");
    EXPECT_EQ(made[0], 0x7F);
    EXPECT_EQ(attachoffset(made), 0);
    const uint8_t expected_index[2][3] = {{1, 2, 3}, {4, 5, 6}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const uint8_t* px = made + 16 + y * 9 + x * 3;
            const int i = expected_index[y][x];
            EXPECT_EQ(px[0], 7);      // blue
            EXPECT_EQ(px[1], i);      // green
            EXPECT_EQ(px[2], i * 30); // red
        }
    // The sentinel behind the rows is intact; a row written one byte too far would be reported.
    const size_t reports_before = reports.size();
    // The second argument is the depth the last step started from, 8 rather than the file's 4, and
    // it is printed in the message.
    EXPECT_TRUE(checkconvertsentinel(made, 8));
    EXPECT_EQ(reports.size(), reports_before);
    // 16 bytes of header and two rows of 9 end at byte 34, which is the first byte of the
    // sentinel. Flipping one bit there imitates a row that ran over.
    made[16 + 2 * 9] ^= 0x01;
    EXPECT_FALSE(checkconvertsentinel(made, 8));
    ASSERT_EQ(reports.size(), reports_before + 1);
    EXPECT_EQ(reports.back(), "convshp - SENTINAL CORRUPTED. 3x2x8->3x2x24\n");
    // Only after this can the two free sizes agree, and they do so only if the 8-bit step in
    // between was released as well.
    orb::cmn::memfree(made);
    EXPECT_EQ(orb::cmn::largestfreemem(), free_before); // the 4-to-8 step was freed
    // A destination with no class is refused before anything is allocated.
    EXPECT_EQ(convertshapedepth(shapepointer(file, 0), 0x79, false, true), nullptr);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), "convertshapedepth - INVALID DESTINATION SHAPE TYPE SPECIFIED ($79)\n");
    EXPECT_EQ(orb::cmn::largestfreemem(), free_before);
}

TEST_F(Shapes, ConversionModesAndTheRemapTable) {
    // A 32-bit shape of a see-through pixel and opaque black into a 16-bit window: converting through
    // a row (mode 0) keeps transparency, converting straight into the window (mode 2) does not.
    ShapeSpec s = spec("K", 0x7D, 2, 1);
    const uint32_t px[2] = {0x3FFFFFFF, 0xFF000000};
    s.data.resize(8);
    std::memcpy(s.data.data(), px, 8);
    const uint8_t* file = in_block(writeshapefile({s}));
    window(4, 1, 16);
    // This is a copy, so changing the mode leaves the library's own settings alone for the second
    // draw, which uses them as they are.
    OpSet through_row = drawopset();
    through_row.mode = 0;
    // The ground is not 0, so reading 0 afterwards means that the draw stored it. A transparent
    // pixel is thus written as 0 here, not skipped.
    fillrect(0, 0, 4, 1, 0x1234);
    movdfl(shapepointer(file, 0), 0, 0, &through_row);
    EXPECT_EQ(readpixel(0, 0), 0u);
    EXPECT_EQ(readpixel(1, 0), 1u);
    fillrect(0, 0, 4, 1, 0x1234);
    movdfl(shapepointer(file, 0), 0, 0, &drawopset());
    EXPECT_EQ(readpixel(0, 0), argbto16(0x3FFFFFFF));
    EXPECT_EQ(readpixel(1, 0), 0u);
    EXPECT_EQ(readpixel(2, 0), 0x1234u);

    // A remapped conversion reads the library palette through the remap table in its first step.
    ShapeSpec e = spec("R", 0x7B, 3, 1);
    e.data = {0, 1, 2};
    const uint8_t* efile = in_block(writeshapefile({e}));
    // The sum wraps at 256, so index 216 maps to 0. The shape uses only 0, 1 and 2, which become
    // palette entries 40, 41 and 42.
    uint8_t remap[256];
    for (int i = 0; i < 256; ++i)
        remap[i] = static_cast<uint8_t>(40 + i);
    setremaptable(remap);
    uint8_t* made = convertshapedepth(shapepointer(efile, 0), 0x78, true, false);
    ASSERT_NE(made, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(made[16 + 2 * i] | made[17 + 2 * i] << 8,
                  static_cast<int>(argbto16(libpalettecolour(40 + i))));
    orb::cmn::memfree(made);
    // The table is still set, but the third argument is now false, so index 0 reads palette entry
    // 0. The flag alone decides whether the table is used.
    made = convertshapedepth(shapepointer(efile, 0), 0x78, false, false);
    EXPECT_EQ(made[16] | made[17] << 8, static_cast<int>(argbto16(libpalettecolour(0))));
    orb::cmn::memfree(made);
    // The fixture does not reset the remap table, so it has to be cleared here or later tests
    // would run with it still set.
    setremaptable(nullptr);
}

// ---- shape files ----

TEST_F(Shapes, RowBytesByType) {
    // The 0x7x types round a row up to whole bytes, the 0x4x types up to an even number. Type 0x79
    // has one bit per pixel, so 9 pixels take 2 bytes. Type 0x40 at width 5 needs 3 bytes and gets
    // 4, and 0x43 at width 3 needs 9 and gets 10.
    struct Case {
        uint8_t type;
        uint16_t width;
        int32_t bytes;
    } cases[] = {{0x7B, 5, 5}, {0x79, 9, 2}, {0x7A, 3, 2}, {0x44, 17, 4}, {0x40, 5, 4},
                 {0x7E, 3, 6}, {0x78, 3, 6}, {0x7F, 3, 9}, {0x7D, 3, 12}, {0x44, 9, 2},
                 {0x40, 3, 2}, {0x41, 3, 4}, {0x42, 3, 6}, {0x43, 3, 10}};
    for (const Case& c : cases) {
        // Only the low byte of the width is filled in, so widths in the table above must stay
        // below 256.
        uint8_t header[16] = {c.type, 0, 0, 0, static_cast<uint8_t>(c.width)};
        EXPECT_EQ(shaperowbytes(header), c.bytes) << std::hex << int{c.type};
    }
    // 0xFB is 0x7B with the top bit set, which marks packed data. Such rows have no fixed size, so
    // the answer is 0 along with a report.
    uint8_t packed[16] = {0xFB, 0, 0, 0, 4};
    EXPECT_EQ(shaperowbytes(packed), 0);
    EXPECT_EQ(reports.back(), "shaperowbytes - PACKED SHAPES NOT SUPPORTED. PACKTYPE fb\n");
}

TEST_F(Shapes, DirectoryWalk) {
    // The widths 1, 2 and 3 tell the shapes apart, which is needed because the first and the last
    // share a name.
    ShapeSpec a = spec("ABCD", 0x7B, 1, 1), b = spec("XY", 0x7B, 2, 1), c = spec("ABCD", 0x7B, 3, 1);
    a.data = {1};
    b.data = {2, 2};
    c.data = {3, 3, 3};
    const uint8_t* file = in_block(writeshapefile({a, b, c}));
    EXPECT_EQ(shapecount(file), 3);
    EXPECT_EQ(reinterpret_cast<const ShapeHeader*>(locateshape(file, "ABCD"))->width, 3); // the later one
    EXPECT_EQ(reinterpret_cast<const ShapeHeader*>(locateshape(file, "XY"))->width, 2);
    char name[4];
    ASSERT_EQ(shapename(file, 1, name), 1);
    // Short names are padded with spaces to four characters and no end mark follows, so the string
    // is built with an explicit length.
    EXPECT_EQ(std::string(name, 4), "XY  ");
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(locateshapequiet(file, "NONE"), nullptr);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(locateshape(file, "NONE"), nullptr);
    EXPECT_EQ(reports.back(), "locateshape - 'NONE' SHAPE NOT FOUND IN 'shapes'\n");
    reports.clear();
    EXPECT_EQ(shapepointer(file, 3), nullptr);
    EXPECT_TRUE(reports.empty()); // index n: none, silently
    // The message names shapename although shapepointer was called, and "available" is the last
    // valid index, 2, not the count of 3. Index 3 itself is silent in shapepointer but is reported
    // by shapename.
    EXPECT_EQ(shapepointer(file, 1000001), nullptr);
    EXPECT_EQ(reports.back(), "shapename - INVALID SHAPE NUMBER\n requested: 1000001, available: 2\n");
    EXPECT_EQ(shapename(file, 3, name), 0);
    EXPECT_EQ(reports.back(), "shapename - INVALID SHAPE NUMBER\n requested: 3, available: 2\n");

    std::vector<uint8_t> bad = writeshapefile({a});
    std::memcpy(bad.data(), "XYZW", 4);
    const uint8_t* badfile = in_block(bad);
    reports.clear();
    EXPECT_EQ(shapecount(badfile), 1); // reported, and the count read anyway
    EXPECT_EQ(shapepointer(badfile, 0), nullptr);
    EXPECT_EQ(shapename(badfile, 0, name), 0);
    ASSERT_EQ(reports.size(), 3u);
    const char* callers[3] = {"shapecount", "shapepointer", "shapename"};
    for (int i = 0; i < 3; ++i) {
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. The address in the middle differs from run to run, which is why the text before
        // and after it is checked separately.
        EXPECT_EQ(reports[i].rfind(std::string(callers[i]) + " - UNRECOGNIZED SHAPE SIGNATURE AT 0x", 0), 0u);
        EXPECT_NE(reports[i].find(".\nFOUND XYZW. SIGNATURE SHOULD BE SHPx\n"), std::string::npos);
    }
}

TEST_F(Shapes, DamagedFilesAreNotFollowedOutside) {
    ShapeSpec a = spec("A", 0x7B, 4, 4);
    a.data.assign(16, 9);
    a.cluttype = CLUT_RGB8;
    a.clutentries = 2;
    a.clut.assign(6, 1);
    // The file has a 16-byte header with the count at byte 8, then 8-byte directory entries with
    // the offset in their second half. Entry 1 starts at 24, so bytes 28 and 29 turn its offset
    // into 0xFFF0, or 65520. Bytes 8 and 9 make the count 0x03E8, or 1000.
    std::vector<uint8_t> bytes = writeshapefile({a, a});
    // Entry 1 points past the end; the count claims a thousand entries.
    bytes[16 + 8 + 4] = 0xF0;
    bytes[16 + 8 + 5] = 0xFF;
    bytes[8] = 0xE8;
    bytes[9] = 0x03;
    const uint8_t* file = in_block(bytes);
    EXPECT_NE(shapepointer(file, 0), nullptr);
    EXPECT_EQ(shapepointer(file, 1), nullptr);
    EXPECT_EQ(shapepointer(file, 999), nullptr);
    EXPECT_EQ(locateshapequiet(file, "Z"), nullptr);
    // A chain that points back at itself ends.
    std::vector<uint8_t> loop = writeshapefile({a});
    // With one directory entry the shape starts at 24. Its header and its 4x4 pixels take 16 bytes
    // each, so the table is at 56, and the link of -32 leads back to 24. The search for a table
    // must stop although each link is valid in itself.
    const size_t shape_at = 16 + 8;
    const size_t clut_at = shape_at + 16 + 16;
    loop[clut_at] = 0x7B; // no longer a table, and it links back to the shape
    setattachoffset(loop.data() + clut_at, -32);
    const uint8_t* looped = in_block(loop);
    EXPECT_EQ(getshapeclut(shapepointer(looped, 0)), nullptr);
    // Rows that run past the block are not drawn.
    std::vector<uint8_t> tall = writeshapefile({a});
    // Byte 6 is the low byte of the height. 200 rows of 4 bytes need 800 bytes, far more than the
    // block has. The shape is then left out altogether: its first rows do exist and hold 9, yet
    // the pixel stays 0.
    tall[shape_at + 6] = 200;
    const uint8_t* cut = in_block(tall);
    window(8, 8, 8);
    blitshape(shapepointer(cut, 0), 0, 0);
    EXPECT_EQ(readpixel(0, 0), 0u);
}

// ---- drawing ----

TEST_F(Shapes, EightBitShapesInASixteenBitWindow) {
    ShapeSpec with = spec("W", 0x7B, 2, 1), without = spec("N", 0x7B, 2, 1);
    // Both shapes hold the same indices and differ only in having a table, so any difference in
    // colour comes from where it was looked up.
    with.data = without.data = {1, 5};
    with.cluttype = CLUT_RGB8;
    with.clutentries = 6;
    with.clut.assign(18, 0);
    with.clut[3] = 0xFF;  // entry 1 red
    with.clut[17] = 0xFF; // entry 5 blue
    const uint8_t* file = in_block(writeshapefile({with, without}));
    window(4, 2, 16);
    blitshape(locateshape(file, "W"), 0, 0);
    blitshape(locateshape(file, "N"), 2, 1);
    EXPECT_EQ(readpixel(0, 0), 0xF800u);
    EXPECT_EQ(readpixel(1, 0), 0x001Fu);
    EXPECT_EQ(readpixel(2, 1), argbto16(libpalettecolour(1)));
    EXPECT_EQ(readpixel(3, 1), argbto16(libpalettecolour(5)));
}

TEST_F(Shapes, PackedShapesDrawLikeTheirRows) {
    ShapeSpec plain = spec("P", 0x78, 5, 3);
    // Pixel i has i * 17 as its low byte and i & 3 as its high byte, so neighbours differ and
    // pixel 1 is 0x0111.
    for (int i = 0; i < 15; ++i) {
        plain.data.push_back(static_cast<uint8_t>(i * 17));
        plain.data.push_back(static_cast<uint8_t>(i & 3));
    }
    ShapeSpec packed = plain;
    // The copy keeps size and type; the new name lets locateshape tell the two apart in one file.
    packed.name = "Q";
    packed.data = assetgen::pack_lz(plain.data);
    packed.packed = true;
    const uint8_t* file = in_block(writeshapefile({plain, packed}));
    window(12, 4, 16);
    const int32_t free_before = orb::cmn::largestfreemem();
    blitshape(locateshape(file, "P"), 0, 0);
    blitshape(locateshape(file, "Q"), 6, 0);
    EXPECT_EQ(orb::cmn::largestfreemem(), free_before); // the unpacked copy was freed
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(readpixel(x + 6, y), readpixel(x, y)) << x << "," << y;
    // Ties the comparison to a known value. Without it, two draws that were wrong in the same way
    // would still agree.
    EXPECT_EQ(readpixel(1, 0), 0x0111u);
    // The unpacked copy carries the packed shape's table.
    ShapeSpec tabled = packed;
    tabled.type = 0x7B;
    tabled.width = 4;
    tabled.height = 1;
    tabled.data = assetgen::pack_lz({2, 2, 2, 2});
    tabled.cluttype = CLUT_RGB8;
    tabled.clutentries = 3;
    // All four pixels are index 2, whose entry is pure green, so the draw must give 0x07E0. Index
    // 2 would hardly look like that without the table.
    tabled.clut = {0, 0, 0, 0, 0, 0, 0, 255, 0};
    const uint8_t* tfile = in_block(writeshapefile({tabled}));
    // The unpacked copy belongs to the caller and is freed at the end of the test. The draw below
    // starts from the packed shape again, not from this copy.
    const uint8_t* unpacked = unshp(shapepointer(tfile, 0));
    ASSERT_NE(unpacked, nullptr);
    const uint8_t* clut = getshapeclut(unpacked);
    ASSERT_NE(clut, nullptr);
    EXPECT_EQ(clut[0], CLUT_RGB8);
    blitshape(shapepointer(tfile, 0), 0, 3);
    EXPECT_EQ(readpixel(0, 3), 0x07E0u);
    orb::cmn::memfree(const_cast<uint8_t*>(unpacked));
}

TEST_F(Shapes, ClippedDrawsMatchAPerPixelReference) {
    // A 7x5 4-bit shape drawn across each edge of a clip with odd sides, into 4- and 8-bit windows.
    ShapeSpec s = spec("C", 0x7A, 7, 5);
    // A row of seven 4-bit pixels takes four bytes, so the eighth, unused half is filled as well.
    // The values run from 1 to 15 and never reach 0, which keeps drawn pixels apart from the
    // cleared window.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; x += 2)
            s.data.push_back(static_cast<uint8_t>((1 + (x + y) % 15) | (1 + (x + 1 + y) % 15) << 4));
    const uint8_t* file = in_block(writeshapefile({s}));
    const uint8_t* shape = shapepointer(file, 0);
    auto value = [](int x, int y) { return static_cast<uint32_t>(1 + (x + y) % 15); };
    for (int bpp : {4, 8}) {
        // The places cross the left, right, top and bottom edge of the clip in turn, and the last
        // lies wholly outside. At (4, -3) only the shape's bottom row shows, at window row 1.
        for (const auto& at : std::vector<std::pair<int, int>>{{-2, 3}, {9, 1}, {4, -3}, {3, 8}, {30, 30}}) {
            SCOPED_TRACE(std::to_string(bpp) + " bits at " + std::to_string(at.first) + "," +
                         std::to_string(at.second));
            WindowDesc* w = window(13, 11, bpp);
            // The right and bottom sides are exclusive: columns 1 to 11 and rows 1 to 9 can be
            // drawn.
            setwindowclip(&activewindow(), 1, 1, 12, 10);
            const int32_t free_before = orb::cmn::largestfreemem();
            blitshape(shape, at.first, at.second);
            EXPECT_EQ(orb::cmn::largestfreemem(), free_before);
            // The clip is lifted before reading, because the comparison covers the whole window,
            // including the border that had to stay 0.
            resetwindowclip(&activewindow());
            for (int y = 0; y < 11; ++y)
                for (int x = 0; x < 13; ++x) {
                    const int sx = x - at.first, sy = y - at.second;
                    const bool drawn =
                        x >= 1 && x < 12 && y >= 1 && y < 10 && sx >= 0 && sx < 7 && sy >= 0 && sy < 5;
                    ASSERT_EQ(readpixel(x, y), drawn ? value(sx, sy) : 0u) << x << "," << y;
                }
            disposewindow(w);
        }
    }
}

TEST_F(Shapes, GrabsRecordWhereTheyTookTheirRows) {
    window(8, 8, 16);
    writepixel(3, 2, 0x1234);
    writepixel(4, 3, 0x4321);
    ShapeSpec s = spec("G", 0x78, 2, 2);
    s.data.assign(8, 0);
    s.centrex = 1;
    s.centrey = 1;
    uint8_t* file = in_block(writeshapefile({s}));
    uint8_t* shape = const_cast<uint8_t*>(shapepointer(file, 0));
    // The point given is where the shape's centre goes. With the centre at (1, 1), the rows start
    // at (3, 2), and that corner is what the shape records. Its first pixel is then window pixel
    // (3, 2) and its last is (4, 3).
    grabshapecentre(shape, 4, 3);
    EXPECT_EQ(shapexpos(shape), 3);
    EXPECT_EQ(shapeypos(shape), 2);
    uint16_t px[4];
    std::memcpy(px, shape + 16, 8);
    EXPECT_EQ(px[0], 0x1234);
    EXPECT_EQ(px[3], 0x4321);
    // Drawn back at the recorded place.
    fillrect(0, 0, 8, 8, 0);
    blitshapepos(shape);
    EXPECT_EQ(readpixel(3, 2), 0x1234u);
    EXPECT_EQ(readpixel(4, 3), 0x4321u);
}

// ---- the contact sheet ----

// A cut stone: `t` 0..1 over the tile, from its rim to a highlight, and its colours along a ramp of two
// hues per variant.
constexpr int TILE_W = 28, TILE_H = 20;
// The larger of a straight-edged and a round distance gives the outline of the stone. Body and
// glint are never negative, so the result is at least 0.12, even in the corners. At (14, 10),
// where the contact sheet is sampled, the body is about 0.82 and the result about 0.69.
double stone(int x, int y) {
    const double dx = (x - 12.5) / 13.0, dy = (y - 8.5) / 10.0;
    const double facet = std::max(std::abs(dx) * 0.9 + std::abs(dy) * 0.5, std::hypot(dx, dy) * 0.85);
    const double body = std::clamp(1.0 - facet, 0.0, 1.0);
    const double glint = std::exp(-((x - 9) * (x - 9) + (y - 5) * (y - 5)) / 6.0);
    return std::clamp(0.12 + body * 0.7 + glint * 0.3, 0.0, 1.0);
}
// Mixes the two ends channel by channel and always returns an opaque colour. `t` must lie in 0..1,
// or a channel could spill into its neighbour. For variant 0 at 0.5, red goes from 58 to 255 and
// gives 156.5, rounded to 157.
uint32_t ramp(int variant, double t) {
    static const uint32_t ends[8][2] = {{0x3A0818, 0xFF7AA0}, {0x082A3A, 0x7AE6FF}, {0x1A3A08, 0xC8FF7A},
                                        {0x3A2A08, 0xFFD27A}, {0x24083A, 0xC87AFF}, {0x083A2A, 0x7AFFC8},
                                        {0x3A1408, 0xFFA05A}, {0x10183A, 0x8AA8FF}};
    const uint32_t a = ends[variant % 8][0], b = ends[variant % 8][1];
    uint32_t out = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        const double lo = (a >> (8 * c)) & 0xFF, hi = (b >> (8 * c)) & 0xFF;
        out |= static_cast<uint32_t>(std::lround(lo + (hi - lo) * t)) << (8 * c);
    }
    return out;
}
uint32_t r8(uint32_t c) {
    return c >> 16 & 0xFF;
}
uint32_t g8(uint32_t c) {
    return c >> 8 & 0xFF;
}
uint32_t b8(uint32_t c) {
    return c & 0xFF;
}
// Drops the low bits without rounding: 0xFF7AA0 becomes 31, 30 and 20, or 0xFBD4.
uint32_t as565(uint32_t c) {
    return (r8(c) >> 3) << 11 | (g8(c) >> 2) << 5 | b8(c) >> 3;
}
// The top bit stays 0. Pixel formats that use it to mark a visible pixel have it added by the
// caller.
uint32_t as555(uint32_t c) {
    return (r8(c) >> 3) << 10 | (g8(c) >> 3) << 5 | b8(c) >> 3;
}

// The palette ramps run from bright to dark, so a larger `t` gives a smaller index. For variant 2
// and t = 0.695 this is 32 + 32 + 15 - 10 = 69. Twelve ramps of 16 keep the result within 32 to
// 223.
uint8_t eight_bit_index(int variant, double t) {
    return static_cast<uint8_t>(32 + variant % 12 * 16 + 15 - std::lround(t * 15));
}

// A tile of a pixel type (indexed types carry a 16- or 255-entry table of their ramp), or an 8-bit tile
// whose ramp is kept in the given table type.
ShapeSpec stone_tile(uint8_t type, uint8_t cluttype, int variant) {
    ShapeSpec s = spec("T", type, TILE_W, TILE_H);
    // This header exists only so that shaperowbytes can work out the row size, with whatever
    // padding the type needs.
    uint8_t header[16] = {type, 0, 0, 0, TILE_W, 0, TILE_H};
    const int rowbytes = shaperowbytes(header);
    s.data.assign(static_cast<size_t>(rowbytes) * TILE_H, 0);
    const int bits = shapebpp(type);
    const int levels = bits == 4 ? 16 : 256;
    for (int y = 0; y < TILE_H; ++y)
        for (int x = 0; x < TILE_W; ++x) {
            const double t = stone(x, y);
            const uint32_t c = ramp(variant, t);
            uint8_t* row = s.data.data() + y * rowbytes;
            const auto level = static_cast<uint32_t>(std::lround(t * (levels - 1)));
            uint32_t v = 0;
            // Cases that end in `continue` have stored their pixel already and go on to the next
            // one. Those that end in `break` leave a 16-bit value in `v` for the two-byte store
            // below the switch.
            switch (type) {
            case 0x7A:
            case 0x40:
                // Two pixels share the byte, so the second is added to the first; this relies on
                // the data having been filled with 0.
                row[x / 2] |= static_cast<uint8_t>(level << (x % 2 * 4));
                continue;
            case 0x7B:
            case 0x41:
                row[x] = eight_bit_index(variant, t);
                continue;
            case 0x7E:
                // The top bit marks the pixel as visible, as the 15-bit converters do.
                v = 0x8000 | as555(c);
                break;
            case 0x78:
                v = as565(c);
                break;
            case 0x6D:
                v = 0xF000 | (r8(c) >> 4) << 8 | (g8(c) >> 4) << 4 | b8(c) >> 4;
                break;
            case 0x42:
                v = 0x8000 | (b8(c) >> 3) << 10 | (g8(c) >> 3) << 5 | r8(c) >> 3;
                break;
            case 0x7F:
            case 0x43:
                row[3 * x] = static_cast<uint8_t>(b8(c));
                row[3 * x + 1] = static_cast<uint8_t>(g8(c));
                row[3 * x + 2] = static_cast<uint8_t>(r8(c));
                continue;
            default:
                std::memcpy(row + 4 * x, &c, 4);
                continue;
            }
            row[2 * x] = static_cast<uint8_t>(v);
            row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        }
    if (bits <= 8) {
        s.cluttype = cluttype;
        s.clutentries = static_cast<uint16_t>(levels);
        for (int i = 0; i < levels; ++i) {
            // 8-bit tiles use one of the library palette's ramps, so they read as stones in an 8-bit
            // window too; their table holds the tile's own colours at those entries.
            const int in_ramp = i - 32 - variant % 12 * 16;
            // This undoes eight_bit_index: for variant 2, index 69 is place 5 in the ramp and
            // gives level 10/15. Outside the ramp the level would leave 0..1, so those entries are
            // plain black and ramp is not called for them.
            const double level = bits == 4 ? static_cast<double>(i) / 15 : (15 - in_ramp) / 15.0;
            const uint32_t c =
                bits == 8 && (in_ramp < 0 || in_ramp > 15) ? 0xFF000000u : ramp(variant, level);
            std::vector<uint8_t> e;
            uint32_t word = 0;
            switch (cluttype) {
            case CLUT_RGB8:
                e = {static_cast<uint8_t>(r8(c)), static_cast<uint8_t>(g8(c)), static_cast<uint8_t>(b8(c))};
                break;
            case CLUT_RGB6:
                // Scales 0..255 to 0..63 with rounding, so 255 gives 63 and does not run over.
                e = {static_cast<uint8_t>((r8(c) * 63 + 128) / 255),
                     static_cast<uint8_t>((g8(c) * 63 + 128) / 255),
                     static_cast<uint8_t>((b8(c) * 63 + 128) / 255)};
                break;
            case CLUT_16:
                word = as565(c);
                break;
            case CLUT_15:
                word = as555(c);
                break;
            case CLUT_15SWAPPED:
                word = (b8(c) >> 3) << 10 | (g8(c) >> 3) << 5 | r8(c) >> 3;
                break;
            case CLUT_ARGB:
                word = c;
                break;
            case CLUT_16A:
                word = 0xFF000000u | as565(c);
                break;
            default:
                word = 0xFF000000u | as555(c);
                break;
            }
            // The two three-byte forms have filled `e` by now. The others left it empty and put
            // their value in `word`, which is stored low byte first in two bytes, or in four when
            // the form has alpha.
            if (e.empty()) {
                const int size =
                    cluttype == CLUT_16 || cluttype == CLUT_15 || cluttype == CLUT_15SWAPPED ? 2 : 4;
                for (int b = 0; b < size; ++b)
                    e.push_back(static_cast<uint8_t>(word >> (8 * b)));
            }
            s.clut.insert(s.clut.end(), e.begin(), e.end());
        }
    }
    return s;
}

// The font-object font with its sheet redrawn for a colouring of the file's flags: 2 outlined (body at
// the text level 9, a ring of the outline level 1 around it), 4 two ramps (body at 15, a shadow one
// pixel down and right in the second ramp's level 7).
std::vector<uint8_t> restyled_object_font(uint8_t colouring) {
    std::vector<uint8_t> file = builtinobjectfont();
    // The flag goes in before the file is read, so `font` is built with the new colouring.
    file[12] |= colouring;
    FontFile font;
    EXPECT_TRUE(readfontfile(file.data(), static_cast<int32_t>(file.size()), "test", &font));
    const int w = font.sheetwidth, h = font.sheetheight;
    // A snapshot of which pixels belong to a letter, taken before the sheet is changed. The loop
    // below writes over the sheet in place, and without the copy it would judge neighbours by
    // levels it had just written.
    std::vector<uint8_t> body(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            body[static_cast<size_t>(y) * w + x] = fontsheetpixel(font, x, y) >= 8;
    // Pixels outside the sheet count as empty, so the neighbour tests need no special case at the
    // edges.
    const auto is_body = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && body[static_cast<size_t>(y) * w + x] != 0;
    };
    // The sheet begins with a 16-byte header, and the rows follow it. Writing through this pointer
    // changes `file` itself, which is what is returned.
    auto* rows = const_cast<uint8_t*>(font.sheet) + 16;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t level = 0;
            if (is_body(x, y))
                level = colouring == 2 ? 9 : 15;
            else if (colouring == 2 &&
                     (is_body(x - 1, y) || is_body(x + 1, y) || is_body(x, y - 1) || is_body(x, y + 1)))
                level = 1;
            else if (colouring == 4 && is_body(x - 1, y - 1))
                level = 7;
            // Font sheets put the earlier pixel in the high half of the byte, the opposite of the
            // 4-bit shapes above. The other half is kept, since it belongs to the neighbouring
            // pixel.
            uint8_t& pair = rows[static_cast<size_t>(y) * font.sheetrowbytes + x / 2];
            pair = (x & 1) != 0 ? static_cast<uint8_t>((pair & 0xF0) | level)
                                : static_cast<uint8_t>((pair & 0x0F) | level << 4);
        }
    return file;
}

// Fills a font object's laid-out quads as a 3D card would: each pixel maps back into its glyph's
// rectangle of the sheet, takes its level's colour times the blend of the corner colours, and is laid
// over `rgb` by the level's alpha.
void fill_quads_as_card(const FontObject* font, const std::vector<FontVertex>& quads,
                        std::vector<uint32_t>& rgb, int w, int h) {
    uint32_t levels[16];
    FONT_texturelevels(font, levels);
    const auto channel = [](uint32_t c, int shift) { return static_cast<float>((c >> shift) & 0xFF); };
    // Corners go round the quad, so a to b is the glyph's width and a to d its height. The quad is
    // treated as a parallelogram: c counts for the bounds and the colours but not for the mapping.
    for (size_t q = 0; q + 3 < quads.size(); q += 4) {
        const FontVertex &a = quads[q], &b = quads[q + 1], &c = quads[q + 2], &d = quads[q + 3];
        const float ex = b.x - a.x, ey = b.y - a.y, fx = d.x - a.x, fy = d.y - a.y;
        // The signed area of the quad. Near zero the mapping has no inverse, and the divisions
        // below would blow up.
        const float det = ex * fy - ey * fx;
        if (std::fabs(det) < 1e-6f)
            continue;
        // The bounds are clamped to the picture, so glyphs partly or wholly outside it write
        // nothing beyond `rgb`.
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x, d.x}))));
        const int x1 = std::min(w, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x, d.x}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y, d.y}))));
        const int y1 = std::min(h, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y, d.y}))));
        for (int py = y0; py < y1; ++py)
            for (int px = x0; px < x1; ++px) {
                const float dx = static_cast<float>(px) + 0.5f - a.x,
                            dy = static_cast<float>(py) + 0.5f - a.y;
                // Solves pixel centre = a + s * (b - a) + t * (d - a) for s and t. The test after
                // it leaves out the value 1, so two quads that share an edge do not both paint the
                // pixels on it.
                const float s = (dx * fy - dy * fx) / det, t = (ex * dy - ey * dx) / det;
                if (s < 0 || s >= 1 || t < 0 || t >= 1)
                    continue;
                const int u = static_cast<int>(a.u + s * (b.u - a.u)),
                          v = static_cast<int>(a.v + t * (d.v - a.v));
                // A one-bit sheet holds only 0 and 1, and multiplying by 15 turns a set pixel into
                // the topmost of the 16 levels.
                const uint32_t level =
                    fontsheetpixel(font->file, u, v) * (font->file.sheetbits == 1 ? 15 : 1);
                if (level == 0)
                    continue;
                const uint32_t colour = levels[level & 15];
                const float alpha = channel(colour, 24) / 255.0f;
                uint32_t& out = rgb[static_cast<size_t>(py) * w + px];
                uint32_t mixed = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    // The four weights always add up to 1; in the middle of the quad each is a
                    // quarter. Dividing by 255 makes the result a factor, so white corners leave
                    // the level's colour as it is.
                    const float corner =
                        ((1 - s) * (1 - t) * channel(a.colour, shift) +
                         s * (1 - t) * channel(b.colour, shift) + s * t * channel(c.colour, shift) +
                         (1 - s) * t * channel(d.colour, shift)) /
                        255.0f;
                    const float value =
                        channel(colour, shift) * corner * alpha + channel(out, shift) * (1 - alpha);
                    mixed |= static_cast<uint32_t>(std::lround(std::clamp(value, 0.0f, 255.0f))) << shift;
                }
                // Stored only after all three channels are done, because each of them still reads
                // the old ground from `out`.
                out = mixed;
            }
    }
}

TEST_F(Shapes, ContactSheetOfEveryTypeAndTableInEveryDepth) {
    struct Tile {
        uint8_t type, clut;
    };
    // The position in this list is also the colour variant of the tile. A table type of 0 is never
    // looked at, since stone_tile builds tables only for types of up to 8 bits.
    const std::vector<Tile> tiles = {
        {0x7A, CLUT_RGB8}, {0x40, CLUT_16},   {0x7B, CLUT_RGB8}, {0x41, CLUT_ARGB}, {0x7E, 0},
        {0x78, 0},         {0x6D, 0},         {0x7F, 0},         {0x43, 0},         {0x7D, 0},
        {0x42, 0},         {0x7B, CLUT_RGB6}, {0x7B, CLUT_16},   {0x7B, CLUT_15},   {0x7B, CLUT_15SWAPPED},
        {0x7B, CLUT_16A},  {0x7B, CLUT_15A},  {0x7B, CLUT_ARGB}, {0x7A, CLUT_15A},  {0x7A, CLUT_RGB6},
    };
    std::vector<ShapeSpec> specs;
    for (size_t i = 0; i < tiles.size(); ++i)
        specs.push_back(stone_tile(tiles[i].type, tiles[i].clut, static_cast<int>(i)));
    const uint8_t* file = in_block(writeshapefile(specs));
    constexpr int W = 164, H = 104, SCALE = 2, GAP = 12;
    const int depths[5] = {8, 15, 16, 24, 32};
    std::vector<uint32_t> sheet(static_cast<size_t>((W * SCALE + GAP) * 5) * (H * SCALE), 0x202020);
    // Five panels of 328 pixels, each followed by a gap of 12, give a width of 1700. The later
    // bands use the same width, so they can simply be appended.
    const int sheet_w = (W * SCALE + GAP) * 5;
    for (int d = 0; d < 5; ++d) {
        SCOPED_TRACE(depths[d]);
        WindowDesc* w = window(W, H, depths[d]);
        fillrect(0, 0, W, H, mapcolour(0xFF59606A));
        // A clip one tile-part inside the window: the grid runs over every edge of it.
        setwindowclip(&activewindow(), 5, 4, W - 5, H - 4);
        // This second fill is held inside the clip, so the lighter ground remains as a frame and
        // shows any draw that leaves the clip.
        fillrect(0, 0, W, H, mapcolour(0xFF181C24));
        reports.clear();
        for (size_t i = 0; i < tiles.size(); ++i) {
            // The first column starts at x = -9 and the first row at y = -7, so they are cut by
            // the clip. The other twelve tiles lie inside it; the last covers 127 to 155 by 77 to
            // 97.
            const int x = -9 + static_cast<int>(i % 5) * 34, y = -7 + static_cast<int>(i / 5) * 28;
            blitshape(shapepointer(file, static_cast<int32_t>(i)), x, y);
            // Tiles wholly inside the clip show their stone's colour at its middle; indices drawn into an
            // 8-bit window stay indices of the library palette.
            const bool indexed = shapebpp(tiles[i].type) <= 8;
            if (x >= 5 && y >= 4 && x + TILE_W <= W - 5 && y + TILE_H <= H - 4 &&
                !(indexed && depths[d] == 8)) {
                const uint32_t want = ramp(static_cast<int>(i), stone(14, 10));
                const uint32_t got = getargb(readpixel(x + 14, y + 10));
                // An 8-bit window can only offer the nearest palette colour, hence the wide
                // margin. At other depths the error comes from dropped bits and from the steps of
                // a table; a 4-bit channel alone can be 15 off.
                const int tolerance = depths[d] == 8 ? 80 : 20;
                for (int c = 0; c < 3; ++c)
                    EXPECT_LE(std::abs(static_cast<int>((got >> (8 * c)) & 0xFF) -
                                       static_cast<int>((want >> (8 * c)) & 0xFF)),
                              tolerance)
                        << "tile " << i << " channel " << c << std::hex << " got " << got << " want " << want;
            }
        }
        // front() is evaluated only when the check fails, which is when the list has something in
        // it.
        EXPECT_TRUE(reports.empty()) << reports.front();
        resetwindowclip(&activewindow());
        // Each window pixel becomes a 2x2 square, and its alpha is removed because the sheet holds
        // plain RGB.
        for (int y = 0; y < H * SCALE; ++y)
            for (int x = 0; x < W * SCALE; ++x)
                sheet[static_cast<size_t>(y) * sheet_w + d * (W * SCALE + GAP) + x] =
                    getargb(readpixel(x / SCALE, y / SCALE)) & 0xFFFFFF;
        disposewindow(w);
    }
    // Below: both built-in fonts in an 8- and a 16-bit window, plain and blended, with tab stops and the
    // box of a missing glyph.
    constexpr int TW = 420, TH = 60;
    std::vector<uint32_t> text_rows(static_cast<size_t>(sheet_w) * (TH * SCALE + GAP), 0x202020);
    const int32_t stops[3] = {120, 200, 300};
    for (int d = 0; d < 2; ++d) {
        WindowDesc* w = window(TW, TH, d == 0 ? 8 : 16);
        fillrect(0, 0, TW, TH, mapcolour(0xFF141A26));
        inittextstate();
        settabstops(3, stops);
        setmissingglyphbox(1);
        const std::vector<uint8_t>& plain = builtintextfont();
        const std::vector<uint8_t>& soft = builtinobjectfont();
        ASSERT_EQ(setfontsized(plain.data(), static_cast<int32_t>(plain.size())), 1);
        // In the 8-bit window colours are given as palette indices, in the 16-bit one as mapped
        // ARGB values. 44 and 214 lie in the first and the last of the ramps that eight_bit_index
        // uses.
        textcolour(d == 0 ? 255u : mapcolour(0xFFF0E6C8), 0);
        fortextat("Library text\tTabs at\t200 and\t300", 4, 4);
        textcolour(d == 0 ? 44u : mapcolour(0xFF7AE6FF), 0);
        // A hex escape takes in every hex digit that follows it, so each one here is followed by a
        // bracket, a backslash, a space or the closing quote. A letter such as A typed straight
        // after one would change the character.
        fortextat("Missing: [\x90] Symbols: \x81\x82\x83\x84\x85\x86\x87\x88 \x89\x8D\x8D\x8A", 4, 16);
        ASSERT_EQ(setfontsized(soft.data(), static_cast<int32_t>(soft.size())), 1);
        textcolour(d == 0 ? 255u : mapcolour(0xFFFFD27A), d == 0 ? 0u : mapcolour(0xFF141A26));
        settextblend(1);
        fortextat("Blended soft edges: The quick brown fox", 4, 30);
        settextblend(0);
        textcolour(d == 0 ? 214u : mapcolour(0xFFC87AFF), d == 0 ? 0u : mapcolour(0xFF141A26));
        fortextat("Levels over the ground: 0123456789 {}", 4, 44);
        // Text state is set up and released once per window, before that window is disposed of.
        releasetextstate();
        for (int y = 0; y < TH * SCALE; ++y)
            for (int x = 0; x < TW * SCALE && d * (TW * SCALE + GAP) + x < sheet_w; ++x)
                text_rows[static_cast<size_t>(y + GAP) * sheet_w + d * (TW * SCALE + GAP) + x] =
                    getargb(readpixel(x / SCALE, y / SCALE)) & 0xFFFFFF;
        disposewindow(w);
    }
    sheet.insert(sheet.end(), text_rows.begin(), text_rows.end());
    // Last: font objects. Left, the PC driver's draw of a plain, an outlined and a two-ramp font into a
    // 16-bit window (each glyph unscaled at its laid-out place); right, the same objects sheared, scaled
    // and with coloured corners, their quads filled as a 3D card would.
    constexpr int FW = 420, FH = 92;
    std::vector<uint32_t> object_rows(static_cast<size_t>(sheet_w) * (FH * SCALE + GAP), 0x202020);
    const std::vector<uint8_t> outlined = restyled_object_font(2), ramped = restyled_object_font(4);
    FontObject* fonts[3] = {FONT_setfont(builtinobjectfont().data()), FONT_setfont(outlined.data()),
                            FONT_setfont(ramped.data())};
    ASSERT_TRUE(fonts[0] != nullptr && fonts[1] != nullptr && fonts[2] != nullptr);
    FONT_setattribute(fonts[0], 8, static_cast<int32_t>(0xFFF0E6C8));
    FONT_setattribute(fonts[1], 8, static_cast<int32_t>(0xFFFFFFFF));
    FONT_setattribute(fonts[1], 10, static_cast<int32_t>(0xFF2050C0));
    FONT_setattribute(fonts[2], 8, static_cast<int32_t>(0xFFFFE27A));
    FONT_setattribute(fonts[2], 11, static_cast<int32_t>(0xFFC03020));
    const char* lines[3] = {"Font object, plain: Harbour Hawks 12.7 (79)",
                            "Outlined: Plains Magpies 9.11 (65)",
                            "Two ramps, a shadow: Round 7, Saturday 2:10pm"};
    WindowDesc* fw = window(FW, FH, 16);
    fillrect(0, 0, FW, FH, mapcolour(0xFF141A26));
    // These draws must come before the shear and scale settings below, which change the same font
    // objects.
    for (int i = 0; i < 3; ++i)
        FONTdrawtext(fonts[i], 6, 8 + 14.0f * static_cast<float>(i), 0, lines[i]);
    EXPECT_TRUE(reports.empty()) << reports.front();
    // The same ground colour as the window on the left, without alpha, so the two halves can be
    // compared by eye.
    std::vector<uint32_t> card(static_cast<size_t>(FW) * FH, 0x141A26);
    FontObject* cornered = FONT_setfont(builtinobjectfont().data());
    ASSERT_NE(cornered, nullptr);
    // These values are fixed point with 0x10000 as 1: 0x4000 is 0.25, 0x18000 is 1.5, and -0x3000
    // leans back by 0.1875.
    FONT_setattribute(fonts[0], 1, 0x4000);  // shear a quarter
    FONT_setattribute(fonts[1], 2, 0x18000); // one and a half wide
    FONT_setattribute(fonts[1], 3, 0x18000); // and high
    FONT_setattribute(fonts[2], 1, -0x3000); // leaning back
    FONT_setattribute(cornered, 2, 0x20000);
    FONT_setattribute(cornered, 3, 0x20000);
    FONT_setattribute(cornered, 13, static_cast<int32_t>(0xFFFF6060));
    FONT_setattribute(cornered, 14, static_cast<int32_t>(0xFFFFFF60));
    FONT_setattribute(cornered, 15, static_cast<int32_t>(0xFF60FF60));
    FONT_setattribute(cornered, 16, static_cast<int32_t>(0xFF60A0FF));
    FontObject* card_fonts[4] = {fonts[0], fonts[1], fonts[2], cornered};
    const char* card_lines[4] = {"Sheared a quarter: Harbour Hawks", "Scaled 1.5, outlined: Magpies",
                                 "Two ramps leaning back", "Corners: GOAL!"};
    const float card_y[4] = {4, 18, 38, 54};
    for (int i = 0; i < 4; ++i) {
        float pen = 0;
        fill_quads_as_card(card_fonts[i], FONT_layout(card_fonts[i], 6, card_y[i], 0, card_lines[i], &pen),
                           card, FW, FH);
        // The text starts at 6, so a pen beyond 100 shows that the layout really moved along the
        // line, even if nobody looks at the picture.
        EXPECT_GT(pen, 100);
    }
    FONT_free(cornered);
    // Fills both halves in one pass: the window on the left and the card picture from x = 852 on,
    // each enlarged twofold, below a gap of 12 rows.
    for (int y = 0; y < FH * SCALE; ++y)
        for (int x = 0; x < FW * SCALE; ++x) {
            object_rows[static_cast<size_t>(y + GAP) * sheet_w + x] =
                getargb(readpixel(x / SCALE, y / SCALE)) & 0xFFFFFF;
            object_rows[static_cast<size_t>(y + GAP) * sheet_w + FW * SCALE + GAP + x] =
                card[static_cast<size_t>(y / SCALE) * FW + static_cast<size_t>(x / SCALE)];
        }
    disposewindow(fw);
    for (FontObject* f : fonts)
        FONT_free(f);
    sheet.insert(sheet.end(), object_rows.begin(), object_rows.end());
    const std::string folder = orbtest::bin_dir() + "/screenshots";
    std::filesystem::create_directories(folder);
    // The height must match the bands appended above: 208 rows of tiles, 132 of text and 196 of
    // font objects, 536 in all. If a band changes size, this sum has to change with it.
    EXPECT_TRUE(orbtest::write_png(folder + "/library_shapes.png", static_cast<uint32_t>(sheet_w),
                                   H * SCALE + TH * SCALE + GAP + FH * SCALE + GAP, sheet));
}

} // namespace
