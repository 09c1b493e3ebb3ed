/*
 * Draws each hardware font face as square glyph pages plus a description of where each glyph lies,
 * and writes both under the game root. write_hw_fonts walks the face table, and build_hw_font
 * builds a whole face in memory before anything of it is written. Glyphs are packed left to right
 * in rows of equal height, moving to a new row and then to a new page as space runs out. The page
 * index stored in a glyph is also the number in that page's file name.
 */
#include "assetgen/hw_fonts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "assetgen/assetgen.h"
#include "assetgen/font_designs.h"
#include "assetgen/pictures.h"

namespace assetgen {
namespace {

constexpr int32_t FIRST_CODE = 32;
constexpr int32_t LAST_CODE = 127;
constexpr int32_t GLYPH_GAP = 1;
constexpr uint32_t INK = 0xFFFFFFFFu;
constexpr uint32_t SHADOW = 0xFF202020u;
// Space around each glyph on its page, so filtering never reaches a neighbour.
constexpr int32_t PADDING = 1;

} // namespace

const std::vector<HwFontFace>& hw_font_faces() {
    static const std::vector<HwFontFace> faces = {
        {"front_en\\font\\hw\\NewSmall3.TFF", false, 2, true},
        {"front_en\\font\\hw\\newlarge2.tff", false, 3, true},
        {"front_en\\font\\hw\\Smallest.TFF", false, 1, true},
        {"game_gfx\\hardware\\black.tff", false, 2, false},
        {"game_gfx\\hardware\\alfont.tff", true, 1, true},
    };
    return faces;
}

BuiltHwFont build_hw_font(const HwFontFace& face) {
    const TypeDesign& design = face.tiny ? tiny_design() : regular_design();
    const int32_t s = face.scale;
    const int32_t shadow = face.shadow ? 1 : 0;
    const int32_t cell_height = design.rows * s + shadow;
    BuiltHwFont font;
    orb::hwdisplay::HwFontDescription& d = font.description;
    d.line_height = uint32_t(cell_height + s);
    d.space_width = uint32_t((face.tiny ? 3 : 4) * s);
    d.first = FIRST_CODE;
    // A glyph's slot is its code minus 32, so 'A' (65) is slot 33 and the table has 96 slots.
    d.glyphs.resize(LAST_CODE - FIRST_CODE + 1);
    const auto side = size_t(HW_FONT_PAGE_SIDE);
    int32_t x = 0, y = 0;
    for (int32_t code = FIRST_CODE + 1; code <= LAST_CODE; ++code) {
        const GlyphDrawing* drawing = find_glyph(design, code);
        if (drawing == nullptr) {
            std::fprintf(stderr, "assetgen: hardware font design has no glyph %d\n", code);
            std::abort();
        }
        const GlyphDrawing ink = enlarge_drawing(*drawing, s);
        const int32_t width = ink.width + shadow;
        // x + width + PADDING is the glyph's right edge with its left padding counted. The right
        // padding may fall off the page, as no neighbour lies there.
        if (x + width + PADDING > HW_FONT_PAGE_SIDE) {
            x = 0;
            y += cell_height + 2 * PADDING;
        }
        if (font.pages.empty() || y + cell_height + PADDING > HW_FONT_PAGE_SIDE) {
            font.pages.emplace_back(side * side, 0u);
            x = y = 0;
        }
        std::vector<uint32_t>& page = font.pages.back();
        const int32_t left = x + PADDING, top = y + PADDING;
        for (int32_t gy = 0; gy < ink.height; ++gy)
            for (int32_t gx = 0; gx < ink.width; ++gx) {
                if (!ink.at(gx, gy))
                    continue;
                page[size_t(top + gy) * side + size_t(left + gx)] = INK;
                // The shadow is one page pixel right and down at every scale, which is why width
                // and cell_height hold one extra pixel.
                if (shadow != 0 && !ink.at(gx + 1, gy + 1))
                    page[size_t(top + gy + 1) * side + size_t(left + gx + 1)] = SHADOW;
            }
        orb::hwdisplay::HwGlyph& g = d.glyphs[size_t(code - FIRST_CODE)];
        g.page = uint8_t(font.pages.size() - 1);
        g.width = uint8_t(width);
        g.height = uint8_t(cell_height);
        // The advance leaves out the shadow's column: a drawing 5 wide at scale 2 advances (5 + 1)
        // * 2 = 12 pixels.
        g.advance = uint8_t((drawing->width + GLYPH_GAP) * s);
        // Texture coordinates mark pixel edges, not centres: a glyph at left = 1 starts at 1/256.
        g.u_left = float(left) / float(side);
        g.u_right = float(left + width) / float(side);
        g.v_top = float(top) / float(side);
        g.v_bottom = float(top + cell_height) / float(side);
        x += width + 2 * PADDING;
    }
    // The space has no picture; its record only carries its advance.
    d.glyphs[0].advance = uint8_t(d.space_width);
    d.page_count = uint32_t(font.pages.size());
    return font;
}

bool write_hw_fonts(const std::string& root) {
    for (const HwFontFace& face : hw_font_faces()) {
        const BuiltHwFont font = build_hw_font(face);
        if (!write_game_file(root, face.name, orb::hwdisplay::encode_hw_font_description(font.description)))
            return false;
        std::string stem = face.name;
        // Each face name needs a dot: without one, rfind gives npos and resize throws.
        stem.resize(stem.rfind('.'));
        for (size_t p = 0; p < font.pages.size(); ++p)
            if (!write_hw_picture(root, stem + "_" + std::to_string(p) + ".tga", font.pages[p],
                                  HW_FONT_PAGE_SIDE, HW_FONT_PAGE_SIDE))
                return false;
    }
    return true;
}

} // namespace assetgen
