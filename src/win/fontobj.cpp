/*
 * Turns text into textured quads and passes them to a replaceable table of driver callbacks, with
 * a software driver included that blends glyphs into the active window. FONT_setfont builds an
 * object from a font file, FONT_layout walks a string and emits four vertices a quad, and
 * draw_vertices selects the font's texture and submits the quads, either at once or later from a
 * mesh. Changing a level colour only marks the font dirty; the next draw reloads the texture. The
 * current driver, block state, selected texture and index list are shared globals without locking,
 * so callers must not overlap calls from several threads.
 */
#include "win/fontobj.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "cmn/abort.h"
#include "cmn/cpu.h"
#include "cmn/mem.h"
#include "win/builtin_fonts.h"
#include "win/ddraw.h"
#include "win/palette.h"
#include "win/window.h"

namespace orb::win {
namespace {

constexpr const char* SOURCE = "fontobj.cpp";

const FontDriver* driver = nullptr;
bool inblock = false;
void* blocktexture = nullptr;
int32_t selects = 0;
std::vector<uint16_t> indices;

// Per channel (a x wa + b x wb) / (wa + wb), alpha included.
uint32_t mix(uint32_t a, uint32_t wa, uint32_t b, uint32_t wb) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // The weights must not both be zero. Division truncates: 255 and 0 weighted 8 to 7 give
        // 2040 / 15 = 136.
        const uint32_t ch = (((a >> shift) & 0xFF) * wa + ((b >> shift) & 0xFF) * wb) / (wa + wb);
        out |= std::min<uint32_t>(ch, 255) << shift;
    }
    return out;
}

// Binary search that relies on the order FONT_setkerning sorts into: right code first, then left
// code. The fifth byte of a pair is the signed adjustment, and a pair not in the table gives 0.
int32_t kerning_of(const FontObject* font, uint32_t left, uint32_t right) {
    const size_t n = font->kerning.size() / KERNING_PAIR_SIZE;
    size_t low = 0, high = n;
    while (low < high) {
        const size_t mid = (low + high) / 2;
        const uint8_t* p = font->kerning.data() + mid * KERNING_PAIR_SIZE;
        const uint32_t r = p[2] | p[3] << 8, l = p[0] | p[1] << 8;
        if (r == right && l == left)
            return static_cast<int8_t>(p[4]);
        if (r < right || (r == right && l < left))
            low = mid + 1;
        else
            high = mid;
    }
    return 0;
}

// Cuts a quad to the clip rectangle: corners move to the edges, u and v in proportion. False when
// nothing is left.
bool clip_quad(FontVertex* q, const float* clip) {
    float left = std::min(q[0].x, q[3].x), right = std::max(q[1].x, q[2].x);
    float top = q[0].y, bottom = q[3].y;
    // Edges that only touch the clip rectangle count as outside, so a quad of no visible area is
    // dropped here.
    if (right <= clip[0] || left >= clip[1] || bottom <= clip[2] || top >= clip[3])
        return false;
    for (int pair = 0; pair < 2; ++pair) {
        // The top edge (0, 1) and the bottom edge (3, 2).
        FontVertex& a = q[pair == 0 ? 0 : 3];
        FontVertex& b = q[pair == 0 ? 1 : 2];
        const float width = b.x - a.x, du = b.u - a.u;
        if (width > 0) {
            const float ax = std::max(a.x, clip[0]), bx = std::min(b.x, clip[1]);
            // Texture coordinates follow the cut. An edge from x 10 to 20 with u 0 to 10, clipped
            // at left 13, starts at x 13 with u = 0.3 * 10 = 3. Both new u values are computed
            // before a.x and a.u are overwritten, as each depends on the old ones.
            const float au = a.u + (ax - a.x) / width * du, bu = a.u + (bx - a.x) / width * du;
            a.x = ax;
            a.u = au;
            b.x = bx;
            b.u = bu;
        }
    }
    for (int side = 0; side < 2; ++side) {
        // The left edge (0, 3) and the right edge (1, 2).
        FontVertex& a = q[side == 0 ? 0 : 1];
        FontVertex& b = q[side == 0 ? 3 : 2];
        const float height = b.y - a.y, dv = b.v - a.v;
        if (height > 0) {
            const float ay = std::max(a.y, clip[2]), by = std::min(b.y, clip[3]);
            const float av = a.v + (ay - a.y) / height * dv, bv = a.v + (by - a.y) / height * dv;
            a.y = ay;
            a.v = av;
            b.y = by;
            b.v = bv;
        }
    }
    return true;
}

