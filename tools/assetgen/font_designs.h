// The game's type designs: glyph drawings parsed from their sheets, and the faces the data set builds
// from them (size, colours, shadow) for every font file the game loads.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "assetgen/font_writer.h"

namespace assetgen {

extern const char* const regular_design_sheet;
extern const char* const tiny_design_sheet;

// One drawn glyph: `rows` strings of equal width, true where there is ink.
struct GlyphDrawing {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<bool> ink; // row by row

    bool at(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height && ink[static_cast<size_t>(y * width + x)];
    }
};

struct TypeDesign {
    int32_t rows = 0;
    // First row drawn in the shade colour at larger sizes: the lower part of the letters.
    int32_t shade_row = 0;
    std::map<int32_t, GlyphDrawing> glyphs;
};

// Parses a sheet; false with a message in `error` when a glyph is malformed or repeated.
bool parse_design_sheet(const char* sheet, int32_t rows, TypeDesign& design, std::string& error);

const TypeDesign& regular_design();
const TypeDesign& tiny_design();

// The drawing a code uses: its own, else (lower-case codes of a capitals-only design) its capital's;
// null when the design has neither.
const GlyphDrawing* find_glyph(const TypeDesign& design, int32_t code);

// Enlarges a drawing two or three times, filling the steps of diagonals (the pixel-art rules that look
// at the four or eight neighbours of each pixel). Scale 1 returns the drawing itself.
GlyphDrawing enlarge_drawing(const GlyphDrawing& drawing, int32_t scale);

enum class Design { Regular, Tiny };

struct FontFace {
    const char* base; // the game's name of the three files, without extension
    Design design;
    int32_t scale;
    uint8_t face;  // palette index of the ink
    uint8_t shade; // the ink of the lower rows at scale 2 and above
    bool shadow;   // a dark copy one pixel right and down, for text over pictures
};

// Every software font the game loads, front end and match.
const std::vector<FontFace>& font_faces();

// The packed glyphs of codes 33..127 and the metrics of a face.
struct BuiltFont {
    std::vector<std::vector<uint8_t>> glyphs;
    FontMetrics metrics;
};
BuiltFont build_face(const FontFace& face);

// The `fonts` family.
bool write_fonts(const std::string& root);

} // namespace assetgen
