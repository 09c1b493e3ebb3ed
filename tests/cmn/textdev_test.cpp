/*
 * Checks the two text devices, graphics screen and mono console, through the TextDevice interface
 * they share. Tests using a device call start() first, then draw and read the result back with
 * screen() and pixel(), or monocell() for the console. Each device can also print on the other
 * through printother, so both kinds of output are checked for both. Clip, text state and collected
 * reports are shared by the calls, so the order of steps within a test matters.
 */
#include "cmn/library_support.h"
#include "win/convert.h"
#include "win/shape_writer.h"

namespace {

using namespace libtest;
using namespace orb::cmn;
namespace win = orb::win;

using TextDevices = Library;

TEST_F(TextDevices, ColourIndicesAndMonoAttributes) {
    const uint32_t argb[DEVICE_COLOURS + 1] = {0xFF00AAAA, 0xFF000000, 0xFFFFFFFF, 0xFF0000AA, 0xFF000000,
                                               0xFFFFFFFF, 0xFF00AAAA, 0xFFFFFFFF, 0xFF000000, 0xFFAA0000,
                                               0xFFFFFFFF, 0xFFAA0000, 0xFFFFFF50, 0xFFFFFFFF, 0xFF0000AA,
                                               0xFFAA0000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFAA0000, 0xFF00AAAA};
    const uint8_t attributes[DEVICE_COLOURS + 1] = {7,   7,   7, 112, 7,   112, 112, 112, 7, 7,
                                                    112, 112, 7, 112, 112, 112, 112, 112, 7, 7};
    // The loop includes DEVICE_COLOURS itself, which is why both tables have one entry more than
    // that constant. Later tests rely on these values: index 3 is blue, and index 5 gives mono
    // attribute 112, which is 0x70.
    for (int32_t i = 0; i <= DEVICE_COLOURS; ++i) {
        EXPECT_EQ(devicecolour(i), argb[i]) << i;
        EXPECT_EQ(monoattribute(i), attributes[i]) << i;
    }
}

TEST_F(TextDevices, MetricsOfBothDevices) {
    start();
    const TextDevice& g = graphicsdevice();
    const TextDevice& m = monodevice();
    // The console reports 640 by 480 as well; only the second and the last value differ between
    // the devices.
    const int32_t graphics[5] = {80, 59, 640, 480, 1}, mono[5] = {80, 24, 640, 480, 0};
    for (int32_t q = 0; q < 5; ++q) {
        EXPECT_EQ(g.metrics(q), graphics[q]) << q;
        EXPECT_EQ(m.metrics(q), mono[q]) << q;
    }
}

TEST_F(TextDevices, TheGraphicsScreenInCells) {
    start();
    const TextDevice& g = graphicsdevice();
    const uint32_t black = screen_colour(0xFF000000), white = screen_colour(0xFFFFFFFF),
                   blue = screen_colour(0xFF0000AA);
    // A small clip is set first so that begin() has something to undo; without it the 640 by 480
    // check could pass by itself.
    setclip(100, 100, 200, 200);
    g.begin(); // the whole screen again
    int32_t clip[4];
    getclip(clip);
    EXPECT_EQ(clip[2], 640);
    EXPECT_EQ(clip[3], 480);
    g.fillcells(0, 0, 80, 60, 3); // blue everywhere
    g.colours(2, 1);              // white on black
    g.printat(2, 3, "%s%d", "Hi", 7);
    std::vector<uint8_t> shown = screen();
    // The text box from (16, 24), over its background, 3 cells wide; the rest as filled.
    int32_t inked = 0, boxed = 0;
    for (int32_t y = 24; y < 32; ++y)
        for (int32_t x = 16; x < 40; ++x) {
            inked += pixel(shown, x, y) == white;
            boxed += pixel(shown, x, y) == black;
        }
    EXPECT_GT(inked, 10);
    EXPECT_GT(boxed, 40);
    // "Hi7" is three 8x8 cells, 192 pixels, and each must be white or black. A sum below that
    // would mean blue showing through the text box.
    EXPECT_EQ(inked + boxed, 8 * 24);
    EXPECT_EQ(pixel(shown, 15, 24), blue);
    EXPECT_EQ(pixel(shown, 40, 24), blue);

    // Printing on the other device goes to the console.
    resetmono();
    // The text "on mono" starts in column 4, so its 'm' falls in column 7.
    g.printother(4, 5, "on %s", "mono");
    EXPECT_EQ(monocell(4, 5) & 0xFF, 'o');
    EXPECT_EQ(monocell(7, 5) & 0xFF, 'm');

    // A shape on a black clip at its place.
    win::ShapeSpec spec{"sq", win::SHAPE_16BIT, 4, 4, 0, 0, 0, 0, std::vector<uint8_t>(32, 0xFF), false, 0, 0,
                        {}};
    const std::vector<uint8_t> shape = win::writeshape(spec);
    g.showshape(shape.data(), 300, 200);
    shown = screen();
    // This corner was blue from fillcells, so black here shows that showshape clears the whole
    // screen and not just the area of the shape.
    EXPECT_EQ(pixel(shown, 0, 0), black);
    EXPECT_EQ(pixel(shown, 301, 201), 0xFFFFu);
    EXPECT_EQ(pixel(shown, 305, 201), black);

    // A key: lower-case letters come upper-case; keys above 255 as they are.
    win::pushkeyring('k', 37, 0, 1);
    EXPECT_EQ(g.readkey(), static_cast<uint32_t>('K'));
    win::pushkeyring(0x4800, 72, 0, 1);
    EXPECT_EQ(g.readkey(), 0x4800u);
    g.end();
    EXPECT_EQ(win::issurfacelocked(), 0);
    EXPECT_TRUE(reports().empty());
}

TEST_F(TextDevices, TheMonoConsole) {
    start();
    const TextDevice& m = monodevice();
    m.begin();
    // Three columns by two rows from (2, 1) cover columns 2 to 4 and rows 1 to 2. Cell (5, 2) lies
    // just outside and must keep the normal attribute 7.
    m.fillcells(2, 1, 3, 2, 5); // blanks in inverse video
    EXPECT_EQ(monocell(2, 1), 0x7000 | ' ');
    EXPECT_EQ(monocell(4, 2), 0x7000 | ' ');
    EXPECT_EQ(monocell(5, 2) >> 8, 7);
    // The first argument picks the attribute: index 3 gives 112 (0x70), while index 0 below gives
    // 7.
    m.colours(3, 0);
    m.printat(10, 4, "x=%d", 5);
    EXPECT_EQ(monocell(10, 4), 0x7000 | 'x');
    m.colours(0, 0);
    m.printat(10, 5, "y");
    EXPECT_EQ(monocell(10, 5), 0x0700 | 'y');
    m.clear();
    EXPECT_EQ(monocell(10, 4) & 0xFF, ' ');

    // Printing on the other device draws on the screen, unless the text layer reads two-byte codes.
    const std::vector<uint8_t> before = screen();
    m.printother(1, 1, "abc");
    EXPECT_NE(screen(), before);
    // The reader is global state. It is put back before the ASSERT below, which would leave the
    // test at once on failure and pass the two-byte reader on to later tests.
    const win::CharReader reader = win::textstate().reader;
    win::textstate().reader = win::readtwobyte;
    // Taken after the first printother, so the comparison at the end sees only what the refused
    // call drew.
    const std::vector<uint8_t> drawn = screen();
    m.printother(1, 10, "abc");
    win::textstate().reader = reader;
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], "text function - THIS FUNCTION DOES NOT SUPPORT JIS STRINGS.\n");
    EXPECT_EQ(screen(), drawn);

    // A shape: the console cleared, the screen black with the shape at its centre.
    monoprintat(0, 0, "before");
    win::ShapeSpec spec{"sq", win::SHAPE_16BIT, 4, 4, 2, 2, 0, 0, std::vector<uint8_t>(32, 0xFF), false, 0, 0,
                        {}};
    const std::vector<uint8_t> shape = win::writeshape(spec);
    // This clip excludes the centre, so the shape can appear there only if showshape widens the
    // clip.
    setclip(0, 0, 10, 10);
    m.showshape(shape.data(), 0, 0);
    EXPECT_EQ(monocell(0, 0) & 0xFF, ' ');
    const std::vector<uint8_t> shown = screen();
    EXPECT_EQ(pixel(shown, 320, 240), 0xFFFFu);
    EXPECT_EQ(pixel(shown, 600, 400), screen_colour(0xFF000000)); // the clip was reset first
    win::pushkeyring('z', 44, 0, 1);
    EXPECT_EQ(m.readkey(), static_cast<uint32_t>('Z'));
    m.end();
}

TEST_F(TextDevices, BoxedTextAndItsExtent) {
    start();
    ASSERT_NE(win::activatedisplaywindow(), 0);
    win::settextpos(40, 50);
    int32_t x, y, w, h;
    textextent("abc\nde", 256, &x, &y, &w, &h);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 50);
    // The width is that of the longest line: "abc" is 3 glyphs of 8 pixels.
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, win::textlineheight() + 8); // a line feed, then a line of 8x8 glyphs
    textextent("", 256, &x, &y, &w, &h);
    EXPECT_EQ(w, 8); // at least a cell
    // The second argument limits the characters measured: 2 of the 6 count, giving 16 pixels.
    textextent("abcdef", 2, &x, &y, &w, &h);
    EXPECT_EQ(w, 16);
    win::deactivatewindow();
}

} // namespace
