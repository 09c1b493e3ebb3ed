/*
 * Checks the software rasteriser by drawing into small in-memory pages and reading the pixels back
 * through raster_read_argb. A Page owns colour and depth storage with descriptors pointing into
 * it, and a Texture wraps another Page as something to sample from. Tests fill a page with a known
 * colour, adjust a RasterState built by whole, hand vertices to raster_draw and compare pixels
 * with values worked out beforehand. Later tests cover textures kept between draws, where identity
 * and revision matter, and a reference scene pinned by checksum.
 */
#include "host/raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/reference_scene.h"
#include "support/png.h"
#include "support/support.h"

namespace {

using host::RasterFormat;
using host::RasterState;
using host::TLVertex;

// The descriptors image and z point into this object's own vectors. A plain copy therefore still
// refers to the source page's storage until its pointers are set again.
struct Page {
    Page(RasterFormat format, int32_t width, int32_t height)
        : bytes(size_t(width) * height * host::raster_bytes_per_pixel(format)),
          depth(size_t(width) * height, 0xFFFF) {
        image.format = format;
        image.width = width;
        image.height = height;
        // Rows are packed without padding. This pitch counts bytes, so 64 pixels of Rgb565 give
        // 128, while the depth pitch below counts 16-bit values and equals the width.
        image.pitch = int32_t(width * host::raster_bytes_per_pixel(format));
        image.pixels = bytes.data();
        z.width = width;
        z.height = height;
        z.pitch = width;
        z.values = depth.data();
    }
    uint32_t at(int32_t x, int32_t y) const { return host::raster_read_argb(image, x, y); }
    // Depth goes back to 1.0 together with the colour, so a draw after fill meets no depth left by
    // an earlier one.
    void fill(uint32_t argb) {
        host::raster_clear(image, &z, 0, 0, image.width, image.height, true, argb, true, 1.0f);
    }
    // Each byte is xored in before the multiplication, so the order of the bytes counts as well as
    // their values. The numbers recorded in ReferenceSceneIsRepeatable hold only for this start
    // value and multiplier.
    uint64_t checksum() const {
        uint64_t hash = 1469598103934665603ull;
        for (uint8_t b : bytes)
            hash = (hash ^ b) * 1099511628211ull;
        return hash;
    }
    // Reading through at() turns any page format into 0xRRGGBB for the writer, with alpha masked
    // off. A failed write is reported but lets the calling test go on.
    void save(const std::string& name) const {
        std::vector<uint32_t> rgb;
        for (int32_t y = 0; y < image.height; ++y)
            for (int32_t x = 0; x < image.width; ++x)
                rgb.push_back(at(x, y) & 0xFFFFFF);
        const std::string dir = orbtest::bin_dir() + "/screenshots";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(
            host::write_png(dir + "/" + name + ".png", uint32_t(image.width), uint32_t(image.height), rgb));
    }
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> depth;
    host::RasterImage image;
    host::RasterDepth z;
};

struct Texture {
    Texture(RasterFormat format, int32_t width, int32_t height) : page(format, width, height) {
        // Only the descriptor is copied: texture.image and page.image share page.bytes, so both
        // set and page.fill change what a draw samples.
        texture.image = page.image;
    }
    void set(int32_t x, int32_t y, uint32_t argb) {
        const uint32_t pixel = host::raster_encode(page.image.format, argb);
        uint8_t* p = page.bytes.data() + size_t(y) * page.image.pitch +
                     size_t(x) * host::raster_bytes_per_pixel(page.image.format);
        // Pixels are stored low byte first, so a two-byte value 0x1234 becomes 0x34, 0x12. Going
        // byte by byte keeps this the same on any host and for any pixel size.
        for (uint32_t i = 0; i < host::raster_bytes_per_pixel(page.image.format); ++i)
            p[i] = uint8_t(pixel >> (8 * i));
    }
    Page page;
    host::RasterTexture texture;
};

// The starting state for the tests here: a viewport as large as the page, with the other fields
// left at their defaults for the caller to change.
RasterState whole(const Page& page) {
    RasterState state;
    state.viewport_width = page.image.width;
    state.viewport_height = page.image.height;
    return state;
}

TLVertex vertex(float x, float y, float z, float rhw, uint32_t colour, float u = 0, float v = 0) {
    TLVertex out;
    out.sx = x;
    out.sy = y;
    out.sz = z;
    out.rhw = rhw;
    out.colour = colour;
    out.tu = u;
    out.tv = v;
    return out;
}

// Counting draws: each triangle adds one to the blue channel of what it covers.
RasterState counting(const Page& page) {
    // Adding source and destination at full weight turns a colour into a counter. A vertex colour
    // of 0x01 counts in blue and 0x0100 in green, so two meshes can be counted on one page without
    // mixing.
    RasterState state = whole(page);
    state.blend = true;
    state.source_blend = host::D3DBLEND_ONE;
    state.destination_blend = host::D3DBLEND_ONE;
    return state;
}

TEST(Raster, TrianglesSharingEdgesCoverEachPixelOnce) {
    Page page(RasterFormat::Xrgb8888, 97, 71);
    page.fill(0);
    // A jittered grid as a list, reaching past the page on every side.
    const int cols = 9, rows = 7;
    std::vector<TLVertex> grid;
    uint32_t seed = 12345;
    auto jitter = [&seed] {
        // Unsigned wrap-around and a fixed seed give the same grid on each run. The result lies
        // from -3 to just under 3, against a grid spacing of about 14.6 by 15.2, so cells change
        // shape without folding over one another.
        seed = seed * 1103515245u + 12345u;
        return float((seed >> 16) % 1000) / 1000.0f * 6.0f - 3.0f;
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // Border points stay unjittered, which keeps the outline a rectangle from (-10, -10)
            // to (107, 81), well beyond the 97 by 71 page. A pixel left uncovered is then a gap
            // between triangles and not the edge of the mesh.
            const bool border = r == 0 || c == 0 || r == rows - 1 || c == cols - 1;
            const float x = -10.0f + c * 117.0f / (cols - 1) + (border ? 0 : jitter());
            const float y = -10.0f + r * 91.0f / (rows - 1) + (border ? 0 : jitter());
            grid.push_back(vertex(x, y, 0.5f, 1.0f, 0x01));
        }
    std::vector<TLVertex> list;
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < cols; ++c) {
            const TLVertex& a = grid[r * cols + c];
            const TLVertex& b = grid[r * cols + c + 1];
            const TLVertex& d = grid[(r + 1) * cols + c];
            const TLVertex& e = grid[(r + 1) * cols + c + 1];
            // Both triangles of a cell share the diagonal a-e, and neighbouring cells share their
            // sides, so pixels on those lines test which triangle owns them.
            list.insert(list.end(), {a, b, e, a, e, d}); // mixed windings: a, e, d runs the other way
        }
    ASSERT_TRUE(host::raster_draw(page.image, nullptr, counting(page), host::D3DPT_TRIANGLELIST, list.data(),
                                  uint32_t(list.size())));
    // A fan about a point off the pixel grid, with spokes on exact pixel centres and between them.
    std::vector<TLVertex> fan{vertex(40.37f, 30.81f, 0, 1, 0x0100)};
    // The ring surrounds the page and ends on its first point again; without that repeat the fan
    // would lack its last triangle.
    const float ring[][2] = {{-5, -5},    {40, -5}, {100, -5},   {100, 30}, {100, 80},
                             {20.5f, 80}, {-5, 80}, {-5, 30.5f}, {-5, -5}};
    for (const auto& p : ring)
        fan.push_back(vertex(p[0], p[1], 0, 1, 0x0100));
    ASSERT_TRUE(host::raster_draw(page.image, nullptr, counting(page), host::D3DPT_TRIANGLEFAN, fan.data(),
                                  uint32_t(fan.size())));
    int wrong = 0;
    // The list must have added one to blue and the fan one to green, giving 0x0101. A gap leaves a
    // zero in its byte and a pixel drawn twice leaves a 2. The top byte and red are not looked at.
    for (int32_t y = 0; y < 71; ++y)
        for (int32_t x = 0; x < 97; ++x)
            wrong += (page.at(x, y) & 0xFFFF) != 0x0101;
    EXPECT_EQ(wrong, 0);
}