// Made when missing, loaded again when dirty.
void build_texture(FontObject* font) {
    // If the driver cannot create a texture, the pointer stays null and the next draw tries again.
    // A new texture is marked dirty so that it gets its contents straight away.
    if (font->texture == nullptr) {
        font->texture = driver->createtexture(font->file.sheetwidth, font->file.sheetheight);
        font->dirty = 1;
    }
    if (font->dirty != 0) {
        FONT_texturelevels(font, font->levels);
        driver->loadtexture(font->texture, font->file, font->levels);
        font->dirty = 0;
    }
}

// Outside a block every call reaches the driver. Inside one, repeated draws with the same texture
// skip the driver call, which is what a block saves. The texture is brought up to date first, so a
// colour change still takes effect when the select is skipped.
void select(FontObject* font) {
    build_texture(font);
    if (inblock && blocktexture == font->texture)
        return;
    driver->selecttexture(font->texture);
    ++selects;
    if (inblock)
        blocktexture = font->texture;
}

void draw_vertices(FontObject* font, const std::vector<FontVertex>& vertices) {
    if (vertices.empty())
        return;
    select(font);
    // Entry i of the list holds i, because the vertices already lie in quad order. It grows ahead
    // of need to avoid frequent refills: a first draw of 8 vertices makes 32 entries. The cap of
    // 65536 is what 16-bit values can number.
    if (indices.size() < vertices.size()) {
        const size_t grown = std::max(vertices.size() * 4, indices.size() * 2);
        indices.resize(std::min<size_t>(grown, 65536));
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<uint16_t>(i);
    }
    // Quads go to the driver in runs its 16-bit indices can reach.
    for (size_t at = 0; at < vertices.size(); at += 65536) {
        // 65536 is a multiple of four, so no quad is split between runs. Each run passes a shifted
        // vertex pointer, which lets the indices start from 0 again.
        const size_t count = std::min<size_t>(vertices.size() - at, 65536);
        driver->drawquads(static_cast<int32_t>(count / 4), vertices.data() + at, indices.data());
    }
}

// ---- the PC driver ----

struct PcTexture {
    int32_t width, height;
    FontFile sheet;
    uint32_t levels[16]; // premultiplied by alpha
    uint32_t levels16[16];
    int32_t depth;
    uint8_t* blendmap;
};
PcTexture* selected = nullptr;

void* pc_create(int32_t width, int32_t height) {
    auto* t = static_cast<PcTexture*>(
        cmn::reservememadr("THRASHFONT", sizeof(PcTexture), static_cast<uint32_t>(displaystate().memclass)));
    if (t != nullptr) {
        *t = PcTexture{};
        t->width = width;
        t->height = height;
    }
    return t;
}

void pc_load(void* texture, const FontFile& sheet, const uint32_t* colours) {
    auto* t = static_cast<PcTexture*>(texture);
    if (t == nullptr)
        return;
    t->sheet = sheet;
    // The depth is kept so that pc_draw can tell whether this load prepared the texture for a
    // palette window.
    t->depth = activewindow().bpp;
    for (int i = 0; i < 16; ++i) {
        // Colours are multiplied by alpha once here, so blending needs only an addition for the
        // glyph's share. With alpha 128, a channel of 255 becomes (255 * 128 + 128) / 255 = 128.
        const uint32_t c = colours[i], a = c >> 24;
        uint32_t p = a << 24;
        uint32_t p16 = a << 24;
        for (int shift = 0; shift < 24; shift += 8)
            p |= ((((c >> shift) & 0xFF) * a + 128) / 255) << shift;
        p16 |= ((((c >> 16) & 0xFF) * 31 + 128) / 255) << 11 | ((((c >> 8) & 0xFF) * 63 + 128) / 255) << 5 |
               (((c & 0xFF) * 31 + 128) / 255);
        t->levels[i] = p;
        t->levels16[i] = p16;
    }
    if (t->depth <= 8) {
        // The map has a row of 256 palette entries for each of 16 levels, 4096 bytes in all. A
        // reload fills the same block again, and pc_free gives it back.
        if (t->blendmap == nullptr)
            t->blendmap = static_cast<uint8_t*>(cmn::reservememadr("THRASHFONT", 4096, 0));
        if (t->blendmap != nullptr)
            for (uint32_t l = 0; l < 16; ++l)
                for (uint32_t p = 0; p < 256; ++p) {
                    // Each entry is the nearest palette index to a level drawn over palette colour
                    // p, so drawing needs one lookup per pixel. The results hold for the palette
                    // in force during this load. Level 0 maps each index to itself.
                    const uint32_t c = t->levels[l], a = c >> 24, under = libpalettecolour(p);
                    uint32_t out = 0xFF000000u;
                    for (int shift = 0; shift < 24; shift += 8)
                        out |= std::min<uint32_t>(
                                   ((c >> shift) & 0xFF) + ((under >> shift) & 0xFF) * (255 - a) / 255, 255)
                               << shift;
                    t->blendmap[l * 256 + p] = static_cast<uint8_t>(l == 0 ? p : findnearestcolour(out));
                }
    }
}

