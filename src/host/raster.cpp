#include "host/raster.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

using Wide = __int128;

constexpr int SUB = 16;            // sub-pixel steps per pixel
constexpr int64_t COORD = 1 << 19; // vertices beyond +-32768 pixels are clamped
constexpr int BARY_BITS = 30;
constexpr int64_t BARY_ONE = int64_t(1) << BARY_BITS;
constexpr double UV_SCALE = 65536.0;
constexpr double UV_LIMIT = 1099511627776.0; // 2^40

struct Channels {
    int32_t a, r, g, b;
};

Channels split(uint32_t argb) {
    return {int32_t(argb >> 24), int32_t((argb >> 16) & 0xFF), int32_t((argb >> 8) & 0xFF),
            int32_t(argb & 0xFF)};
}

uint32_t join(const Channels& c) {
    return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
}

int32_t to_bits(int32_t value, int32_t max) {
    return (value * max + 127) / 255;
}

int32_t from_bits(int32_t value, int32_t bits) {
    return (value << (8 - bits)) | (value >> (2 * bits - 8));
}

int32_t mul255(int32_t a, int32_t b) {
    return (a * b + 127) / 255;
}

// The vertex in the integer form the rasteriser works with.
struct Fixed {
    int64_t x, y;
    int64_t z;    // 0..0xFFFF
    int64_t rhw;  // 16.16, at least 1
    int64_t u, v; // 16.16 texture co-ordinates
    int64_t c[8]; // diffuse a r g b, specular a r g b, each 8.8
};

int64_t round_clamped(double value, double limit) {
    return std::llround(std::clamp(value, -limit, limit));
}

bool make_fixed(const TLVertex& in, Fixed& out) {
    const float all[] = {in.sx, in.sy, in.sz, in.rhw, in.tu, in.tv};
    for (float f : all)
        if (!std::isfinite(f))
            return false;
    out.x = round_clamped(double(in.sx) * SUB, COORD);
    out.y = round_clamped(double(in.sy) * SUB, COORD);
    out.z = std::llround(std::clamp(double(in.sz), 0.0, 1.0) * 65535.0);
    out.rhw = std::max<int64_t>(1, round_clamped(double(in.rhw) * 65536.0, 16777216.0));
    out.u = round_clamped(double(in.tu) * UV_SCALE, UV_LIMIT);
    out.v = round_clamped(double(in.tv) * UV_SCALE, UV_LIMIT);
    const Channels d = split(in.colour);
    const Channels s = split(in.specular);
    const int32_t values[] = {d.a, d.r, d.g, d.b, s.a, s.r, s.g, s.b};
    for (int i = 0; i < 8; ++i)
        out.c[i] = int64_t(values[i]) << 8;
    return true;
}