TEST(Raster, NothingIsWrittenOutsideTheViewport) {
    for (RasterFormat format : {RasterFormat::Rgb565, RasterFormat::Argb8888}) {
        Page page(format, 64, 48);
        page.fill(0xFF102030);
        // The fill colour is read back because Rgb565 cannot hold 0x102030 exactly; comparing with
        // the original value would count untouched pixels as changed.
        const uint32_t sentinel = page.at(0, 0);
        RasterState state = whole(page);
        state.viewport_x = 10;
        state.viewport_y = 8;
        state.viewport_width = 40;
        state.viewport_height = 30;
        // Triangles across each edge of the viewport and one far past the page.
        const TLVertex list[] = {
            vertex(-20, 20, 0, 1, 0xFFFF0000),      vertex(20, 10, 0, 1, 0xFFFF0000),
            vertex(20, 30, 0, 1, 0xFFFF0000),       vertex(30, -20, 0, 1, 0xFF00FF00),
            vertex(45, 20, 0, 1, 0xFF00FF00),       vertex(15, 20, 0, 1, 0xFF00FF00),
            vertex(70, 20, 0, 1, 0xFF0000FF),       vertex(40, 15, 0, 1, 0xFF0000FF),
            vertex(40, 30, 0, 1, 0xFF0000FF),       vertex(30, 60, 0, 1, 0xFFFFFFFF),
            vertex(20, 30, 0, 1, 0xFFFFFFFF),       vertex(45, 30, 0, 1, 0xFFFFFFFF),
            vertex(-1e6f, -1e6f, 0, 1, 0xFF808080), vertex(1e6f, -1e6f, 0, 1, 0xFF808080),
            vertex(0, 1e6f, 0, 1, 0xFF808080)};
        // Taken before the first draw, so the second check starts from an untouched page. The
        // pixel pointer has to be moved to the copy's own bytes, or the draw would land in the
        // first page. The depth pointer can stay, since these draws pass no depth buffer.
        Page copy = page;
        copy.image.pixels = copy.bytes.data();
        ASSERT_TRUE(host::raster_draw(page.image, nullptr, state, host::D3DPT_TRIANGLELIST, list, 12));
        int outside = 0, inside = 0;
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                // The viewport is half open: x from 10 to 49 and y from 8 to 37, because 10 + 40 =
                // 50 and 8 + 30 = 38 are already outside.
                const bool in = x >= 10 && x < 50 && y >= 8 && y < 38;
                (in ? inside : outside) += page.at(x, y) != sentinel;
            }
        EXPECT_EQ(outside, 0);
        // Guards against passing with nothing drawn, which would also leave the outside untouched.
        EXPECT_GT(inside, 200);
        ASSERT_TRUE(host::raster_draw(copy.image, nullptr, state, host::D3DPT_TRIANGLELIST, list + 12, 3));
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                // The last triangle contains the whole viewport, so this check is exact in both
                // directions: each pixel inside must have changed and each one outside must not,
                // even with coordinates of a million.
                const bool in = x >= 10 && x < 50 && y >= 8 && y < 38;
                ASSERT_EQ(copy.at(x, y) != sentinel, in) << x << "," << y;
            }
    }
}