void pc_free(void* texture) {
    auto* t = static_cast<PcTexture*>(texture);
    if (t == nullptr)
        return;
    // Forgetting the selection lets a later pc_draw return early instead of reading freed memory.
    if (selected == t)
        selected = nullptr;
    if (t->blendmap != nullptr)
        cmn::memfree(t->blendmap);
    cmn::memfree(t);
}

void* pc_allocate(size_t bytes) {
    return bytes == 0 ? nullptr : std::calloc(1, bytes);
}

void pc_release(void* memory) {
    std::free(memory);
}

void pc_print(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void pc_select(void* texture) {
    selected = static_cast<PcTexture*>(texture);
}

// A premultiplied level over a window pixel.
void blend_pixel(const PcTexture* t, int32_t x, int32_t y, uint32_t level) {
    const WindowDesc& w = activewindow();
    // The window's minimum bounds are inclusive and its maximum bounds exclusive.
    if (x < w.minx || x >= w.maxx || y < w.miny || y >= w.maxy)
        return;
    const uint32_t c = t->levels[level], a = c >> 24;
    if (a == 0)
        return;
    // The lookup assumes a filled blendmap; pc_draw checks for one before any pixel gets here.
    if (w.bpp <= 8) {
        writepixel(x, y, t->blendmap[level * 256 + (readpixel(x, y) & 0xFF)]);
        return;
    }
    if (a == 255) {
        writepixel(x, y, mapcolour(c));
        return;
    }
    const uint32_t under = getargb(readpixel(x, y));
    // The glyph's channel is already multiplied by alpha, so only the pixel beneath is weighted.
    // Rounding can overshoot: a level channel of 128 at alpha 128 over 255 gives 128 + (255 * 128
    // + 128) / 256 = 256, which the clamp brings down to 255.
    uint32_t out = (255 - (255 - (under >> 24)) * (255 - a) / 255) << 24;
    for (int shift = 0; shift < 24; shift += 8)
        out |= std::min<uint32_t>(((c >> shift) & 0xFF) + (((under >> shift) & 0xFF) * (256 - a) + 128) / 256,
                                  255)
               << shift;
    writepixel(x, y, mapcolour(out));
}

void pc_draw(int32_t quads, const FontVertex* vertices, const uint16_t* list) {
    const PcTexture* t = selected;
    if (t == nullptr)
        return;
    // A texture loaded while a deeper window was active has no map to draw from, so the draw is
    // reported and dropped.
    if (activewindow().bpp <= 8 && (t->depth > 8 || t->blendmap == nullptr)) {
        LIBABORT(SOURCE,
                 "FONT_drawtext - 8bit draws not initialized, Must call FONT_tupdate while 8bit window is "
                 "active");
        return;
    }
    // Only the first corner's position is used. The drawn size comes from the span of u and v, one
    // sheet pixel to one window pixel, so scale, shear and corner colours have no effect on the
    // glyph's shape or tint here. The third vertex is not read.
    for (int32_t q = 0; q < quads; ++q) {
        const FontVertex& v0 = vertices[list[4 * q]];
        const FontVertex& v1 = vertices[list[4 * q + 1]];
        const FontVertex& v3 = vertices[list[4 * q + 3]];
        const auto x = static_cast<int32_t>(std::lround(v0.x)), y = static_cast<int32_t>(std::lround(v0.y));
        const auto u0 = static_cast<int32_t>(v0.u), v0v = static_cast<int32_t>(v0.v);
        const int32_t u1 = std::min(static_cast<int32_t>(v1.u), t->sheet.sheetwidth);
        const int32_t v1v = std::min(static_cast<int32_t>(v3.v), t->sheet.sheetheight);
        for (int32_t sy = std::max(v0v, 0); sy < v1v; ++sy)
            for (int32_t sx = std::max(u0, 0); sx < u1; ++sx) {
                uint32_t level = fontsheetpixel(t->sheet, sx, sy);
                // Stretches the values 0 and 1 of a 1-bit sheet to levels 0 and 15, the ends of
                // the 16-level ramp.
                if (t->sheet.sheetbits == 1)
                    level *= 15;
                if (level != 0)
                    blend_pixel(t, x + sx - u0, y + sy - v0v, level);
            }
    }
}

const PcFontDriver pc_table{pc_print,
                            {pc_create, pc_load, pc_free, pc_select, pc_draw, pc_allocate, pc_release}};
const FontDriver& pc_driver = pc_table.operations;

// Falls back to the PC driver on first use. Code that uses the driver pointer directly relies on
// this having run, which FONT_setfont does through driver_new.
const FontDriver& current_driver() {
    if (driver == nullptr)
        driver = &pc_driver;
    return *driver;
}

// Font objects and meshes live in the driver's memory; null when it has none to give.
template <typename T> T* driver_new() {
    void* memory = current_driver().allocate(sizeof(T));
    return memory != nullptr ? new (memory) T{} : nullptr;
}
template <typename T> void driver_delete(T* object) {
    // The destructor must run before the memory goes back, because the objects own vectors whose
    // storage is separate from the driver's block.
    object->~T();
    current_driver().release(object);
}

} // namespace

