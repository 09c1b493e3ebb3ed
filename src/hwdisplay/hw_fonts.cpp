/*
 * Draws bitmap-font text as textured quads. A font's description gives glyph sizes and texture
 * coordinates; draw_string either lays a text out at once into the font's page arrays or, in queue
 * mode, stores a copy. draw_hw_fonts then sends the pages to the device, first laying out any
 * queued strings one by one. Fonts live in a fixed table of slots and are named by slot number,
 * and an empty or out-of-range slot counts as no font throughout. Layout works in pixels from the
 * screen's centre, while callers pass positions from its top left corner.
 */
#include "hwdisplay/hw_fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "gfx2d/gradients.h"
#include "gfx2d/screen.h"
#include "host/paths.h"
#include "hwdisplay/hw_display.h"
#include "platform/binary_io.h"

namespace orb::hwdisplay {
namespace {

// Quads waiting for one texture. The arrays are sized once for capacity quads, at 4 vertices, 8
// texture coordinates, 6 indices and 4 colours each, and are refilled from the start after every
// draw.
struct FontPage {
    int32_t capacity = 0;
    int32_t quads = 0;
    std::vector<VECTOR_3D> vertices;
    std::vector<float> uv;
    std::vector<uint32_t> indices;
    std::vector<uint32_t> colours;
    TextureHandle texture = -1;
};

// Holds its colour twice: packed for plain text, and as fractions of 1 that scale the gradient
// when tinting is on.
struct HwFont {
    HwFontDescription description;
    uint32_t colour = 0xFFFFFFFF;
    float red = 1.0f, green = 1.0f, blue = 1.0f;
    FontPage pages[HW_FONT_PAGES];
};

struct FontSlot {
    std::unique_ptr<HwFont> font;
    std::string name;
};

// Owns its text, but the font pointer belongs to a slot, so free_hw_font has to remove the entries
// of a font before that font goes. The matrix and origin count only when turned is set. Colour is
// not kept: a string takes the font's colour at the time it is laid out.
struct QueuedString {
    HwFont* font = nullptr;
    std::string text;
    float position[3] = {};
    uint32_t clip = 0;
    float origin[3] = {};
    bool turned = false;
    float matrix[9] = {};
};

struct HwFontState {
    FontSlot slots[HW_FONT_SLOTS];
    int32_t count = 0;
    int32_t current = -1;
    uint32_t queue_mode = 0;
    uint32_t gradient_tint = 0;
    uint32_t alpha_blend = 1;
    uint32_t z_buffer = 0;
    uint32_t filter = 1;
    uint32_t spare = 1;
    std::vector<QueuedString> queue;
};
HwFontState state;

// Answers null for an empty slot as well as a number out of range, so callers can pass on -1 or
// the full-table result of add_hw_font unchecked.
HwFont* font_at(int32_t n) {
    if (n < 0 || n >= HW_FONT_SLOTS)
        return nullptr;
    return state.slots[n].font.get();
}

bool read_description(const char* name, HwFontDescription* out) {
    std::FILE* file = std::fopen(host::resolve_path(name).c_str(), "rb");
    if (file == nullptr)
        return false;
    std::vector<uint8_t> data;
    uint8_t buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        data.insert(data.end(), buffer, buffer + got);
    std::fclose(file);
    return parse_hw_font_description(data.data(), data.size(), out);
}

// How many bytes of the text a walk takes: each code takes its operands with it, zero or not.
size_t walked_length(const char* text) {
    size_t at = 0;
    while (text[at] != 0) {
        const auto code = static_cast<uint8_t>(text[at]);
        at += code == 1 ? 2 : (code == 2 || code == 3) ? 3 : 1;
    }
    return at;
}

// Setting quads to 0 is what makes the arrays free for reuse; the vectors keep their size. An
// empty page returns before it touches the selected texture.
void draw_page(FontPage& page) {
    if (page.quads == 0)
        return;
    select_texture(page.texture);
    set_hw_vertex_array(page.quads * 4, 0, page.vertices.data());
    set_hw_texcoord_array(page.quads * 4, 0, page.uv.data());
    set_hw_colour_array(page.quads * 4, 0, page.colours.data());
    draw_hw_triangles(page.quads * 6, page.indices.data());
    page.quads = 0;
}

void draw_pages(HwFont& font) {
    for (FontPage& page : font.pages)
        draw_page(page);
}

// Rounds and clamps before the cast, as a float outside the range of a byte has no defined
// conversion: 0.5 gives 128 and 1.2 gives 255.
uint8_t colour_byte(float value) {
    const float scaled = std::round(value * 255.0f);
    return static_cast<uint8_t>(scaled < 0 ? 0 : scaled > 255 ? 255 : scaled);
}

struct Corner {
    float x, y, z, u, v;
};

// Adds one character's quad to its page and moves the pen on. The pen is in pixels from the
// screen's centre and moves even when the glyph is clipped away or its page is missing, so the
// rest of the line keeps its place.
void place_glyph(HwFont& font, uint8_t character, float pen[3], uint32_t clip, const float* matrix,
                 const float* origin) {
    const HwFontDescription& d = font.description;
    // Only moves down; draw_now has already taken the pen back to the start of the line.
    if (character == 10) {
        pen[1] += float(d.line_height);
        return;
    }
    if (character == 13)
        return;
    if (character == ' ') {
        pen[0] += float(d.space_width);
        return;
    }
    // Bytes from 128 up count as negative, and so may the first character: with first at -128,
    // byte 0xE9 is -23 and gives index 105. The 64-bit difference cannot overflow, and characters
    // outside the table draw nothing and take no width.
    const int64_t index = int64_t(static_cast<int8_t>(character)) - int64_t(int32_t(d.first));
    if (index < 0 || index >= int64_t(d.glyphs.size()))
        return;
    const HwGlyph& g = d.glyphs[size_t(index)];
    float left = pen[0] + g.x_offset, top = pen[1] + g.y_offset;
    float right = left + g.width, bottom = top + g.height;
    float u0 = g.u_left, u1 = g.u_right, v0 = g.v_top, v1 = g.v_bottom;
    pen[0] += g.advance;
    // A glyph on a page the font does not have draws nothing.
    if (g.page >= d.page_count)
        return;

    // Clipping cuts upright rectangles, so turned text is not clipped. Clip number 0 means no
    // clipping.
    if (clip != 0 && matrix == nullptr) {
        uint32_t ct = 0, cl = 0, cb = 0, cr = 0;
        gfx2d::get_clip_rect(clip, &ct, &cl, &cb, &cr);
        const float half_w = float(int32_t(get_hw_screen_width()) / 2);
        const float half_h = float(int32_t(get_hw_screen_height()) / 2);
        // The clip rectangle counts from the screen's top left, so half the screen is taken off to
        // match the pen.
        const float ctop = float(ct) - half_h, cbottom = float(cb) - half_h;
        const float cleft = float(cl) - half_w, cright = float(cr) - half_w;
        // Besides skipping hidden glyphs, this guarantees that each cut below divides by a height
        // or width above zero.
        if (right <= cleft || left >= cright || bottom <= ctop || top >= cbottom)
            return;
        // Texture coordinates shrink in proportion with the quad, so the glyph is cut and not
        // squeezed. A glyph from 100 to 120 cut at 105 loses 5 / 20, a quarter of its v range. The
        // later cuts work on the already shortened edges, which keeps their shares right.
        if (top < ctop) {
            v0 += (v1 - v0) * (ctop - top) / (bottom - top);
            top = ctop;
        }
        if (bottom > cbottom) {
            v1 -= (v1 - v0) * (bottom - cbottom) / (bottom - top);
            bottom = cbottom;
        }
        if (left < cleft) {
            u0 += (u1 - u0) * (cleft - left) / (right - left);
            left = cleft;
        }
        if (right > cright) {
            u1 -= (u1 - u0) * (right - cright) / (right - left);
            right = cright;
        }
    }

    Corner corners[4] = {{left, top, pen[2], u0, v0},
                         {right, top, pen[2], u1, v0},
                         {right, bottom, pen[2], u1, v1},
                         {left, bottom, pen[2], u0, v1}};
    // Turns each corner about the origin as a row vector times the 3 x 3 matrix: with m[1] = 1 and
    // m[3] = -1 and m[0] and m[4] zero, an offset of (10, 0) becomes (0, 10). The origin must be
    // given from the screen's centre, as the corners are by now, unlike the text's position.
    if (matrix != nullptr) {
        const float* m = matrix;
        for (Corner& c : corners) {
            const float dx = c.x - origin[0], dy = c.y - origin[1], dz = c.z - origin[2];
            c.x = dx * m[0] + dy * m[3] + dz * m[6] + origin[0];
            c.y = dx * m[1] + dy * m[4] + dz * m[7] + origin[1];
            c.z = dx * m[2] + dy * m[5] + dz * m[8] + origin[2];
        }
    }

    FontPage& page = font.pages[g.page];
    // A full page is drawn now rather than written past.
    if (page.quads >= page.capacity)
        draw_page(page);
    // A page with no capacity stays empty even after the draw above, so its glyphs are dropped
    // here before anything is written.
    if (page.capacity == 0)
        return;
    const auto base = uint32_t(page.quads * 4);
    const float half_w = float(int32_t(get_hw_screen_width()) / 2);
    const float half_h = float(int32_t(get_hw_screen_height()) / 2);
    for (int k = 0; k < 4; ++k) {
        const Corner& c = corners[k];
        page.vertices[base + k] = {c.x, c.y, c.z};
        page.uv[(base + k) * 2] = c.u;
        page.uv[(base + k) * 2 + 1] = c.v;
        uint32_t& colour = page.colours[base + k];
        if (state.gradient_tint == 0) {
            colour = font.colour;
            continue;
        }
        // Held within the screen so that the gradient is not asked for a place outside it. Each
        // corner is sampled by itself, after any turning, and the colours blend across the quad.
        const float x = std::fmin(std::fmax(c.x, -half_w), half_w);
        const float y = std::fmin(std::fmax(c.y, -half_h), half_h);
        gfx2d::RgbColour tint;
        gfx2d::get_gradient_colour_at(-1, x, y, &tint);
        const uint32_t blue = colour_byte(tint.blue / 255.0f * font.blue);
        const uint32_t green = colour_byte(tint.green / 255.0f * font.green);
        const uint32_t red = colour_byte(tint.red / 255.0f * font.red);
        // The top byte stays as the slot had it: 0xFF from add_hw_font until an untinted glyph
        // writes its font's colour there.
        colour = (colour & 0xFF000000u) | (red << 16) | (green << 8) | blue;
    }
    // Two triangles that share the diagonal from top left to bottom right, numbered from this
    // quad's first vertex.
    const uint32_t order[6] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < 6; ++k)
        page.indices[size_t(page.quads) * 6 + k] = base + order[k];
    ++page.quads;
}

// Lays the text out into the font's pages, which reach the device when a page fills up or when
// they are drawn later. On return position holds the end of the text in the caller's own
// coordinates, so the next string can carry on from there.
void draw_now(HwFont& font, const char* text, float* position, uint32_t clip, const float* matrix,
              const float* origin) {
    const float half_w = float(int32_t(get_hw_screen_width()) / 2);
    const float half_h = float(int32_t(get_hw_screen_height()) / 2);
    float pen[3] = {position[0] - half_w, position[1] - half_h, position[2]};
    // Both line feeds and code 2 measure from here, so a text's columns move along with its start.
    const float line_start = pen[0];
    const auto* at = reinterpret_cast<const uint8_t*>(text);
    while (*at != 0) {
        const uint8_t c = *at++;
        if (c == 1) {
            ++at;
        } else if (c == 2) {
            // The operand is a little-endian 16-bit offset from the line's start, not from the
            // pen: bytes 44 and 1 give 44 + 256 = 300 pixels.
            pen[0] = line_start + float(at[0] | (at[1] << 8));
            at += 2;
        } else if (c == 3) {
            at += 2;
        } else {
            if (c == 10)
                pen[0] = line_start;
            place_glyph(font, c, pen, clip, matrix, origin);
        }
    }
    position[0] = pen[0] + half_w;
    position[1] = pen[1] + half_h;
    position[2] = pen[2];
}

void draw_string(const char* text, float* position, uint32_t clip, int32_t n, const float* matrix,
                 const float* origin) {
    HwFont* font = font_at(n);
    if (font == nullptr || text == nullptr || position == nullptr)
        return;
    static const float no_origin[3] = {0, 0, 0};
    // Without an origin the text turns about the screen's centre, since that is zero in the
    // coordinates used for turning.
    if (matrix != nullptr && origin == nullptr)
        origin = no_origin;
    // A queued string leaves the caller's position where it was, because the layout that finds its
    // end runs later on the copy. Text, position, matrix and origin are all copied, so the
    // caller's buffers may go at once.
    if (state.queue_mode != 0) {
        // Strings past the hundred records wait behind them in order: drawn at once, in the middle of
        // building a frame, they went under whatever the frame drew after them (a screen's background) and
        // were lost. Only a queue that nobody flushes reaches the last bound, and is drawn then.
        if (int32_t(state.queue.size()) >= HW_TEXT_QUEUE_BOUND)
            draw_hw_fonts();
        QueuedString q;
        q.font = font;
        q.text.assign(text, walked_length(text));
        std::memcpy(q.position, position, sizeof q.position);
        q.clip = clip;
        if (matrix != nullptr) {
            q.turned = true;
            std::memcpy(q.matrix, matrix, sizeof q.matrix);
            std::memcpy(q.origin, origin, sizeof q.origin);
        }
        state.queue.push_back(std::move(q));
        return;
    }
    draw_now(*font, text, position, clip, matrix, origin);
}

// Must run before the slot is cleared, since dropping an HwFont frees its arrays but not its
// textures.
void destroy(HwFont& font) {
    for (FontPage& page : font.pages)
        if (page.texture >= 0)
            release_texture(page.texture, 1);
}

} // namespace

