/*
 * Draws pictures in floating-point colour and turns them into palette indices or packed sprites.
 * Shapes are functions giving a signed distance, which the combinators wrap into new ones;
 * Canvas::paint samples them at pixel centres and turns distance into coverage, blending colour
 * and alpha. The finished canvas then goes through reduce_to_palette(), make_sprite() or
 * make_blend_sprite(), the last two sharing pack() to crop and encode. Text takes another path:
 * glyphs from a per-face cache are copied pixel by pixel onto the canvas.
 */
#include "assetgen/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "assetgen/font_designs.h"
#include "gfx2d/packed_sprite.h"

namespace assetgen {

namespace {

// A value on the palette's 6-bit scale.
int32_t channel(float value) {
    // Rounds before clamping, so 62.6 becomes 63 and -3 becomes 0. NearestCache relies on this
    // range for its table index.
    return std::clamp(static_cast<int32_t>(std::lround(value)), 0, 63);
}

} // namespace

// `t` is not clamped: 0 gives `a`, 1 gives `b`, and values beyond them extrapolate.
Colour mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour scale(Colour c, float factor) {
    return {c.r * factor, c.g * factor, c.b * factor};
}

// `index` must be 0..255, as it is not checked; entry 255 occupies bytes 765 to 767.
Colour palette_colour(const Palette& palette, int32_t index) {
    const size_t i = static_cast<size_t>(index) * 3;
    return {static_cast<float>(palette[i]), static_cast<float>(palette[i + 1]),
            static_cast<float>(palette[i + 2])};
}

// Colours outside the 6-bit range are rounded and clamped here, so callers may pass the unclamped
// results of mix() or scale().
void set_palette_colour(Palette& palette, int32_t index, Colour colour) {
    const size_t i = static_cast<size_t>(index) * 3;
    palette[i] = static_cast<uint8_t>(channel(colour.r));
    palette[i + 1] = static_cast<uint8_t>(channel(colour.g));
    palette[i + 2] = static_cast<uint8_t>(channel(colour.b));
}

Shape circle(float cx, float cy, float radius) {
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - radius; };
}

Shape ellipse(float cx, float cy, float rx, float ry) {
    // Scaled distance: exact on circles, close enough near the edge of the ovals drawn here.
    return [=](float x, float y) {
        const float u = (x - cx) / rx, v = (y - cy) / ry;
        const float k = std::hypot(u, v);
        // At the centre the gradient below would divide zero by zero, so the distance to the
        // nearest edge is returned directly.
        if (k < 1e-6f)
            return -std::min(rx, ry);
        // Dividing by the gradient turns the scaled distance back into pixels. With rx 10 and ry
        // 5, a point 12 to the right has k 1.2 and gradient 0.1, giving 0.2 / 0.1 = 2 pixels
        // outside.
        const float gradient = std::hypot(u / rx, v / ry) / k;
        return (k - 1.0f) / gradient;
    };
}

Shape rounded_box(float left, float top, float right, float bottom, float radius) {
    const float cx = (left + right) * 0.5f, cy = (top + bottom) * 0.5f;
    // Half sizes of the inner box left after taking the radius off each side; growing that box by
    // the radius again rounds the corners.
    const float hx = (right - left) * 0.5f - radius, hy = (bottom - top) * 0.5f - radius;
    return [=](float x, float y) {
        const float dx = std::fabs(x - cx) - hx, dy = std::fabs(y - cy) - hy;
        const float outside = std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f));
        // The first term counts only outside the inner box, the second only within it. For a box
        // 20 by 10 with radius 2, the centre has dx -8 and dy -3, so the result is 0 - 3 - 2 = -5,
        // the distance to the top edge.
        return outside + std::min(std::max(dx, dy), 0.0f) - radius;
    };
}

Shape capsule(float x0, float y0, float x1, float y1, float width) {
    return [=](float x, float y) {
        const float vx = x1 - x0, vy = y1 - y0;
        const float length = vx * vx + vy * vy;
        // `length` is the squared length, so `t` is the position along the line as a fraction.
        // Clamping it makes the ends round, and a line of zero length becomes a dot.
        const float t =
            length > 0.0f ? std::clamp(((x - x0) * vx + (y - y0) * vy) / length, 0.0f, 1.0f) : 0.0f;
        return std::hypot(x - (x0 + vx * t), y - (y0 + vy * t)) - width * 0.5f;
    };
}

