#include "host/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__) && !defined(RASTER_NO_VECTOR)
#define RASTER_VECTOR 1
#include <emmintrin.h>
#endif

namespace host {

namespace {

// The pixel loop's helpers: the compiler's own weighing leaves some of them as calls.
#define RASTER_INLINE inline __attribute__((always_inline))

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

RASTER_INLINE Channels split(uint32_t argb) {
    return {int32_t(argb >> 24), int32_t((argb >> 16) & 0xFF), int32_t((argb >> 8) & 0xFF),
            int32_t(argb & 0xFF)};
}

RASTER_INLINE uint32_t join(const Channels& c) {
    return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
}

RASTER_INLINE int32_t to_bits(int32_t value, int32_t max) {
    return (value * max + 127) / 255;
}

RASTER_INLINE int32_t from_bits(int32_t value, int32_t bits) {
    return (value << (8 - bits)) | (value >> (2 * bits - 8));
}

// (a * b + 127) / 255 for channels of 0..255: below 2^16 the division is this product and shift.
RASTER_INLINE int32_t mul255(int32_t a, int32_t b) {
    return int32_t((uint32_t(a * b + 127) * 0x8081u) >> 23);
}

// The vertex in the integer form the rasteriser works with.
struct Fixed {
    int64_t x, y;
    int64_t z;    // 0..0xFFFF
    int64_t rhw;  // 16.16, at least 1
    int64_t u, v; // 16.16 texture co-ordinates
    int64_t c[8]; // diffuse a r g b, specular a r g b, each 8.8
};

// Rounds half away from zero, as llround does, for |value| below 2^52 (where value - its integer part is
// exact); inline, as it runs for every vertex of every triangle.
RASTER_INLINE int64_t round_half_away(double value) {
    int64_t whole = int64_t(value);
    const double rest = value - double(whole);
    if (rest >= 0.5)
        ++whole;
    else if (rest <= -0.5)
        --whole;
    return whole;
}

RASTER_INLINE int64_t round_clamped(double value, double limit) {
    return round_half_away(std::clamp(value, -limit, limit));
}

// The position first: a triangle culled or off the page needs nothing more of its vertices.
RASTER_INLINE bool make_position(const TLVertex& in, Fixed& out) {
    if (!std::isfinite(in.sx) || !std::isfinite(in.sy))
        return false;
    out.x = round_clamped(double(in.sx) * SUB, COORD);
    out.y = round_clamped(double(in.sy) * SUB, COORD);
    return true;
}

RASTER_INLINE bool make_rest(const TLVertex& in, Fixed& out) {
    const float all[] = {in.sz, in.rhw, in.tu, in.tv};
    for (float f : all)
        if (!std::isfinite(f))
            return false;
    out.z = round_half_away(std::clamp(double(in.sz), 0.0, 1.0) * 65535.0);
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

RASTER_INLINE int64_t edge(const Fixed& a, const Fixed& b, int64_t px, int64_t py) {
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
RASTER_INLINE uint32_t read_pixel(const RasterImage& image, int32_t x, int32_t y) {
    const uint8_t* p =
        image.pixels + int64_t(y) * image.pitch + int64_t(x) * raster_bytes_per_pixel(image.format);
    if (raster_bytes_per_pixel(image.format) == 2)
        return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

RASTER_INLINE uint32_t decode(RasterFormat format, uint32_t pixel) {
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

RASTER_INLINE uint32_t encode(RasterFormat format, uint32_t argb) {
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
RASTER_INLINE int64_t wrap_near(int64_t value, int64_t size) {
    return value < 0 ? value + size : value >= size ? value - size : value;
}

RASTER_INLINE int32_t factor(uint32_t blend, int32_t source, int32_t source_alpha, int32_t dest,
                             int32_t dest_alpha, bool alpha_channel) {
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

// A comparison as the set of orderings it lets through: bit 0 for z below the stored value, bit 1 for
// equal, bit 2 for above. NEVER through ALWAYS are 1..8, so for them the set is the value less one.
uint32_t depth_orderings(uint32_t func) {
    return func >= D3DCMP_NEVER && func <= D3DCMP_ALWAYS ? func - 1 : 7;
}

RASTER_INLINE bool depth_lets_through(uint32_t orderings, uint32_t z, uint32_t stored) {
    const uint32_t ordering = uint32_t(z >= stored) + uint32_t(z > stored);
    return (orderings >> ordering & 1) != 0;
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
RASTER_INLINE int64_t divide_wide(Wide n, int64_t d) {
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
// quotient and remainder carried from pixel to pixel. n0 is at least 0, a above 0, and the quotients
// fit 64 bits.
struct RowQuotient {
    int64_t quotient = 0, remainder = 0, step_quotient = 0, step_remainder = 0, divisor = 1;
    // The step d is the same on every row: set once.
    void set_step(int64_t d, int64_t a) {
        divisor = a;
        step_quotient = floor_div(d, a);
        step_remainder = d - step_quotient * a;
    }
    RASTER_INLINE void start(Wide n0) {
        quotient = divide_wide(n0, divisor);
        remainder = int64_t(uint64_t(n0) - uint64_t(quotient) * uint64_t(divisor));
    }
    RASTER_INLINE void step() {
        quotient += step_quotient;
        remainder += step_remainder;
        if (remainder >= divisor) {
            remainder -= divisor;
            ++quotient;
        }
    }
};

// The smallest i >= 0 and the largest i <= last with e + i * step >= 0; false when there are none.
RASTER_INLINE bool edge_span(int64_t e, int64_t step, int64_t& lo, int64_t& hi) {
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
    return true;
}

// floor((n * 2^30 + floor(q / 2)) / q) for 0 <= n <= q < 2^62: a floating-point estimate, which is off by
// at most one, put right by the exact remainder (it lies in (-q, 2q), so 64 bits hold it).
RASTER_INLINE int64_t weight_over(int64_t n, int64_t q, double inverse) {
    int64_t estimate = int64_t(double(n) * inverse + 0.5);
    int64_t remainder =
        int64_t((uint64_t(n) << BARY_BITS) + uint64_t(q >> 1) - uint64_t(estimate) * uint64_t(q));
    while (remainder < 0) {
        --estimate;
        remainder += q;
    }
    while (remainder >= q) {
        ++estimate;
        remainder -= q;
    }
    return estimate;
}

// How a stage output is made from the texel t and the diffuse colour d: first * second / 255, where
// "select" is a product with 255 (exact: (x * 255 + 127) / 255 is x).
struct Combiner {
    bool first_texture = false;
    uint8_t second = 2; // 0 texture, 1 diffuse, 2 one
    bool uses_texture() const { return first_texture || second == 0; }
    bool uses_diffuse() const { return !first_texture || second == 1; }
    RASTER_INLINE int32_t operator()(int32_t tex, int32_t diffuse) const {
        const int32_t x = first_texture ? tex : diffuse;
        const int32_t y = second == 0 ? tex : second == 1 ? diffuse : 255;
        return mul255(x, y);
    }
};

Combiner make_combiner(uint32_t op, uint32_t arg1, uint32_t arg2) {
    auto is_texture = [](uint32_t arg) { return (arg & 0xF) == D3DTA_TEXTURE; };
    switch (op) {
    case D3DTOP_SELECTARG1:
        return {is_texture(arg1), 2};
    case D3DTOP_SELECTARG2:
        return {is_texture(arg2), 2};
    case D3DTOP_MODULATE:
        return {is_texture(arg1), uint8_t(is_texture(arg2) ? 0 : 1)};
    default:
        return {false, 2};
    }
}


// One triangle, set up: its vertices wound positively, its edges, and what the draw needs of it.
struct Triangle {
    Fixed a, b, c;
    int64_t area;
    int32_t x0, x1, y0, y1;
    int64_t bias_a, bias_b, bias_c;
    int64_t step_ax, step_ay, step_bx, step_by, step_cx, step_cy;
    int64_t row_a, row_b, row_c;
    bool flat_z;
    bool flat_colour[8];
    int32_t flat_value[8];
    bool narrow_uv;
    bool narrow_q; // every sum of weights times rhw fits 62 bits
};

// What a draw's states come to, worked out once for all its triangles.
struct Pipeline {
    const RasterImage* target;
    RasterDepth* depth;
    const RasterState* state;
    bool use_depth;
    uint32_t depth_orderings;
    bool keyed;
    Combiner colour, alpha;
    bool need_diffuse_rgb, need_diffuse_alpha;
    // The texture, decoded: texels[0] is its first texel, a row is texture_stride texels.
    const uint64_t* texels;
    int64_t texture_stride, texture_width, texture_height;
};

// Four channels of 0..255 in 16-bit lanes: blue lowest, then green, red, alpha. A lane times a weight of
// at most 256 stays below 2^16, so two texels blend in one product each without carrying between lanes.
RASTER_INLINE uint64_t lanes(uint32_t argb) {
    const uint64_t t = argb;
    return (t & 0xFF) | (t & 0xFF00) << 8 | (t & 0xFF0000) << 16 | (t & 0xFF000000) << 24;
}

template <bool Linear> RASTER_INLINE Channels sample_texture(const Pipeline& p, int64_t u, int64_t v) {
    // Whole repeats change no texel; dropping them keeps the products below in range.
    const int64_t su = (u & 0xFFFF) * p.texture_width;
    const int64_t sv = (v & 0xFFFF) * p.texture_height;
    if constexpr (!Linear) {
        const uint64_t t = p.texels[(sv >> 16) * p.texture_stride + (su >> 16)];
        return {int32_t(t >> 48), int32_t(t >> 32 & 0xFFFF), int32_t(t >> 16 & 0xFFFF), int32_t(t & 0xFFFF)};
    } else {
        // The four texels round the sample, each weighed by its share of the square: (256 - fx) * (256 - fy)
        // for the first and so on, summed and rounded once. Across the row first, then down: the same sum.
        // The texels one past either edge are the decoded copy's frame.
        const int64_t lu = su - 32768;
        const int64_t lv = sv - 32768;
        const uint64_t fx = uint64_t((lu >> 8) & 0xFF);
        const uint64_t fy = uint64_t((lv >> 8) & 0xFF);
        const uint64_t* top = p.texels + (lv >> 16) * p.texture_stride + (lu >> 16);
        const uint64_t* bottom = top + p.texture_stride;
        const uint64_t upper = top[0] * (256 - fx) + top[1] * fx;
        const uint64_t lower = bottom[0] * (256 - fx) + bottom[1] * fx;
        // Each lane of a row's blend is below 2^16; down the column they need 32 bits, so blue and red in
        // one word, green and alpha in the other.
        constexpr uint64_t WIDE = 0x0000FFFF0000FFFFull, HALF = 0x0000800000008000ull;
        const uint64_t blue_red = (upper & WIDE) * (256 - fy) + (lower & WIDE) * fy + HALF;
        const uint64_t green_alpha = (upper >> 16 & WIDE) * (256 - fy) + (lower >> 16 & WIDE) * fy + HALF;
        return {int32_t(green_alpha >> 48), int32_t(blue_red >> 48), int32_t(green_alpha >> 16 & 0xFFFF),
                int32_t(blue_red >> 16 & 0xFFFF)};
    }
}

#ifdef RASTER_VECTOR
// The same texel in a vector: its four 16-bit lanes, blue lowest, in the low half.
template <bool Linear> RASTER_INLINE __m128i sample_vector(const Pipeline& p, int64_t u, int64_t v) {
    const int64_t su = (u & 0xFFFF) * p.texture_width;
    const int64_t sv = (v & 0xFFFF) * p.texture_height;
    if constexpr (!Linear) {
        return _mm_loadl_epi64(
            reinterpret_cast<const __m128i*>(p.texels + (sv >> 16) * p.texture_stride + (su >> 16)));
    } else {
        // As above: a texel times its weight of at most 256 stays below 2^16, and a row's pair adds up to
        // at most 255 * 256; down the column the products are made whole in 32 bits.
        const int64_t lu = su - 32768;
        const int64_t lv = sv - 32768;
        const int fx = int((lu >> 8) & 0xFF);
        const int fy = int((lv >> 8) & 0xFF);
        const uint64_t* top = p.texels + (lv >> 16) * p.texture_stride + (lu >> 16);
        const __m128i across = _mm_unpacklo_epi64(_mm_set1_epi16(short(256 - fx)), _mm_set1_epi16(short(fx)));
        const __m128i down = _mm_unpacklo_epi64(_mm_set1_epi16(short(256 - fy)), _mm_set1_epi16(short(fy)));
        const __m128i upper_pair =
            _mm_mullo_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top)), across);
        const __m128i lower_pair =
            _mm_mullo_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top + p.texture_stride)), across);
        const __m128i upper = _mm_add_epi16(upper_pair, _mm_srli_si128(upper_pair, 8));
        const __m128i lower = _mm_add_epi16(lower_pair, _mm_srli_si128(lower_pair, 8));
        const __m128i rows = _mm_unpacklo_epi64(upper, lower);
        const __m128i low = _mm_mullo_epi16(rows, down);
        const __m128i high = _mm_mulhi_epu16(rows, down);
        const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), _mm_unpackhi_epi16(low, high)),
                                          _mm_set1_epi32(0x8000));
        const __m128i whole = _mm_srli_epi32(sum, 16);
        return _mm_packs_epi32(whole, whole);
    }
}

RASTER_INLINE Channels vector_channels(__m128i lanes) {
    const uint64_t t = uint64_t(_mm_cvtsi128_si64(lanes));
    return {int32_t(t >> 48), int32_t(t >> 32 & 0xFFFF), int32_t(t >> 16 & 0xFFFF), int32_t(t & 0xFFFF)};
}

// (x * y + 127) / 255 in each lane, for lanes of 0..255: below 2^16, as mul255 does.
RASTER_INLINE __m128i vector_mul255(__m128i x, __m128i y) {
    const __m128i product = _mm_add_epi16(_mm_mullo_epi16(x, y), _mm_set1_epi16(127));
    return _mm_srli_epi16(_mm_mulhi_epu16(product, _mm_set1_epi16(short(0x8081))), 7);
}

// Lanes of 0..255 as a page's pixel, for the pages a target may be.
template <RasterFormat Page> RASTER_INLINE uint32_t vector_encode(__m128i lanes) {
    if constexpr (Page == RasterFormat::Rgb565) {
        const __m128i bits = vector_mul255(lanes, _mm_set_epi16(0, 0, 0, 0, 0, 31, 63, 31));
        const __m128i placed = _mm_madd_epi16(bits, _mm_set_epi16(0, 0, 0, 0, 0, 2048, 32, 1));
        const uint64_t halves = uint64_t(_mm_cvtsi128_si64(placed));
        return uint32_t(halves) + uint32_t(halves >> 32);
    } else {
        const uint32_t argb = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes)));
        return Page == RasterFormat::Xrgb8888 ? argb & 0xFFFFFF : argb;
    }
}
#endif