TEST(Raster, PerspectiveTexelsMatchADoubleReference) {
    Texture tex(RasterFormat::Argb8888, 64, 64);
    // Each texel holds its own coordinates, x in green and y in blue, so a drawn pixel tells which
    // texel it came from. Red stays 0, which keeps texels distinct from the page's red fill.
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            tex.set(x, y, 0xFF000000u | uint32_t(x) << 8 | uint32_t(y));
    Page page(RasterFormat::Argb8888, 160, 120);
    page.fill(0xFFFF0000);
    RasterState state = whole(page);
    state.texture = &tex.texture;
    const TLVertex tri[] = {vertex(5.3f, 4.7f, 0.1f, 1.0f, 0xFFFFFFFF, 0.05f, 0.1f),
                            vertex(150.2f, 20.9f, 0.9f, 0.125f, 0xFFFFFFFF, 0.95f, 0.2f),
                            vertex(30.6f, 115.1f, 0.5f, 0.4f, 0xFFFFFFFF, 0.3f, 0.9f)};
    ASSERT_TRUE(host::raster_draw(page.image, nullptr, state, host::D3DPT_TRIANGLELIST, tri, 3));
    int checked = 0, off = 0;
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 160; ++x) {
            const uint32_t got = page.at(x, y);
            // Still the fill colour, so the triangle did not cover this pixel.
            if (got == 0xFFFF0000)
                continue;
            // Edge functions: l[i] is twice the signed area spanned by the pixel and the side
            // opposite vertex i. They are neither normalised nor made positive, as the common
            // factor cancels in u / w and v / w. The pixel is sampled at whole coordinates,
            // without adding a half.
            double l[3];
            for (int i = 0; i < 3; ++i) {
                const TLVertex& b = tri[(i + 1) % 3];
                const TLVertex& c = tri[(i + 2) % 3];
                l[i] =
                    (double(c.sx) - b.sx) * (y - double(b.sy)) - (double(c.sy) - b.sy) * (x - double(b.sx));
            }
            // Coordinates are weighted by rhw and divided by the summed rhw. Halfway between the
            // first two vertices u is (0.05 * 1 + 0.95 * 0.125) / 1.125 = 0.15, which is texel 9,
            // where plain interpolation would give 0.5 and texel 32.
            double w = 0, u = 0, v = 0;
            for (int i = 0; i < 3; ++i) {
                w += l[i] * tri[i].rhw;
                u += l[i] * tri[i].rhw * tri[i].tu;
                v += l[i] * tri[i].rhw * tri[i].tv;
            }
            const double tx = std::floor(u / w * 64), ty = std::floor(v / w * 64);
            // One texel of difference is allowed on each axis, since rounding may fall on the
            // other side of a texel border.
            off += std::abs(double((got >> 8) & 0xFF) - tx) > 1 || std::abs(double(got & 0xFF) - ty) > 1;
            ++checked;
        }
    EXPECT_GT(checked, 5000);
    EXPECT_EQ(off, 0);
}