const FontDriver& pcfontdriver() {
    return pc_driver;
}

const PcFontDriver& pcfontdrivertable() {
    return pc_table;
}

void fontprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The first pass only measures the text. It consumes its argument list, so it works on a copy
    // and leaves the original for the pass that writes. Output goes through the PC driver's print
    // whichever driver is set.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length >= 0) {
        std::string text(static_cast<size_t>(length), '\0');
        std::vsnprintf(text.data(), text.size() + 1, format, args);
        pc_table.print(text.c_str());
    }
    va_end(args);
}

// Null makes the next current_driver call choose the PC driver. Textures, font objects and meshes
// are released through whichever driver is current, so free those made by one driver before
// setting another.
void FONT_setdriver(const FontDriver* d) {
    driver = d;
}

int32_t fontselects() {
    return selects;
}

FontObject* FONT_setfont(const uint8_t* file) {
    FontFile f;
    if (!readfontfile(file, fontfilesize(file), "setfont", &f))
        return nullptr;
    auto* font = driver_new<FontObject>();
    if (font == nullptr)
        return nullptr;
    font->file = f;
    font->penoffsetx = static_cast<int8_t>(file[16]);
    font->penoffsety = static_cast<int8_t>(file[17]);
    font->sheetbits = f.sheetbits;
    font->lineheight = static_cast<int8_t>(file[18]) + static_cast<int8_t>(file[19]);
    font->version = FONT_VERSION;
    font->top = static_cast<int8_t>(file[18]);
    font->bottom = static_cast<int8_t>(file[19]);
    GlyphRecord g{};
    // The first glyph found among the letters A to E sets the distance from the pen down to the
    // baseline. With ascent 12, height 9 and y offset 1, top is 10 and bottom is 2. Without any of
    // them, the header's ascent and descent stand.
    for (uint32_t code = 65; code <= 69; ++code)
        if (findfontglyph(f, code, &g) != nullptr) {
            font->top = g.height + g.yoffset;
            font->bottom = static_cast<int8_t>(file[18]) - font->top;
            break;
        }
    std::fill(std::begin(font->corners), std::end(font->corners), 0xFFFFFFFFu);
    const uint32_t colours[4] = {0xFFFFFFFF, 0x00FFFFFF, 0xFF000000, 0xFF000000};
    std::copy(colours, colours + 4, font->colours);
    font->shear = 0;
    font->xscale = font->yscale = 1;
    // Creates and fills the texture now, after the colours are set, since the levels are computed
    // from them.
    build_texture(font);
    return font;
}