// The pixel loop, made once for each filter, each page format and for triangles whose three vertices
// share one w; everything else is fixed per draw and branches the same way at every pixel.
template <bool Textured, bool Linear, bool OneW, RasterFormat Page>
void fill_triangle(const Pipeline& p, const Triangle& t) {
    const RasterState& state = *p.state;
    const RasterImage& target = *p.target;
    constexpr int64_t page_bytes = Page == RasterFormat::Argb8888 || Page == RasterFormat::Xrgb8888 ? 4 : 2;
    const Fixed &a = t.a, &b = t.b, &c = t.c;
    const int64_t area = t.area;
    const int64_t last = t.x1 - t.x0;
    const bool need_specular = state.specular;
    bool need_colour[8] = {
        p.need_diffuse_alpha, p.need_diffuse_rgb, p.need_diffuse_rgb, p.need_diffuse_rgb, false,
        need_specular,        need_specular,      need_specular};
    bool any_gradient = false;
    for (int k = 0; k < 8; ++k) {
        need_colour[k] = need_colour[k] && !t.flat_colour[k];
        any_gradient = any_gradient || need_colour[k];
    }
    const bool need_weights = Textured || any_gradient;
    const bool depth_steps = p.use_depth && !t.flat_z;
    const double inverse_scale = double(BARY_ONE);
    RowQuotient depth_quotient, weight_a, weight_b;
    if (depth_steps)
        depth_quotient.set_step(t.step_ax * a.z + t.step_bx * b.z + t.step_cx * c.z, area);
    if (OneW && need_weights) {
        weight_a.set_step(t.step_ax * BARY_ONE, area);
        weight_b.set_step(t.step_bx * BARY_ONE, area);
    }
    // The usual stage: the texel times the diffuse colour, the texel's alpha.
    const bool modulate =
        p.colour.first_texture && p.colour.second == 1 && p.alpha.first_texture && p.alpha.second == 2;
    // Times a white that is the same at every corner, the texel is itself: x * 255 / 255, rounded, is x.
    const bool texel_alone = modulate && !need_colour[1] && !need_colour[2] && !need_colour[3] &&
                             t.flat_value[1] == 255 && t.flat_value[2] == 255 && t.flat_value[3] == 255;
    // Texture times diffuse and nothing after it: the texel's whole way to the page.
    const bool modulate_alone = modulate && !need_specular && !state.blend;
#ifdef RASTER_VECTOR
    constexpr bool vector_page =
        Page == RasterFormat::Rgb565 || Page == RasterFormat::Argb8888 || Page == RasterFormat::Xrgb8888;
#endif
    auto put = [](uint8_t* at, uint32_t pixel) {
        at[0] = uint8_t(pixel);
        at[1] = uint8_t(pixel >> 8);
        if constexpr (page_bytes == 4) {
            at[2] = uint8_t(pixel >> 16);
            at[3] = uint8_t(pixel >> 24);
        }
    };
#ifdef RASTER_VECTOR
    // The usual textured pixel: the texel as it is, nothing after it, co-ordinates in 64 bits.
    const bool texel_straight = texel_alone && modulate_alone && t.narrow_uv && (OneW || t.narrow_q);
    const uint64_t step_qa = uint64_t(t.step_ax) * uint64_t(a.rhw), step_qb = uint64_t(t.step_bx) * uint64_t(b.rhw),
                   step_qc = uint64_t(t.step_cx) * uint64_t(c.rhw);
#endif
    int64_t row_a = t.row_a, row_b = t.row_b, row_c = t.row_c;
    // With the third weight the rest of one, a weighted sum is va * ba + vb * bb + vc * (1 - ba - bb):
    // two products on the differences from vc. The same integer, so the same rounding.
    struct Blend2 {
        uint64_t da, db, base;
        void set(int64_t va, int64_t vb, int64_t vc) {
            da = uint64_t(va) - uint64_t(vc);
            db = uint64_t(vb) - uint64_t(vc);
            base = (uint64_t(vc) << BARY_BITS) + (uint64_t(BARY_ONE) >> 1);
        }
        RASTER_INLINE int64_t at(int64_t ba, int64_t bb) const {
            return int64_t(uint64_t(ba) * da + uint64_t(bb) * db + base) >> BARY_BITS;
        }
    };
    Blend2 colour_sum[8]{}, u_sum{}, v_sum{};
    for (int k = 0; k < 8; ++k)
        if (need_colour[k])
            colour_sum[k].set(a.c[k], b.c[k], c.c[k]);
    if (Textured && t.narrow_uv) {
        u_sum.set(a.u, b.u, c.u);
        v_sum.set(a.v, b.v, c.v);
    }

    for (int32_t y = t.y0; y <= t.y1; ++y, row_a += t.step_ay, row_b += t.step_by, row_c += t.step_cy) {
        int64_t lo = 0, hi = last;
        if (!edge_span(row_a - t.bias_a, t.step_ax, lo, hi) ||
            !edge_span(row_b - t.bias_b, t.step_bx, lo, hi) ||
            !edge_span(row_c - t.bias_c, t.step_cx, lo, hi) || lo > hi)
            continue;
        int64_t wa = row_a + lo * t.step_ax, wb = row_b + lo * t.step_bx, wc = row_c + lo * t.step_cx;
        uint16_t* depth_row = p.use_depth ? p.depth->values + int64_t(y) * p.depth->pitch : nullptr;
        uint8_t* page_row = target.pixels + int64_t(y) * target.pitch;
        // Depth, and the weights where every vertex has the same w, are quotients of sums linear in the
        // pixel; with one w the perspective weight wa * w / (area * w) rounds as wa / area does.
        if (depth_steps)
            depth_quotient.start(Wide(wa) * a.z + Wide(wb) * b.z + Wide(wc) * c.z + area / 2);
        if (OneW && need_weights) {
            weight_a.start(Wide(wa) * BARY_ONE + area / 2);
            weight_b.start(Wide(wb) * BARY_ONE + area / 2);
        }
#ifdef RASTER_VECTOR
        if constexpr (Textured && vector_page) {
            if (texel_straight) {
                // The texel itself to the page: the same steps as below with every other state left out.
                // Each weight-times-rhw sum moves by a constant from pixel to pixel.
                uint64_t qa = uint64_t(wa) * uint64_t(a.rhw), qb = uint64_t(wb) * uint64_t(b.rhw),
                         qc = uint64_t(wc) * uint64_t(c.rhw);
                auto run = [&](auto depth_on) {
                    for (int64_t i = lo; i <= hi; ++i, qa += step_qa, qb += step_qb, qc += step_qc) {
                        const int32_t x = int32_t(t.x0 + i);
                        uint32_t z = 0;
                        if constexpr (depth_on) {
                            z = t.flat_z ? uint32_t(a.z) : uint32_t(depth_quotient.quotient);
                            if (!t.flat_z)
                                depth_quotient.step();
                            if (!depth_lets_through(p.depth_orderings, z, depth_row[x])) {
                                if constexpr (OneW) {
                                    weight_a.step();
                                    weight_b.step();
                                }
                                continue;
                            }
                        }
                        int64_t ba, bb;
                        if constexpr (OneW) {
                            ba = weight_a.quotient;
                            bb = weight_b.quotient;
                            weight_a.step();
                            weight_b.step();
                        } else {
                            const int64_t q = int64_t(qa + qb + qc);
                            const double inverse = inverse_scale / double(q);
                            ba = weight_over(int64_t(qa), q, inverse);
                            bb = weight_over(int64_t(qb), q, inverse);
                        }
                        const __m128i texel = sample_vector<Linear>(p, u_sum.at(ba, bb), v_sum.at(ba, bb));
                        if (p.keyed && _mm_extract_epi16(texel, 3) == 0)
                            continue;
                        put(page_row + x * page_bytes, vector_encode<Page>(texel));
                        if constexpr (depth_on)
                            if (state.z_write)
                                depth_row[x] = uint16_t(z);
                    }
                };
                if (p.use_depth)
                    run(std::true_type{});
                else
                    run(std::false_type{});
                continue;
            }
        }
#endif
        for (int64_t i = lo; i <= hi; ++i, wa += t.step_ax, wb += t.step_bx, wc += t.step_cx) {
            const int32_t x = int32_t(t.x0 + i);
            uint16_t* stored = nullptr;
            uint32_t z = 0;
            if (p.use_depth) {
                z = t.flat_z ? uint32_t(a.z) : uint32_t(depth_quotient.quotient);
                if (!t.flat_z)
                    depth_quotient.step();
                stored = depth_row + x;
                if (!depth_lets_through(p.depth_orderings, z, *stored)) {
                    if (OneW && need_weights) {
                        weight_a.step();
                        weight_b.step();
                    }
                    continue;
                }
            }

            // Perspective: weights over w, normalised once, then every attribute is a weighted sum.
            int64_t ba = 0, bb = 0;
            if (OneW) {
                if (need_weights) {
                    ba = weight_a.quotient;
                    bb = weight_b.quotient;
                    weight_a.step();
                    weight_b.step();
                }
            } else if (need_weights) {
                if (t.narrow_q) {
                    const int64_t qa = wa * a.rhw, qb = wb * b.rhw, q = qa + qb + wc * c.rhw;
                    const double inverse = inverse_scale / double(q);
                    ba = weight_over(qa, q, inverse);
                    bb = weight_over(qb, q, inverse);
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
            }
            auto colour = [&](int k) {
                return need_colour[k]
                           ? int32_t(std::clamp<int64_t>((colour_sum[k].at(ba, bb) + 128) >> 8, 0, 255))
                           : t.flat_value[k];
            };
            const Channels diffuse{colour(0), colour(1), colour(2), colour(3)};
            Channels out = diffuse;
            if constexpr (Textured) {
                int64_t u, v;
                if (t.narrow_uv) {
                    u = u_sum.at(ba, bb);
                    v = v_sum.at(ba, bb);
                } else {
                    const int64_t bc = BARY_ONE - ba - bb;
                    auto attribute = [&](int64_t va, int64_t vb, int64_t vc) {
                        const Wide sum = Wide(ba) * va + Wide(bb) * vb + Wide(bc) * vc + (BARY_ONE >> 1);
                        return int64_t(sum >> BARY_BITS);
                    };
                    u = attribute(a.u, b.u, c.u);
                    v = attribute(a.v, b.v, c.v);
                }
#ifdef RASTER_VECTOR
                const __m128i texel = sample_vector<Linear>(p, u, v);
                if (p.keyed && _mm_extract_epi16(texel, 3) == 0)
                    continue;
                if constexpr (vector_page) {
                    if (modulate_alone) {
                        const __m128i lit =
                            texel_alone ? texel
                                        : vector_mul255(texel, _mm_cvtsi64_si128(int64_t(
                                                                   uint64_t(diffuse.b) | uint64_t(diffuse.g) << 16 |
                                                                   uint64_t(diffuse.r) << 32 | uint64_t(255) << 48)));
                        put(page_row + x * page_bytes, vector_encode<Page>(lit));
                        if (stored != nullptr && state.z_write)
                            *stored = uint16_t(z);
                        continue;
                    }
                }
                const Channels tex = vector_channels(texel);
#else
                const Channels tex = sample_texture<Linear>(p, u, v);
                if (p.keyed && tex.a == 0)
                    continue;
#endif
                if (texel_alone)
                    out = tex;
                else if (modulate)
                    out = {tex.a, mul255(tex.r, diffuse.r), mul255(tex.g, diffuse.g),
                           mul255(tex.b, diffuse.b)};
                else
                    out = {p.alpha(tex.a, diffuse.a), p.colour(tex.r, diffuse.r), p.colour(tex.g, diffuse.g),
                           p.colour(tex.b, diffuse.b)};
            }
            if (need_specular) {
                out.r = std::min(255, out.r + colour(5));
                out.g = std::min(255, out.g + colour(6));
                out.b = std::min(255, out.b + colour(7));
            }
            if (state.blend) {
                const uint8_t* at = page_row + x * page_bytes;
                const uint32_t stored_pixel = page_bytes == 2
                                                  ? uint32_t(at[0]) | uint32_t(at[1]) << 8
                                                  : uint32_t(at[0]) | uint32_t(at[1]) << 8 |
                                                        uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
                const Channels dst = split(decode(Page, stored_pixel));
                auto blend = [&](int32_t s, int32_t d, bool alpha_channel) {
                    const int32_t fs = factor(state.source_blend, s, out.a, d, dst.a, alpha_channel);
                    const int32_t fd = factor(state.destination_blend, s, out.a, d, dst.a, alpha_channel);
                    return std::min(255, (s * fs + d * fd + 127) / 255);
                };
                out = {blend(out.a, dst.a, true), blend(out.r, dst.r, false), blend(out.g, dst.g, false),
                       blend(out.b, dst.b, false)};
            }
            put(page_row + x * page_bytes, encode(Page, join(out)));
            if (stored != nullptr && state.z_write)
                *stored = uint16_t(z);
        }
    }
}

using Filler = void (*)(const Pipeline&, const Triangle&);

template <bool Textured, bool Linear, RasterFormat Page> Filler pick_w(bool one_w) {
    return one_w ? fill_triangle<Textured, Linear, true, Page> : fill_triangle<Textured, Linear, false, Page>;
}

template <RasterFormat Page> Filler pick_filter(bool textured, bool linear, bool one_w) {
    if (!textured)
        return pick_w<false, false, Page>(one_w);
    return linear ? pick_w<true, true, Page>(one_w) : pick_w<true, false, Page>(one_w);
}

Filler pick_filler(RasterFormat page, bool textured, bool linear, bool one_w) {
    switch (page) {
    case RasterFormat::Rgb565:
        return pick_filter<RasterFormat::Rgb565>(textured, linear, one_w);
    case RasterFormat::Argb1555:
        return pick_filter<RasterFormat::Argb1555>(textured, linear, one_w);
    case RasterFormat::Argb4444:
        return pick_filter<RasterFormat::Argb4444>(textured, linear, one_w);
    case RasterFormat::Argb8888:
        return pick_filter<RasterFormat::Argb8888>(textured, linear, one_w);
    case RasterFormat::Xrgb8888:
        break;
    }
    return pick_filter<RasterFormat::Xrgb8888>(textured, linear, one_w);
}

// A texture's texels decoded once into the lanes above, a colour-keyed texel as 0, framed on every side
// by the texels of the opposite edge, which the linear filter reaches past an edge. A surface's texture is
// kept while its identity, revision and keying stay; one without an identity is decoded for each draw.
struct DecodedTexture {
    uint64_t identity = 0;
    uint32_t revision = 0;
    const uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0, pitch = 0;
    RasterFormat format = RasterFormat::Xrgb8888;
    bool keyed = false;
    uint32_t key = 0;
    std::vector<uint64_t> texels;

    bool holds(const RasterTexture& texture, bool keyed_now) const {
        const RasterImage& image = texture.image;
        return identity == texture.identity && revision == texture.revision && pixels == image.pixels &&
               width == image.width && height == image.height && pitch == image.pitch &&
               format == image.format && keyed == keyed_now && (!keyed || key == texture.colour_key);
    }

    void decode_from(const RasterTexture& texture, bool keyed_now) {
        const RasterImage& image = texture.image;
        identity = texture.identity;
        revision = texture.revision;
        pixels = image.pixels;
        width = image.width;
        height = image.height;
        pitch = image.pitch;
        format = image.format;
        keyed = keyed_now;
        key = texture.colour_key;
        const int64_t stride = int64_t(width) + 2;
        texels.assign(size_t(stride * (int64_t(height) + 2)), 0);
        for (int64_t y = -1; y <= height; ++y) {
            const int32_t from_y = int32_t(wrap_near(y, height));
            uint64_t* out = texels.data() + (y + 1) * stride;
            for (int64_t x = -1; x <= width; ++x) {
                const uint32_t pixel = read_pixel(image, int32_t(wrap_near(x, width)), from_y);
                out[x + 1] = keyed && pixel == key ? 0 : lanes(decode(format, pixel));
            }
        }
    }
};

// Decoded copies kept by this thread: past this many bytes, the ones drawn with longest ago are dropped.
constexpr size_t DECODED_BUDGET = size_t(32) << 20;

const DecodedTexture& decoded_texture(const RasterTexture& texture, bool keyed) {
    struct Kept {
        DecodedTexture copy;
        uint64_t last_use = 0;
    };
    thread_local std::unordered_map<uint64_t, Kept> kept;
    thread_local size_t kept_bytes = 0;
    thread_local uint64_t uses = 0;
    thread_local DecodedTexture passing;
    if (texture.identity == 0) {
        passing.decode_from(texture, keyed);
        return passing;
    }
    const uint64_t slot = texture.identity << 1 | (keyed ? 1 : 0);
    Kept& entry = kept[slot];
    entry.last_use = ++uses;
    if (entry.copy.holds(texture, keyed))
        return entry.copy;
    kept_bytes -= entry.copy.texels.size() * 8;
    entry.copy.decode_from(texture, keyed);
    kept_bytes += entry.copy.texels.size() * 8;
    while (kept_bytes > DECODED_BUDGET && kept.size() > 1) {
        auto oldest = kept.end();
        for (auto i = kept.begin(); i != kept.end(); ++i)
            if (i->first != slot && (oldest == kept.end() || i->second.last_use < oldest->second.last_use))
                oldest = i;
        kept_bytes -= oldest->second.copy.texels.size() * 8;
        kept.erase(oldest);
    }
    return entry.copy;
}

struct Draw {
    Pipeline pipeline;
    Filler fillers[2]; // [one w]
    bool textured;
};

// A vertex with any value not finite drops its triangle.
void draw_triangle(const Draw& draw, const Bounds& clip, const TLVertex* in_a, const TLVertex* in_b,
                   const TLVertex* in_c) {
    const RasterState& state = *draw.pipeline.state;
    Triangle t;
    Fixed &a = t.a, &b = t.b, &c = t.c;
    if (!make_position(*in_a, a) || !make_position(*in_b, b) || !make_position(*in_c, c))
        return;
    int64_t area = edge(a, b, c.x, c.y);
    if (area == 0)
        return;
    // In screen space (y down) a positive area is a clockwise triangle.
    if ((state.cull == D3DCULL_CW && area > 0) || (state.cull == D3DCULL_CCW && area < 0))
        return;
    if (area < 0) {
        // Only the positions are made so far; the rest follows the swapped vertices.
        std::swap(b.x, c.x);
        std::swap(b.y, c.y);
        std::swap(in_b, in_c);
        area = -area;
    }
    t.area = area;
    const int64_t min_x = std::min({a.x, b.x, c.x}), max_x = std::max({a.x, b.x, c.x});
    const int64_t min_y = std::min({a.y, b.y, c.y}), max_y = std::max({a.y, b.y, c.y});
    t.x0 = int32_t(std::max<int64_t>(clip.x0, -floor_div(-min_x, SUB)));
    t.x1 = int32_t(std::min<int64_t>(clip.x1 - 1, floor_div(max_x, SUB)));
    t.y0 = int32_t(std::max<int64_t>(clip.y0, -floor_div(-min_y, SUB)));
    t.y1 = int32_t(std::min<int64_t>(clip.y1 - 1, floor_div(max_y, SUB)));
    if (t.x0 > t.x1 || t.y0 > t.y1)
        return;
    if (!make_rest(*in_a, a) || !make_rest(*in_b, b) || !make_rest(*in_c, c))
        return;
    t.bias_a = top_left(b, c) ? 0 : 1; // edge opposite a
    t.bias_b = top_left(c, a) ? 0 : 1;
    t.bias_c = top_left(a, b) ? 0 : 1;

    // The edge values are linear in the pixel: a step along a row and down a column adds a constant.
    t.step_ax = -(c.y - b.y) * SUB, t.step_ay = (c.x - b.x) * SUB;
    t.step_bx = -(a.y - c.y) * SUB, t.step_by = (a.x - c.x) * SUB;
    t.step_cx = -(b.y - a.y) * SUB, t.step_cy = (b.x - a.x) * SUB;
    t.row_a = edge(b, c, int64_t(t.x0) * SUB, int64_t(t.y0) * SUB);
    t.row_b = edge(c, a, int64_t(t.x0) * SUB, int64_t(t.y0) * SUB);
    t.row_c = edge(a, b, int64_t(t.x0) * SUB, int64_t(t.y0) * SUB);

    // Inside the triangle the three weights are at least 0 and add up to the area, so the depth sum
    // and the colour sums fit 64 bits; texture co-ordinates do when they are below 2^31 in magnitude.
    t.flat_z = a.z == b.z && b.z == c.z;
    for (int i = 0; i < 8; ++i) {
        t.flat_colour[i] = a.c[i] == b.c[i] && b.c[i] == c.c[i];
        t.flat_value[i] = int32_t(std::clamp<int64_t>((a.c[i] + 128) >> 8, 0, 255));
    }
    const int64_t UV_NARROW = int64_t(1) << 31;
    t.narrow_uv = std::max({std::abs(a.u), std::abs(b.u), std::abs(c.u), std::abs(a.v), std::abs(b.v),
                            std::abs(c.v)}) < UV_NARROW;
    // The weights add up to the area, so the sum of weight times rhw is at most area * the largest rhw.
    const int64_t max_rhw = std::max({a.rhw, b.rhw, c.rhw});
    t.narrow_q = area <= (int64_t(1) << 60) / max_rhw;
    const bool one_w = a.rhw == b.rhw && b.rhw == c.rhw;
    draw.fillers[one_w ? 1 : 0](draw.pipeline, t);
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
        const int64_t from = std::max(0, x), to = std::min<int64_t>(target.width, x1);
        const uint32_t bytes = raster_bytes_per_pixel(target.format);
        for (int64_t row = std::max(0, y); row < std::min<int64_t>(target.height, y1) && from < to; ++row) {
            // One pixel's bytes, then the row doubles what it already holds.
            uint8_t* start = target.pixels + row * target.pitch + from * bytes;
            const size_t length = size_t(to - from) * bytes;
            for (uint32_t i = 0; i < bytes; ++i)
                start[i] = uint8_t(pixel >> (8 * i));
            for (size_t done = bytes; done < length; done *= 2)
                std::memcpy(start + done, start, std::min(done, length - done));
        }
    }
    if (clear_depth && depth != nullptr && depth->values != nullptr) {
        const double clamped = std::isfinite(z) ? std::clamp(double(z), 0.0, 1.0) : 1.0;
        const auto value = uint16_t(std::llround(clamped * 65535.0));
        const int64_t from = std::max(0, x), to = std::min<int64_t>(depth->width, x1);
        for (int64_t row = std::max(0, y); row < std::min<int64_t>(depth->height, y1) && from < to; ++row)
            std::fill(depth->values + row * depth->pitch + from, depth->values + row * depth->pitch + to,
                      value);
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
    Draw draw{};
    Pipeline& p = draw.pipeline;
    p.target = &target;
    p.depth = depth;
    p.state = &state;
    p.use_depth = state.z_enable && depth != nullptr && depth->values != nullptr;
    p.depth_orderings = depth_orderings(state.z_func);
    const RasterTexture* texture = state.texture;
    draw.textured = texture != nullptr && texture->image.pixels != nullptr && texture->image.width > 0 &&
                    texture->image.height > 0;
    p.keyed = state.colour_key && draw.textured && texture->has_colour_key;
    p.colour = make_combiner(state.colour_op, state.colour_arg1, state.colour_arg2);
    p.alpha = make_combiner(state.alpha_op, state.alpha_arg1, state.alpha_arg2);
    p.need_diffuse_rgb = !draw.textured || p.colour.uses_diffuse();
    // The alpha reaches the page only through blending or a target that keeps it.
    p.need_diffuse_alpha = (!draw.textured || p.alpha.uses_diffuse()) &&
                           (state.blend || target.format == RasterFormat::Argb8888);
    if (draw.textured) {
        const DecodedTexture& decoded = decoded_texture(*texture, p.keyed);
        p.texture_width = texture->image.width;
        p.texture_height = texture->image.height;
        p.texture_stride = p.texture_width + 2;
        p.texels = decoded.texels.data() + p.texture_stride + 1;
    }
    draw.fillers[0] = pick_filler(target.format, draw.textured, state.linear, false);
    draw.fillers[1] = pick_filler(target.format, draw.textured, state.linear, true);
    auto triangle = [&](uint32_t i, uint32_t j, uint32_t k) {
        draw_triangle(draw, clip, &vertices[i], &vertices[j], &vertices[k]);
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