TEST(Raster, StageOperationsAndBlendFactors) {
    struct Case {
        const char* name;
        uint32_t colour_op;
        bool blend;
        // These matter only in the cases with blend set; the others pass 0 for both.
        uint32_t source, destination;
        // Worked out by channel. For "translucent", red is 255 * 128/255 + 32 * 127/255, about 144
        // or 0x90, and alpha is blended with the same factors to 0xBF. For "additive", red and
        // alpha clamp at 0xFF. For "saturated", the page's alpha of 0xFF makes the source colour
        // factor 0, so the page keeps its colour.
        uint32_t expected;
    };
    // Texel 0x80FF8040 over diffuse 0xFF808080 on a page of 0xFF204060.
    const Case cases[] = {
        {"modulate", host::D3DTOP_MODULATE, false, 0, 0, 0x80804020},
        {"select texture", host::D3DTOP_SELECTARG1, false, 0, 0, 0x80FF8040},
        {"translucent", host::D3DTOP_SELECTARG1, true, host::D3DBLEND_SRCALPHA, host::D3DBLEND_INVSRCALPHA,
         0xBF906050},
        {"additive", host::D3DTOP_SELECTARG1, true, host::D3DBLEND_ONE, host::D3DBLEND_ONE, 0xFFFFC0A0},
        {"multiply", host::D3DTOP_SELECTARG1, true, host::D3DBLEND_ZERO, host::D3DBLEND_SRCCOLOR, 0x80202018},
        {"multiply by page", host::D3DTOP_SELECTARG1, true, host::D3DBLEND_DESTCOLOR, host::D3DBLEND_ZERO,
         0x80202018},
        {"saturated", host::D3DTOP_SELECTARG1, true, host::D3DBLEND_SRCALPHASAT, host::D3DBLEND_ONE,
         0xFF204060},
    };
    Texture tex(RasterFormat::Argb8888, 1, 1);
    tex.set(0, 0, 0x80FF8040);
    for (const Case& c : cases) {
        Page page(RasterFormat::Argb8888, 4, 4);
        page.fill(0xFF204060);
        RasterState state = whole(page);
        state.texture = &tex.texture;
        state.colour_op = c.colour_op;
        state.blend = c.blend;
        state.source_blend = c.source;
        state.destination_blend = c.destination;
        // The square reaches past the page on all sides, and the pixel checked at (2, 2) lies on
        // the diagonal shared by the fan's two triangles. Blending it twice would show in the
        // additive and multiplying cases.
        const TLVertex fan[] = {vertex(-1, -1, 0, 1, 0xFF808080), vertex(5, -1, 0, 1, 0xFF808080),
                                vertex(5, 5, 0, 1, 0xFF808080), vertex(-1, 5, 0, 1, 0xFF808080)};
        ASSERT_TRUE(host::raster_draw(page.image, nullptr, state, host::D3DPT_TRIANGLEFAN, fan, 4));
        EXPECT_EQ(page.at(2, 2), c.expected) << c.name;
    }
}

