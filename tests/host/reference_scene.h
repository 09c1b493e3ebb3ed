// The 3D device's reference picture, drawn through any renderer: a sky gradient, a textured ground in
// perspective with linear filtering, two posts that cross in depth, a translucent banner without depth
// writes and a colour-keyed ball with point filtering, all inside a viewport inset from the page's edges.
// The rasteriser's copy is checksummed; the OpenGL device's is compared with it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/raster.h"
#include "host/renderer3d.h"

namespace orbtest {

// Owns the texels that texture.image points to. Moving it keeps that pointer good, because a moved
// vector hands over its buffer, but a copy would go on sampling the source's bytes.
struct SceneTexture {
    SceneTexture(host::RasterFormat format, int32_t width, int32_t height)
        : bytes(size_t(width) * size_t(height) * host::raster_bytes_per_pixel(format)) {
        texture.image = {format, width, height, int32_t(width * host::raster_bytes_per_pixel(format)),
                         bytes.data()};
    }
    // Converts to the texture's format and stores the pixel low byte first. The coordinates index
    // straight into bytes, so they must lie inside the image.
    void set(int32_t x, int32_t y, uint32_t argb) {
        const host::RasterImage& image = texture.image;
        const uint32_t pixel = host::raster_encode(image.format, argb);
        const uint32_t size = host::raster_bytes_per_pixel(image.format);
        for (uint32_t i = 0; i < size; ++i)
            bytes[size_t(y) * size_t(image.pitch) + size_t(x) * size + i] = uint8_t(pixel >> (8 * i));
    }
    std::vector<uint8_t> bytes;
    host::RasterTexture texture;
};

// The rasteriser behind the renderer interface, into a page of its own with a 16-bit depth buffer.
class RasterRenderer : public host::Renderer3D {
public:
    RasterRenderer(host::RasterFormat format, int32_t width, int32_t height)
        : bytes(size_t(width) * size_t(height) * host::raster_bytes_per_pixel(format)),
          depth(size_t(width) * size_t(height), 0xFFFF) {
        image = {format, width, height, int32_t(width * host::raster_bytes_per_pixel(format)), bytes.data()};
        z = {width, height, width, depth.data()};
    }
    // The page has a fixed size, so this only reports whether the wanted size is the one it was
    // built with.
    bool resize(int32_t width, int32_t height) override {
        return width == image.width && height == image.height;
    }
    void clear(int32_t x, int32_t y, int32_t width, int32_t height, bool colour, uint32_t argb,
               bool clear_depth, float value) override {
        host::raster_clear(image, &z, x, y, width, height, colour, argb, clear_depth, value);
    }
    void draw(const host::RasterState& state, uint32_t primitive, const host::TLVertex* vertices,
              uint32_t count) override {
        host::raster_draw(image, &z, state, primitive, vertices, count);
    }
    // Copies the area both images share, going through ARGB so that out may have another format
    // and pitch. Pixels of out beyond this page are left as they were.
    void read(const host::RasterImage& out) override {
        for (int32_t y = 0; y < std::min(out.height, image.height); ++y)
            for (int32_t x = 0; x < std::min(out.width, image.width); ++x) {
                const uint32_t pixel = host::raster_encode(out.format, host::raster_read_argb(image, x, y));
                const uint32_t size = host::raster_bytes_per_pixel(out.format);
                for (uint32_t i = 0; i < size; ++i)
                    out.pixels[size_t(y) * size_t(out.pitch) + size_t(x) * size + i] =
                        uint8_t(pixel >> (8 * i));
            }
    }
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> depth;
    host::RasterImage image;
    host::RasterDepth z;
};

inline host::TLVertex scene_vertex(float x, float y, float z, float rhw, uint32_t colour, float u = 0,
                                   float v = 0) {
    host::TLVertex out;
    out.sx = x;
    out.sy = y;
    out.sz = z;
    out.rhw = rhw;
    out.colour = colour;
    out.tu = u;
    out.tv = v;
    return out;
}

inline void reference_scene(host::Renderer3D& renderer, int32_t width, int32_t height) {
    using host::RasterFormat;
    using host::RasterState;
    using host::TLVertex;
    // Built on the first call and kept, so later calls and other renderers sample the same texels.
    static SceneTexture board = [] {
        SceneTexture t(RasterFormat::Rgb565, 32, 32);
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x) {
                // Squares of four texels alternate in brightness, and the remainder adds a grain
                // of 0 to 8, so green runs from 110 to 158.
                const bool stripe = ((x / 4) + (y / 4)) % 2 == 0;
                const uint32_t g = uint32_t(110 + (stripe ? 40 : 0) + (x * 3 + y) % 9);
                t.set(x, y, 0xFF000000u | uint32_t(g / 3) << 16 | g << 8 | uint32_t(g / 4));
            }
        return t;
    }();
    static SceneTexture ball = [] {
        SceneTexture t(RasterFormat::Argb4444, 16, 16);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                // Doubling puts the centre between texels 7 and 8 while staying in whole numbers.
                // The ellipse is 14 texels wide and 10 high, since dy counts double.
                const int32_t dx = 2 * x - 15, dy = 2 * y - 15;
                const bool in = dx * dx + dy * dy * 2 < 200;
                // The bracket runs from 0 to 60, so the shade falls from 240 at the top left to 60
                // at the bottom right.
                const uint32_t shade = uint32_t(std::max(0, 240 - (dx + dy + 30) * 3));
                // Blue inside the ball is at most 48, so no texel there can match the magenta key.
                t.set(x, y, in ? (0xFF000000u | shade << 16 | (shade / 3) << 8 | shade / 5) : 0xFFFF00FF);
            }
        t.texture.has_colour_key = true;
        t.texture.colour_key = host::raster_encode(RasterFormat::Argb4444, 0xFFFF00FF);
        return t;
    }();
    // Clears the whole page, including the four-pixel rim that the viewport leaves out; the rim
    // must keep this colour to the end.
    renderer.clear(0, 0, width, height, true, 0xFF1A2B4C, true, 1.0f);
    RasterState sky;
    sky.viewport_x = 4;
    sky.viewport_y = 4;
    sky.viewport_width = width - 8;
    sky.viewport_height = height - 8;
    // The later states start as copies of this one and so inherit the inset viewport and the depth
    // test.
    sky.z_enable = true;
    const float w = float(width), h = float(height);
    // Depth 0.99 passes against the cleared 1.0 yet lies behind everything drawn later.
    const TLVertex gradient[] = {scene_vertex(-10, -10, 0.99f, 1, 0xFF3060A0),
                                 scene_vertex(w + 10, -10, 0.99f, 1, 0xFF3060A0),
                                 scene_vertex(w + 10, h * 0.5f, 0.99f, 1, 0xFFA0C0E0),
                                 scene_vertex(-10, h * 0.5f, 0.99f, 1, 0xFFA0C0E0)};
    renderer.draw(sky, host::D3DPT_TRIANGLEFAN, gradient, 4);
    // The ground in perspective: near edge wide and low, far edge narrow at the horizon.
    RasterState ground = sky;
    ground.texture = &board.texture;
    ground.linear = true;
    // The board repeats six times each way. With rhw rising from 0.1 to 1, halfway down a side v
    // is already 6 / 1.1, about 5.45 instead of 3, which packs the squares together towards the
    // horizon.
    const TLVertex field[] = {scene_vertex(w * 0.3f, h * 0.5f, 0.9f, 0.1f, 0xFFC0C0C0, 0, 0),
                              scene_vertex(w * 0.7f, h * 0.5f, 0.9f, 0.1f, 0xFFC0C0C0, 6, 0),
                              scene_vertex(w * 1.4f, h * 1.1f, 0.1f, 1.0f, 0xFFFFFFFF, 6, 6),
                              scene_vertex(-w * 0.4f, h * 1.1f, 0.1f, 1.0f, 0xFFFFFFFF, 0, 6)};
    renderer.draw(ground, host::D3DPT_TRIANGLEFAN, field, 4);
    // Two posts that pass through each other, drawn with depth.
    RasterState posts = sky;
    // Depth runs from 0.2 to 0.6 left to right in the first triangle and the other way in the
    // second. Both reach 0.4 at half the width, so they swap places along that vertical line;
    // without the depth test the second would cover the whole overlap.
    const TLVertex crossing[] = {scene_vertex(w * 0.2f, h * 0.2f, 0.2f, 1, 0xFFF0F0F0),
                                 scene_vertex(w * 0.8f, h * 0.3f, 0.6f, 1, 0xFFF0F0F0),
                                 scene_vertex(w * 0.5f, h * 0.8f, 0.4f, 1, 0xFFD0D0D0),
                                 scene_vertex(w * 0.8f, h * 0.2f, 0.2f, 1, 0xFFE03020),
                                 scene_vertex(w * 0.2f, h * 0.3f, 0.6f, 1, 0xFFE03020),
                                 scene_vertex(w * 0.5f, h * 0.8f, 0.4f, 1, 0xFF801010)};
    renderer.draw(posts, host::D3DPT_TRIANGLELIST, crossing, 6);
    // A translucent banner without depth writes, and a keyed ball with point filtering.
    RasterState banner = sky;
    banner.z_write = false;
    banner.blend = true;
    banner.source_blend = host::D3DBLEND_SRCALPHA;
    banner.destination_blend = host::D3DBLEND_INVSRCALPHA;
    // Takes alpha from the vertices, so the strip fades from left to right.
    banner.alpha_op = host::D3DTOP_SELECTARG2;
    const TLVertex strip[] = {scene_vertex(-5, h * 0.05f, 0.05f, 1, 0x80FFD040),
                              scene_vertex(w + 5, h * 0.1f, 0.05f, 1, 0x40FF8040),
                              scene_vertex(w + 5, h * 0.2f, 0.05f, 1, 0x40FF8040),
                              scene_vertex(-5, h * 0.15f, 0.05f, 1, 0xC0FFD040)};
    renderer.draw(banner, host::D3DPT_TRIANGLEFAN, strip, 4);
    RasterState sprite = sky;
    sprite.texture = &ball.texture;
    sprite.colour_key = true;
    // Shows the texel colour alone, without the vertex colour.
    sprite.colour_op = host::D3DTOP_SELECTARG1;
    // At 320 by 240 the ball covers 28.8 pixels for 16 texels, so point filtering shows texels of
    // uneven size.
    const float bx = w * 0.62f, by = h * 0.55f, r = h * 0.12f;
    const TLVertex quad[] = {scene_vertex(bx, by, 0.05f, 1, 0xFFFFFFFF, 0, 0),
                             scene_vertex(bx + r, by, 0.05f, 1, 0xFFFFFFFF, 1, 0),
                             scene_vertex(bx + r, by + r, 0.05f, 1, 0xFFFFFFFF, 1, 1),
                             scene_vertex(bx, by + r, 0.05f, 1, 0xFFFFFFFF, 0, 1)};
    renderer.draw(sprite, host::D3DPT_TRIANGLEFAN, quad, 4);
}

} // namespace orbtest
