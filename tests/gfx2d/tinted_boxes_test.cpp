/*
 * Checks the tinting of boxes on an 8-bit screen held in ordinary memory. draw_tinted_box remaps
 * the inside through table 0 and the surrounding rings through tables 1 to 4 for top, bottom, left
 * and right. The fixture starts from a zeroed screen and gives each table its own offset, so a
 * pixel's value tells which table touched it and whether it was touched twice. Guard bytes around
 * the screen catch stray writes, and the last test uses real bevel tables on a grey palette.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "gfx2d/palette.h"
#include "gfx2d/screen.h"
#include "gfx2d/tinted_boxes.h"

using namespace orb::gfx2d;

namespace {

constexpr int32_t W = 640;
constexpr int32_t H = 480;
// More than six rows of 640 bytes on either side, enough to catch a box that runs a few rows too
// far.
constexpr size_t GUARD = 4096;

class TintedBoxes : public testing::Test {
protected:
    void SetUp() override {
        set_screen_format(0, 0);
        reset_tinted_box_state();
        // Table t adds 16 + t: a pixel remapped once by table t reads 16 + t, twice at least 32.
        for (int32_t t = 0; t < 5; ++t) {
            // Table 3, for example, turns 0 into 19, and a second pass would turn 19 into 38.
            for (int32_t v = 0; v < 256; ++v)
                tables[static_cast<size_t>(t * 256 + v)] = static_cast<uint8_t>(v + 16 + t);
        }
        memory.assign(GUARD + W * H + GUARD, 0);
    }
    void TearDown() override { reset_screen_info(); }
    uint8_t* screen() { return memory.data() + GUARD; }
    uint8_t& pixel(int32_t x, int32_t y) { return screen()[y * W + x]; }
    // How many pixels each table remapped; any pixel remapped twice is counted under -1.
    std::map<int32_t, int32_t> census() {
        std::map<int32_t, int32_t> count;
        for (int32_t i = 0; i < W * H; ++i) {
            // Zero means untouched, 16 to 20 name tables 0 to 4, and any other value goes under
            // -1.
            const uint8_t v = screen()[i];
            if (v != 0)
                ++count[v >= 16 && v < 21 ? v - 16 : -1];
        }
        return count;
    }
    bool guards_clean() const {
        for (size_t i = 0; i < GUARD; ++i) {
            // Walks the front guard forwards and the back guard from its end in the same loop.
            if (memory[i] != 0 || memory[memory.size() - 1 - i] != 0)
                return false;
        }
        return true;
    }

    std::array<uint8_t, 5 * 256> tables{};
    std::vector<uint8_t> memory;
};

} // namespace

TEST_F(TintedBoxes, OnePixelBoxWithOneRing) {
    draw_tinted_box(screen(), tables.data(), 100, 50, 1, 1, 1);
    EXPECT_EQ(box_edge_width(), 1);
    // The ring is split like a pinwheel: each edge owns one corner, so the eight pixels fall two
    // to an edge and none is remapped twice.
    const struct {
        int32_t x, y, table;
    } expected[] = {{100, 50, 0}, {99, 49, 1}, {100, 49, 1}, {100, 51, 2}, {101, 51, 2},
                    {99, 50, 3},  {99, 51, 3}, {101, 49, 4}, {101, 50, 4}};
    for (const auto& e : expected)
        EXPECT_EQ(pixel(e.x, e.y), 16 + e.table) << e.x << "," << e.y;
    EXPECT_EQ(census().size(), 5u);
    EXPECT_EQ(census()[-1], 0);
}

TEST_F(TintedBoxes, TenByFourWithTwoRings) {
    draw_tinted_box(screen(), tables.data(), 200, 100, 10, 4, 2);
    const std::map<int32_t, int32_t> count = census();
    // Each edge is one longer than the side it borders: the inner ring has 10 + 1 and 4 + 1, the
    // outer one 12 + 1 and 6 + 1. With the 40 inside that makes 112, the whole 14x8 area.
    EXPECT_EQ(count,
              (std::map<int32_t, int32_t>{{0, 40}, {1, 11 + 13}, {2, 11 + 13}, {3, 5 + 7}, {4, 5 + 7}}));
    // Outer ring corners: top-left belongs to the top edge, bottom-right to the bottom edge.
    EXPECT_EQ(pixel(198, 98), 17);
    EXPECT_EQ(pixel(211, 98), 20);
    EXPECT_EQ(pixel(211, 105), 18);
    EXPECT_EQ(pixel(198, 105), 19);
}

TEST_F(TintedBoxes, RectangleRemapsThroughOneTable) {
    for (size_t i = 0; i < static_cast<size_t>(W * H); ++i)
        screen()[i] = static_cast<uint8_t>(i * 7);
    // Multiples of 7 modulo 256 run through every byte value, so the identity table is tried on
    // each of them.
    const std::vector<uint8_t> before(screen(), screen() + W * H);
    std::array<uint8_t, 256> identity{};
    for (int32_t v = 0; v < 256; ++v)
        identity[static_cast<size_t>(v)] = static_cast<uint8_t>(v);
    remap_rectangle(screen(), identity.data(), 10, 10, 300, 200);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), screen()));

    std::fill(memory.begin(), memory.end(), 0);
    remap_rectangle(screen(), tables.data(), 3, 4, 5, 6);
    EXPECT_EQ(census(), (std::map<int32_t, int32_t>{{0, 30}}));
    // The box covers x 3 to 7 and y 4 to 9, so (8, 9) is the first pixel outside.
    EXPECT_EQ(pixel(3, 4), 16);
    EXPECT_EQ(pixel(7, 9), 16);
    EXPECT_EQ(pixel(8, 9), 0);
}

TEST_F(TintedBoxes, BoxesReachingPastTheScreenAreCut) {
    draw_tinted_box(screen(), tables.data(), 0, 0, 4, 4, 3);
    // Only 2x2 pixels of this box's inside are on the screen; its right and bottom rings lie
    // wholly beyond it.
    draw_tinted_box(screen(), tables.data(), W - 2, H - 2, 10, 10, 3);
    EXPECT_TRUE(guards_clean());
    EXPECT_EQ(pixel(0, 0), 16);
    EXPECT_EQ(pixel(W - 1, H - 1), 16);
    EXPECT_EQ(pixel(0, 4), 18) << "the bottom ring inside the screen is still drawn";
    EXPECT_EQ(pixel(W - 3, H - 3), 17);
    // The far box's rows do not wrap into the next row's start.
    EXPECT_EQ(pixel(0, H - 1), 0);
}

TEST_F(TintedBoxes, PanelOnBevelTablesLooksLitFromTheTopLeft) {
    Palette grey{};
    // Four neighbouring entries share each grey level, and the three components are equal, so
    // reading the first one is enough.
    for (int32_t i = 0; i < PALETTE_SIZE; ++i)
        std::fill_n(grey.begin() + i * 3, 3, static_cast<uint8_t>(i / 4));
    std::array<uint8_t, BEVEL_TABLES_SIZE> bevel{};
    build_colour_tables(grey.data(), bevel.data(), 0x141414FF); // (20, 20, 20), fully
    draw_tinted_box(screen(), bevel.data(), 50, 50, 20, 10, 2);
    const auto brightness = [&](int32_t x, int32_t y) { return grey[pixel(x, y) * 3u]; };
    // Each expected level is one below the exact product: 19 for 20, 39 for 40, 29 for 30, 14 for
    // 15 and 9 for 10.
    EXPECT_EQ(brightness(60, 55), 19);
    EXPECT_EQ(brightness(60, 48), 39); // top: twice
    EXPECT_EQ(brightness(48, 55), 29); // left: one and a half
    EXPECT_EQ(brightness(71, 55), 14); // right: three quarters
    EXPECT_EQ(brightness(60, 61), 9);  // bottom: half
}
