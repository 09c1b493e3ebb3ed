// The builder's hardware fonts read back through the game's own font and texture readers: every font
// the game names loads with its pages, from the compressed pages as start-up reads them and from the
// plain pictures, and its letters have ink where their rectangles say.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "assetgen/hw_fonts.h"
#include "gfx2d/fonts.h"
#include "hwdisplay/card_textures.h"
#include "hwdisplay/hw_fonts.h"
#include "hwdisplay/texture_table.h"
#include "tree_fixture.h"

namespace {

using namespace orb::hwdisplay;

class HwFontData : public GeneratedTree {
protected:
    void TearDown() override {
        reset_hw_fonts();
        reset_texture_table();
        release_card_texture_list();
        GeneratedTree::TearDown();
    }
};

TEST_F(HwFontData, EveryFontTheGameNamesLoadsWithInkedLetters) {
    std::set<std::string> names;
    for (int32_t id = 0; id < orb::gfx2d::FONT_TABLE_ROWS; ++id)
        if (const char* file = orb::gfx2d::hardware_font_row(id).file)
            names.insert(file);
    ASSERT_GE(names.size(), 5u);
    for (const int compressed : {1, 0}) {
        set_compressed_textures(compressed);
        for (const std::string& name : names) {
            const int32_t font = add_hw_font(name.c_str());
            ASSERT_GE(font, 0) << name;
            TextureHandle pages[HW_FONT_PAGES];
            const int32_t count = get_hw_font_pages(font, pages);
            ASSERT_GE(count, 1) << name;
            for (int32_t p = 0; p < count; ++p)
                EXPECT_GE(pages[p], 0) << name << " page " << p;
            EXPECT_GT(get_hw_font_height(font), 0) << name;
            EXPECT_GT(get_hw_glyph_width(' ', font), 0) << name;
            EXPECT_GT(get_hw_string_width("Kick Off", font), get_hw_string_width("Kick", font)) << name;

            // The letter's rectangle on its page holds white ink.
            const HwFontDescription* d = hw_font_description(font);
            const HwGlyph& a = d->glyphs[size_t('A' - d->first)];
            int32_t w = 0, h = 0;
            const std::vector<uint32_t> page = read_texture_image(texture_name(pages[a.page]), &w, &h);
            ASSERT_EQ(w, assetgen::HW_FONT_PAGE_SIDE) << name;
            int32_t ink = 0;
            for (int32_t y = int32_t(a.v_top * float(h)); y < int32_t(a.v_bottom * float(h)); ++y)
                for (int32_t x = int32_t(a.u_left * float(w)); x < int32_t(a.u_right * float(w)); ++x)
                    ink += page[size_t(y) * size_t(w) + size_t(x)] == 0xFFFFFFFFu ? 1 : 0;
            EXPECT_GT(ink, a.width * a.height / 8) << name;
            free_hw_font(font);
        }
    }
    set_compressed_textures(0);
}

} // namespace
