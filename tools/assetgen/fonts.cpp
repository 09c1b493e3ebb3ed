/*
 * Turns text drawings of letters into the game's packed software fonts. write_fonts walks the face
 * table, and build_face makes each face from one of two designs, which are parsed on first use and
 * then shared. Each glyph is looked up, enlarged, painted with its colours and shadow on a canvas,
 * cropped and packed, and the result goes through encode_font to write_font. A broken design ends
 * the program, while a failed write only returns false.
 */
#include "assetgen/font_designs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx2d/packed_sprite.h"
#include "gfx2d/palette_map.h"

namespace assetgen {
namespace pal = orb::gfx2d::palette_map;

namespace {

// Blank space in design pixels, before the next glyph and as the width of a space.
constexpr int32_t GLYPH_GAP = 1;
constexpr int32_t REGULAR_SPACE = 4;
constexpr int32_t TINY_SPACE = 3;
constexpr uint8_t TRANSPARENT = pal::BLACK; // no glyph ink uses it

// A single character stands for itself, so "7" means code 55, while a longer label is read as a
// decimal number, so "65" means 'A'. An empty label or one with trailing characters gives -1,
// which the parser's range check rejects.
int32_t label_code(const std::string& label) {
    if (label.size() == 1)
        return static_cast<unsigned char>(label[0]);
    char* end = nullptr;
    const long code = std::strtol(label.c_str(), &end, 10);
    return (end != nullptr && *end == '\0' && !label.empty()) ? static_cast<int32_t>(code) : -1;
}

// Aborting on a bad sheet means callers never receive a half-filled design. The shade row is not
// part of the sheet, so it is set here after parsing.
TypeDesign load_design(const char* sheet, int32_t rows, int32_t shade_row) {
    TypeDesign design;
    std::string error;
    if (!parse_design_sheet(sheet, rows, design, error)) {
        std::fprintf(stderr, "assetgen: font design: %s\n", error.c_str());
        std::abort();
    }
    design.shade_row = shade_row;
    return design;
}

} // namespace

bool parse_design_sheet(const char* sheet, int32_t rows, TypeDesign& design, std::string& error) {
    design.rows = rows;
    design.glyphs.clear();
    int32_t code = -1;
    GlyphDrawing current;
    // Stores the glyph collected so far. A drawing has no end mark, so this runs at each new label
    // and once more after the last line. Before the first label code is -1 and there is nothing to
    // store, which counts as success.
    auto finish = [&]() {
        if (code < 0)
            return true;
        if (current.height != rows) {
            error = "glyph " + std::to_string(code) + " has " + std::to_string(current.height) + " rows";
            return false;
        }
        if (!design.glyphs.emplace(code, current).second) {
            error = "glyph " + std::to_string(code) + " drawn twice";
            return false;
        }
        return true;
    };
    const char* line = sheet;
    while (*line != '\0') {
        const char* end = std::strchr(line, '\n');
        const std::string text = end != nullptr ? std::string(line, end) : std::string(line);
        // A last line without a newline moves the pointer onto the terminating zero, which ends
        // the loop.
        line = end != nullptr ? end + 1 : line + text.size();
        if (text.empty())
            continue;
        if (text[0] == '=') {
            if (!finish())
                return false;
            code = label_code(text.substr(1));
            // Space (32) cannot be drawn in a sheet; its width comes from the two space constants.
            if (code < 33 || code > 127) {
                error = "bad glyph label \"" + text + "\"";
                return false;
            }
            current = GlyphDrawing{};
            continue;
        }
        // The first row of a glyph fixes its width and later rows must match it. A row before any
        // label fails too, because code is still negative.
        if (code < 0 || text.find_first_not_of(".#") != std::string::npos ||
            (current.height > 0 && static_cast<int32_t>(text.size()) != current.width)) {
            error = "bad row \"" + text + "\" in glyph " + std::to_string(code);
            return false;
        }
        current.width = static_cast<int32_t>(text.size());
        for (char c : text)
            current.ink.push_back(c == '#');
        ++current.height;
    }
    return finish();
}

const TypeDesign& regular_design() {
    static const TypeDesign design = load_design(regular_design_sheet, 9, 4);
    return design;
}

const TypeDesign& tiny_design() {
    static const TypeDesign design = load_design(tiny_design_sheet, 6, 3);
    return design;
}

// The capital lies 32 below its lower-case code: 'a' (97) falls back to 'A' (65). The pointer
// refers into the design's own map, so it is valid only while that design lives and keeps the
// glyph.
const GlyphDrawing* find_glyph(const TypeDesign& design, int32_t code) {
    auto found = design.glyphs.find(code);
    if (found == design.glyphs.end() && code >= 'a' && code <= 'z')
        found = design.glyphs.find(code - 32);
    return found != design.glyphs.end() ? &found->second : nullptr;
}

// Each source pixel becomes a scale x scale block. Inked pixels fill their whole block, and bare
// ones gain ink only where neighbouring ink forms a diagonal step. Any scale other than 2 or 3
// returns the drawing unchanged.
GlyphDrawing enlarge_drawing(const GlyphDrawing& drawing, int32_t scale) {
    if (scale != 2 && scale != 3)
        return drawing;
    GlyphDrawing out;
    out.width = drawing.width * scale;
    out.height = drawing.height * scale;
    out.ink.assign(static_cast<size_t>(out.width * out.height), false);
    // Ink is only ever added: the rules would also round every square corner, and B would pass for 8.
    auto set = [&](int32_t x, int32_t y, bool value) {
        out.ink[static_cast<size_t>(y * out.width + x)] = value;
    };
    for (int32_t y = 0; y < drawing.height; ++y) {
        for (int32_t x = 0; x < drawing.width; ++x) {
            if (drawing.at(x, y)) {
                for (int32_t dy = 0; dy < scale; ++dy)
                    for (int32_t dx = 0; dx < scale; ++dx)
                        set(x * scale + dx, y * scale + dy, true);
                continue;
            }
            // The neighbours are lettered row by row with e in the centre, and e is bare here
            // because inked pixels have already been handled. Positions outside the drawing read
            // as bare, so the borders need no special case.
            const bool a = drawing.at(x - 1, y - 1), b = drawing.at(x, y - 1), c = drawing.at(x + 1, y - 1);
            const bool d = drawing.at(x - 1, y), e = drawing.at(x, y), f = drawing.at(x + 1, y);
            const bool g = drawing.at(x - 1, y + 1), h = drawing.at(x, y + 1), i = drawing.at(x + 1, y + 1);
            const int32_t ox = x * scale;
            const int32_t oy = y * scale;
            // A corner is filled when the two sides meeting there are inked and the other two are
            // bare. With ink above and to the left only, just the top-left quarter is set.
            if (scale == 2) {
                set(ox, oy, (d == b && d != h && b != f) ? d : e);
                set(ox + 1, oy, (b == f && b != d && f != h) ? f : e);
                set(ox, oy + 1, (h == d && h != f && d != b) ? d : e);
                set(ox + 1, oy + 1, (f == h && f != b && h != d) ? h : e);
                continue;
            }
            // Each flag names the two sides that agree. A corner cell needs its own flag; a middle
            // edge cell also needs ink at a far diagonal. With db set, the top middle cell fills
            // only if c is inked, which carries a shallow slope on smoothly.
            const bool db = d == b && b != f && d != h;
            const bool bf = b == f && b != d && f != h;
            const bool dh = d == h && d != b && h != f;
            const bool hf = h == f && d != h && b != f;
            set(ox, oy, db ? d : e);
            set(ox + 1, oy, ((db && e != c) || (bf && e != a)) ? b : e);
            set(ox + 2, oy, bf ? f : e);
            set(ox, oy + 1, ((db && e != g) || (dh && e != a)) ? d : e);
            set(ox + 1, oy + 1, e);
            set(ox + 2, oy + 1, ((bf && e != i) || (hf && e != c)) ? f : e);
            set(ox, oy + 2, dh ? d : e);
            set(ox + 1, oy + 2, ((dh && e != i) || (hf && e != g)) ? h : e);
            set(ox + 2, oy + 2, hf ? f : e);
        }
    }
    return out;
}

const std::vector<FontFace>& font_faces() {
    using enum Design;
    static const std::vector<FontFace> faces = {
        {"front_en\\font\\sw\\Ns2g", Regular, 2, pal::TEXT_GREY, pal::TEXT_GREY_SHADE, true},
        {"front_en\\font\\sw\\Ns2", Regular, 2, pal::TEXT_WHITE, pal::TEXT_WHITE_SHADE, true},
        {"front_en\\font\\sw\\Ns2s", Regular, 2, pal::TEXT_CYAN, pal::TEXT_CYAN_SHADE, true},
        {"front_en\\font\\sw\\NewL2", Regular, 3, pal::TEXT_WHITE, pal::TEXT_WHITE_SHADE, true},
        {"front_en\\font\\sw\\Smestg", Regular, 1, pal::TEXT_GREY, pal::TEXT_GREY_SHADE, true},
        {"front_en\\font\\sw\\Smest", Regular, 1, pal::TEXT_WHITE, pal::TEXT_WHITE_SHADE, true},
        {"front_en\\font\\sw\\Smests", Regular, 1, pal::TEXT_CYAN, pal::TEXT_CYAN_SHADE, true},
        // Dark text for light panels: a shadow would only smudge it.
        {"game_gfx\\software\\black", Regular, 2, pal::TEXT_BLACK, pal::TEXT_BLACK_SHADE, false},
        {"game_gfx\\software\\Smest", Regular, 1, pal::TEXT_WHITE, pal::TEXT_WHITE_SHADE, true},
        {"game_gfx\\software\\Ns2", Regular, 2, pal::TEXT_WHITE, pal::TEXT_WHITE_SHADE, true},
        {"game_gfx\\software\\Tiny", Tiny, 1, pal::TEXT_WHITE, pal::TEXT_WHITE_SHADE, true},
    };
    return faces;
}

// Builds all glyphs and metrics of a face. The regular design at scale 2 with a shadow gives a
// height of 9 * 2 + 1 = 19, a line advance of 21 and a space of 8. Metrics are stored as signed
// bytes, so a larger design or scale must keep them within 127.
BuiltFont build_face(const FontFace& face) {
    const TypeDesign& design = face.design == Design::Tiny ? tiny_design() : regular_design();
    const int32_t s = face.scale;
    const int32_t shadow = face.shadow ? 1 : 0;
    const int32_t canvas_height = design.rows * s + shadow;
    const int32_t space = (face.design == Design::Tiny ? TINY_SPACE : REGULAR_SPACE) * s;

    BuiltFont font;
    font.metrics.height = static_cast<int8_t>(canvas_height);
    font.metrics.line_advance = static_cast<int8_t>(canvas_height + s);
    font.metrics.advances[0] = static_cast<int8_t>(space);
    int32_t widest = space;
    // Codes must run in order without gaps: encode_font takes a glyph's position as its code less
    // 33, while the advances count from 32.
    for (int32_t code = FONT_FIRST_GLYPH; code <= FONT_LAST_GLYPH; ++code) {
        const GlyphDrawing* drawing = find_glyph(design, code);
        if (drawing == nullptr) {
            std::fprintf(stderr, "assetgen: font design has no glyph %d\n", code);
            std::abort();
        }
        const GlyphDrawing ink = enlarge_drawing(*drawing, s);
        const int32_t canvas_width = ink.width + shadow;
        std::vector<uint8_t> canvas(static_cast<size_t>(canvas_width * canvas_height), TRANSPARENT);
        auto put = [&](int32_t x, int32_t y, uint8_t colour) {
            canvas[static_cast<size_t>(y * canvas_width + x)] = colour;
        };
        for (int32_t y = 0; y < ink.height; ++y) {
            for (int32_t x = 0; x < ink.width; ++x) {
                if (!ink.at(x, y))
                    continue;
                // The shade row is scaled with the drawing: at scale 2 the regular design changes
                // colour from canvas row 8 down.
                put(x, y, (s >= 2 && y >= design.shade_row * s) ? face.shade : face.face);
                // The shadow takes only pixels the ink leaves bare. The canvas's extra column and
                // row keep x + 1 and y + 1 inside it, since put does no bounds check.
                if (shadow != 0 && !ink.at(x + 1, y + 1))
                    put(x + 1, y + 1, pal::TEXT_SHADOW);
            }
        }
        // Only the inked box is stored; the offsets put it back in place under the pen.
        int32_t left = canvas_width, right = -1, top = canvas_height, bottom = -1;
        // The box starts inverted so that the first painted pixel sets all four sides. Shadow
        // pixels count as painted and widen it.
        for (int32_t y = 0; y < canvas_height; ++y)
            for (int32_t x = 0; x < canvas_width; ++x)
                if (canvas[static_cast<size_t>(y * canvas_width + x)] != TRANSPARENT) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        // The cropped box is a window into the canvas, so the row stride stays canvas_width. A box
        // starting at column 2, row 4 passes offsets of -2 and -4.
        std::vector<uint8_t> glyph = orb::gfx2d::encode_packed_sprite(
            canvas.data() + top * canvas_width + left, right - left + 1, bottom - top + 1, canvas_width,
            TRANSPARENT, -left, -top, orb::gfx2d::HeaderForm::Short);
        if (glyph.empty()) {
            std::fprintf(stderr, "assetgen: glyph %d of %s does not pack\n", code, face.base);
            std::abort();
        }
        font.glyphs.push_back(std::move(glyph));
        // The advance comes from the unscaled drawing and leaves out the shadow: a drawing 5 wide
        // at scale 2 advances 12, though its canvas is 11 wide.
        const int32_t advance = (drawing->width + GLYPH_GAP) * s;
        font.metrics.advances[static_cast<size_t>(code - 32)] = static_cast<int8_t>(advance);
        widest = std::max(widest, advance);
    }
    // The fixed advance is the largest of all advances, the space included, so the widest glyph
    // still fits its cell.
    font.metrics.fixed_advance = static_cast<int8_t>(widest);
    return font;
}

// Stops at the first face that cannot be written, leaving the earlier ones on disk.
bool write_fonts(const std::string& root) {
    for (const FontFace& face : font_faces()) {
        const BuiltFont font = build_face(face);
        if (!write_font(root, face.base, encode_font(font.glyphs, font.metrics)))
            return false;
    }
    return true;
}

} // namespace assetgen
