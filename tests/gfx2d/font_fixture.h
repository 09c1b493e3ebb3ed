// Fonts written for the tests with the asset builder's font writer, under a temporary install folder.
// Every glyph is a solid block drawn in the glyph's own code, so a pixel tells which glyph put it there;
// its hot spot varies with the code so that placement by the offsets shows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assetgen/font_writer.h"
#include "base/heap.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/fonts.h"
#include "gfx2d/packed_sprite.h"
#include "gfx2d/screen.h"
#include "host/paths.h"
#include "support/support.h"

namespace orbtest {

struct FixtureFont {
    int8_t height = 10;
    int8_t line_advance = 12;
    int8_t fixed_advance = 9;
    int8_t advance = 6;       // every character but the two below
    int8_t wide_advance = 9;  // 'W'
    int8_t space_advance = 3; // ' '
    int32_t glyph_width = 4;
    int32_t glyph_rows = 6;
};

// The hot spot of code c's glyph: its top-left lands at the pen plus (c % 3, c % 2).
inline int32_t fixture_x_offset(int32_t code) {
    return -(code % 3);
}
inline int32_t fixture_y_offset(int32_t code) {
    return -(code % 2);
}

inline std::vector<std::vector<uint8_t>> fixture_glyphs(const FixtureFont& font) {
    std::vector<std::vector<uint8_t>> glyphs;
    for (int32_t code = assetgen::FONT_FIRST_GLYPH; code <= assetgen::FONT_LAST_GLYPH; ++code) {
        const std::vector<uint8_t> pixels(static_cast<size_t>(font.glyph_width * font.glyph_rows),
                                          static_cast<uint8_t>(code));
        glyphs.push_back(orb::gfx2d::encode_packed_sprite(
            pixels.data(), font.glyph_width, font.glyph_rows, font.glyph_width, 0, fixture_x_offset(code),
            fixture_y_offset(code), orb::gfx2d::HeaderForm::Short));
    }
    return glyphs;
}

inline assetgen::FontMetrics fixture_metrics(const FixtureFont& font) {
    assetgen::FontMetrics metrics;
    metrics.height = font.height;
    metrics.line_advance = font.line_advance;
    metrics.fixed_advance = font.fixed_advance;
    metrics.advances.fill(font.advance);
    metrics.advances[0] = font.space_advance;
    metrics.advances['W' - 32] = font.wide_advance;
    return metrics;
}

// The files' base name of a font id, as the game's table names them.
inline std::string font_base(int32_t font_id) {
    const std::string glyphs = orb::gfx2d::software_font_row(font_id).glyphs;
    return glyphs.substr(0, glyphs.size() - 4);
}

// Fonts under a temporary install folder, a 640x480 screen and empty draw lists; everything loaded is
// freed again at the end.
class FontFixture {
protected:
    void start_fonts() {
        host::set_install_dir(install.path());
        orb::gfx2d::reset_font_state();
        orb::gfx2d::reset_screen_info();
        orb::gfx2d::set_screen_format(0, 0);
        orb::gfx2d::reset_draw_list_state();
        blocks_at_start = orb::base::tracked_block_count();
    }
    void stop_fonts() {
        orb::gfx2d::reset_font_state();
        orb::gfx2d::reset_draw_list_state();
        host::reset_paths();
        EXPECT_EQ(orb::base::tracked_block_count(), blocks_at_start) << "font blocks left behind";
    }

    void write_font(int32_t font_id, const FixtureFont& font = {}) {
        ASSERT_TRUE(assetgen::write_font(install.path(), font_base(font_id),
                                         assetgen::encode_font(fixture_glyphs(font), fixture_metrics(font))));
    }
    // Writes the font and loads it into the slot.
    void load(int32_t slot, int32_t font_id, const FixtureFont& font = {}) {
        write_font(font_id, font);
        orb::gfx2d::load_font(slot, font_id);
        ASSERT_EQ(orb::gfx2d::is_font_loaded(slot), 1);
    }

    static std::vector<orb::gfx2d::DrawListEntry> queued_sprites() {
        auto& layer = orb::gfx2d::draw_lists.main_layer;
        return {layer.begin(layer.current), layer.end(layer.current)};
    }
    static std::vector<orb::gfx2d::TextSpriteEntry> queued_text_sprites() {
        auto& list = orb::gfx2d::draw_lists.text_sprites;
        return {list.begin(list.current), list.end(list.current)};
    }

    TempDir install;
    uint32_t blocks_at_start = 0;
};

class FontTest : public testing::Test, protected FontFixture {
protected:
    void SetUp() override { start_fonts(); }
    void TearDown() override { stop_fonts(); }
};

} // namespace orbtest
