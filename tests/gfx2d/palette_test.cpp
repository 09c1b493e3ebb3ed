#include "platform/display_fixture.h"

#include "gfx2d/palette.h"

using namespace orb::gfx2d;

namespace {

Palette black_palette() {
    return Palette{};
}

void set_entry(Palette& palette, int index, uint8_t r, uint8_t g, uint8_t b) {
    palette[index * 3] = r;
    palette[index * 3 + 1] = g;
    palette[index * 3 + 2] = b;
}

TEST(PaletteTables, NearestEntryBySquaredDistanceTiesToTheSmallerIndex) {
    Palette palette = black_palette();
    // Entry 3 is one step brighter: its difference wraps to 255 and costs 65025; entry 4 costs 4.
    set_entry(palette, 3, 11, 10, 10);
    set_entry(palette, 4, 8, 10, 10);
    EXPECT_EQ(nearest_palette_entry(10, 10, 10, palette.data()), 4);
    // Entries 5 and 6 are as far from (20, 20, 20) as each other.
    set_entry(palette, 5, 18, 20, 20);
    set_entry(palette, 6, 20, 18, 20);
    EXPECT_EQ(nearest_palette_entry(20, 20, 20, palette.data()), 5);
    EXPECT_EQ(nearest_palette_entry(0, 0, 0, palette.data()), 0);
}

TEST(PaletteTables, TintTablesBlendTowardsTheTarget) {
    Palette palette;
    for (int i = 0; i < 256; ++i)
        set_entry(palette, i, static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i / 4) % 64),
                  static_cast<uint8_t>(63 - i % 64));
    set_entry(palette, 200, 0, 0, 0);
    set_entry(palette, 201, 62, 62, 62);
    std::array<uint8_t, 256> table{};

    // Alpha 0: the weight of the entry is taken to 8 bits too, so everything maps to black.
    make_tint_table(palette.data(), table.data(), 0x3F3F3F00);
    for (uint8_t entry : table)
        EXPECT_EQ(entry, nearest_palette_entry(0, 0, 0, palette.data()));
    // Alpha 255 towards 63: every blended channel is 62.
    make_tint_table(palette.data(), table.data(), 0x3F3F3FFF);
    for (uint8_t entry : table)
        EXPECT_EQ(entry, 201);
    // Half way between entry 10 and (40, 0, 20).
    make_tint_table(palette.data(), table.data(), 0x28001480);
    const uint8_t* e = palette.data() + 10 * 3;
    EXPECT_EQ(table[10],
              nearest_palette_entry(static_cast<uint8_t>(20 + e[0] / 2), static_cast<uint8_t>(e[1] / 2),
                                    static_cast<uint8_t>(10 + e[2] / 2), palette.data()));
}

TEST(PaletteTables, BevelTablesUseFiveShadesOfTheColour) {
    Palette palette;
    for (int i = 0; i < 256; ++i)
        set_entry(palette, i, static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i * 7) % 64),
                  static_cast<uint8_t>((i * 13) % 64));
    std::array<uint8_t, BEVEL_TABLES_SIZE> bevel{};
    build_colour_tables(palette.data(), bevel.data(), 0x05070AC8);
    const uint32_t shades[5] = {0x05070AC8, 0x0A0E14C8, 0x020305C8, 0x070A0FC8, 0x040608C8};
    for (int t = 0; t < 5; ++t) {
        std::array<uint8_t, 256> table{};
        make_tint_table(palette.data(), table.data(), shades[t]);
        EXPECT_TRUE(std::equal(table.begin(), table.end(), bevel.begin() + t * 256)) << "table " << t;
    }
    // Doubling and one and a half times saturate at 255.
    build_colour_tables(palette.data(), bevel.data(), 0xC8000064);
    std::array<uint8_t, 256> table{};
    make_tint_table(palette.data(), table.data(), 0xFF000064);
    EXPECT_TRUE(std::equal(table.begin(), table.end(), bevel.begin() + 256));
    EXPECT_TRUE(std::equal(table.begin(), table.end(), bevel.begin() + 768));
}

TEST(PaletteTables, SettingEntriesStaysInsideThePalette) {
    reset_palette_state();
    const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
    set_palette_entries(rgb, 10, 2);
    EXPECT_EQ(palette_state.palette[30], 1);
    EXPECT_EQ(palette_state.palette[35], 6);
    set_palette_entries(rgb, 255, 2); // the second entry would pass the end
    EXPECT_EQ(palette_state.palette[765], 1);
    EXPECT_EQ(palette_state.palette[767], 3);
    reset_palette_state();
}

