// Small pictures lying flat on the ground around a point (shadows, target markers, direction arrows): a
// ground circle of the given radius becomes the ellipse it makes on the page, and the picture is
// stretched over the ellipse's bounding box. The members differ in how a texel reaches the page.
//
// Pictures are width x height texels, row by row. The blend table is 256-byte tables end to end, indexed
// by texel x 256 + the page's pixel; it must cover every texel value of the picture.
#pragma once

#include <cstdint>

namespace orb::matchdisplay {

// Every pixel becomes blend[texel x 256 + pixel].
void draw_world_shape_a(int32_t x, int32_t y, int32_t z, int32_t radius, uint8_t* screen,
                        const uint8_t* picture, int32_t width, int32_t height, const uint8_t* blend);
// A texel 0 leaves the pixel; any other texel is written as it is.
void draw_world_shape_b(int32_t x, int32_t y, int32_t z, int32_t radius, uint8_t* screen,
                        const uint8_t* picture, int32_t width, int32_t height, const uint8_t* blend);
// A texel 0 leaves the pixel; any other blends.
void draw_world_shape_c(int32_t x, int32_t y, int32_t z, int32_t radius, uint8_t* screen,
                        const uint8_t* picture, int32_t width, int32_t height, const uint8_t* blend);
// The ellipse given on the page: centre and radii in pixels; every pixel blends.
void scan_circle_spans(int32_t centre_x, int32_t centre_y, int32_t radius_x, int32_t radius_y,
                       uint8_t* screen, const uint8_t* picture, int32_t width, int32_t height,
                       const uint8_t* blend);

} // namespace orb::matchdisplay
