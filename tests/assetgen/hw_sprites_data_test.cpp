// The builder's hardware sprite sets read back through the game's own set loader and texture reader:
// every set loads in hardware sprite mode with its pages, each frame has its software twin's size and
// hot spot, and its rectangle on the page holds that sprite's pixels, in the colours the screen shows
// them, and nothing where the sprite has none.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/startup.h"
#include "assetgen/canvas.h"
#include "assetgen/palettes.h"
#include "assetgen/sprites.h"
#include "gfx2d/packed_sprite.h"
#include "hwdisplay/card_textures.h"
#include "hwdisplay/texture_table.h"
#include "tree_fixture.h"

namespace {

using namespace orb;

// Runs its tests with two global switches on, hardware sprite mode and compressed textures, and
// puts both back afterwards so that other suites are not affected.
class HwSpriteData : public GeneratedTree {
protected:
    void SetUp() override {
        GeneratedTree::SetUp();
        base::switches.hardware_sprite_mode = 1;
        hwdisplay::set_compressed_textures(1);
    }
    void TearDown() override {
        // The base class goes first because hardware sprite mode must still be on while the sets
        // are freed. The texture table and the card's list are cleared last, once no set needs
        // them.
        GeneratedTree::TearDown(); // frees the sets in the hardware form
        base::switches.hardware_sprite_mode = 0;
        hwdisplay::set_compressed_textures(0);
        hwdisplay::reset_texture_table();
        hwdisplay::release_card_texture_list();
    }
};

TEST_F(HwSpriteData, EverySetLoadsWithFramesMatchingItsSoftwareSprites) {
    // The expected colours come from the builder's own palettes, one for menu sets and one for
    // match sets.
    const assetgen::Palette menu = assetgen::menu_palette({});
    const assetgen::Palette match = assetgen::match_palette(0);
    const std::vector<assetgen::SpriteSetDesign> designs = assetgen::sprite_set_designs();
    ASSERT_GE(designs.size(), 8u);
    bool saw_panels = false;
    for (const assetgen::SpriteSetDesign& design : designs) {
        // The sheet is built again only to learn its file name; the pixels compared below are read
        // from the generated tree.
        const std::string name = assetgen::build_hw_sprite_sheet(design).name;
        SCOPED_TRACE(name);
        saw_panels |= name == "game_gfx\\hardware\\panels.sph";
        // Entries start at 0, so a frame the loader did not fill shows up as a null record below.
        // The four spare entries give it more room than it needs.
        std::vector<gfx2d::SpriteHandle> table(design.sprites.size() + 4, 0);
        const int32_t slot = gfx2d::load_sprite_set(name.c_str(), table.data(), table.size());
        ASSERT_GE(slot, 0);
        int32_t page_count = 0;
        const hwdisplay::TextureHandle* pages = nullptr;
        ASSERT_EQ(gfx2d::get_sprite_set_frames(slot, &page_count, &pages), 1);
        ASSERT_GE(page_count, 1);
        // Each page is decoded once per set and kept with its size, since many frames can share a
        // page.
        std::vector<std::vector<uint32_t>> images;
        std::vector<int32_t> widths, heights;
        for (int32_t p = 0; p < page_count; ++p) {
            ASSERT_GE(pages[p], 0) << "page " << p;
            int32_t w = 0, h = 0;
            images.push_back(hwdisplay::read_texture_image(hwdisplay::texture_name(pages[p]), &w, &h));
            widths.push_back(w);
            heights.push_back(h);
        }
        const assetgen::Palette& palette = design.match ? match : menu;
        for (size_t i = 0; i < design.sprites.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            const uint8_t* sprite = design.sprites[i].data();
            const auto* record = reinterpret_cast<const uint8_t*>(table[i]);
            ASSERT_NE(record, nullptr);
            const gfx2d::HwSpriteFrame frame = gfx2d::read_hw_frame(record);
            const gfx2d::PackedSpriteHeader header = gfx2d::read_packed_header(sprite);
            ASSERT_EQ(frame.width, header.width);
            ASSERT_EQ(frame.height, header.rows);
            EXPECT_EQ(frame.x_offset, header.x_offset);
            EXPECT_EQ(frame.y_offset, header.y_offset);
            // The page number indexes the three lists read above, so it is checked before use.
            ASSERT_LT(frame.page, page_count);
            const std::vector<uint32_t>& image = images[frame.page];
            const int32_t w = widths[frame.page], h = heights[frame.page];
            // Texture coordinates are fractions of the page. Adding 0.5 rounds to the nearest
            // pixel: a product of 36.9999 would be cut to 36, but gives 37 this way.
            const int32_t left = int32_t(frame.u_left * float(w) + 0.5f);
            const int32_t top = int32_t(frame.v_top * float(h) + 0.5f);
            // The right and bottom edges are exclusive, so their distance from left and top is the
            // size itself.
            EXPECT_EQ(int32_t(frame.u_right * float(w) + 0.5f) - left, header.width);
            EXPECT_EQ(int32_t(frame.v_bottom * float(h) + 0.5f) - top, header.rows);
            const bool blend =
                std::find(design.blended.begin(), design.blended.end(), int32_t(i)) != design.blended.end();
            int32_t wrong = 0;
            for (int32_t y = 0; y < header.rows; ++y)
                for (int32_t x = 0; x < header.width; ++x) {
                    const int32_t value = gfx2d::packed_sprite_pixel(sprite, x, y);
                    const uint32_t texel = image[size_t(top + y) * size_t(w) + size_t(left + x)];
                    // Where the sprite has no pixel the whole texel must be 0, colour as well as
                    // alpha.
                    uint32_t expected = 0;
                    // A blended frame holds strengths, not colours: white with an alpha of value *
                    // 17, so 8 gives 0x88FFFFFF and 15 is fully opaque. In other frames the value
                    // picks a palette entry whose 0 to 63 components are multiplied by 4: 63, 32,
                    // 0 gives 0xFFFC8000.
                    if (value >= 0 && blend)
                        expected = uint32_t(value * 17) << 24 | 0xFFFFFFu;
                    else if (value >= 0)
                        expected = 0xFF000000u | uint32_t(palette[size_t(value) * 3] * 4) << 16 |
                                   uint32_t(palette[size_t(value) * 3 + 1] * 4) << 8 |
                                   uint32_t(palette[size_t(value) * 3 + 2] * 4);
                    // Counting the misses gives one failure per frame instead of one per pixel.
                    wrong += texel == expected ? 0 : 1;
                }
            EXPECT_EQ(wrong, 0);
            // The clear border keeps a filtered edge from taking a neighbour's colour.
            if (left > 0) {
                // Samples one texel, just left of the frame's top left corner. A frame at the
                // page's left edge has no such neighbour.
                EXPECT_EQ(image[size_t(top) * size_t(w) + size_t(left - 1)] >> 24, 0u);
            }
        }
        gfx2d::free_sprite_set(slot);
    }
    // Proves that the panels were among the designs under the very name the loop looks for.
    EXPECT_TRUE(saw_panels);
}

} // namespace