Shape polygon(std::vector<std::array<float, 2>> points) {
    return [points = std::move(points)](float x, float y) {
        float nearest = 1e30f;
        bool inside = false;
        const size_t n = points.size();
        // `j` trails `i` by one and starts at the last point, so the closing edge is included
        // without repeating the first point.
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const float ax = points[j][0], ay = points[j][1], bx = points[i][0], by = points[i][1];
            const float ex = bx - ax, ey = by - ay;
            const float length = ex * ex + ey * ey;
            const float t =
                length > 0.0f ? std::clamp(((x - ax) * ex + (y - ay) * ey) / length, 0.0f, 1.0f) : 0.0f;
            nearest = std::min(nearest, std::hypot(x - (ax + ex * t), y - (ay + ey * t)));
            // Even-odd test: each edge crossed by a ray toward greater x flips `inside`. Using >
            // on both ends counts a shared vertex once and skips horizontal edges, so `ey` is
            // never zero in the division.
            if ((ay > y) != (by > y) && x < ax + (y - ay) * ex / ey)
                inside = !inside;
        }
        return inside ? -nearest : nearest;
    };
}

Shape turned(Shape shape, float cx, float cy, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return [=](float x, float y) {
        const float dx = x - cx, dy = y - cy;
        // The sample point is turned back by the angle instead of turning the shape. After a
        // quarter turn about the origin, the point (0, 1) shows what the shape has at (1, 0).
        return shape(cx + dx * c + dy * s, cy - dx * s + dy * c);
    };
}

Shape outline(Shape shape, float width) {
    // The band straddles the edge: a width of 3 reaches 1.5 pixels inward and 1.5 outward.
    return [=](float x, float y) { return std::fabs(shape(x, y)) - width * 0.5f; };
}

Shape unite(Shape a, Shape b) {
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

Shape intersect(Shape a, Shape b) {
    return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}

Shape subtract(Shape a, Shape b) {
    // Negating `b` swaps its inside and outside, so this is the intersection of `a` with
    // everything outside `b`.
    return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}

Canvas::Canvas(int32_t width, int32_t height, Colour fill, float alpha)
    : width_(width), height_(height), colour_(static_cast<size_t>(width) * height, fill),
      alpha_(static_cast<size_t>(width) * height, alpha) {}

// Replaces colour and alpha outright, unlike paint(), and ignores points off the canvas, which
// lets draw_text() run over the edges.
void Canvas::put(int32_t x, int32_t y, Colour colour, float alpha) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    colour_[index(x, y)] = colour;
    alpha_[index(x, y)] = alpha;
}

void Canvas::paint(const Shape& shape, Box box, const std::function<Colour(float x, float y)>& colour,
                   float opacity) {
    // Only a box that is empty as given means the whole canvas; one lying wholly off the canvas is
    // clipped to nothing and paints nothing.
    if (box.right <= box.left || box.bottom <= box.top)
        box = {0, 0, width_, height_};
    const int32_t left = std::max(box.left, 0), right = std::min(box.right, width_);
    const int32_t top = std::max(box.top, 0), bottom = std::min(box.bottom, height_);
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < right; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            const float distance = shape(px, py);
            if (distance > 2.0f) {
                // Nothing of the shape lies nearer than its distance: step over the gap, with room for
                // the shapes whose distance is only an estimate.
                x += static_cast<int32_t>(distance * 0.8f) - 1;
                continue;
            }
            // The edge is one pixel wide: distance -0.5 or less covers fully, 0 covers half, and
            // 0.5 or more not at all.
            const float coverage = std::clamp(0.5f - distance, 0.0f, 1.0f) * opacity;
            if (coverage <= 0.0f)
                continue;
            const size_t i = index(x, y);
            const float under = alpha_[i];
            // Coverage laid over the existing alpha: 0.5 over 0.5 gives 0.75, and the new colour
            // then weighs 0.5 / 0.75, two thirds.
            const float out = coverage + under * (1.0f - coverage);
            // Over a transparent pixel the shape's own colour shows, not a blend with nothing.
            const float weight = out > 0.0f ? coverage / out : 1.0f;
            colour_[i] = mix(colour_[i], colour(px, py), weight);
            alpha_[i] = out;
        }
    }
}

void Canvas::paint(const Shape& shape, Box box, Colour colour, float opacity) {
    paint(
        shape, box, [colour](float, float) { return colour; }, opacity);
}

// Alpha is left alone, and `change` sees a pixel's colour before its replacement.
void Canvas::apply(const std::function<Colour(int32_t x, int32_t y, Colour c)>& change) {
    for (int32_t y = 0; y < height_; ++y)
        for (int32_t x = 0; x < width_; ++x)
            colour_[index(x, y)] = change(x, y, colour_[index(x, y)]);
}