int64_t edge(const Fixed& a, const Fixed& b, int64_t px, int64_t py) {
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// With the winding made positive, a top edge runs right along a row and a left edge runs up.
bool top_left(const Fixed& a, const Fixed& b) {
    return (b.y == a.y && b.x > a.x) || b.y < a.y;
}

int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

int64_t wrap(int64_t value, int64_t size) {
    const int64_t m = value % size;
    return m < 0 ? m + size : m;
}

Channels texel(const RasterTexture& texture, int64_t x, int64_t y, bool keyed) {
    const RasterImage& image = texture.image;
    const uint32_t pixel = raster_pixel(image, int32_t(wrap(x, image.width)), int32_t(wrap(y, image.height)));
    if (keyed && texture.has_colour_key && pixel == texture.colour_key)
        return {0, 0, 0, 0};
    return split(raster_decode(image.format, pixel));
}

Channels sample(const RasterTexture& texture, int64_t u, int64_t v, bool linear, bool keyed) {
    // Whole repeats change no texel; dropping them keeps the products below in range.
    u = wrap(u, 65536);
    v = wrap(v, 65536);
    const int64_t su = u * texture.image.width;
    const int64_t sv = v * texture.image.height;
    if (!linear)
        return texel(texture, su >> 16, sv >> 16, keyed);
    const int64_t lu = su - 32768;
    const int64_t lv = sv - 32768;
    const int64_t x0 = lu >> 16;
    const int64_t y0 = lv >> 16;
    const int32_t fx = int32_t((lu >> 8) & 0xFF);
    const int32_t fy = int32_t((lv >> 8) & 0xFF);
    const Channels t[4] = {texel(texture, x0, y0, keyed), texel(texture, x0 + 1, y0, keyed),
                           texel(texture, x0, y0 + 1, keyed), texel(texture, x0 + 1, y0 + 1, keyed)};
    const int32_t w[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
    auto mix = [&](int32_t Channels::*field) {
        int32_t sum = 0;
        for (int i = 0; i < 4; ++i)
            sum += t[i].*field * w[i];
        return (sum + 32768) >> 16;
    };
    return {mix(&Channels::a), mix(&Channels::r), mix(&Channels::g), mix(&Channels::b)};
}

int32_t argument(uint32_t arg, int32_t tex, int32_t diffuse) {
    return (arg & 0xF) == D3DTA_TEXTURE ? tex : diffuse;
}

int32_t combine(uint32_t op, uint32_t arg1, uint32_t arg2, int32_t tex, int32_t diffuse) {
    switch (op) {
    case D3DTOP_SELECTARG1:
        return argument(arg1, tex, diffuse);
    case D3DTOP_SELECTARG2:
        return argument(arg2, tex, diffuse);
    case D3DTOP_MODULATE:
        return mul255(argument(arg1, tex, diffuse), argument(arg2, tex, diffuse));
    default:
        return diffuse;
    }
}

int32_t factor(uint32_t blend, int32_t source, int32_t source_alpha, int32_t dest, int32_t dest_alpha,
               bool alpha_channel) {
    switch (blend) {
    case D3DBLEND_ZERO:
        return 0;
    case D3DBLEND_ONE:
        return 255;
    case D3DBLEND_SRCCOLOR:
        return source;
    case D3DBLEND_INVSRCCOLOR:
        return 255 - source;
    case D3DBLEND_SRCALPHA:
        return source_alpha;
    case D3DBLEND_INVSRCALPHA:
        return 255 - source_alpha;
    case D3DBLEND_DESTALPHA:
        return dest_alpha;
    case D3DBLEND_INVDESTALPHA:
        return 255 - dest_alpha;
    case D3DBLEND_DESTCOLOR:
        return dest;
    case D3DBLEND_INVDESTCOLOR:
        return 255 - dest;
    case D3DBLEND_SRCALPHASAT:
        return alpha_channel ? 255 : std::min(source_alpha, 255 - dest_alpha);
    default:
        return 0;
    }
}

bool depth_passes(uint32_t func, uint32_t z, uint32_t stored) {
    switch (func) {
    case D3DCMP_NEVER:
        return false;
    case D3DCMP_LESS:
        return z < stored;
    case D3DCMP_EQUAL:
        return z == stored;
    case D3DCMP_LESSEQUAL:
        return z <= stored;
    case D3DCMP_GREATER:
        return z > stored;
    case D3DCMP_NOTEQUAL:
        return z != stored;
    case D3DCMP_GREATEREQUAL:
        return z >= stored;
    default:
        return true;
    }
}

void store_pixel(const RasterImage& image, int32_t x, int32_t y, uint32_t pixel) {
    uint8_t* p = image.pixels + int64_t(y) * image.pitch + int64_t(x) * raster_bytes_per_pixel(image.format);
    if (raster_bytes_per_pixel(image.format) == 2) {
        p[0] = uint8_t(pixel);
        p[1] = uint8_t(pixel >> 8);
    } else {
        for (int i = 0; i < 4; ++i)
            p[i] = uint8_t(pixel >> (8 * i));
    }
}

struct Bounds {
    int32_t x0, y0, x1, y1; // x1, y1 exclusive
};

Bounds clip_bounds(const RasterImage& target, const RasterState& state) {
    Bounds b{std::max(0, state.viewport_x), std::max(0, state.viewport_y),
             int32_t(std::min<int64_t>(target.width, int64_t(state.viewport_x) + state.viewport_width)),
             int32_t(std::min<int64_t>(target.height, int64_t(state.viewport_y) + state.viewport_height))};
    return b;
}

void draw_triangle(const RasterImage& target, RasterDepth* depth, const RasterState& state,
                   const Bounds& clip, Fixed a, Fixed b, Fixed c) {
    int64_t area = edge(a, b, c.x, c.y);
    if (area == 0)
        return;
    // In screen space (y down) a positive area is a clockwise triangle.
    if ((state.cull == D3DCULL_CW && area > 0) || (state.cull == D3DCULL_CCW && area < 0))
        return;
    if (area < 0) {
        std::swap(b, c);
        area = -area;
    }
    const int64_t min_x = std::min({a.x, b.x, c.x}), max_x = std::max({a.x, b.x, c.x});
    const int64_t min_y = std::min({a.y, b.y, c.y}), max_y = std::max({a.y, b.y, c.y});
    const int32_t x0 = int32_t(std::max<int64_t>(clip.x0, -floor_div(-min_x, SUB)));
    const int32_t x1 = int32_t(std::min<int64_t>(clip.x1 - 1, floor_div(max_x, SUB)));
    const int32_t y0 = int32_t(std::max<int64_t>(clip.y0, -floor_div(-min_y, SUB)));
    const int32_t y1 = int32_t(std::min<int64_t>(clip.y1 - 1, floor_div(max_y, SUB)));
    const int64_t bias_a = top_left(b, c) ? 0 : 1; // edge opposite a
    const int64_t bias_b = top_left(c, a) ? 0 : 1;
    const int64_t bias_c = top_left(a, b) ? 0 : 1;
    const bool use_depth = state.z_enable && depth != nullptr && depth->values != nullptr;
    const RasterTexture* texture = state.texture;
    const bool textured = texture != nullptr && texture->image.pixels != nullptr &&
                          texture->image.width > 0 && texture->image.height > 0;
    const bool keyed = state.colour_key && textured && texture->has_colour_key;

    for (int32_t y = y0; y <= y1; ++y) {
        const int64_t py = int64_t(y) * SUB;
        for (int32_t x = x0; x <= x1; ++x) {
            const int64_t px = int64_t(x) * SUB;
            const int64_t wa = edge(b, c, px, py);
            const int64_t wb = edge(c, a, px, py);
            const int64_t wc = edge(a, b, px, py);
            if (wa - bias_a < 0 || wb - bias_b < 0 || wc - bias_c < 0)
                continue;
            const uint32_t z = uint32_t((Wide(wa) * a.z + Wide(wb) * b.z + Wide(wc) * c.z + area / 2) / area);
            uint16_t* stored = use_depth ? depth->values + int64_t(y) * depth->pitch + x : nullptr;
            if (stored != nullptr && !depth_passes(state.z_func, z, *stored))
                continue;

            // Perspective: weights over w, normalised once, then every attribute is a weighted sum.
            const Wide qa = Wide(wa) * a.rhw, qb = Wide(wb) * b.rhw, qc = Wide(wc) * c.rhw;
            const Wide q = qa + qb + qc;
            const int64_t ba = int64_t((qa * BARY_ONE + q / 2) / q);
            const int64_t bb = int64_t((qb * BARY_ONE + q / 2) / q);
            const int64_t bc = BARY_ONE - ba - bb;
            auto attribute = [&](int64_t va, int64_t vb, int64_t vc) {
                const Wide sum = Wide(ba) * va + Wide(bb) * vb + Wide(bc) * vc + (BARY_ONE >> 1);
                return int64_t(sum >> BARY_BITS);
            };
            int32_t colour[8];
            for (int i = 0; i < 8; ++i)
                colour[i] =
                    int32_t(std::clamp<int64_t>((attribute(a.c[i], b.c[i], c.c[i]) + 128) >> 8, 0, 255));
            const Channels diffuse{colour[0], colour[1], colour[2], colour[3]};
            Channels tex{};
            if (textured) {
                tex =
                    sample(*texture, attribute(a.u, b.u, c.u), attribute(a.v, b.v, c.v), state.linear, keyed);
                if (keyed && tex.a == 0)
                    continue;
            }
            Channels out = diffuse;
            if (textured)
                out = {combine(state.alpha_op, state.alpha_arg1, state.alpha_arg2, tex.a, diffuse.a),
                       combine(state.colour_op, state.colour_arg1, state.colour_arg2, tex.r, diffuse.r),
                       combine(state.colour_op, state.colour_arg1, state.colour_arg2, tex.g, diffuse.g),
                       combine(state.colour_op, state.colour_arg1, state.colour_arg2, tex.b, diffuse.b)};
            if (state.specular) {
                out.r = std::min(255, out.r + colour[5]);
                out.g = std::min(255, out.g + colour[6]);
                out.b = std::min(255, out.b + colour[7]);
            }
            if (state.blend) {
                const Channels dst = split(raster_read_argb(target, x, y));
                auto blend = [&](int32_t s, int32_t d, bool alpha_channel) {
                    const int32_t fs = factor(state.source_blend, s, out.a, d, dst.a, alpha_channel);
                    const int32_t fd = factor(state.destination_blend, s, out.a, d, dst.a, alpha_channel);
                    return std::min(255, (s * fs + d * fd + 127) / 255);
                };
                out = {blend(out.a, dst.a, true), blend(out.r, dst.r, false), blend(out.g, dst.g, false),
                       blend(out.b, dst.b, false)};
            }
            store_pixel(target, x, y, raster_encode(target.format, join(out)));
            if (stored != nullptr && state.z_write)
                *stored = uint16_t(z);
        }
    }
}

} // namespace

uint32_t raster_bytes_per_pixel(RasterFormat format) {
    return format == RasterFormat::Argb8888 || format == RasterFormat::Xrgb8888 ? 4 : 2;
}

uint32_t raster_encode(RasterFormat format, uint32_t argb) {
    const Channels c = split(argb);
    switch (format) {
    case RasterFormat::Rgb565:
        return uint32_t(to_bits(c.r, 31) << 11 | to_bits(c.g, 63) << 5 | to_bits(c.b, 31));
    case RasterFormat::Argb1555:
        return uint32_t((c.a >= 128 ? 0x8000 : 0) | to_bits(c.r, 31) << 10 | to_bits(c.g, 31) << 5 |
                        to_bits(c.b, 31));
    case RasterFormat::Argb4444:
        return uint32_t(to_bits(c.a, 15) << 12 | to_bits(c.r, 15) << 8 | to_bits(c.g, 15) << 4 |
                        to_bits(c.b, 15));
    case RasterFormat::Argb8888:
        return argb;
    case RasterFormat::Xrgb8888:
        return argb & 0xFFFFFF;
    }
    return 0;
}

uint32_t raster_decode(RasterFormat format, uint32_t pixel) {
    switch (format) {
    case RasterFormat::Rgb565:
        return join({255, from_bits(int32_t(pixel >> 11) & 31, 5), from_bits(int32_t(pixel >> 5) & 63, 6),
                     from_bits(int32_t(pixel) & 31, 5)});
    case RasterFormat::Argb1555:
        return join({(pixel & 0x8000) != 0 ? 255 : 0, from_bits(int32_t(pixel >> 10) & 31, 5),
                     from_bits(int32_t(pixel >> 5) & 31, 5), from_bits(int32_t(pixel) & 31, 5)});
    case RasterFormat::Argb4444:
        return join({int32_t(pixel >> 12 & 15) * 17, int32_t(pixel >> 8 & 15) * 17,
                     int32_t(pixel >> 4 & 15) * 17, int32_t(pixel & 15) * 17});
    case RasterFormat::Argb8888:
        return pixel;
    case RasterFormat::Xrgb8888:
        return pixel | 0xFF000000u;
    }
    return 0;
}

uint32_t raster_pixel(const RasterImage& image, int32_t x, int32_t y) {
    const uint8_t* p =
        image.pixels + int64_t(y) * image.pitch + int64_t(x) * raster_bytes_per_pixel(image.format);
    if (raster_bytes_per_pixel(image.format) == 2)
        return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t raster_read_argb(const RasterImage& image, int32_t x, int32_t y) {
    return raster_decode(image.format, raster_pixel(image, x, y));
}

void raster_clear(const RasterImage& target, RasterDepth* depth, int32_t x, int32_t y, int32_t width,
                  int32_t height, bool clear_colour, uint32_t argb, bool clear_depth, float z) {
    const int64_t x1 = int64_t(x) + width, y1 = int64_t(y) + height;
    if (clear_colour && target.pixels != nullptr) {
        const uint32_t pixel = raster_encode(target.format, argb);
        for (int64_t row = std::max(0, y); row < std::min<int64_t>(target.height, y1); ++row)
            for (int64_t col = std::max(0, x); col < std::min<int64_t>(target.width, x1); ++col)
                store_pixel(target, int32_t(col), int32_t(row), pixel);
    }
    if (clear_depth && depth != nullptr && depth->values != nullptr) {
        const double clamped = std::isfinite(z) ? std::clamp(double(z), 0.0, 1.0) : 1.0;
        const auto value = uint16_t(std::llround(clamped * 65535.0));
        for (int64_t row = std::max(0, y); row < std::min<int64_t>(depth->height, y1); ++row)
            for (int64_t col = std::max(0, x); col < std::min<int64_t>(depth->width, x1); ++col)
                depth->values[row * depth->pitch + col] = value;
    }
}

bool raster_draw(const RasterImage& target, RasterDepth* depth, const RasterState& state, uint32_t primitive,
                 const TLVertex* vertices, uint32_t count) {
    if (primitive != D3DPT_TRIANGLELIST && primitive != D3DPT_TRIANGLEFAN)
        return false;
    if (vertices == nullptr || target.pixels == nullptr || count < 3)
        return true;
    Bounds clip = clip_bounds(target, state);
    if (depth != nullptr && state.z_enable) {
        clip.x1 = std::min(clip.x1, depth->width);
        clip.y1 = std::min(clip.y1, depth->height);
    }
    if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1)
        return true;
    auto triangle = [&](uint32_t i, uint32_t j, uint32_t k) {
        Fixed a{}, b{}, c{};
        if (make_fixed(vertices[i], a) && make_fixed(vertices[j], b) && make_fixed(vertices[k], c))
            draw_triangle(target, depth, state, clip, a, b, c);
    };
    if (primitive == D3DPT_TRIANGLELIST) {
        for (uint32_t i = 0; i + 2 < count; i += 3)
            triangle(i, i + 1, i + 2);
    } else {
        for (uint32_t i = 1; i + 1 < count; ++i)
            triangle(0, i, i + 1);
    }
    return true;
}

} // namespace host