TEST(Raster, DepthTestAndWriteToggle) {
    Page page(RasterFormat::Rgb565, 16, 16);
    auto quad = [](float z, uint32_t colour) {
        return std::vector<TLVertex>{vertex(-1, -1, z, 1, colour), vertex(17, -1, z, 1, colour),
                                     vertex(17, 17, z, 1, colour), vertex(-1, 17, z, 1, colour)};
    };
    for (bool write : {true, false}) {
        page.fill(0);
        // Only the first quad's depth write varies. With it on, the quad leaves 0.25 behind and
        // the one at 0.75 fails, so the page stays red. With it off, depth is still 1.0 from the
        // fill and the farther quad covers it in green.
        RasterState state = whole(page);
        state.z_enable = true;
        state.z_write = write;
        const auto near = quad(0.25f, 0xFFFF0000), far = quad(0.75f, 0xFF00FF00),
                   same = quad(0.25f, 0xFF0000FF);
        host::raster_draw(page.image, &page.z, state, host::D3DPT_TRIANGLEFAN, near.data(), 4);
        state.z_write = true;
        host::raster_draw(page.image, &page.z, state, host::D3DPT_TRIANGLEFAN, far.data(), 4);
        EXPECT_EQ(page.at(8, 8), write ? 0xFFFF0000u : 0xFF00FF00u);
        if (write) {
            host::raster_draw(page.image, &page.z, state, host::D3DPT_TRIANGLEFAN, same.data(), 4);
            EXPECT_EQ(page.at(8, 8), 0xFF0000FFu) << "equal depth passes";
        }
    }
}

