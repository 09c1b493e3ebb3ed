/*
 * Checks the screen description held in the global screen_info: pixel format, size, row offset
 * tables, clip rectangles and the scaling from a 640 by 480 design space. Setting a format fills
 * most of that state, and the other setters then change parts of it. Because the tests share the
 * one global, they begin by resetting it or setting format 0, or write the fields they depend on.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/fatal.h"
#include "gfx2d/screen.h"

using namespace orb::gfx2d;

namespace {

TEST(ScreenFormat, FormatsAsATable) {
    struct Case {
        uint32_t code, flags, bits, red, green, blue;
    } cases[] = {
        {0, 0x60, 8, 0, 0, 0},
        {1, 0x40, 16, 0x7C00, 0x3E0, 0x1F},
        {2, 0x40, 16, 0xF800, 0x7E0, 0x1F},
        {3, 0x40, 16, 0x7C00, 0x3E0, 0x1F},
        {4, 0x40, 24, 0xFF0000, 0xFF00, 0xFF},
        {5, 0x40, 32, 0xFF0000, 0xFF00, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        reset_screen_info();
        EXPECT_EQ(set_screen_format(c.code, 0), 1);
        const PixelFormatRecord& format = screen_info.pixel_format;
        EXPECT_EQ(format.size, 32u);
        EXPECT_EQ(format.flags, c.flags);
        EXPECT_EQ(format.bit_count, c.bits);
        EXPECT_EQ(format.red_mask, c.red);
        EXPECT_EQ(format.green_mask, c.green);
        EXPECT_EQ(format.blue_mask, c.blue);
        EXPECT_EQ(format.four_cc, 0u);
        EXPECT_EQ(format.alpha_mask, 0u);
        // The tables hold byte offsets, not pixels: at 24 bits row 479 starts at 479 * 3 * 640 =
        // 919680.
        EXPECT_EQ(screen_info.packed_row_table[479], 479u * (c.bits / 8) * 640);
        EXPECT_EQ(screen_info.pitch_row_table[479], screen_info.packed_row_table[479]);
    }
    // The palettised format leaves the masks as they were.
    set_screen_format(0, 0);
    // The value is left over from code 5, the last case of the loop, since no reset comes between
    // the two calls.
    EXPECT_EQ(screen_info.pixel_format.red_mask, 0xFF0000u);
}

TEST(ScreenFormat, GeometryAfterFormatZero) {
    reset_screen_info();
    // Both fields start at 1, so the 2 and the 0 expected below can only come from the call.
    screen_info.page_number = 1;
    screen_info.display_mode_index = 1;
    set_screen_format(0, 0);
    EXPECT_EQ(screen_info.width, 640u);
    EXPECT_EQ(screen_info.height, 480u);
    EXPECT_EQ(screen_info.pixel_count, 307200u);
    EXPECT_EQ(screen_info.centre_row, 240u);
    EXPECT_EQ(screen_info.height_fixed, 480u << 16);
    EXPECT_EQ(screen_info.row_pitch, 640u);
    EXPECT_EQ(screen_info.page_number, 2);
    EXPECT_EQ(screen_info.display_mode_index, 0u);
    EXPECT_EQ(screen_info.packed_row_table[479], 306560u);
    EXPECT_EQ(screen_info.packed_row_table[480], 0u); // only the screen's rows are written
    const ClipBounds& clip = screen_info.current_clip;
    EXPECT_EQ(clip.left, 0);
    EXPECT_EQ(clip.right, 640);
    EXPECT_EQ(clip.top, 0);
    EXPECT_EQ(clip.bottom, 480);
    // The 9s show that the zeros read back were really written. Rectangle 0 is the whole screen
    // after a format is set.
    uint32_t top = 9, left = 9, bottom = 9, right = 9;
    get_clip_rect(0, &top, &left, &bottom, &right);
    EXPECT_EQ(top, 0u);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(bottom, 480u);
    EXPECT_EQ(right, 640u);
}

TEST(ScreenFormat, UnknownCodeIsFatal) {
    // 6 is the first code past the table, and 0xFFFFFFFF would pass an upper-bound check made on a
    // signed value.
    for (uint32_t code : {6u, 0xFFFFFFFFu}) {
        try {
            set_screen_format(code, 0);
            ADD_FAILURE() << "no fatal error for " << code;
        } catch (const orb::base::FatalError& error) {
            EXPECT_EQ(error.code, 237);
            EXPECT_EQ(error.sub_code, code);
            EXPECT_EQ(error.tag, "Unknown screen format");
        }
    }
}

TEST(ScreenFormat, RowPitchRebuildsOnlyThePitchTable) {
    set_screen_format(0, 0);
    // The pitch may exceed the 640 bytes of visible pixels, so the two tables part here: row 1
    // starts at 1024 in one and stays at 640 in the other.
    set_row_pitch(1024);
    EXPECT_EQ(screen_info.row_pitch, 1024u);
    EXPECT_EQ(screen_info.pitch_row_table[1], 1024u);
    EXPECT_EQ(screen_info.pitch_row_table[479], 479u * 1024);
    EXPECT_EQ(screen_info.packed_row_table[1], 640u);
}

TEST(ScreenFormat, DesignSpaceScaling) {
    struct Case {
        uint32_t width, height;
        int32_t in, x, y;
    } cases[] = {
        {640, 480, -1, -1, -1},
        {640, 480, 639, 639, 639},
        {320, 240, -1, 0, 0}, // truncation toward zero, not flooring
        {320, 240, -3, -1, -1},
        {320, 240, 479, 239, 239},
        {1280, 960, 100, 200, 200},
        // The product wraps at 32 bits.
        {640, 480, 0x40000000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // Size fields are written directly, without rebuilding the tables; the format call at the
        // end brings back 640 by 480. At 320 wide, -3 gives -960 / 640 = -1, where flooring would
        // give -2. For the last case 0x40000000 * 640 is a multiple of 2^32, so it wraps to 0.
        screen_info.width = c.width;
        screen_info.height = c.height;
        EXPECT_EQ(scale_x_to_screen(c.in), c.x);
        EXPECT_EQ(scale_y_to_screen(c.in), c.y);
    }
    set_screen_format(0, 0);
}

TEST(ScreenFormat, ClipRectanglesReadBackInTheSameOrder) {
    set_screen_format(0, 0);
    set_clip_rect(1, 0, 0, 479, 639);
    uint32_t top = 9, left = 9, bottom = 9, right = 9;
    get_clip_rect(1, &top, &left, &bottom, &right);
    EXPECT_EQ(top, 0u);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(bottom, 479u);
    EXPECT_EQ(right, 639u);
    // Four different values reveal any swap between the argument order (top, left, bottom, right)
    // and the stored fields.
    set_clip_rect(7, 10, 20, 30, 40);
    EXPECT_EQ(screen_info.clip_rects[7].left, 20);
    EXPECT_EQ(screen_info.clip_rects[7].right, 40);
    EXPECT_EQ(screen_info.clip_rects[7].top, 10);
    EXPECT_EQ(screen_info.clip_rects[7].bottom, 30);
    // Stored as 16-bit fields; an index past the table touches nothing.
    set_clip_rect(2, 0x10005, 0, 0, 0);
    // 0x10005 loses its upper half in a 16-bit field, which leaves 5.
    get_clip_rect(2, &top, &left, &bottom, &right);
    EXPECT_EQ(top, 5u);
    ClipRect before[CLIP_RECT_COUNT];
    std::memcpy(before, screen_info.clip_rects, sizeof before);
    // 7 is the last valid index, as used above, so 8 is the first that must be ignored.
    set_clip_rect(8, 1, 1, 1, 1);
    EXPECT_EQ(std::memcmp(before, screen_info.clip_rects, sizeof before), 0);
}

} // namespace