// Reads five 32-bit header words and then the glyph records. out is written only on success, so a
// refused file leaves the caller's description as it was.
bool parse_hw_font_description(const uint8_t* data, size_t size, HwFontDescription* out) {
    platform::ByteReader reader(data, size);
    const uint32_t count = reader.u32();
    HwFontDescription d;
    d.page_count = reader.u32();
    d.line_height = reader.u32();
    d.space_width = reader.u32();
    d.first = reader.u32();
    // Glyphs are at most 255 pixels each way: a line or a space far past that is a damaged file, and its
    // heights summed over a text's lines would overflow.
    constexpr uint32_t LARGEST_SPACING = 1024;
    // Dividing the bytes left by the record size, rather than multiplying the count, cannot
    // overflow. It also bounds the resize below by what the data can really hold.
    if (!reader.ok() || d.page_count > uint32_t(HW_FONT_PAGES) || d.line_height > LARGEST_SPACING ||
        d.space_width > LARGEST_SPACING || reader.remaining() / HW_GLYPH_RECORD_SIZE < count)
        return false;
    d.glyphs.resize(count);
    // Four floats and six bytes are read for each glyph, in the same order as
    // encode_hw_font_description writes them; a change to one needs the same change to the other.
    for (HwGlyph& g : d.glyphs) {
        g.u_left = reader.f32();
        g.u_right = reader.f32();
        g.v_top = reader.f32();
        g.v_bottom = reader.f32();
        g.page = reader.u8();
        g.width = reader.u8();
        g.height = reader.u8();
        g.advance = reader.u8();
        g.x_offset = reader.u8();
        g.y_offset = reader.u8();
    }
    if (!reader.ok())
        return false;
    *out = std::move(d);
    return true;
}