TEST(Raster, ColourKeyAndFilters) {
    Texture tex(RasterFormat::Rgb565, 2, 2);
    tex.set(0, 0, 0xFFFF00FF);
    tex.set(1, 0, 0xFFFFFFFF);
    tex.set(0, 1, 0xFFFFFFFF);
    tex.set(1, 1, 0xFF000000);
    tex.texture.has_colour_key = true;
    // The key is given in the texture's own pixel format, not as ARGB.
    tex.texture.colour_key = host::raster_encode(RasterFormat::Rgb565, 0xFFFF00FF);
    Page page(RasterFormat::Xrgb8888, 8, 8);
    // The offset 0.0625 is half a pixel's step, so pixel x samples u = (x + 0.5) / 8. Pixel 1
    // gives 0.1875, in texel 0, and pixel 6 gives 0.8125, in texel 1.
    const TLVertex fan[] = {
        vertex(0, 0, 0, 1, 0xFFFFFFFF, 0.0625f, 0.0625f), vertex(8, 0, 0, 1, 0xFFFFFFFF, 1.0625f, 0.0625f),
        vertex(8, 8, 0, 1, 0xFFFFFFFF, 1.0625f, 1.0625f), vertex(0, 8, 0, 1, 0xFFFFFFFF, 0.0625f, 1.0625f)};
    page.fill(0xFF336699);
    RasterState state = whole(page);
    state.texture = &tex.texture;
    state.colour_key = true;
    host::raster_draw(page.image, nullptr, state, host::D3DPT_TRIANGLEFAN, fan, 4);
    EXPECT_EQ(page.at(1, 1), 0xFF336699u) << "key texel leaves the page";
    EXPECT_EQ(page.at(6, 1), 0xFFFFFFFFu);
    EXPECT_EQ(page.at(6, 6), 0xFF000000u);
    // Linear between white and black texels at the texel border gives grey; point gives one of them.
    tex.texture.has_colour_key = false;
    state.colour_key = false;
    state.linear = true;
    page.fill(0);
    host::raster_draw(page.image, nullptr, state, host::D3DPT_TRIANGLEFAN, fan, 4);
    // Pixel 4 has u = 0.5625, or 0.625 of the way from the first texel centre to the second, so
    // the lower row mixes 0.375 white with 0.625 black. A point sample would give 0 or 0xFF, both
    // outside the bounds.
    const uint32_t grey = page.at(4, 6) & 0xFF;
    EXPECT_GT(grey, 0x60u);
    EXPECT_LT(grey, 0xA0u);
}

// A surface's texture is decoded once and kept by its identity: a write or a new key (each moves the
// revision) and a change of keying must reach the page, the linear filter's frame included.
TEST(Raster, AKeptTextureFollowsItsSurface) {
    Texture tex(RasterFormat::Argb1555, 2, 1);
    tex.texture.identity = 7;
    Page page(RasterFormat::Xrgb8888, 4, 4);
    const TLVertex fan[] = {
        vertex(0, 0, 0, 1, 0xFFFFFFFF, 0.25f, 0.5f), vertex(4, 0, 0, 1, 0xFFFFFFFF, 0.25f, 0.5f),
        vertex(4, 4, 0, 1, 0xFFFFFFFF, 0.25f, 0.5f), vertex(0, 4, 0, 1, 0xFFFFFFFF, 0.25f, 0.5f)};
    RasterState state = whole(page);
    state.texture = &tex.texture;
    struct Step {
        const char* name;
        uint32_t left, right; // the two texels
        // "keying off again" repeats revision 3 with the same texels, so only the change of keying
        // can bring the left texel back.
        uint32_t revision;
        bool keyed;
        bool linear;
        uint32_t expected;
    };
    // At u = 0.25 the point sample is the left texel; the linear sample sits on the texel's centre.
    // With u = 0.125 the linear one would reach across the left edge to the right texel.
    const Step steps[] = {
        {"first use", 0xFFFF0000, 0xFF0000FF, 1, false, false, 0xFFFF0000},
        {"written", 0xFF00FF00, 0xFF0000FF, 2, false, false, 0xFF00FF00},
        {"keyed on the left texel", 0xFF00FF00, 0xFF0000FF, 3, true, false, 0xFF404040},
        {"keying off again", 0xFF00FF00, 0xFF0000FF, 3, false, false, 0xFF00FF00},
        {"linear, written", 0xFFFFFFFF, 0xFF000000, 4, false, true, 0xFFFFFFFF},
    };
    for (const Step& step : steps) {
        tex.set(0, 0, step.left);
        tex.set(1, 0, step.right);
        tex.texture.revision = step.revision;
        // The texture carries a key in each step, equal to its left texel. Whether that texel is
        // drawn therefore depends on state.colour_key alone.
        tex.texture.has_colour_key = true;
        tex.texture.colour_key = host::raster_encode(RasterFormat::Argb1555, step.left);
        state.colour_key = step.keyed;
        state.linear = step.linear;
        page.fill(0xFF404040);
        host::raster_draw(page.image, nullptr, state, host::D3DPT_TRIANGLEFAN, fan, 4);
        EXPECT_EQ(page.at(2, 2), step.expected) << step.name;
    }
    // Across the edge: a quarter texel left of the first texel's centre mixes in the last one.
    TLVertex edge[4];
    for (int i = 0; i < 4; ++i) {
        edge[i] = fan[i];
        edge[i].tu = 0.125f;
    }
    // The state and texels are those of the last step: linear, unkeyed, white then black. With two
    // texels u = 0.125 is position 0.25, a quarter texel before the first centre at 0.5, so
    // wrapping gives 0.75 * 255, about 0xBF.
    page.fill(0);
    host::raster_draw(page.image, nullptr, state, host::D3DPT_TRIANGLEFAN, edge, 4);
    EXPECT_EQ(page.at(2, 2), 0xFFBFBFBFu) << "three quarters white, one quarter black";
}