// The margin of 2 with outward rounding keeps the soft edge from being clipped: centre 10 and half
// width 3.5 give 4 to 16, right exclusive.
Box box_around(float cx, float cy, float half_width, float half_height) {
    return {static_cast<int32_t>(std::floor(cx - half_width - 2.0f)),
            static_cast<int32_t>(std::floor(cy - half_height - 2.0f)),
            static_cast<int32_t>(std::ceil(cx + half_width + 2.0f)),
            static_cast<int32_t>(std::ceil(cy + half_height + 2.0f))};
}

namespace {

constexpr int32_t BAYER[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                 {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                                 {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                                 {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
// Spread of the dither on the 6-bit scale: about one step of the ramps the pictures are drawn from.
constexpr float DITHER_SPREAD = 2.2f;

// Remembers the nearest entry for each 6-bit colour, so the search through `usable` runs once per
// distinct colour. It holds references, so the palette and the list must outlive it and stay
// unchanged, and the list needs at least one entry.
class NearestCache {
public:
    NearestCache(const Palette& palette, const std::vector<uint8_t>& usable)
        : palette_(palette), usable_(usable), table_(64 * 64 * 64, -1) {}

    uint8_t find(int32_t r, int32_t g, int32_t b) {
        // The slots are 16 bits wide so that -1 can mark a colour not yet looked up beside the
        // entries 0..255.
        int16_t& slot = table_[static_cast<size_t>((r * 64 + g) * 64 + b)];
        if (slot < 0) {
            int32_t best = usable_.front(), best_distance = 1 << 30;
            for (uint8_t entry : usable_) {
                const int32_t dr = palette_[entry * 3] - r, dg = palette_[entry * 3 + 1] - g,
                              db = palette_[entry * 3 + 2] - b;
                // Weighted toward green, as the eye is.
                const int32_t distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                // A strict comparison lets the earliest entry in `usable` win a tie, so the order
                // of that list affects the output.
                if (distance < best_distance) {
                    best_distance = distance;
                    best = entry;
                }
            }
            slot = static_cast<int16_t>(best);
        }
        return static_cast<uint8_t>(slot);
    }

private:
    const Palette& palette_;
    const std::vector<uint8_t>& usable_;
    std::vector<int16_t> table_;
};

// Crops to the bounding box of the opaque pixels and encodes the result. Aborts when nothing is
// opaque or the encoder returns nothing, so callers receive a non-empty sprite.
std::vector<uint8_t> pack(const std::vector<uint8_t>& pixels, const std::vector<bool>& opaque, int32_t width,
                          int32_t height, int32_t hot_x, int32_t hot_y) {
    // The bounds start inside out, so the first opaque pixel sets all four and `right` stays -1 if
    // there is none.
    int32_t left = width, right = -1, top = height, bottom = -1;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (opaque[static_cast<size_t>(y * width + x)]) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) {
        std::fprintf(stderr, "assetgen: an empty sprite\n");
        std::abort();
    }
    // Transparent pixels hold 0 in the picture handed to the packer; opaque ones never do.
    std::vector<uint8_t> cut;
    const int32_t w = right - left + 1, h = bottom - top + 1;
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x) {
            const size_t i = static_cast<size_t>(y * width + x);
            // Zero stands for transparent here, so an opaque pixel must not carry index 0 or the
            // two could not be told apart.
            cut.push_back(opaque[i] ? pixels[i] : 0);
        }
    std::vector<uint8_t> sprite =
        orb::gfx2d::encode_packed_sprite(cut.data(), w, h, w, 0, hot_x - left, hot_y - top);
    if (sprite.empty()) {
        std::fprintf(stderr, "assetgen: a %dx%d sprite does not pack\n", w, h);
        std::abort();
    }
    return sprite;
}

// Builds a face on first use and keeps it for the rest of the run, so drawing and measuring share
// one copy and the reference stays valid. `face` is used as an index without a check.
const BuiltFont& built_face(int32_t face) {
    static std::map<int32_t, std::unique_ptr<BuiltFont>> built;
    auto found = built.find(face);
    if (found == built.end())
        found = built
                    .emplace(face,
                             std::make_unique<BuiltFont>(build_face(font_faces()[static_cast<size_t>(face)])))
                    .first;
    return *found->second;
}

} // namespace

std::vector<uint8_t> reduce_to_palette(const Canvas& canvas, const Palette& palette,
                                       const std::vector<uint8_t>& usable, bool dither) {
    NearestCache nearest(palette, usable);
    std::vector<uint8_t> out(static_cast<size_t>(canvas.width()) * canvas.height());
    for (int32_t y = 0; y < canvas.height(); ++y) {
        for (int32_t x = 0; x < canvas.width(); ++x) {
            // The matrix repeats every 8 pixels. Its values 0..63 become offsets from about -1.08
            // to +1.09, nearly balanced round zero, and all three channels get the same offset, so
            // brightness varies rather than hue.
            const float offset =
                dither ? (static_cast<float>(BAYER[y & 7][x & 7]) / 64.0f - 0.49f) * DITHER_SPREAD : 0.0f;
            const Colour c = canvas.at(x, y);
            out[static_cast<size_t>(y * canvas.width() + x)] =
                nearest.find(channel(c.r + offset), channel(c.g + offset), channel(c.b + offset));
        }
    }
    return out;
}

std::vector<uint8_t> make_sprite(const Canvas& canvas, const Palette& palette,
                                 const std::vector<uint8_t>& usable, int32_t hot_x, int32_t hot_y) {
    // Dithering is off here. Transparent pixels are reduced as well, but pack() discards their
    // indices.
    const std::vector<uint8_t> pixels = reduce_to_palette(canvas, palette, usable, false);
    std::vector<bool> opaque(pixels.size());
    for (int32_t y = 0; y < canvas.height(); ++y)
        for (int32_t x = 0; x < canvas.width(); ++x)
            opaque[static_cast<size_t>(y * canvas.width() + x)] = canvas.alpha_at(x, y) >= 0.5f;
    return pack(pixels, opaque, canvas.width(), canvas.height(), hot_x, hot_y);
}

std::vector<uint8_t> make_blend_sprite(const Canvas& canvas, int32_t hot_x, int32_t hot_y) {
    std::vector<uint8_t> pixels(static_cast<size_t>(canvas.width()) * canvas.height());
    std::vector<bool> opaque(pixels.size());
    for (int32_t y = 0; y < canvas.height(); ++y)
        for (int32_t x = 0; x < canvas.width(); ++x) {
            // Alpha 0.5 gives 7.5, rounded to level 8; below one thirtieth the level is 0 and the
            // pixel becomes transparent. The canvas colours play no part.
            const int32_t level = static_cast<int32_t>(std::lround(canvas.alpha_at(x, y) * 15.0f));
            const size_t i = static_cast<size_t>(y * canvas.width() + x);
            pixels[i] = static_cast<uint8_t>(level);
            opaque[i] = level >= 1;
        }
    return pack(pixels, opaque, canvas.width(), canvas.height(), hot_x, hot_y);
}

int32_t draw_text(Canvas& canvas, int32_t face, const std::string& text, int32_t x, int32_t y,
                  const Palette& palette) {
    const BuiltFont& font = built_face(face);
    int32_t pen = x;
    for (char ch : text) {
        // Going through unsigned char keeps bytes above 127 from turning negative before the range
        // tests.
        const int32_t code = static_cast<unsigned char>(ch);
        if (code >= FONT_FIRST_GLYPH && code <= FONT_LAST_GLYPH) {
            const uint8_t* glyph = font.glyphs[static_cast<size_t>(code - FONT_FIRST_GLYPH)].data();
            const orb::gfx2d::PackedSpriteHeader header = orb::gfx2d::read_packed_header(glyph);
            for (int32_t row = 0; row < header.rows; ++row)
                for (int32_t column = 0; column < header.width; ++column) {
                    const int32_t value = orb::gfx2d::packed_sprite_pixel(glyph, column, row);
                    if (value >= 0)
                        canvas.put(pen - header.x_offset + column, y - header.y_offset + row,
                                   palette_colour(palette, value));
                }
        }
        // Advances are indexed from code 32 while glyphs start at FONT_FIRST_GLYPH, hence the two
        // separate tests. Codes outside this range neither draw nor move the pen.
        if (code >= 32 && code <= FONT_LAST_GLYPH)
            pen += font.metrics.advances[static_cast<size_t>(code - 32)];
    }
    return pen - x;
}

// Follows the same advance rule as draw_text(), so the two agree on the width; a change to one
// must be made in the other.
int32_t text_width(int32_t face, const std::string& text) {
    const BuiltFont& font = built_face(face);
    int32_t width = 0;
    for (char ch : text) {
        const int32_t code = static_cast<unsigned char>(ch);
        if (code >= 32 && code <= FONT_LAST_GLYPH)
            width += font.metrics.advances[static_cast<size_t>(code - 32)];
    }
    return width;
}

int32_t text_height(int32_t face) {
    return built_face(face).metrics.height;
}

} // namespace assetgen