class Fades : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        reset_palette_state();
        ASSERT_EQ(bring_up("/nm"), 1);
        for (int i = 0; i < 256; ++i)
            set_entry(picture, i, static_cast<uint8_t>(i % 64), static_cast<uint8_t>(63 - i % 64), 40);
    }
    void TearDown() override {
        orb::base::switches.hardware_mode = 0;
        reset_palette_state();
        DisplayTest::TearDown();
    }
    // Palette uploads during `action`: each shows on the screen at once.
    static uint64_t uploads(const std::function<void()>& action) {
        const uint64_t before = headless().present_count();
        action();
        return headless().present_count() - before;
    }
    static uint8_t shown_red(int index) { return display().palette_entries[index].red; }
    Palette picture;
};

TEST_F(Fades, OneUploadPerLevelThenTheFullPalette) {
    const struct {
        int32_t step;
        uint64_t uploads;
    } cases[] = {{12, 22}, {24, 11}, {255, 2}, {256, 1}, {0, 1}, {-12, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(uploads([&] { fade_palette(0, 255, picture.data(), static_cast<int16_t>(c.step)); }),
                  c.uploads);
        EXPECT_EQ(shown_red(63), 252);
        EXPECT_EQ(display().palette_entries[63].green, 0);
        EXPECT_EQ(palette_state.fade_step, c.step);
        // Fading out saves what is shown, steps down to black and clears the saved copy.
        EXPECT_EQ(uploads([&] { fade_palette(0, 255, nullptr, static_cast<int16_t>(c.step)); }), c.uploads);
        EXPECT_EQ(shown_red(63), 0);
        EXPECT_EQ(display().palette_entries[0].green, 0);
        EXPECT_EQ(palette_state.saved_palette, Palette{});
    }
    // The flags bytes belong to the display.
    EXPECT_EQ(display().palette_entries[0].flags, 0x40);
}

TEST_F(Fades, LevelsAndRangesShowTheRightEntries) {
    // Level 128 shows every value v as v * 2; the stored step drives the palette form.
    palette_state.saved_palette = picture;
    EXPECT_EQ(uploads([] { fade_palette_step(0, 256, nullptr, 128); }), 1u);
    EXPECT_EQ(shown_red(63), 126);
    EXPECT_EQ(display().palette_entries[10].green, 106);
    palette_state.fade_step = 24;
    EXPECT_EQ(uploads([&] { fade_palette_step(0, 256, picture.data(), 0); }), 11u);
    EXPECT_EQ(uploads([&] { fade_out_palette(picture.data()); }), 11u);
    EXPECT_EQ(shown_red(63), 0);
    EXPECT_EQ(uploads([&] { fade_in_palette(picture.data()); }), 11u);
    EXPECT_EQ(uploads([] { black_out_palette(); }), 1u);
    EXPECT_EQ(uploads([&] { set_palette_level(picture.data(), 64); }), 1u);
    EXPECT_EQ(shown_red(63), 63);

    // Ranges use the same index in the source and the display; entries past the end are left alone.
    Palette source{};
    for (int i = 80; i < 90; ++i)
        set_entry(source, i, 10, 20, 30);
    EXPECT_EQ(uploads([&] { set_palette_range_6bit(source.data(), 80, 10); }), 1u);
    EXPECT_EQ(shown_red(79), 15); // still level 64 of entry 79
    EXPECT_EQ(shown_red(80), 40);
    EXPECT_EQ(display().palette_entries[89].blue, 120);
    set_palette_range_6bit(source.data(), 250, 20);
    Palette back{};
    get_palette_range_6bit(80, 10, back.data());
    EXPECT_EQ(back[80 * 3 + 1], 20);
    EXPECT_EQ(back[79 * 3], 0);
    get_palette_range_6bit(250, 20, back.data());
}

TEST_F(Fades, HardwareDisplayLeavesThePaletteAlone) {
    palette_state.fade_step = 7;
    orb::base::switches.hardware_mode = 1;
    EXPECT_EQ(uploads([&] { fade_palette(0, 255, picture.data(), 12); }), 0u);
    EXPECT_EQ(uploads([&] { fade_palette(0, 255, nullptr, 12); }), 0u);
    EXPECT_EQ(palette_state.fade_step, 7);
}

} // namespace