void FONT_free(FontObject* font) {
    if (font == nullptr)
        return;
    if (font->texture != nullptr)
        current_driver().freetexture(font->texture);
    // A texture made later in the same block could get the freed address, and select would then
    // wrongly skip it.
    if (blocktexture == font->texture)
        blocktexture = nullptr;
    driver_delete(font);
}

// Scales, shear and line height arrive as 16.16 fixed point, so 98304 means 1.5. Colours are taken
// as raw bits. Changes reach text laid out afterwards; vertices already in a mesh keep their old
// shape and corner colours.
void FONT_setattribute(FontObject* font, int32_t id, int32_t value) {
    const float fixed = static_cast<float>(value) / 65536.0f;
    switch (id) {
    case 0:
        font->shear = 0;
        font->xscale = font->yscale = 1;
        break;
    case 1:
        font->shear = fixed;
        break;
    case 2:
        font->xscale = fixed;
        break;
    case 3:
        font->yscale = fixed;
        break;
    case 4:
        // Line height is stored unscaled: 20.0 at a y scale of 2 is kept as 10, and
        // FONT_getattribute multiplies the scale back in. A zero scale leaves the old height,
        // avoiding a division by zero.
        if (font->yscale != 0)
            font->lineheight = static_cast<int32_t>(std::lround(fixed / font->yscale));
        break;
    case 5:
    case 6:
    case 7: {
        const uint32_t bit = 1u << (id - 5);
        // Only the value 1 sets a flag; any other value clears it.
        font->flags = value == 1 ? font->flags | bit : font->flags & ~bit;
        break;
    }
    case 8:
    case 9:
    case 10:
    case 11:
        // The level colours are baked into the texture, so a real change needs a reload, while
        // writing the same value costs nothing. Corner colours travel in the vertices and need no
        // reload.
        if (font->colours[id - 8] != static_cast<uint32_t>(value))
            font->dirty = 1;
        font->colours[id - 8] = static_cast<uint32_t>(value);
        break;
    case 12:
        std::fill(std::begin(font->corners), std::end(font->corners), static_cast<uint32_t>(value));
        break;
    case 13:
    case 14:
    case 15:
    case 16:
        font->corners[id - 13] = static_cast<uint32_t>(value);
        break;
    default:
        break; // 17 and above mean nothing
    }
}

int32_t FONT_getattribute(const FontObject* font, int32_t id) {
    switch (id) {
    case 1:
        return static_cast<int32_t>(std::lround(font->shear * 65536.0f));
    case 2:
        return static_cast<int32_t>(std::lround(font->xscale * 65536.0f));
    case 3:
        return static_cast<int32_t>(std::lround(font->yscale * 65536.0f));
    case 4:
        return static_cast<int32_t>(std::lround(font->lineheight * font->yscale * 65536.0f));
    case 5:
    case 6:
    case 7:
        return (font->flags >> (id - 5)) & 1;
    case 8:
    case 9:
    case 10:
    case 11:
        return static_cast<int32_t>(font->colours[id - 8]);
    case 12:
        // One value stands for all four corners here, so it is the top-left one even when they
        // differ.
        return static_cast<int32_t>(font->corners[0]);
    case 13:
    case 14:
    case 15:
    case 16:
        return static_cast<int32_t>(font->corners[id - 13]);
    default:
        return 0;
    }
}

// Stops are compared with the pen's x as they are, without scaling or adding the text's start. The
// first stop beyond the pen wins, so they should be in ascending order. A null array or a negative
// count clears them.
void FONT_settabs(FontObject* font, int32_t count, const float* stops) {
    font->tabcount = stops != nullptr ? std::max(count, 0) : 0;
    font->tabs.assign(stops, stops + font->tabcount);
}

int32_t FONT_gettabs(const FontObject* font, const float** stops) {
    // The pointer refers to the font's own storage and is good only until the stops are set again
    // or the font is freed.
    if (stops != nullptr)
        *stops = font->tabs.data();
    return font->tabcount;
}

