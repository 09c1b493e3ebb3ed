// A line in each font the asset builder writes, printed onto the headless display. The shown page is
// compared with a checksum of this test's own earlier output, and saved as a PNG for people to read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "gfx2d/draw_lists.h"
#include "gfx2d/fonts.h"
#include "gfx2d/palette.h"
#include "gfx2d/palette_map.h"
#include "host/paths.h"
#include "platform/display_fixture.h"
#include "support/png.h"
#include "support/support.h"

using namespace orb::gfx2d;
namespace platform = orb::platform;

namespace {

// Palette indexes, written to the page as pixel values and multiplied by 3 below to find their
// colour bytes.
constexpr uint8_t DARK = 1;
constexpr uint8_t LIGHT = 2;

// FNV-1a: each byte is XORed in before the multiply, and the product wraps modulo 2^64. The order
// of bytes matters, and an empty vector returns the starting value.
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (uint8_t byte : bytes)
        hash = (hash ^ byte) * 0x100000001b3u;
    return hash;
}

// Fills rows [top, bottom) of the back page.
void fill_rows(int32_t top, int32_t bottom, uint8_t value) {
    // Rows are found through the pitch table because they need not lie 640 bytes apart. Nothing
    // checks the range, so top and bottom must stay within the 480 rows.
    uint8_t* page = platform::lock_surface(0);
    for (int32_t y = top; y < bottom; ++y)
        std::memset(page + screen_info.pitch_row_table[y], value, 640);
    platform::unlock_surface(0, page);
}

class FontScreenshot : public DisplayTest {};

} // namespace

TEST_F(FontScreenshot, ALineInEachGeneratedFontReadsOnTheDisplay) {
    ASSERT_EQ(bring_up("/nm"), 1);
    reset_font_state();
    reset_draw_list_state();

    // Three bytes an entry, with channels from 0 to 63, so DARK takes bytes 3 to 5 and LIGHT bytes
    // 6 to 8.
    Palette palette{};
    const uint8_t dark[3] = {10, 14, 22}, light[3] = {48, 50, 54};
    std::copy(dark, dark + 3, palette.begin() + DARK * 3);
    std::copy(light, light + 3, palette.begin() + LIGHT * 3);
    palette_map::apply_shared_entries(palette.data());
    set_palette_range_6bit(palette.data(), 0, PALETTE_SIZE);

    std::set<std::string> printed;
    int32_t slot = 0;
    int32_t y = 6;
    fill_rows(0, 480, DARK);
    // Ids that share a glyph file are printed once. Each new font gets its own slot and stays
    // loaded, since the queued sprites point into its glyphs until they are rendered.
    for (int32_t id = 0; id < FONT_TABLE_ROWS; ++id) {
        const SoftwareFontRow& row = software_font_row(id);
        if (row.glyphs == nullptr || !printed.insert(row.glyphs).second)
            continue;
        load_font(slot, id);
        select_font(id);
        const std::string base = row.glyphs;
        // Keeps what follows the last backslash, less the final four characters: for "x\black.spr"
        // it starts at 2 and takes 11 - 1 - 5 = 5 characters, "black".
        std::string line = base.substr(base.rfind('\\') + 1, base.size() - base.rfind('\\') - 5) +
                           ": Goal! The quick brown fox jumps over 0123456789 (#42) @ 3:15pm ~ {ok} ?";
        // 628 is the 640-pixel row less a 6-pixel margin on both sides; wide fonts lose the end of
        // the sentence.
        while (get_string_width(line.c_str()) > 628)
            line.pop_back();
        int32_t height = 0, advance = 0;
        get_font_metrics(-1, &height, &advance);
        // Dark text on a light band.
        if (base.find("black") != std::string::npos)
            fill_rows(y - 3, y + height + 3, LIGHT);
        // This only queues sprites. The band above is written to the page at once, so the text
        // lands on top of it when the lists are rendered.
        print_string(line.c_str(), 6, y, slot, 0);
        y += advance + 8;
        ++slot;
    }
    ASSERT_EQ(slot, 11);
    render_draw_lists();
    platform::flip_screen();

    const host::Frame& shown = headless().capture();
    ASSERT_EQ(shown.width, 640u);
    ASSERT_EQ(shown.height, 480u);
    const std::string folder = orbtest::bin_dir() + "/screenshots";
    ASSERT_TRUE(host::make_directories(folder));
    EXPECT_TRUE(orbtest::write_png(folder + "/fonts.png", shown.width, shown.height, shown.rgb));
    const uint64_t checksum = fnv1a(shown.indices);
    std::printf("fonts screenshot checksum 0x%016" PRIx64 "\n", checksum);
    // The checksum covers palette indexes, not RGB, so a changed palette colour alters the PNG but
    // not this value. Both the PNG and the printed checksum are produced before a mismatch is
    // reported.
    EXPECT_EQ(checksum, 0x1d9be748400130afu);
    reset_font_state();
}