std::vector<uint8_t> encode_hw_font_description(const HwFontDescription& d) {
    platform::ByteWriter writer;
    writer.u32(uint32_t(d.glyphs.size()));
    writer.u32(d.page_count);
    writer.u32(d.line_height);
    writer.u32(d.space_width);
    writer.u32(d.first);
    for (const HwGlyph& g : d.glyphs) {
        writer.f32(g.u_left);
        writer.f32(g.u_right);
        writer.f32(g.v_top);
        writer.f32(g.v_bottom);
        writer.u8(g.page);
        writer.u8(g.width);
        writer.u8(g.height);
        writer.u8(g.advance);
        writer.u8(g.x_offset);
        writer.u8(g.y_offset);
    }
    return writer.take();
}

// Fills the first free slot and returns its number, or -1 for a missing name or an unreadable
// description. The slot is assigned at the very end, so a failure leaves the table unchanged.
// page_capacities, when given, must hold HW_FONT_PAGES entries.
int32_t add_hw_font(const char* name, const int32_t* page_capacities) {
    int32_t slot = 0;
    while (slot < HW_FONT_SLOTS && state.slots[slot].font != nullptr)
        ++slot;
    // A full table answers one past its last slot, which every call here takes for no font.
    if (slot == HW_FONT_SLOTS)
        return slot;
    if (name == nullptr)
        return -1;

    auto font = std::make_unique<HwFont>();
    // A font already loaded under the same name lends its description, which saves reading the
    // file again. Pages and textures are still the new font's own, so either can be freed without
    // the other.
    const HwFont* same = nullptr;
    for (const FontSlot& s : state.slots)
        if (s.font != nullptr && s.name == name)
            same = s.font.get();
    if (same != nullptr)
        font->description = same->description;
    else if (!read_description(name, &font->description))
        return -1;

    for (int32_t p = 0; p < HW_FONT_PAGES; ++p) {
        FontPage& page = font->pages[p];
        // A negative capacity becomes 0, which makes the page drop its glyphs.
        page.capacity = page_capacities != nullptr ? std::max(page_capacities[p], 0) : HW_PAGE_CAPACITY;
        page.vertices.resize(size_t(page.capacity) * 4);
        page.uv.resize(size_t(page.capacity) * 8);
        page.indices.resize(size_t(page.capacity) * 6);
        page.colours.assign(size_t(page.capacity) * 4, 0xFFFFFFFFu);
    }

    // The page number replaces the extension: "menu.fnt" gives "menu_0.tga", "menu_1.tga" and so
    // on.
    std::string stem = name;
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos)
        stem.resize(dot);
    // The load options are shared by every texture load, so the old ones are put back after the
    // pages are in.
    int32_t saved[2];
    get_texture_load_options(&saved[0], &saved[1]);
    set_texture_load_options(16, 1);
    for (uint32_t p = 0; p < font->description.page_count; ++p) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "_%u.tga", p);
        font->pages[p].texture = load_texture((stem + suffix).c_str());
    }
    set_texture_load_options(saved[0], saved[1]);

    state.slots[slot].font = std::move(font);
    state.slots[slot].name = name;
    ++state.count;
    return slot;
}