int32_t FONT_getkerning(const FontObject* font, const uint8_t** pairs) {
    if (pairs != nullptr)
        *pairs = font->kerning.empty() ? nullptr : font->kerning.data();
    return static_cast<int32_t>(font->kerning.size() / KERNING_PAIR_SIZE);
}

void FONT_setkerning(FontObject* font, const uint8_t* pairs, int32_t count) {
    const size_t n = pairs != nullptr ? static_cast<size_t>(std::max(count, 0)) : 0;
    font->kerning.assign(pairs, pairs + n * KERNING_PAIR_SIZE);
    // The flag goes on even for an empty table; FONT_layout tests for pairs as well before it
    // searches.
    font->flags |= FONT_KERNING;
    // An empty table has no storage to copy to or from.
    if (n == 0)
        return;
    // Sorted by right code, then left code, for the search.
    std::vector<std::array<uint8_t, KERNING_PAIR_SIZE>> sorted(n);
    std::memcpy(sorted.data(), font->kerning.data(), font->kerning.size());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        const uint32_t ar = a[2] | a[3] << 8, br = b[2] | b[3] << 8;
        const uint32_t al = a[0] | a[1] << 8, bl = b[0] | b[1] << 8;
        return ar != br ? ar < br : al < bl;
    });
    std::memcpy(font->kerning.data(), sorted.data(), font->kerning.size());
}

// Storing a rectangle does not turn clipping on. That takes the FONT_CLIPPING flag, which
// attribute 6 sets.
void FONT_setcliprect(FontObject* font, float left, float right, float top, float bottom) {
    font->clip[0] = left;
    font->clip[1] = right;
    font->clip[2] = top;
    font->clip[3] = bottom;
    font->clipset = true;
}

void FONT_texturelevels(const FontObject* font, uint32_t* levels) {
    const uint32_t text = font->colours[0], background = font->colours[1], outline = font->colours[2],
                   second = font->colours[3];
    const uint32_t flags = font->file.file[12] | font->file.file[13] << 8;
    // This ramp runs outline, background, text and back to outline across levels 1 to 13. Level 3,
    // for example, is half outline and half background, and level 9 is pure text.
    if ((flags & 2) != 0) {
        levels[0] = (background >> 24) != 0 ? background : 0;
        levels[1] = outline;
        for (uint32_t i = 2; i <= 4; ++i)
            levels[i] = mix(outline, 5 - i, background, i - 1);
        for (uint32_t i = 5; i <= 8; ++i)
            levels[i] = mix(background, 9 - i, text, i - 4);
        levels[9] = text;
        for (uint32_t i = 10; i <= 13; ++i)
            levels[i] = mix(text, 14 - i, outline, i - 9);
        levels[14] = levels[15] = 0;
    } else if ((flags & 4) != 0) {
        // Two ramps of eight: background towards the second colour, then the second colour to
        // text. Level 7 is still one eighth background, level 8 is the second colour itself and
        // level 15 is pure text.
        const uint32_t back2 = (background >> 24) != 0 ? background : second & 0xFFFFFF;
        for (uint32_t i = 0; i < 8; ++i)
            levels[i] = mix(back2, 8 - i, second, i);
        for (uint32_t j = 0; j < 8; ++j)
            levels[8 + j] = mix(second, 7 - j, text, j);
    } else {
        // A fully transparent background borrows the text's RGB, so the edges fade in alpha
        // without a tint. With opaque white text, level 8 becomes alpha 136 and stays white.
        const uint32_t back = (background >> 24) != 0 ? background : text & 0xFFFFFF;
        for (uint32_t i = 0; i < 16; ++i)
            levels[i] = mix(text, i, back, 15 - i);
    }
}

