/*
 * Tests packed sprites: reading both header forms, measuring, picking single pixels, encoding, and
 * drawing through the blitter. A sprite is a header followed, for each row and group of eight
 * columns, by a mask byte and one byte for each set mask bit. packed_sprite_size acts as the gate:
 * it returns the sprite's length, or 0 for bytes that do not hold a whole sprite, and the
 * randomised test hands only accepted bytes to the drawing and scaling functions. The blitter's
 * target and clip and the hardware switch are shared state, set before the calls that depend on
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "app/startup.h"
#include "gfx2d/blitter.h"
#include "gfx2d/packed_sprite.h"
#include "gfx2d/scaler.h"
#include "sprite_fixture.h"

using namespace orb::gfx2d;
using orbtest::sprite_from;
using orbtest::TestPage;

namespace {

TEST(PackedSprite, HeaderFormsAndAccessors) {
    // Short: 3 groups, 2 rows, offsets -2 and 5, width 20. Long: the same with its own layout.
    const uint8_t short_form[] = {0x03, 2, 0xFE, 5, 20};
    // The top bit of the first byte marks the long form and the low seven hold the group count, so
    // 0x83 is long with 3 groups. The other four fields take two bytes each, low byte first: 0xFE,
    // 0xFF is -2, and the header is 1 + 4 * 2 = 9 bytes.
    const uint8_t long_form[] = {0x83, 2, 0, 0xFE, 0xFF, 5, 0, 20, 0};
    const PackedSpriteHeader s = read_packed_header(short_form);
    const PackedSpriteHeader l = read_packed_header(long_form);
    for (const PackedSpriteHeader& h : {s, l}) {
        EXPECT_EQ(h.groups, 3);
        EXPECT_EQ(h.rows, 2);
        EXPECT_EQ(h.x_offset, -2);
        EXPECT_EQ(h.y_offset, 5);
        EXPECT_EQ(h.width, 20);
    }
    EXPECT_EQ(s.size, 5);
    EXPECT_EQ(l.size, 9);

    EXPECT_EQ(get_sprite_width(short_form), 20);
    EXPECT_EQ(get_sprite_width(long_form), 20);
    EXPECT_EQ(get_sprite_height(long_form), 2);
    // The long form's accessors negate the stored offsets; the short form's do not.
    EXPECT_EQ(get_sprite_x_offset(short_form), -2);
    EXPECT_EQ(get_sprite_x_offset(long_form), 2);
    EXPECT_EQ(get_sprite_y_offset(short_form), 5);
    EXPECT_EQ(get_sprite_y_offset(long_form), -5);
}

TEST(PackedSprite, HardwareModeReadsTheFrameRecord) {
    uint8_t frame[25] = {};
    frame[0] = 0x83; // would be a long header on the software display
    // Frame fields are little-endian and the x offset is signed: 0x34, 0x12 reads as 0x1234, and
    // 0xFD, 0xFF further down as -3.
    frame[17] = 0x34, frame[18] = 0x12;
    frame[19] = 7;
    frame[21] = 0xFD, frame[22] = 0xFF;
    frame[23] = 4;
    orb::base::switches.hardware_sprite_mode = 1;
    EXPECT_EQ(get_sprite_width(frame), 0x1234);
    EXPECT_EQ(get_sprite_height(frame), 7);
    EXPECT_EQ(get_sprite_x_offset(frame), -3);
    EXPECT_EQ(get_sprite_y_offset(frame), 4);
    // The switch is global. The checks above are EXPECTs, so a failing one still reaches this
    // line, and later tests are not left reading sprite headers as frame records.
    orb::base::switches.hardware_sprite_mode = 0;
}

TEST(PackedSprite, MeasureWalksMasksAndRejectsBadSprites) {
    // One row of three groups: masks 0x00 (1 byte), 0xFF (9 bytes), 0x81 (3 bytes).
    std::vector<uint8_t> sprite = {0x03, 1, 0, 0, 24, 0x00, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0x81, 9, 10};
    EXPECT_EQ(packed_sprite_size(sprite.data(), sprite.size()), 5u + 1 + 9 + 3);
    EXPECT_EQ(packed_sprite_pixel(sprite.data(), 8, 0), 1);
    EXPECT_EQ(packed_sprite_pixel(sprite.data(), 15, 0), 8);
    // The mask 0x81 has its two set bits at the ends, so the stored bytes 9 and 10 land in columns
    // 16 and 23. The columns between give -1, which no 8-bit palette index can equal.
    EXPECT_EQ(packed_sprite_pixel(sprite.data(), 16, 0), 9);
    EXPECT_EQ(packed_sprite_pixel(sprite.data(), 17, 0), -1);
    EXPECT_EQ(packed_sprite_pixel(sprite.data(), 23, 0), 10);
    EXPECT_EQ(packed_sprite_pixel(sprite.data(), 3, 0), -1);

    // Extra bytes after the sprite are not its own; a cut body, a cut header, no rows or no groups fail.
    sprite.push_back(0);
    EXPECT_EQ(packed_sprite_size(sprite.data(), sprite.size()), 18u);
    EXPECT_EQ(packed_sprite_size(sprite.data(), 17), 0u);
    EXPECT_EQ(packed_sprite_size(sprite.data(), 4), 0u);
    const uint8_t long_cut[] = {0x81, 1, 0, 0, 0, 0};
    EXPECT_EQ(packed_sprite_size(long_cut, sizeof long_cut), 0u);
    const uint8_t no_rows[] = {0x01, 0, 0, 0, 8, 0};
    const uint8_t no_groups[] = {0x00, 1, 0, 0, 8, 0};
    EXPECT_EQ(packed_sprite_size(no_rows, sizeof no_rows), 0u);
    EXPECT_EQ(packed_sprite_size(no_groups, sizeof no_groups), 0u);
}

// The short form holds offsets from -127 to 127 and widths up to 255; past either, Automatic moves
// to the 9-byte header, while an explicit Short is refused. Both forms keep the group count in
// seven bits, so 127 * 8 = 1016 is the widest picture and 1017 fails. An x offset of 40000 is too
// large for a signed 16-bit field.
TEST(PackedSprite, EncoderChoosesTheFormAndRefusesWhatDoesNotFit) {
    const std::vector<uint8_t> picture(300 * 2, 'a');
    struct Case {
        int32_t width, height, x_offset, y_offset;
        HeaderForm form;
        int32_t expected_header; // 0: refused
    } cases[] = {
        {10, 2, 0, 0, HeaderForm::Automatic, 5},   {10, 2, 127, -127, HeaderForm::Automatic, 5},
        {10, 2, 128, 0, HeaderForm::Automatic, 9}, {10, 2, 0, -128, HeaderForm::Automatic, 9},
        {256, 2, 0, 0, HeaderForm::Automatic, 9},  {10, 2, 0, 0, HeaderForm::Long, 9},
        {256, 2, 0, 0, HeaderForm::Short, 0},      {1016, 1, 0, 0, HeaderForm::Automatic, 9},
        {1017, 1, 0, 0, HeaderForm::Automatic, 0}, {0, 2, 0, 0, HeaderForm::Automatic, 0},
        {10, 0, 0, 0, HeaderForm::Automatic, 0},   {10, 2, 40000, 0, HeaderForm::Long, 0},
    };
    std::vector<uint8_t> wide(1017, 'a');
    for (const Case& c : cases) {
        const uint8_t* pixels = c.width > 300 ? wide.data() : picture.data();
        const int32_t pitch = c.width > 300 ? c.width : 300;
        const auto sprite =
            encode_packed_sprite(pixels, c.width, c.height, pitch, '.', c.x_offset, c.y_offset, c.form);
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " offsets " << c.x_offset << "," << c.y_offset);
        if (c.expected_header == 0) {
            EXPECT_TRUE(sprite.empty());
            continue;
        }
        ASSERT_FALSE(sprite.empty());
        EXPECT_EQ(packed_header_size(sprite.data()), c.expected_header);
        const PackedSpriteHeader h = read_packed_header(sprite.data());
        EXPECT_EQ(h.width, c.width);
        EXPECT_EQ(h.rows, c.height);
        EXPECT_EQ(h.groups, (c.width + 7) / 8);
        EXPECT_EQ(h.x_offset, c.x_offset);
        EXPECT_EQ(h.y_offset, c.y_offset);
        EXPECT_EQ(packed_sprite_size(sprite.data(), sprite.size()), sprite.size());
    }
}

// Encode, draw, and the page holds the picture's pixels wherever they are not the transparent index.
TEST(PackedSprite, EncodedPicturesDrawBackInBothForms) {
    std::mt19937 random(5);
    constexpr int32_t width = 37, height = 11, pitch = 40;
    constexpr uint8_t transparent = 0; // an index like any other: only the one chosen is see-through
    // Three filler bytes end each 40-byte row, so an encoder that took the width for the pitch
    // would read shifted pixels.
    std::vector<uint8_t> picture(pitch * height, 0xEE);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            picture[y * pitch + x] = random() % 3 == 0 ? transparent : static_cast<uint8_t>(random() % 256);

    for (HeaderForm form : {HeaderForm::Short, HeaderForm::Long}) {
        const auto sprite =
            encode_packed_sprite(picture.data(), width, height, pitch, transparent, 4, -3, form);
        ASSERT_FALSE(sprite.empty());
        EXPECT_EQ(packed_sprite_size(sprite.data(), sprite.size()), sprite.size());
        TestPage page(64, 32, 0x77);
        reset_blitter();
        // draw_sprite_now takes no target, so destination and clip must be set before it. The
        // picture covers columns 6 to 42 and rows 8 to 18, inside the 64 by 32 page, so nothing is
        // clipped.
        set_blit_destination(page.pixels.data(), page.width, page.width, page.height);
        set_blit_clip(0, page.width, 0, page.height);
        draw_sprite_now(sprite.data(), 10, 5, 0);
        // Top-left at (10 - 4, 5 + 3).
        for (int32_t y = 0; y < page.height; ++y)
            for (int32_t x = 0; x < page.width; ++x) {
                const int32_t px = x - 6, py = y - 8;
                const bool inside = px >= 0 && px < width && py >= 0 && py < height;
                const uint8_t source = inside ? picture[py * pitch + px] : transparent;
                const uint8_t expected = source != transparent ? source : 0x77;
                ASSERT_EQ(page.at(x, y), expected) << "at " << x << "," << y;
                if (inside) {
                    ASSERT_EQ(packed_sprite_pixel(sprite.data(), px, py),
                              source != transparent ? source : -1);
                }
            }
    }
}

} // namespace

namespace {

// Every sprite the measure accepts is drawn, mirrored, restored, read and scaled within its bytes.
TEST(PackedSprite, WhatTheMeasureAcceptsIsSafeToDrawAndScale) {
    std::mt19937 random(11);
    std::vector<uint8_t> picture(20 * 6);
    for (uint8_t& p : picture)
        p = static_cast<uint8_t>(random() % 3 == 0 ? '.' : 'a' + random() % 26);
    const std::vector<std::vector<uint8_t>> sources = {
        encode_packed_sprite(picture.data(), 20, 6, 20, '.', 3, -2, HeaderForm::Short),
        encode_packed_sprite(picture.data(), 20, 6, 20, '.', -300, 200, HeaderForm::Long),
    };
    TestPage page(48, 40);
    TestPage background(48, 40, '+');
    reset_blitter();
    set_blit_destination(page.pixels.data(), page.width, page.width, page.height);
    set_blit_background(background.pixels.data(), background.width, background.width, background.height);
    set_blit_clip(0, page.width, 0, page.height);
    std::vector<uint8_t> scaled(1 << 16);
    int32_t accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        // Rounds alternate between the short and the long source, and every third one is cut to a
        // random shorter length, possibly 0.
        std::vector<uint8_t> bytes = sources[static_cast<size_t>(round) % sources.size()];
        if (round % 3 == 0)
            bytes.resize(random() % bytes.size());
        // k starts at 0, 1 or 2 and the loop runs down to 0, so a buffer that is not empty has one
        // to three writes of random bytes.
        for (int k = static_cast<int>(random() % 3); k >= 0 && !bytes.empty(); --k)
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        if (bytes.empty())
            continue;
        // An exact-size heap copy: ASan sees a read past its end.
        const auto sprite = std::make_unique<uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), sprite.get());
        if (packed_sprite_size(sprite.get(), bytes.size()) == 0)
            continue;
        ++accepted;
        const PackedSpriteHeader header = read_packed_header(sprite.get());
        for (const int32_t x : {-30, 5, 40})
            for (const uint8_t kind : {uint8_t{0}, KIND_MIRROR, KIND_COLOUR_OFFSET}) {
                // Adding the header's offsets cancels their subtraction during drawing, so a
                // damaged offset does not move the sprite away from the chosen spots. With x at
                // -30 an undamaged sprite is left of the page, at 5 inside it, and at 40 across
                // the right edge of its 48 columns.
                draw_sprite_now(sprite.get(), x + header.x_offset, 10 + header.y_offset, kind);
                restore_sprite_background(sprite.get(), x + header.x_offset, 10 + header.y_offset);
            }
        draw_sprite_to_buffer(sprite.get(), 0, 0, page.pixels.data(), page.width, page.width, page.height);
        for (int32_t row = 0; row < std::min(header.rows, 8); ++row)
            for (int32_t column = 0; column < header.groups * 8; ++column)
                packed_sprite_pixel(sprite.get(), column, row);
        // Scales below 256 go to the enlarging function and the rest to the shrinking one, so each
        // gets one value. A return of 0 means there is no result to check; any other length must
        // match what the measure finds in the output.
        for (const int32_t scale : {100, 384}) {
            const size_t written =
                scale < 256 ? enlarge_packed_sprite(sprite.get(), scaled.data(), scaled.size(), scale)
                            : shrink_packed_sprite(sprite.get(), scaled.data(), scaled.size(), scale);
            if (written != 0) {
                EXPECT_EQ(packed_sprite_size(scaled.data(), written), written);
            }
        }
    }
    // Guards against a run in which nearly all damaged sprites are rejected and the loop proves
    // nothing.
    EXPECT_GT(accepted, 100);
    // The blitter was pointed at pages local to this test, so it is reset before they go out of
    // scope.
    reset_blitter();
}

} // namespace
