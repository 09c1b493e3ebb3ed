// Drawing for the picture and sprite families: shapes given by their signed distance (so edges are
// smooth), painted in colour on the palette's 6-bit scale, then reduced to palette indices.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace assetgen {

struct Colour {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

Colour mix(Colour a, Colour b, float t);
Colour scale(Colour c, float factor);

// A 256-entry palette of 6-bit red, green, blue triples.
using Palette = std::array<uint8_t, 768>;
Colour palette_colour(const Palette& palette, int32_t index);
void set_palette_colour(Palette& palette, int32_t index, Colour colour);

// Signed distance from a point to a shape's edge, in pixels; negative inside.
using Shape = std::function<float(float x, float y)>;

Shape circle(float cx, float cy, float radius);
Shape ellipse(float cx, float cy, float rx, float ry);
Shape rounded_box(float left, float top, float right, float bottom, float radius);
// A line from (x0, y0) to (x1, y1) with round ends, `width` thick.
Shape capsule(float x0, float y0, float x1, float y1, float width);
// A polygon, points in order (either winding).
Shape polygon(std::vector<std::array<float, 2>> points);
// The shape turned by `angle` radians about (cx, cy).
Shape turned(Shape shape, float cx, float cy, float angle);
// The band `width` wide along the shape's edge.
Shape outline(Shape shape, float width);
Shape unite(Shape a, Shape b);
Shape intersect(Shape a, Shape b);
Shape subtract(Shape a, Shape b);

struct Box {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0; // exclusive
    int32_t bottom = 0;
};

class Canvas {
public:
    Canvas(int32_t width, int32_t height, Colour fill = {}, float alpha = 1.0f);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    Colour at(int32_t x, int32_t y) const { return colour_[index(x, y)]; }
    float alpha_at(int32_t x, int32_t y) const { return alpha_[index(x, y)]; }
    void put(int32_t x, int32_t y, Colour colour, float alpha = 1.0f);

    // Paints `shape` within `box` (the whole canvas when empty) over what is there; `colour` gives the
    // colour at each pixel, `opacity` scales the shape's coverage.
    void paint(const Shape& shape, Box box, const std::function<Colour(float x, float y)>& colour,
               float opacity = 1.0f);
    void paint(const Shape& shape, Box box, Colour colour, float opacity = 1.0f);
    // Every pixel through `change`.
    void apply(const std::function<Colour(int32_t x, int32_t y, Colour c)>& change);

private:
    size_t index(int32_t x, int32_t y) const { return static_cast<size_t>(y) * width_ + x; }
    int32_t width_;
    int32_t height_;
    std::vector<Colour> colour_;
    std::vector<float> alpha_;
};

// A box round a shape's reach: centre and half sizes, with a margin for the soft edge.
Box box_around(float cx, float cy, float half_width, float half_height);

// Nearest entries among `usable` of `palette`, per pixel; with `dither`, an ordered dither spreads each
// colour over its neighbours, which smooths gradients drawn from ramps.
std::vector<uint8_t> reduce_to_palette(const Canvas& canvas, const Palette& palette,
                                       const std::vector<uint8_t>& usable, bool dither);

// A sprite from the canvas: pixels whose alpha is below one half are transparent (mask bit 0), the
// others take their nearest usable entry. The picture is cut to its opaque pixels; (hot_x, hot_y) is
// the hot spot in canvas pixels. The short header is used wherever it fits (up to 255 wide and high,
// offsets within -127..127). Aborts when the sprite cannot be packed.
std::vector<uint8_t> make_sprite(const Canvas& canvas, const Palette& palette,
                                 const std::vector<uint8_t>& usable, int32_t hot_x, int32_t hot_y);
// A blended sprite: each opaque pixel holds a level 1..15 from its alpha.
std::vector<uint8_t> make_blend_sprite(const Canvas& canvas, int32_t hot_x, int32_t hot_y);

// Text in one of the game's font faces, drawn with the face's own colours as `palette` gives them.
// Returns the width drawn. `face` indexes font_faces().
int32_t draw_text(Canvas& canvas, int32_t face, const std::string& text, int32_t x, int32_t y,
                  const Palette& palette);
int32_t text_width(int32_t face, const std::string& text);
int32_t text_height(int32_t face);

} // namespace assetgen