// Walks the string once, moving a pen and adding quads as it goes. The text must not be null; the
// callers in this file check that first. A quad clipped away is left out, yet the pen still
// advances, so clipping never shifts later glyphs.
std::vector<FontVertex> FONT_layout(FontObject* font, float x, float y, float z, const char* text,
                                    float* penx_out) {
    std::vector<FontVertex> out;
    const float xs = font->xscale, ys = font->yscale;
    float penx = x + xs * static_cast<float>(font->penoffsetx);
    float peny = y + ys * static_cast<float>(font->penoffsety);
    const float linestart = std::round(x);
    GlyphRecord g{};
    // Codes below 33 that are not handled as a newline or tab stop move the pen by this advance,
    // which is zero when the font has no space glyph.
    const float space = findfontglyph(font->file, 32, &g) != nullptr ? g.advance : 0;
    float clip[4];
    bool clipping = (font->flags & FONT_CLIPPING) != 0;
    if (clipping) {
        if (font->clipset) {
            std::copy_n(font->clip, 4, clip);
        } else {
            const WindowDesc& w = activewindow();
            clip[0] = static_cast<float>(w.minx);
            clip[1] = static_cast<float>(w.maxx);
            clip[2] = static_cast<float>(w.miny);
            clip[3] = static_cast<float>(w.maxy);
        }
    }
    float rhw;
    const uint32_t rhw_bits = FONT_RHW_BITS;
    // Copies the bit pattern as it is; a plain assignment would convert the integer to a huge
    // float.
    std::memcpy(&rhw, &rhw_bits, 4);
    auto add_quad = [&](float left, float top, float w, float h, float u, float v, float uw, float vh,
                        float topshift, float bottomshift) {
        FontVertex q[4] = {
            {left + topshift, top, z, rhw, font->corners[0], 0, u, v},
            {left + w + topshift, top, z, rhw, font->corners[1], 0, u + uw, v},
            {left + w - bottomshift, top + h, z, rhw, font->corners[2], 0, u + uw, v + vh},
            {left - bottomshift, top + h, z, rhw, font->corners[3], 0, u, v + vh},
        };
        if (clipping && !clip_quad(q, clip))
            return;
        out.insert(out.end(), q, q + 4);
    };
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    uint32_t previous = 0;
    for (uint32_t code = font->file.reader(&p); code != 0; code = font->file.reader(&p)) {
        if (code == 10) {
            penx = linestart;
            peny += ys * static_cast<float>(font->top + font->bottom);
        } else if (code == 9 && font->tabcount > 0) {
            // A pen already past the last stop stays where it is. With no stops set, a tab falls
            // through to the plain space advance below.
            for (int32_t i = 0; i < font->tabcount; ++i)
                if (font->tabs[i] > penx) {
                    penx = font->tabs[i];
                    break;
                }
        } else if (code < 33) {
            penx += xs * space;
        } else if (findfontglyph(font->file, code, &g) == nullptr) {
            if ((font->flags & FONT_BOXES) != 0) {
                const float width = static_cast<float>(font->lineheight / 4);
                const float u = static_cast<float>(font->file.sheetwidth - 1);
                const float v = static_cast<float>(font->file.sheetheight - 1);
                if (width > 0)
                    add_quad(penx, peny, xs * width, ys * static_cast<float>(font->lineheight / 2), u, v, 0,
                             0, 0, 0);
                penx += xs * width;
            }
        } else {
            // Kerning moves the pen before the glyph is placed, so it shifts this glyph and all
            // that follow on the line.
            if ((font->flags & FONT_KERNING) != 0 && !font->kerning.empty())
                penx += xs * static_cast<float>(kerning_of(font, previous, code));
            const float w = xs * g.width, h = ys * g.height;
            const float left = penx + xs * g.xoffset, top = peny + ys * g.yoffset;
            // The slant pivots on the baseline, d below the glyph's top. With font top 10, y
            // offset 1, height 9 and shear 0.5 at scale 1, d is 9: the top edge moves right by 4.5
            // and the bottom stays put. A height of 12 would move the bottom left by 1.5.
            const float d = ys * static_cast<float>(font->top) - ys * g.yoffset;
            add_quad(left, top, w, h, g.x, g.y, g.width, g.height, font->shear * d, font->shear * (h - d));
            penx += xs * g.advance;
        }
        previous = code;
    }
    if (penx_out != nullptr)
        *penx_out = penx;
    return out;
}

void FONTdrawtext(FontObject* font, float x, float y, float z, const char* text) {
    if (text == nullptr) {
        LIBABORT(SOURCE, "FONTdrawtext - NULL string\n");
        return;
    }
    if (font->version < FONT_VERSION) {
        LIBABORT(SOURCE, "FONTdraw - font version incorrect\n");
        return;
    }
    draw_vertices(font, FONT_layout(font, x, y, z, text, nullptr));
}

