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

// The bytes of a pixel and its colour; the public forms below call these, the triangle loop inlines them.
inline uint32_t read_pixel(const RasterImage& image, int32_t x, int32_t y) {
    const uint8_t* p =
        image.pixels + int64_t(y) * image.pitch + int64_t(x) * raster_bytes_per_pixel(image.format);
    if (raster_bytes_per_pixel(image.format) == 2)
        return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t decode(RasterFormat format, uint32_t pixel) {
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

inline uint32_t encode(RasterFormat format, uint32_t argb) {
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

// A texel index one step outside the image at most (nearest sampling stays inside; the linear filter
// reaches one texel past either edge) wraps round.
inline int64_t wrap_near(int64_t value, int64_t size) {
    return value < 0 ? value + size : value >= size ? value - size : value;
}

inline Channels texel(const RasterTexture& texture, int64_t x, int64_t y, bool keyed) {
    const RasterImage& image = texture.image;
    const uint32_t pixel =
        read_pixel(image, int32_t(wrap_near(x, image.width)), int32_t(wrap_near(y, image.height)));
    if (keyed && texture.has_colour_key && pixel == texture.colour_key)
        return {0, 0, 0, 0};
    return split(decode(image.format, pixel));
}

inline Channels sample(const RasterTexture& texture, int64_t u, int64_t v, bool linear, bool keyed) {
    // Whole repeats change no texel; dropping them keeps the products below in range.
    u &= 0xFFFF;
    v &= 0xFFFF;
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

// floor(n / d) for 0 <= n < d * 2^63 and d > 0: the quotient fits 64 bits, so one wide division.
inline int64_t divide_wide(Wide n, int64_t d) {
#if defined(__x86_64__)
    uint64_t quotient, remainder;
    __asm__("divq %4"
            : "=a"(quotient), "=d"(remainder)
            : "a"(uint64_t(n)), "d"(uint64_t(n >> 64)), "rm"(uint64_t(d)));
    return int64_t(quotient);
#else
    return int64_t(n / d);
#endif
}

// floor((n0 + i * d) / a) along a row, i counting pixels: one division at the row's start, then a
// quotient and remainder carried from pixel to pixel. n0 is at least 0 and a above 0.
struct RowQuotient {
    int64_t quotient = 0, remainder = 0, step_quotient = 0, step_remainder = 0, divisor = 1;
    void start(Wide n0, int64_t d, int64_t a) {
        divisor = a;
        quotient = int64_t(n0 / a);
        remainder = int64_t(n0 % a);
        step_quotient = floor_div(d, a);
        step_remainder = d - step_quotient * a;
    }
    void step() {
        quotient += step_quotient;
        remainder += step_remainder;
        if (remainder >= divisor) {
            remainder -= divisor;
            ++quotient;
        }
    }
};

// The smallest i >= 0 and the largest i <= last with e + i * step >= 0; false when there are none.
bool edge_span(int64_t e, int64_t step, int64_t last, int64_t& lo, int64_t& hi) {
    if (step == 0)
        return e >= 0;
    if (step > 0) {
        if (e < 0)
            lo = std::max(lo, (-e + step - 1) / step);
    } else {
        if (e < 0)
            return false;
        hi = std::min(hi, e / -step);
    }
    (void)last;
    return true;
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
    if (x0 > x1 || y0 > y1)
        return;
    const int64_t bias_a = top_left(b, c) ? 0 : 1; // edge opposite a
    const int64_t bias_b = top_left(c, a) ? 0 : 1;
    const int64_t bias_c = top_left(a, b) ? 0 : 1;
    const bool use_depth = state.z_enable && depth != nullptr && depth->values != nullptr;
    const RasterTexture* texture = state.texture;
    const bool textured = texture != nullptr && texture->image.pixels != nullptr &&
                          texture->image.width > 0 && texture->image.height > 0;
    const bool keyed = state.colour_key && textured && texture->has_colour_key;

    // The edge values are linear in the pixel: a step along a row and down a column adds a constant.
    const int64_t step_ax = -(c.y - b.y) * SUB, step_ay = (c.x - b.x) * SUB;
    const int64_t step_bx = -(a.y - c.y) * SUB, step_by = (a.x - c.x) * SUB;
    const int64_t step_cx = -(b.y - a.y) * SUB, step_cy = (b.x - a.x) * SUB;
    int64_t row_a = edge(b, c, int64_t(x0) * SUB, int64_t(y0) * SUB);
    int64_t row_b = edge(c, a, int64_t(x0) * SUB, int64_t(y0) * SUB);
    int64_t row_c = edge(a, b, int64_t(x0) * SUB, int64_t(y0) * SUB);

    // Inside the triangle the three weights are at least 0 and add up to the area, so the depth sum
    // and the colour sums fit 64 bits; texture co-ordinates do when they are below 2^31 in magnitude.
    const bool flat_z = a.z == b.z && b.z == c.z;
    bool flat_colour[8];
    int32_t flat_value[8];
    for (int i = 0; i < 8; ++i) {
        flat_colour[i] = a.c[i] == b.c[i] && b.c[i] == c.c[i];
        flat_value[i] = int32_t(std::clamp<int64_t>((a.c[i] + 128) >> 8, 0, 255));
    }
    const int64_t UV_NARROW = int64_t(1) << 31;
    const bool narrow_uv = std::max({std::abs(a.u), std::abs(b.u), std::abs(c.u), std::abs(a.v),
                                     std::abs(b.v), std::abs(c.v)}) < UV_NARROW;
    const int64_t last = x1 - x0;
    const bool one_w = a.rhw == b.rhw && b.rhw == c.rhw;
    RowQuotient depth_quotient, weight_a, weight_b;

    for (int32_t y = y0; y <= y1; ++y, row_a += step_ay, row_b += step_by, row_c += step_cy) {
        int64_t lo = 0, hi = last;
        if (!edge_span(row_a - bias_a, step_ax, last, lo, hi) ||
            !edge_span(row_b - bias_b, step_bx, last, lo, hi) ||
            !edge_span(row_c - bias_c, step_cx, last, lo, hi) || lo > hi)
            continue;
        int64_t wa = row_a + lo * step_ax, wb = row_b + lo * step_bx, wc = row_c + lo * step_cx;
        uint16_t* depth_row = use_depth ? depth->values + int64_t(y) * depth->pitch : nullptr;
        // Depth, and the weights where every vertex has the same w, are quotients of sums linear in the
        // pixel; with one w the perspective weight wa * w / (area * w) rounds as wa / area does.
        if (!flat_z)
            depth_quotient.start(Wide(wa) * a.z + Wide(wb) * b.z + Wide(wc) * c.z + area / 2,
                                 step_ax * a.z + step_bx * b.z + step_cx * c.z, area);
        if (one_w) {
            weight_a.start(Wide(wa) * BARY_ONE + area / 2, step_ax * BARY_ONE, area);
            weight_b.start(Wide(wb) * BARY_ONE + area / 2, step_bx * BARY_ONE, area);
        }
        for (int64_t i = lo; i <= hi; ++i, wa += step_ax, wb += step_bx, wc += step_cx, depth_quotient.step(),
                     weight_a.step(), weight_b.step()) {
            const int32_t x = int32_t(x0 + i);
            const uint32_t z = flat_z ? uint32_t(a.z) : uint32_t(depth_quotient.quotient);
            uint16_t* stored = depth_row != nullptr ? depth_row + x : nullptr;
            if (stored != nullptr && !depth_passes(state.z_func, z, *stored))
                continue;

            // Perspective: weights over w, normalised once, then every attribute is a weighted sum.
            int64_t ba, bb;
            if (one_w) {
                ba = weight_a.quotient;
                bb = weight_b.quotient;
            } else {
                const Wide qa = Wide(wa) * a.rhw, qb = Wide(wb) * b.rhw, qc = Wide(wc) * c.rhw;
                const Wide q = qa + qb + qc;
                if (q <= Wide(INT64_MAX)) {
                    ba = divide_wide(qa * BARY_ONE + q / 2, int64_t(q));
                    bb = divide_wide(qb * BARY_ONE + q / 2, int64_t(q));
                } else {
                    ba = int64_t((qa * BARY_ONE + q / 2) / q);
                    bb = int64_t((qb * BARY_ONE + q / 2) / q);
                }
            }
            const int64_t bc = BARY_ONE - ba - bb;
            auto attribute = [&](int64_t va, int64_t vb, int64_t vc) {
                const Wide sum = Wide(ba) * va + Wide(bb) * vb + Wide(bc) * vc + (BARY_ONE >> 1);
                return int64_t(sum >> BARY_BITS);
            };
            auto narrow_attribute = [&](int64_t va, int64_t vb, int64_t vc) {
                return (ba * va + bb * vb + bc * vc + (BARY_ONE >> 1)) >> BARY_BITS;
            };
            int32_t colour[8];
            for (int k = 0; k < 8; ++k)
                colour[k] = flat_colour[k]
                                ? flat_value[k]
                                : int32_t(std::clamp<int64_t>(
                                      (narrow_attribute(a.c[k], b.c[k], c.c[k]) + 128) >> 8, 0, 255));
            const Channels diffuse{colour[0], colour[1], colour[2], colour[3]};
            Channels tex{};
            if (textured) {
                const int64_t u = narrow_uv ? narrow_attribute(a.u, b.u, c.u) : attribute(a.u, b.u, c.u);
                const int64_t v = narrow_uv ? narrow_attribute(a.v, b.v, c.v) : attribute(a.v, b.v, c.v);
                tex = sample(*texture, u, v, state.linear, keyed);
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
                const Channels dst = split(decode(target.format, read_pixel(target, x, y)));
                auto blend = [&](int32_t s, int32_t d, bool alpha_channel) {
                    const int32_t fs = factor(state.source_blend, s, out.a, d, dst.a, alpha_channel);
                    const int32_t fd = factor(state.destination_blend, s, out.a, d, dst.a, alpha_channel);
                    return std::min(255, (s * fs + d * fd + 127) / 255);
                };
                out = {blend(out.a, dst.a, true), blend(out.r, dst.r, false), blend(out.g, dst.g, false),
                       blend(out.b, dst.b, false)};
            }
            store_pixel(target, x, y, encode(target.format, join(out)));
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
    return encode(format, argb);
}

uint32_t raster_decode(RasterFormat format, uint32_t pixel) {
    return decode(format, pixel);
}

uint32_t raster_pixel(const RasterImage& image, int32_t x, int32_t y) {
    return read_pixel(image, x, y);
}

uint32_t raster_read_argb(const RasterImage& image, int32_t x, int32_t y) {
    return decode(image.format, read_pixel(image, x, y));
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
