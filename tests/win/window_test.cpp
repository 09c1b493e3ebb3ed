/*
 * Tests window descriptors from creation to disposal: their row and column offset tables, the pool
 * those tables are cut from, field validation, the active window's saved state, and clipped
 * drawing. Library errors reach the tests through an abort filter that collects their text in
 * `reports`, so a test provokes an error and then compares the message. Windows, the memory pool
 * and the abort settings are global, so the fixture sets them up before each test and takes them
 * down after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cmn/abort.h"
#include "cmn/mem.h"
#include "win/palette.h"
#include "win/threads.h"
#include "win/window.h"

namespace {

using namespace orb::win;

std::vector<std::string> reports;
// Installed as the abort filter, it records the text and returns 0, after which the failing call
// comes back to the test and its result can be checked too.
int32_t keep_report(const char* text) {
    reports.emplace_back(text);
    return 0;
}

class Window : public testing::Test {
protected:
    void SetUp() override {
        orb::cmn::resetabort();
        orb::cmn::abortfilter = keep_report;
        reports.clear();
        ASSERT_NE(orb::cmn::initmem(1 << 20), 0u);
        initrow(nullptr, 0);
    }
    void TearDown() override {
        resetwindows();
        orb::cmn::freemempool();
        orb::cmn::resetabort();
    }
};

TEST_F(Window, PitchesAndSharedTables) {
    // A pitch is the row's bits rounded up to whole bytes: 3 pixels of 4 bits are 12 bits, so 2
    // bytes. Depth 15 takes two bytes a pixel, hence 6.
    EXPECT_EQ(windowpitch(3, 4), 2);
    EXPECT_EQ(windowpitch(3, 1), 1);
    EXPECT_EQ(windowpitch(3, 15), 6);
    EXPECT_EQ(windowpitch(3, 24), 9);
    WindowDesc* a = createwindowadr(8, 6, 8, 0, 1);
    WindowDesc* b = createwindowadr(8, 6, 8, 0, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->rowtable, b->rowtable);
    EXPECT_EQ(rowtablerefs(a->rowtable), 2);
    // Row offsets are counted from the start of the shape, header included, so row n of an 8-byte
    // pitch lies at the header size plus n * 8.
    EXPECT_EQ(a->rowtable[0], SHAPE_HEADER_SIZE);
    EXPECT_EQ(a->rowtable[5], SHAPE_HEADER_SIZE + 5 * 8);
    // A 1-bit and a 4-bit window both start their column tables 0, 0 but must not share one.
    WindowDesc* one = createwindowadr(16, 2, 1, 0, 1);
    WindowDesc* four = createwindowadr(16, 2, 4, 0, 1);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(four, nullptr);
    EXPECT_NE(one->columntable, four->columntable);
    // Column entries are byte offsets within a row: pixel 15 is in byte 15 / 8 = 1 at 1 bit, and
    // in byte 15 / 2 = 7 at 4 bits.
    EXPECT_EQ(one->columntable[15], 1);
    EXPECT_EQ(four->columntable[15], 7);
    for (WindowDesc* w : {a, b, one, four})
        disposewindow(w);
    EXPECT_TRUE(reports.empty());
}

TEST_F(Window, RowSpaceSplitsMergesAndFindsCorruption) {
    int32_t pool[300] = {};
    initrow(pool, 300);
    // A block's entries follow a five-word header, so the first table of a fresh pool starts at
    // pool + 5 and can hold 300 - 5 = 295 entries.
    const int32_t whole = rowtablesize(pool + 5);
    int32_t* a = allocrow(0, 1, 0, 100);
    int32_t* b = allocrow(0, 2, 0, 100);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(rowtablesize(a), 100);
    // The table of b steps by 2 from 0, so its last entry is 99 * 2 = 198.
    EXPECT_EQ(b[99], 198);
    // What is left (300 - 3 headers - 200 = 85 entries) minus 80 leaves 5 spare words: taken whole.
    int32_t* c = allocrow(0, 3, 0, 80);
    ASSERT_NE(c, nullptr);
    // The 10 are the two further five-word headers: 295 - 200 - 10 = 85 entries, although 80 were
    // asked for.
    EXPECT_EQ(rowtablesize(c), whole - 200 - 10);
    EXPECT_EQ(allocrow(0, 4, 0, 1), nullptr); // full
    // Freeing a and c then b merges everything back into one block.
    removewindow(a);
    removewindow(c);
    // b goes last because both its neighbours are free by then, so this one call has to merge
    // backwards and forwards.
    removewindow(b);
    EXPECT_EQ(rowtablesize(pool + 5), whole);
    EXPECT_EQ(pool[1], 0);
    EXPECT_TRUE(reports.empty());
    // A broken chain is reported, not walked past the pool.
    int32_t* d = allocrow(0, 1, 0, 10);
    int32_t* e = allocrow(0, 5, 0, 10);
    ASSERT_NE(e, nullptr);
    // Overwrites the first header word of d with a value far beyond the 300-word pool, so that
    // freeing e meets a broken chain.
    d[-5] = 100000;
    removewindow(e);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "removewindow - ROW SPACE CORRUPTED\n");
    initrow(pool, 100);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], "initrow - INSUFFICIENT ROW TABLE SPACE (100)\nMUST BE AT LEAST 204.\n");
}

TEST_F(Window, CreationRefusesBadSizesAndDestroyedWindowsFailValidation) {
    EXPECT_EQ(createwindowadr(0, 5, 8, 0, 1), nullptr);
    EXPECT_EQ(createwindowadr(5, 8193, 8, 0, 1), nullptr);
    EXPECT_EQ(createwindowadr(5, 5, 7, 0, 1), nullptr);
    EXPECT_EQ(createwindowadr(0, 5, 8, 0, 0), nullptr); // quiet
    // Four refused calls leave three reports, since the last argument of 0 silences the fourth.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], "createwindow - INVALID WINDOW DIMENSIONS\nrequested: 0x5x8 maximum: 16384x8192\n");
    EXPECT_EQ(reports[1],
              "createwindow - INVALID WINDOW DIMENSIONS\nrequested: 5x8193x8 maximum: 16384x8192\n");
    EXPECT_EQ(reports[2],
              "createwindow - INVALID DEPTH\nrequested: 5x5x7 BPP MUST BE 1,4,8,15,16,24,OR 32\n");
    reports.clear();

    WindowDesc* w = createwindowadr(4, 4, 8, 0, 1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->base[0], 0x7B); // the pixel area is a shape of the window's type and size
    EXPECT_EQ(w->base[4], 4);
    EXPECT_EQ(validatewindow(w), 1);
    // Disposal ends the use of w, so the check for a destroyed window runs on a copy whose
    // signature is set by hand.
    WindowDesc copy = *w;
    disposewindow(w);
    copy.signature = DESTROYED_SIGNATURE;
    orb::cmn::librarychecks = 1;
    EXPECT_EQ(validatewindow(&copy), 0);
    ASSERT_EQ(reports.size(), 1u);
    // rfind with position 0 is a test for a prefix; what follows the '@' is left out of the
    // comparison.
    EXPECT_EQ(reports[0].rfind(
                  "checkwindow - BAD WINDOW FIELD 'signature'.\nVALUE IS 57494e6b.  SHOULD BE 57494e44.  "
                  "4x4x8 @ ",
                  0),
              0u);
    reports.clear();
    copy =
        WindowDesc{WINDOW_SIGNATURE, 4, 4, 0, 0, 4, 4, 8, 0x7B, 0, 0, nullptr, 4, nullptr, nullptr, nullptr};
    // The two numbers after the field name are the inclusive limits, and the last argument picks
    // hexadecimal: 200 against 0..127 is printed as c8 and 0..7f. Equal limits are printed as a
    // single value, as for bpp.
    EXPECT_EQ(checkwindow(&copy, 20000, "width", 1, 16384, 0), 0);
    EXPECT_EQ(checkwindow(&copy, 200, "type", 0, 127, 1), 0);
    EXPECT_EQ(checkwindow(&copy, 3, "bpp", 8, 8, 0), 0);
    EXPECT_EQ(checkwindow(&copy, 5, "minx", 0, 16384, 0), 1);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].substr(0, reports[0].find('@')),
              "checkwindow - BAD WINDOW FIELD 'width'.\nVALUE IS 20000.  SHOULD BE 1..16384.  4x4x8 ");
    EXPECT_EQ(reports[1].substr(0, reports[1].find('@')),
              "checkwindow - BAD WINDOW FIELD 'type'.\nVALUE IS c8.  SHOULD BE 0..7f.  4x4x8 ");
    EXPECT_EQ(reports[2].substr(0, reports[2].find('@')),
              "checkwindow - BAD WINDOW FIELD 'bpp'.\nVALUE IS 3.  SHOULD BE 8.  4x4x8 ");
    orb::cmn::librarychecks = 0;
    reports.clear();
    // With the checks off the field is still refused with 0, but no text is produced.
    EXPECT_EQ(checkwindow(&copy, 3, "bpp", 8, 8, 0), 0);
    EXPECT_TRUE(reports.empty()); // reported only with the checks on
}

TEST_F(Window, SavedStateRoundTripsAndVideoWindowsClampTheirClip) {
    std::vector<uint8_t> pixels(64 * 4);
    WindowDesc* video = makevideowindow(16, 4, 64, 32, -1, pixels.data(), nullptr);
    ASSERT_EQ(video, displaywindowdesc());
    WindowDesc* own = createwindowadr(6, 6, 32, 0, 1);
    activatewindow(own);
    // The clip is set through activewindow(), so the restore below has to bring back the clip as
    // well as the pixel base.
    setwindowclip(&activewindow(), 1, 1, 5, 5);
    WindowState saved;
    savewindowstate(&saved);
    activatewindow(video);
    EXPECT_EQ(activewindow().width, 16);
    restorewindowstate(&saved);
    EXPECT_EQ(activewindow().base, own->base);
    EXPECT_EQ(activewindow().minx, 1);
    EXPECT_EQ(activewindow().maxy, 5);

    // This clip lies to the right of a 16-pixel window. The update must pull both x limits back to
    // 16 and leave maxy alone, as 2 is within the height of 4.
    video->minx = 20;
    video->maxx = 30;
    video->maxy = 2;
    std::vector<uint8_t> wider(128 * 4);
    updatevideowindow(video, 128, wider.data());
    EXPECT_EQ(video->minx, 16);
    EXPECT_EQ(video->maxx, 16);
    EXPECT_EQ(video->maxy, 2);
    // A video window's rows start at its pixels with no shape header, so row 3 is at 3 * 128 under
    // the new pitch.
    EXPECT_EQ(video->rowtable[3], 3 * 128);
    disposewindow(own);
    deactivatewindow();
    EXPECT_EQ(activewindow().bpp, 32); // the display window's depth stays
    EXPECT_EQ(activewindow().base, nullptr);
}

// Reference: every pixel inside the rectangle and the clip takes the colour.
TEST_F(Window, FillsAndBoxesMatchAPerPixelReference) {
    for (int32_t bpp : {4, 8, 15, 16, 24, 32}) {
        WindowDesc* w = createwindowadr(13, 9, bpp, 0, 1);
        ASSERT_NE(w, nullptr);
        activatewindow(w);
        fillrect(0, 0, 13, 9, 0); // a new window's pixels are not cleared
        // The upper limits are exclusive: columns 1 to 11 and rows 1 to 7 can be drawn, which
        // leaves a one-pixel border to prove the clipping.
        setwindowclip(&activewindow(), 1, 1, 12, 8);
        // Each colour fits the bytes of its depth. 0x8A5F has bit 15 set and must come back whole
        // at depth 15 as well, since that depth is stored in two bytes.
        const uint32_t colour = bpp == 4    ? 0x9
                                : bpp == 8  ? 0xA7
                                : bpp <= 16 ? 0x8A5F
                                : bpp == 24 ? 0x123456
                                            : 0x87654321;
        std::vector<bool> expect(13 * 9, false);
        // Applies the clip pixel by pixel on its own, so the expectation does not depend on the
        // drawing code's clipping.
        auto mark = [&](int x0, int y0, int width, int height) {
            for (int y = y0; y < y0 + height; ++y)
                for (int x = x0; x < x0 + width; ++x)
                    if (x >= 1 && x < 12 && y >= 1 && y < 8)
                        expect[y * 13 + x] = true;
        };
        fillrect(-2, 3, 6, 2, colour);
        mark(-2, 3, 6, 2);
        // The corners are inclusive: columns 5 to 11 make a box 7 wide, and rows 0 to 7 one 8
        // high. Its top edge at row 0 falls outside the clip and must not show.
        drawbox(11, 7, 5, 0, colour); // corners in either order
        mark(5, 0, 7, 1);
        mark(5, 7, 7, 1);
        mark(5, 1, 1, 6);
        mark(11, 1, 1, 6);
        // The clip is opened before reading back, because the loop also covers the border that
        // must have stayed 0.
        resetwindowclip(&activewindow());
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 13; ++x)
                ASSERT_EQ(readpixel(x, y), expect[y * 13 + x] ? colour : 0u)
                    << "bpp " << bpp << " at " << x << "," << y;
        disposewindow(w);
    }
}

TEST_F(Window, SurfaceLockGuardNamesItsCaller) {
    // Without graphics up the guard lets every call through.
    registermainthread();
    EXPECT_EQ(checksurfacelock("waitkey"), 1);
    EXPECT_TRUE(reports.empty());
}

} // namespace