int32_t free_hw_font(int32_t n) {
    HwFont* font = font_at(n);
    if (font == nullptr)
        return state.count;
    // Strings queued with it would draw a font that is gone.
    std::erase_if(state.queue, [font](const QueuedString& q) { return q.font == font; });
    // The textures go while the font still exists; the next line deletes it, after which the
    // pointer must not be used.
    destroy(*font);
    state.slots[n] = FontSlot{};
    --state.count;
    if (state.current == n)
        state.current = -1;
    return state.count;
}

void free_all_hw_fonts() {
    for (int32_t n = 0; n < HW_FONT_SLOTS; ++n)
        free_hw_font(n);
}

// By number: a freed slot below the count may be taken, and draws nothing until a font fills it.
void set_current_hw_font(int32_t n) {
    if (n >= 0 && n < state.count)
        state.current = n;
}

int32_t get_current_hw_font() {
    return state.current;
}

int32_t hw_font_count() {
    return state.count;
}

void draw_hw_string(const char* text, float* position) {
    draw_string(text, position, 0, state.current, nullptr, nullptr);
}

void draw_hw_string_with(const char* text, float* position, int32_t n) {
    draw_string(text, position, 0, n, nullptr, nullptr);
}

void draw_hw_string_turned(const char* text, float* position, uint32_t clip, int32_t n, const float* matrix,
                           const float* origin) {
    draw_string(text, position, clip, n, matrix, origin);
}

