/*
 * Checks the library's 256-entry palette, the colour conversions and the pixel access at different
 * window depths. Palette calls work on one shared table; getargb, mapcolour and the pixel calls
 * depend on the active window, so tests make and activate a small one first. Aborts are caught as
 * texts, and the fixture resets the palette, the windows and the memory pool around each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmn/abort.h"
#include "cmn/cpu.h"
#include "cmn/mem.h"
#include "win/palette.h"
#include "win/window.h"

namespace {

using namespace orb::win;

std::vector<std::string> reports;
int32_t keep_report(const char* text) {
    reports.emplace_back(text);
    return 0; // cancel: the call returns to its caller
}

class Palette : public testing::Test {
protected:
    void SetUp() override {
        orb::cmn::resetabort();
        orb::cmn::abortfilter = keep_report;
        reports.clear();
        resetlibpalette();
        ASSERT_NE(orb::cmn::initmem(1 << 20), 0u);
        initrow(nullptr, 0);
    }
    void TearDown() override {
        resetwindows();
        orb::cmn::freemempool();
        resetlibpalette();
        orb::cmn::resetabort();
    }
    static uint32_t rgb(int index) { return libpalettecolour(static_cast<uint32_t>(index)) & 0xFFFFFF; }
    // The calls that follow act on the window activated here. It is filled with 0 because the
    // pixel test expects untouched pixels to read 0.
    WindowDesc* window_at(int32_t bpp) {
        WindowDesc* w = createwindowadr(5, 3, bpp, 0, 1);
        EXPECT_NE(w, nullptr);
        activatewindow(w);
        fillrect(0, 0, 5, 3, 0); // a new window's pixels are not cleared
        return w;
    }
};

TEST_F(Palette, DefaultPaletteHoldsTheGivenEntries) {
    const uint32_t vga[16] = {0x000000, 0x0000A8, 0x00A800, 0x00A8A8, 0xA80000, 0xA800A8, 0xA85400, 0xA8A8A8,
                              0x545454, 0x5454FC, 0x54FC54, 0x54FCFC, 0xFC5454, 0xFC54FC, 0xFCFC54, 0xFCFCFC};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(rgb(i), vga[i]) << i;
    EXPECT_EQ(rgb(16), 0xFCFCFCu);
    EXPECT_EQ(rgb(31), 0x202020u);
    for (int i = 17; i < 32; ++i)
        EXPECT_LT(rgb(i) & 0xFF, rgb(i - 1) & 0xFF) << i;
    // From 32 on come 12 ramps of 16 entries, ending at 223. Greys follow from 224 in steps of 8,
    // so 254 is 0xF0F0F0, and 255 is white.
    EXPECT_EQ(rgb(32), 0xFCD8D8u);
    EXPECT_EQ(rgb(37), 0xFC0000u);
    EXPECT_EQ(rgb(47), 0x400000u);
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(rgb(224 + i), static_cast<uint32_t>(i * 8 * 0x010101)) << i;
    EXPECT_EQ(rgb(255), 0xFFFFFFu);
    EXPECT_EQ(libpalettecolour(100) >> 24, 0xFFu);
    // Every ramp runs from pale to dark.
    for (int ramp = 0; ramp < 12; ++ramp) {
        auto sum = [](uint32_t c) { return (c >> 16) + (c >> 8 & 0xFF) + (c & 0xFF); };
        EXPECT_GT(sum(rgb(32 + ramp * 16)), sum(rgb(32 + ramp * 16 + 15))) << ramp;
    }
}

TEST_F(Palette, VgaValuesWidenAndRangesStopAtTheLastEntry) {
    // Six-bit values widen by repeating their top two bits below: 32 is binary 100000, giving
    // 10000010, or 130.
    const uint8_t six[6] = {63, 32, 0, 1, 2, 3};
    vgapalette(10, 2, six);
    EXPECT_EQ(libpalettecolour(10), 0xFFFF8200u); // 63 -> 255, 32 -> 130, 0 -> 0
    // A range reaching past 255 is cut: the entries past the end are neither written nor read.
    const uint8_t triples[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    setpalette(254, 4, triples);
    EXPECT_EQ(rgb(254), 0x010203u);
    EXPECT_EQ(rgb(255), 0x040506u);
    EXPECT_EQ(rgb(0), 0u);
    uint8_t out[12] = {};
    std::fill(out, out + 12, 0xEE);
    getpalette(254, 4, out);
    // out[5] is the last byte of entry 255; out[6] keeps its filler, so the copy stopped there.
    EXPECT_EQ(out[5], 6);
    EXPECT_EQ(out[6], 0xEE);
    uint32_t words[4] = {0xAA000001, 0xAA000002, 0xAA000003, 0xAA000004};
    // Cutting at the low end skips source words too: entries -2 and -1 use up the first two, so
    // entry 0 gets the third. The top byte is stored as given.
    setpalettewords(-2, 4, words);
    EXPECT_EQ(libpalettecolour(0), 0xAA000003u);
    EXPECT_EQ(libpalettecolour(1), 0xAA000004u);
}

TEST_F(Palette, ColourConversions) {
    struct Case {
        uint32_t argb, c16, c15;
    };
    // Opaque black shows the difference: 16 bits have no room for alpha and give 0, while 15 bits
    // keep opacity in bit 15 and give 0x8000.
    for (const Case& c :
         {Case{0, 0, 0}, Case{0xFFFFFFFF, 0xFFFF, 0xFFFF}, Case{0xFFFF0000, 0xF800, 0xFC00},
          Case{0xFF00FF00, 0x07E0, 0x83E0}, Case{0xFF0000FF, 0x001F, 0x801F}, Case{0xFF000000, 0, 0x8000}}) {
        EXPECT_EQ(argbto16(c.argb), c.c16) << std::hex << c.argb;
        EXPECT_EQ(argbto15(c.argb), c.c15) << std::hex << c.argb;
    }
    EXPECT_EQ(swapredblue(0x80112233u), 0x80332211u);
    window_at(16);
    EXPECT_EQ(getargb(0), 0u); // transparent black
    // Channels widen by shifting, with the low bits left clear: five-bit 31 becomes 0xF8 and
    // six-bit 63 becomes 0xFC, not 0xFF.
    EXPECT_EQ(getargb(0xF800), 0xFFF80000u);
    EXPECT_EQ(getargb(0x07E0), 0xFF00FC00u);
    EXPECT_EQ(mapcolour(0xFFFF0000), 0xF800u);
    window_at(15);
    EXPECT_EQ(getargb(0x7C00), 0x00F80000u); // bit 15 clear: not visible
    EXPECT_EQ(getargb(0xFC00), 0xFFF80000u);
    EXPECT_EQ(mapcolour(0xFF0000FF), 0x801Fu);
    window_at(32);
    EXPECT_EQ(getargb(0x12345678), 0x12345678u);
    window_at(8);
    EXPECT_EQ(getargb(4), 0xFFA80000u);
    EXPECT_EQ(mapcolour(0xFFA80000), 4u);
}

TEST_F(Palette, NearestColourTakesTheLowerOfEqualEntries) {
    // White everywhere else keeps the default greys from winning the search.
    std::vector<uint32_t> white(256, 0xFFFFFFFF);
    setpalettewords(0, 256, white.data());
    uint32_t words[3] = {0xFF101010, 0xFF303030, 0xFF303030};
    setpalettewords(100, 3, words);
    EXPECT_EQ(findnearestcolour(0x303030), 101);
    EXPECT_EQ(findnearestcolour(0x202020), 100); // equally near 100 and 101
    EXPECT_EQ(orb::cmn::nearestcolour(0x303030), 101u);
    setcolourusable(101, 0);
    EXPECT_EQ(findnearestcolour(0x303030), 102);
}

TEST_F(Palette, AbortMessages) {
    window_at(15);
    // 65536 is the first value that does not fit 16 bits, and 256 the first past an 8-bit index.
    getargb(0x10000);
    window_at(16);
    getargb(0x10000);
    window_at(8);
    getargb(256);
    getvgapalette(0, 1, nullptr);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0],
              "getargb - INVALID 15 BIT COLOUR.\nCURRENT WINDOW BPP 15. REQUESTED ARGB FOR COLOUR 65536 "
              "($10000).\n");
    EXPECT_EQ(reports[1],
              "getargb - INVALID 16 BIT COLOUR.\nCURRENT WINDOW BPP 16. REQUESTED ARGB FOR COLOUR 65536 "
              "($10000).\n");
    EXPECT_EQ(reports[2],
              "getargb - INVALID COLOUR INDEX.\nCURRENT WINDOW BPP 8. REQUESTED ARGB FOR COLOUR INDEX "
              "256 ($100).\n");
    EXPECT_EQ(reports[3], "getvgapalette - STOP USING VGA PALETTES, THEY`VE BEEN OBSOLETE FOR 5 YEARS!\n");
}

TEST_F(Palette, PixelsAtEveryDepthAndNothingOutsideTheClip) {
    struct Case {
        int32_t bpp;
        uint32_t value;
        std::vector<uint8_t> bytes; // at (3, 1), from its byte
    };
    for (const Case& c : {Case{4, 0xB, {0xB0}}, Case{8, 0xC7, {0xC7}}, Case{15, 0x8421, {0x21, 0x84}},
                          Case{16, 0xF81F, {0x1F, 0xF8}}, Case{24, 0x123456, {0x56, 0x34, 0x12}},
                          Case{32, 0x89ABCDEF, {0xEF, 0xCD, 0xAB, 0x89}}}) {
        WindowDesc* w = window_at(c.bpp);
        writepixel(3, 1, c.value);
        EXPECT_EQ(readpixel(3, 1), c.value) << c.bpp;
        // Skips the header and one row, then 3 pixels: 9 bytes at 24 bits, and 12 / 8 = 1 at 4
        // bits, the byte that pixels 2 and 3 share. A 15-bit pixel takes 16 bits.
        const uint8_t* at = w->base + SHAPE_HEADER_SIZE + w->pitch + 3 * (c.bpp == 15 ? 16 : c.bpp) / 8;
        EXPECT_EQ(std::vector<uint8_t>(at, at + c.bytes.size()), c.bytes) << c.bpp;
        if (c.bpp == 4) {
            writepixel(2, 1, 0x5);
            EXPECT_EQ(*at, 0xB5); // the neighbour's nibble is kept
        }
        // The clip ends before x = 3, so the write at (3, 2) is dropped and the read at (3, 1)
        // gives 0, though that pixel was set above.
        setwindowclip(&activewindow(), 1, 0, 3, 3);
        writepixel(3, 2, c.value);
        EXPECT_EQ(readpixel(3, 1), 0u) << c.bpp;
        resetwindowclip(&activewindow());
        // Read with the clip lifted, so the 0 comes from the pixel itself and shows that the write
        // never reached it.
        EXPECT_EQ(readpixel(3, 2), 0u) << c.bpp;
        disposewindow(w);
    }
    EXPECT_TRUE(reports.empty());
}

} // namespace
