/*
 * Checks that packed sprites are resized by nearest-neighbour sampling, with the scale as the
 * source step per copied pixel in 256ths: 128 doubles, 256 keeps the size, 512 halves. A sprite,
 * written out as bytes or encoded from a picture, goes through scaled(), and the copy is then
 * examined through its header, single pixels or a full unpack. A refusal shows up as a written
 * length of 0. The last test uses the scaler's own buffer instead, which has to be allocated
 * before it can hold a copy.
 */
#include <gtest/gtest.h>

#include <random>

#include "base/heap.h"
#include "gfx2d/blitter.h"
#include "gfx2d/packed_sprite.h"
#include "gfx2d/scaler.h"
#include "sprite_fixture.h"

using namespace orb::gfx2d;
using orbtest::sprite_from;

namespace {

// Picks the enlarging or the shrinking call from the scale; exactly 256 goes to the shrinking one.
// The result is trimmed to the length written, so a refused request, which writes 0 bytes, comes
// back as an empty vector.
std::vector<uint8_t> scaled(const std::vector<uint8_t>& sprite, int32_t scale, size_t capacity = 65536) {
    std::vector<uint8_t> out(capacity, 0xCD);
    const size_t written = scale < 256 ? enlarge_packed_sprite(sprite.data(), out.data(), capacity, scale)
                                       : shrink_packed_sprite(sprite.data(), out.data(), capacity, scale);
    out.resize(written);
    return out;
}

TEST(Scaler, DoublingRepeatsEveryPixelAndRow) {
    // Five header bytes come first (groups, rows, two offsets, width). Each row is then a mask
    // byte, whose top bit is the leftmost pixel, and its opaque pixels: 0xC0 marks pixels 0 and 1.
    const std::vector<uint8_t> sprite = {0x01, 2, 0, 0, 2, 0xC0, 'a', 'b', 0xC0, 'c', 'd'};
    const auto copy = scaled(sprite, 128);
    ASSERT_FALSE(copy.empty());
    const PackedSpriteHeader h = read_packed_header(copy.data());
    EXPECT_EQ(h.groups, 2);
    EXPECT_EQ(h.rows, 4);
    EXPECT_EQ(h.width, 4);
    const std::vector<uint8_t> body(copy.begin() + 5, copy.end());
    // The single group of 8 doubles to two. The four pixels take the top half of the first mask,
    // 0xF0, and the second group still needs its mask byte, 0x00, with no pixels after it.
    const std::vector<uint8_t> row_ab = {0xF0, 'a', 'a', 'b', 'b', 0x00};
    const std::vector<uint8_t> row_cd = {0xF0, 'c', 'c', 'd', 'd', 0x00};
    std::vector<uint8_t> expected;
    for (const auto* row : {&row_ab, &row_ab, &row_cd, &row_cd})
        expected.insert(expected.end(), row->begin(), row->end());
    EXPECT_EQ(body, expected);
}

TEST(Scaler, ShrinkingKeepsTheNearestSourcePixels) {
    const auto sprite =
        sprite_from({"ABCDEFGHIJKLMNOP", "abcdefghijklmnop", "0123456789:;<=>?", "QRSTUVWXYZ[\\]^_`"});
    // With a step of 2, copied row 1 comes from source row 2, the digits, and the two groups of a
    // row become one.
    const auto half = scaled(sprite, 512);
    ASSERT_FALSE(half.empty());
    EXPECT_EQ(read_packed_header(half.data()).rows, 2);
    EXPECT_EQ(read_packed_header(half.data()).groups, 1);
    const std::string row0 = "ACEGIKMO", row1 = "02468:<>";
    for (int32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(packed_sprite_pixel(half.data(), k, 0), row0[k]);
        EXPECT_EQ(packed_sprite_pixel(half.data(), k, 1), row1[k]);
    }
    // 1.5: source pixels 0, 1, 3, 4, 6, 7, 9 ...
    const auto third = scaled(sprite, 384);
    // Eleven characters although the width is 4096 / 384 = 10: the width rounds down while the
    // groups round up to 2, so column 10, taken from source pixel 15 ('P'), is still encoded.
    const std::string kept = "ABDEGHJKMNP";
    for (int32_t k = 0; k < static_cast<int32_t>(kept.size()); ++k)
        EXPECT_EQ(packed_sprite_pixel(third.data(), k, 0), kept[k]) << k;
    EXPECT_EQ(read_packed_header(third.data()).width, 16 * 256 / 384);
}

// Every pixel of the copy is the source pixel at (k * scale / 256, l * scale / 256), transparency too.
TEST(Scaler, EveryScaleIsTheSameNearestNeighbourMapping) {
    std::mt19937 random(7);
    // 21 columns only partly fill the third group of 8, so the rounding of groups and of width can
    // be told apart. The fixed seed keeps the picture the same from run to run.
    std::vector<uint8_t> picture(21 * 13);
    for (uint8_t& p : picture)
        p = random() % 4 == 0 ? '.' : static_cast<uint8_t>('A' + random() % 26);
    const auto sprite = encode_packed_sprite(picture.data(), 21, 13, 21, '.', 3, -2);
    const PackedSpriteHeader from = read_packed_header(sprite.data());
    for (int32_t scale : {7, 37, 100, 128, 200, 255, 256, 257, 300, 384, 512, 1000, 3000}) {
        // At scale 7 the copy is 768 by 475 pixels, far past the default capacity of 65536 bytes.
        const auto copy = scaled(sprite, scale, 1 << 20);
        ASSERT_FALSE(copy.empty()) << scale;
        EXPECT_EQ(packed_sprite_size(copy.data(), copy.size()), copy.size());
        const PackedSpriteHeader to = read_packed_header(copy.data());
        // At scale 100 the 3 source groups give (768 + 99) / 100 = 8, room for 64 columns, while
        // the width is 5376 / 100 = 53.
        EXPECT_EQ(to.groups, (from.groups * 256 + scale - 1) / scale);
        EXPECT_EQ(to.rows, from.rows * 256 / scale);
        EXPECT_EQ(to.width, from.width * 256 / scale);
        // Filled with the transparent value beforehand, so a pixel that unpacking leaves alone
        // still compares equal to a '.' in the picture.
        std::vector<uint8_t> pixels(static_cast<size_t>(to.width * to.rows), '.');
        unpack_sprite(copy.data(), pixels.data());
        for (int32_t l = 0; l < to.rows; ++l)
            for (int32_t k = 0; k < to.width; ++k)
                ASSERT_EQ(pixels[l * to.width + k], picture[(l * scale / 256) * 21 + k * scale / 256])
                    << "scale " << scale << " at " << k << "," << l;
    }
}

TEST(Scaler, HeadersTakeTheLongFormOnlyWhenNeeded) {
    struct Case {
        int32_t width, height, x_offset, y_offset, scale;
        int32_t header_size, x_result, y_result;
    } cases[] = {
        {4, 4, -3, 0, 128, 5, -6, 0},    {4, 4, 3, 0, 768, 5, 1, 0},
        {4, 4, 63, 0, 128, 5, 126, 0},   {4, 4, 64, 0, 128, 9, 128, 0},
        {4, 4, 0, -64, 128, 9, 0, -128}, {4, 128, 0, 0, 128, 9, 0, 0},
        {128, 4, 0, 0, 128, 9, 0, 0},    {255, 255, 127, -127, 512, 5, 63, -63},
    };
    // The form follows the scaled values, not the source's. Offsets truncate toward zero, so 127
    // at 512 gives 63 and -127 gives -63. An offset of 126 keeps the 5-byte header; 128, -128, 256
    // rows or a width of 256 need the 9-byte one.
    for (const Case& c : cases) {
        std::vector<uint8_t> picture(static_cast<size_t>(c.width * c.height), 'x');
        const auto sprite =
            encode_packed_sprite(picture.data(), c.width, c.height, c.width, '.', c.x_offset, c.y_offset);
        const auto copy = scaled(sprite, c.scale, 1 << 20);
        ASSERT_FALSE(copy.empty());
        const PackedSpriteHeader h = read_packed_header(copy.data());
        EXPECT_EQ(h.size, c.header_size) << c.width << "x" << c.height << " scale " << c.scale;
        EXPECT_EQ(h.x_offset, c.x_result);
        EXPECT_EQ(h.y_offset, c.y_result);
        EXPECT_EQ(h.width, c.width * 256 / c.scale);
    }
}

TEST(Scaler, ReadsLongSourcesAndRefusesWhatCannotBeDrawn) {
    std::vector<uint8_t> picture(300 * 2, 'x');
    picture[0] = 'y';
    const auto tall = encode_packed_sprite(picture.data(), 2, 300, 2, '.', -200, 150);
    ASSERT_EQ(read_packed_header(tall.data()).size, LONG_HEADER_SIZE);
    const auto half = scaled(tall, 512);
    ASSERT_FALSE(half.empty());
    const PackedSpriteHeader h = read_packed_header(half.data());
    EXPECT_EQ(h.rows, 150);
    EXPECT_EQ(h.x_offset, -100);
    EXPECT_EQ(h.y_offset, 75);
    EXPECT_EQ(packed_sprite_pixel(half.data(), 0, 0), 'y');

    // 26 columns make 4 groups, in 2 rows.
    const auto small = sprite_from({"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"});
    std::vector<uint8_t> buffer(64, 0xCD);
    EXPECT_EQ(enlarge_packed_sprite(small.data(), buffer.data(), buffer.size(), 0), 0u);
    EXPECT_EQ(shrink_packed_sprite(small.data(), buffer.data(), buffer.size(), 70000), 0u);
    // 4 groups at 256 / 8 would be 128 groups.
    EXPECT_EQ(enlarge_packed_sprite(small.data(), buffer.data(), buffer.size(), 8), 0u);
    // Too big for the buffer: nothing at all is written.
    EXPECT_EQ(enlarge_packed_sprite(small.data(), buffer.data(), buffer.size(), 64), 0u);
    // The fill value is intact after four refusals, so a caller's buffer keeps its old contents
    // whenever the result is 0.
    EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xCD));
    // A copy that fits exactly is made even though the worst case would not fit.
    const auto exact = scaled(small, 128, 1 << 16);
    // A doubled row takes 8 mask bytes and 52 pixels, so 4 rows and a 5-byte header make 245
    // bytes. With all 64 columns opaque it would be 293.
    std::vector<uint8_t> tight(exact.size());
    EXPECT_EQ(enlarge_packed_sprite(small.data(), tight.data(), tight.size(), 128), exact.size());
    EXPECT_EQ(tight, exact);
    // Shrunk to no rows at all: nothing to draw.
    EXPECT_EQ(shrink_packed_sprite(small.data(), buffer.data(), buffer.size(), 1024), 0u);
}

TEST(Scaler, ScalingBufferComesFromTheTrackedHeap) {
    // The counters are cleared first because the checks below compare them with absolute values,
    // not with a difference.
    orb::base::reset_tracked_heap();
    reset_scaler();
    const auto sprite = sprite_from({"AB"});
    EXPECT_EQ(scale_into_scaling_buffer(sprite.data(), 128), nullptr);
    allocate_sprite_scaling_buffer(FRONT_END_SCALING_BUFFER_SIZE);
    EXPECT_EQ(orb::base::tracked_total_size(), FRONT_END_SCALING_BUFFER_SIZE);
    const uint8_t* copy = scale_into_scaling_buffer(sprite.data(), 128);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(read_packed_header(copy).width, 4);
    // A refused scale gives null even while the buffer exists, so the earlier copy is not handed
    // out again.
    EXPECT_EQ(scale_into_scaling_buffer(sprite.data(), 0), nullptr);
    free_sprite_scaling_buffer();
    EXPECT_EQ(orb::base::tracked_block_count(), 0u);
}

} // namespace