// More textures than the kept copies' budget, drawn in turn twice over: each draw shows its own texture
// whichever copies were dropped meanwhile.
TEST(Raster, TexturesBeyondTheKeptBudgetStillDrawTheirOwnTexels) {
    std::vector<std::unique_ptr<Texture>> textures;
    // At four bytes a pixel each texture takes 2 MiB, 20 MiB in all. Each has a single colour of
    // its own and a distinct identity, so a mixed-up copy shows as a wrong colour.
    for (uint32_t i = 0; i < 10; ++i) {
        textures.push_back(std::make_unique<Texture>(RasterFormat::Xrgb8888, 1024, 512));
        textures.back()->page.fill(0xFF000000u | (i * 0x1F2F3Fu & 0xFFFFFF));
        textures.back()->texture.identity = 100 + i;
    }
    Page page(RasterFormat::Xrgb8888, 4, 4);
    const TLVertex fan[] = {
        vertex(0, 0, 0, 1, 0xFFFFFFFF, 0.5f, 0.5f), vertex(4, 0, 0, 1, 0xFFFFFFFF, 0.5f, 0.5f),
        vertex(4, 4, 0, 1, 0xFFFFFFFF, 0.5f, 0.5f), vertex(0, 4, 0, 1, 0xFFFFFFFF, 0.5f, 0.5f)};
    RasterState state = whole(page);
    for (int round = 0; round < 2; ++round)
        for (uint32_t i = 0; i < textures.size(); ++i) {
            state.texture = &textures[i]->texture;
            // Each texture is drawn once with either filter over the two rounds. As it is one flat
            // colour, both must give the same pixel.
            state.linear = (i + round) % 2 == 1;
            page.fill(0xFF123456);
            host::raster_draw(page.image, nullptr, state, host::D3DPT_TRIANGLEFAN, fan, 4);
            EXPECT_EQ(page.at(1, 1), 0xFF000000u | (i * 0x1F2F3Fu & 0xFFFFFF))
                << "round " << round << " texture " << i;
        }
}

TEST(Raster, ReferenceSceneIsRepeatable) {
    struct Case {
        RasterFormat format;
        const char* name;
        // Belongs to this exact scene, size and format; a deliberate change to reference_scene or
        // to the rasteriser's output needs new values.
        uint64_t checksum;
    };
    const Case cases[] = {{RasterFormat::Rgb565, "raster_scene_565", 6516937490063378367ull},
                          {RasterFormat::Xrgb8888, "raster_scene_32", 6320114830903972565ull}};
    for (const Case& c : cases) {
        Page page(c.format, 320, 240);
        orbtest::RasterRenderer drawn(c.format, 320, 240);
        orbtest::reference_scene(drawn, 320, 240);
        page.bytes = drawn.bytes;
        page.save(c.name);
        // The second run meets the scene's static textures after they have been used, so anything
        // carried over from the first would show as a difference.
        orbtest::RasterRenderer again(c.format, 320, 240);
        orbtest::reference_scene(again, 320, 240);
        EXPECT_EQ(drawn.bytes, again.bytes);
        EXPECT_EQ(page.checksum(), c.checksum) << c.name;
    }
}

} // namespace