// Draws at z 0 and hands back the end of the text in xy. In queue mode xy comes back unchanged.
void draw_hw_string_at(const char* text, float* xy, uint32_t clip, int32_t n) {
    if (xy == nullptr)
        return;
    float position[3] = {xy[0], xy[1], 0.0f};
    draw_string(text, position, clip, n, nullptr, nullptr);
    xy[0] = position[0];
    xy[1] = position[1];
}

void draw_hw_string_at(const char* text, float* xy, int32_t n) {
    draw_hw_string_at(text, xy, 0, n);
}

// Draws all waiting text with the text render states and then restores the caller's. Outside queue
// mode fonts are drawn in slot order, whatever order their strings came in.
void draw_hw_fonts() {
    const int alpha = get_alpha_blend(), z = get_z_buffer(), filter = get_bilinear_filter(),
              spare = get_hw_spare_toggle();
    set_alpha_blend(int(state.alpha_blend));
    set_z_buffer(int(state.z_buffer));
    set_bilinear_filter(int(state.filter));
    set_hw_spare_toggle(0);
    if (state.queue_mode == 0) {
        for (FontSlot& s : state.slots)
            if (s.font != nullptr)
                draw_pages(*s.font);
    } else {
        state.queue_mode = 0;
        // Moved out first, so the shared queue is already empty while the strings are laid out.
        std::vector<QueuedString> queue = std::move(state.queue);
        state.queue.clear();
        for (QueuedString& q : queue) {
            // A null matrix, and not an identity one, is passed for upright text, because
            // place_glyph clips only when there is no matrix.
            draw_now(*q.font, q.text.c_str(), q.position, q.clip, q.turned ? q.matrix : nullptr,
                     q.turned ? q.origin : nullptr);
            // Drawn after each string, so that strings in different fonts overlap in the order
            // they were queued.
            draw_pages(*q.font);
        }
        state.queue_mode = 1;
    }
    set_alpha_blend(alpha);
    set_z_buffer(z);
    set_bilinear_filter(filter);
    set_hw_spare_toggle(spare);
}