void FONT_drawtextf(FontObject* font, float x, float y, float z, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The buffer holds 511 characters and a terminator. vsnprintf returns the full length wanted,
    // so a larger result means the text was cut, and it is refused rather than drawn in part.
    if (n > 511) {
        LIBABORT(SOURCE, "FONT_drawtextf - string too long, max 511 characters\n");
        return;
    }
    FONTdrawtext(font, x, y, z, line);
}

TextMesh* FONTallocmesh(FontObject* font, float x, float y, float z, const char* text) {
    if (text == nullptr) {
        LIBABORT(SOURCE, "FONTallocmesh - NULL string\n");
        return nullptr;
    }
    auto* mesh = driver_new<TextMesh>();
    if (mesh == nullptr)
        return nullptr;
    *mesh = TextMesh{font, {}, x, y, z, 0};
    // The mesh keeps a pointer to the font for its texture, so the font must outlive the mesh's
    // last draw.
    mesh->vertices = FONT_layout(font, x, y, z, text, &mesh->penx);
    return mesh;
}

void FONT_movemesh(TextMesh* mesh, float x, float y, float z) {
    if (mesh == nullptr) {
        LIBABORT(SOURCE, "FONT_movemesh - NULL mesh\n");
        return;
    }
    // Shifts the finished vertices by the distance from the old origin instead of laying the text
    // out again, so quads clipped at the old place keep their cut shape. The origin is replaced
    // last because each difference needs the old one.
    for (FontVertex& v : mesh->vertices) {
        v.x += x - mesh->x;
        v.y += y - mesh->y;
        v.z += z - mesh->z;
    }
    mesh->penx += x - mesh->x;
    mesh->x = x;
    mesh->y = y;
    mesh->z = z;
}

void FONT_drawmesh(TextMesh* mesh) {
    if (mesh == nullptr) {
        LIBABORT(SOURCE, "FONT_drawmesh - NULL mesh\n");
        return;
    }
    draw_vertices(mesh->font, mesh->vertices);
}

void FONT_freemesh(TextMesh* mesh) {
    if (mesh == nullptr) {
        LIBABORT(SOURCE, "FONT_freemesh - NULL mesh\n");
        return;
    }
    driver_delete(mesh);
}

void FONT_beginblock() {
    if (inblock) {
        LIBABORT(SOURCE, "FONT_beginblock: Already in a block\n");
        return;
    }
    inblock = true;
    // Forgets the last texture so that the first draw in a block always selects its own. Blocks do
    // not nest.
    blocktexture = nullptr;
}

void FONT_endblock() {
    if (!inblock) {
        LIBABORT(SOURCE, "FONT_endblock: No block was begun\n");
        return;
    }
    inblock = false;
    blocktexture = nullptr;
}

void FONT_textextent(FontObject* font, const char* text, float* out) {
    std::fill_n(out, 4, 0.0f);
    if (text == nullptr || *text == 0)
        return;
    float penx = 0;
    const std::vector<FontVertex> v = FONT_layout(font, 0, 0, 0, text, &penx);
    // Text that yields no quads, such as spaces alone, leaves all four results at zero.
    if (v.empty())
        return;
    float left = v[0].x, top = v[0].y, right = v[0].x, bottom = v[0].y;
    for (const FontVertex& p : v) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    out[0] = left;
    out[1] = top;
    // The width reaches to the pen if that lies beyond the last quad, so trailing spaces count.
    // Left 1, right edge 9 and pen 10 give 9.
    out[2] = std::max(right, penx) - left;
    out[3] = bottom - top;
}

namespace {
FontObject* default_font = nullptr;
} // namespace

void freedefaultfont() {
    FONT_free(default_font);
    // Clearing the pointer makes a second call harmless and lets initdefaultfont build the font
    // again.
    default_font = nullptr;
}

FontObject* initdefaultfont() {
    if (default_font == nullptr) {
        default_font = FONT_setfont(builtinobjectfont().data());
        // The exit handler is registered only once a font exists; after a failure, the next call
        // tries again.
        if (default_font != nullptr)
            cmn::libatexit(freedefaultfont);
    }
    return default_font;
}

// Never creates the font, so it returns null until initdefaultfont has succeeded.
FontObject* defaultfont() {
    return default_font;
}

} // namespace orb::win