int32_t get_hw_glyph_width(int32_t character, int32_t n) {
    const HwFont* font = font_at(n);
    if (font == nullptr)
        return 0;
    const HwFontDescription& d = font->description;
    if (character == ' ')
        return int32_t(d.space_width);
    // The same index sum as in place_glyph; the two must agree or measured text would not match
    // drawn text.
    const int64_t index = int64_t(static_cast<int8_t>(character)) - int64_t(int32_t(d.first));
    if (index < 0 || index >= int64_t(d.glyphs.size()))
        return 0;
    return d.glyphs[size_t(index)].advance;
}

int32_t get_hw_font_height(int32_t n) {
    const HwFont* font = font_at(n);
    return font != nullptr ? int32_t(font->description.line_height) : 0;
}

// Gives the width of the widest line. With every advance at 10, "AB", a line break and "C" measure
// 20.
int32_t get_hw_string_width(const char* text, int32_t n) {
    if (font_at(n) == nullptr || text == nullptr)
        return 0;
    int32_t widest = 0, line = 0;
    for (const char* at = text; *at != 0; ++at) {
        const auto c = static_cast<uint8_t>(*at);
        if (c == 10 || c == 13) {
            widest = std::max(widest, line);
            line = 0;
            const auto next = static_cast<uint8_t>(at[1]);
            // A carriage return and line feed in either order make one break, while two of the
            // same kind make two.
            if ((next == 10 || next == 13) && next != c)
                ++at;
            continue;
        }
        if (c < 32)
            continue;
        line += get_hw_glyph_width(c, n);
    }
    // The last line has no break after it, so it is compared here.
    return std::max(widest, line);
}

int32_t get_hw_string_height(const char* text, int32_t n) {
    const HwFont* font = font_at(n);
    if (font == nullptr || text == nullptr)
        return 0;
    // Counts line feeds plus one, so an empty text is one line high and a closing line feed adds a
    // line: "A" and a line feed at height 20 give 40.
    int32_t lines = 1;
    for (const char* at = text; *at != 0; ++at)
        if (*at == 10) {
            ++lines;
            if (at[1] == 13)
                ++at;
        }
    return lines * int32_t(font->description.line_height);
}

// Stores both forms together so plain and tinted text agree. Glyphs already in a page keep their
// old colour, but strings still in the queue take the new one.
void set_hw_font_colour(int32_t n, uint32_t rgb) {
    HwFont* font = font_at(n);
    if (font == nullptr)
        return;
    font->colour = rgb;
    font->red = float((rgb >> 16) & 255) / 255.0f;
    font->green = float((rgb >> 8) & 255) / 255.0f;
    font->blue = float(rgb & 255) / 255.0f;
}

// Unlike free_hw_font, this passes 0 to release_texture and leaves the handles in the pages, so
// the font stays in its slot.
void unload_hw_font_pages(int32_t n) {
    if (HwFont* font = font_at(n))
        for (FontPage& page : font->pages)
            if (page.texture >= 0)
                release_texture(page.texture, 0);
}

// With null handles it only tells the count; otherwise the array needs room for that many.
int32_t get_hw_font_pages(int32_t n, TextureHandle* handles) {
    const HwFont* font = font_at(n);
    if (font == nullptr)
        return 0;
    const auto count = int32_t(font->description.page_count);
    if (handles != nullptr)
        for (int32_t p = 0; p < count; ++p)
            handles[p] = font->pages[p].texture;
    return count;
}

void set_hw_text_queue_mode(uint32_t on) {
    state.queue_mode = on;
}
uint32_t get_hw_text_queue_mode() {
    return state.queue_mode;
}
void set_hw_text_gradient_tint(uint32_t on) {
    state.gradient_tint = on;
}
uint32_t get_hw_text_gradient_tint() {
    return state.gradient_tint;
}
void set_hw_text_alpha_blend(uint32_t on) {
    state.alpha_blend = on;
}
uint32_t get_hw_text_alpha_blend() {
    return state.alpha_blend;
}
void set_hw_text_z_buffer(uint32_t on) {
    state.z_buffer = on;
}
uint32_t get_hw_text_z_buffer() {
    return state.z_buffer;
}
void set_hw_text_filter(uint32_t on) {
    state.filter = on;
}
uint32_t get_hw_text_filter() {
    return state.filter;
}
void set_hw_text_flag(uint32_t value) {
    state.spare = value;
}
uint32_t get_hw_text_flag() {
    return state.spare;
}

// The pointers lead into the font's own arrays and hold until the font is freed. Quads reads 0
// once the page has been drawn.
HwPageView hw_font_page(int32_t n, int32_t page) {
    const HwFont* font = font_at(n);
    if (font == nullptr || page < 0 || page >= HW_FONT_PAGES)
        return {};
    const FontPage& p = font->pages[page];
    return {p.quads, p.vertices.data(), p.uv.data(), p.colours.data(), p.indices.data()};
}

int32_t hw_text_queue_length() {
    return int32_t(state.queue.size());
}

// Turns font pointers into slot numbers, so the kept texts can outlive the fonts. The strings
// leave the queue undrawn.
std::vector<HwKeptText> take_hw_text_queue() {
    std::vector<HwKeptText> kept;
    for (const QueuedString& q : state.queue) {
        HwKeptText k;
        for (int32_t n = 0; n < HW_FONT_SLOTS; ++n)
            if (state.slots[n].font.get() == q.font)
                k.font = n;
        k.text = q.text;
        std::memcpy(k.position, q.position, sizeof k.position);
        k.clip = q.clip;
        k.turned = q.turned;
        std::memcpy(k.matrix, q.matrix, sizeof k.matrix);
        std::memcpy(k.origin, q.origin, sizeof k.origin);
        kept.push_back(std::move(k));
    }
    state.queue.clear();
    return kept;
}

// Goes through draw_string again, so a text whose slot is now empty is dropped, and with queue
// mode off the texts are laid out at once. The position is copied because layout moves it.
void queue_hw_texts(const std::vector<HwKeptText>& texts) {
    for (const HwKeptText& k : texts) {
        float position[3] = {k.position[0], k.position[1], k.position[2]};
        draw_string(k.text.c_str(), position, k.clip, k.font, k.turned ? k.matrix : nullptr,
                    k.turned ? k.origin : nullptr);
    }
}

const HwFontDescription* hw_font_description(int32_t n) {
    const HwFont* font = font_at(n);
    return font != nullptr ? &font->description : nullptr;
}

void reset_hw_fonts() {
    // Comes before the state is replaced, because only freeing each font releases its textures.
    free_all_hw_fonts();
    state = HwFontState{};
}

} // namespace orb::hwdisplay
