/*
 * Keeps a DirectDraw-like display entirely in memory: Display makes surfaces, palettes and
 * clippers, and surfaces are byte buffers that locks, blits and flips work on. Operations on a
 * visible surface, such as flip, blt and the last unlock, end in Display::present, which either
 * turns the primary page into a Frame of 0x00RRGGBB for the backend or keeps what
 * make_unmade_picture needs to do so later. Drawing may also hang on a surface as `pending` until
 * settle makes it, so lock, blt and the pixel functions settle before they touch memory. One
 * process-wide state holds the registry of objects, the options and the failures set up in
 * advance.
 */
#include "host/display.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "host/backend.h"
#include "host/clock.h"
#include "host/mesh.h"

namespace host {
namespace {

// The two lists do not own their entries: objects add themselves on construction and take
// themselves out on destruction. The failure arrays are indexed by DisplayCall, one slot a call.
// `frame` is reused from picture to picture, so its buffers keep their capacity.
struct DisplayHostState {
    std::vector<DisplayObject*> live;
    std::vector<Display*> displays;
    DisplayOptions options;
    bool failure_pending[static_cast<size_t>(DisplayCall::Count)] = {};
    HResult failure_result[static_cast<size_t>(DisplayCall::Count)] = {};
    Frame frame;
    uint32_t creations = 0;
    // What an unmade present kept to make its picture from, should it be read.
    struct Unmade {
        std::vector<uint8_t> memory;
        uint32_t width = 0, height = 0;
        int32_t pitch = 0;
        PixelFormat format;
        bool has_palette = false;
        // A copy of the entries, because the palette may be changed or released before the picture
        // is read.
        PaletteEntry palette[256] = {};
        Rect area;
        std::shared_ptr<const DeferredDrawing> drawing; // made into `memory` when the picture is read
    } unmade;
};

std::vector<DisplayMode> default_modes();

// Lives for the whole process: objects may outlive any static destructor order.
DisplayHostState& host_state() {
    static DisplayHostState* state = [] {
        auto* made = new DisplayHostState{};
        made->options.modes = default_modes();
        return made;
    }();
    return *state;
}

// Runs inside the first host_state call, so it must not call host_state itself: re-entering the
// initialisation of a function-local static is undefined. Four sizes in three depths make 12
// modes, grouped by size.
std::vector<DisplayMode> default_modes() {
    std::vector<DisplayMode> modes;
    for (const DisplayMode size : {DisplayMode{640, 480, 0}, DisplayMode{800, 600, 0},
                                   DisplayMode{1024, 768, 0}, DisplayMode{1280, 1024, 0}})
        for (uint32_t bits : {8u, 16u, 32u})
            modes.push_back({size.width, size.height, bits});
    return modes;
}

// 16-bit pixels are 5-6-5 unless the options ask for 5-5-5. Any depth other than 8 or 16 gets the
// 8-8-8 masks, so 24 and 32 bits differ in bit_count alone.
PixelFormat format_for_bits(uint32_t bits) {
    const bool five_five_five = host_state().options.sixteen_bit_555;
    PixelFormat format;
    format.bit_count = bits;
    switch (bits) {
    case 8:
        format.flags = DDPF_PALETTEINDEXED8 | DDPF_RGB;
        break;
    case 16:
        format.flags = DDPF_RGB;
        format.red_mask = five_five_five ? 0x7C00 : 0xF800;
        format.green_mask = five_five_five ? 0x3E0 : 0x7E0;
        format.blue_mask = 0x1F;
        break;
    default:
        format.flags = DDPF_RGB;
        format.red_mask = 0xFF0000;
        format.green_mask = 0xFF00;
        format.blue_mask = 0xFF;
        break;
    }
    return format;
}

bool palette_indexed(const PixelFormat& format) {
    return (format.flags & (DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXED4)) != 0;
}

// Rounds up to whole bytes, so 15 bits take 2. A bit_count of 0 still gives 1, which keeps the
// pixel stride from being zero.
uint32_t bytes_per_pixel(const PixelFormat& format) {
    return std::max<uint32_t>(1, (format.bit_count + 7) / 8);
}

// Value of a channel mask's field scaled to 8 bits.
uint32_t extract_channel(uint32_t pixel, uint32_t mask) {
    if (mask == 0)
        return 0;
    // The shift brings the field down to bit 0, and dividing by the field's largest value
    // stretches it to 0..255. With mask 0xF800 the shift is 11 and the largest value 31: a field
    // of 16 gives 16 * 255 / 31 = 131, and 31 gives exactly 255.
    const int shift = std::countr_zero(mask);
    return ((pixel & mask) >> shift) * 255u / (mask >> shift);
}

uint32_t insert_channel(uint32_t value, uint32_t mask) {
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    // The reverse of extract_channel; adding 127 rounds to the nearest step. For a 5-bit field 131
    // gives (131 * 31 + 127) / 255 = 16, the value extract_channel made 131 from.
    return ((value * (mask >> shift) + 127) / 255) << shift;
}

// Puts the bytes together lowest first whatever the host's byte order, which also covers 3-byte
// pixels. `bytes` may be at most 4.
uint32_t read_pixel(const uint8_t* at, uint32_t bytes) {
    uint32_t pixel = 0;
    for (uint32_t b = 0; b < bytes; ++b)
        pixel |= static_cast<uint32_t>(at[b]) << (8 * b);
    return pixel;
}

void write_pixel(uint8_t* at, uint32_t bytes, uint32_t pixel) {
    for (uint32_t b = 0; b < bytes; ++b)
        at[b] = static_cast<uint8_t>(pixel >> (8 * b));
}

uint32_t entry_rgb(const PaletteEntry& entry) {
    return (static_cast<uint32_t>(entry.red) << 16) | (static_cast<uint32_t>(entry.green) << 8) | entry.blue;
}

// The colour of a pixel as 0x00RRGGBB; palette-indexed pixels go through `palette` (black without one).
uint32_t pixel_rgb(uint32_t pixel, const PixelFormat& format, const PaletteEntry* palette) {
    if (palette_indexed(format))
        return palette != nullptr ? entry_rgb(palette[pixel & 0xFF]) : 0;
    return (extract_channel(pixel, format.red_mask) << 16) |
           (extract_channel(pixel, format.green_mask) << 8) | extract_channel(pixel, format.blue_mask);
}

uint32_t pixel_rgb(uint32_t pixel, const PixelFormat& format, const Palette* palette) {
    return pixel_rgb(pixel, format, palette != nullptr ? palette->entries() : nullptr);
}

// Turns rows of a page into 0x00RRGGBB as `pixel_rgb` does, a table lookup a pixel: one table for
// palette-indexed pages, one of 65,536 entries for 16-bit pages (kept for the last format seen, as a
// match shows one format for its length), a mask for 32-bit pages in the usual channel order.
class PixelConverter {
public:
    PixelConverter(const PixelFormat& format, const Palette* palette)
        : PixelConverter(format, palette != nullptr ? palette->entries() : nullptr) {}
    // The format is kept by reference and the palette by pointer, so both must outlive the
    // converter. Formats that fit none of the branches, such as 24-bit ones or 32-bit ones with
    // other masks, stay Kind::Other and are converted pixel by pixel.
    PixelConverter(const PixelFormat& format, const PaletteEntry* palette)
        : format(format), palette(palette), bytes(bytes_per_pixel(format)) {
        if (palette_indexed(format) && bytes == 1) {
            for (uint32_t i = 0; i < 256; ++i)
                colours[i] = pixel_rgb(i, format, palette);
            kind = Kind::Indexed;
        } else if (bytes == 4 && format.red_mask == 0xFF0000 && format.green_mask == 0xFF00 &&
                   format.blue_mask == 0xFF) {
            kind = Kind::Plain;
        } else if (bytes == 2 && !palette_indexed(format)) {
            kind = Kind::Short;
            // Points into a table shared by the thread's converters, so this converter must be
            // finished with before one for another 16-bit format is made on the same thread, as
            // that refills the table.
            wide = &short_table(format);
        }
    }

    void row(const uint8_t* in, uint32_t* out, size_t count) const {
        switch (kind) {
        case Kind::Indexed:
            for (size_t i = 0; i < count; ++i)
                out[i] = colours[in[i]];
            return;
        case Kind::Plain:
            for (size_t i = 0; i < count; ++i) {
                uint32_t pixel;
                // A row may start at any address, so the pixel is copied out rather than read
                // through a uint32_t pointer. Its masks already match the output; only the top
                // byte has to go.
                std::memcpy(&pixel, in + i * 4, 4);
                out[i] = pixel & 0xFFFFFF;
            }
            return;
        case Kind::Short:
            for (size_t i = 0; i < count; ++i)
                out[i] = (*wide)[uint32_t(in[i * 2]) | uint32_t(in[i * 2 + 1]) << 8];
            return;
        case Kind::Other:
            for (size_t i = 0; i < count; ++i)
                out[i] = pixel_rgb(read_pixel(in + i * bytes, bytes), format, palette);
            return;
        }
    }

private:
    enum class Kind { Indexed, Plain, Short, Other };
    static const std::vector<uint32_t>& short_table(const PixelFormat& format) {
        struct Kept {
            uint32_t masks[3] = {};
            std::vector<uint32_t> table;
        };
        static thread_local Kept kept;
        const uint32_t masks[3] = {format.red_mask, format.green_mask, format.blue_mask};
        // The masks alone decide the colour of a 16-bit pixel without a palette, so nothing else
        // is compared. The test for an empty table is needed because the stored masks start as
        // zeros, which a format with zero masks would match before anything was filled in.
        if (kept.table.empty() || !std::equal(masks, masks + 3, kept.masks)) {
            kept.table.resize(65536);
            for (uint32_t pixel = 0; pixel < 65536; ++pixel)
                kept.table[pixel] = pixel_rgb(pixel, format, static_cast<const PaletteEntry*>(nullptr));
            std::copy(masks, masks + 3, kept.masks);
        }
        return kept.table;
    }

    const PixelFormat& format;
    const PaletteEntry* palette;
    uint32_t bytes;
    Kind kind = Kind::Other;
    uint32_t colours[256] = {};
    const std::vector<uint32_t>* wide = nullptr;
};

// Expects a format with channel masks. A channel whose mask is zero adds nothing, so set_pixel
// looks up an entry for palette-indexed surfaces instead of coming here.
uint32_t rgb_pixel(uint32_t rgb, const PixelFormat& format) {
    return insert_channel((rgb >> 16) & 0xFF, format.red_mask) |
           insert_channel((rgb >> 8) & 0xFF, format.green_mask) |
           insert_channel(rgb & 0xFF, format.blue_mask);
}

// Packed YUV 4:2:2 in studio range (luma 16..235, chroma around 128) to 0x00RRGGBB.
uint32_t yuv_rgb(int32_t y, int32_t u, int32_t v) {
    // Fixed point with 8 fraction bits: 298 / 256 stretches luma 16..235 to 0..255 and the 128
    // rounds the later shift. With neutral chroma, luma 16 gives 128 >> 8 = 0 and luma 235 gives
    // 65390 >> 8 = 255. Strong chroma can leave 0..255 on either side, hence the clamp.
    const int32_t c = 298 * (y - 16) + 128;
    const int32_t d = u - 128;
    const int32_t e = v - 128;
    auto clamp8 = [](int32_t value) { return static_cast<uint32_t>(std::clamp(value >> 8, 0, 255)); };
    return clamp8(c + 409 * e) << 16 | clamp8(c - 100 * d - 208 * e) << 8 | clamp8(c + 516 * d);
}

// Samples of a YUY2 picture stretched over a destination rectangle: destination pixel 0 sits on source
// pixel 0 and the ones between interpolate, luma per pixel, chroma per pair, rows too when asked.
class Yuy2Stretch {
public:
    // `from` is in pixels of the whole source surface, while only the size of the destination is
    // given, as at() takes positions relative to it. The memory is not copied and must stay valid
    // while the object is used.
    Yuy2Stretch(const uint8_t* memory, int32_t pitch, const Rect& from, int32_t to_width, int32_t to_height,
                bool filter_rows)
        : memory(memory), pitch(pitch), from(from), to_width(to_width), to_height(to_height),
          filter_rows(filter_rows) {}

    // Colour of destination pixel (x, y), relative to the destination rectangle.
    uint32_t at(int32_t x, int32_t y) const {
        const int32_t w = from.right - from.left;
        const int32_t h = from.bottom - from.top;
        // Positions in 1/256 pixel.
        const int64_t px = int64_t{x} * w * 256 / to_width;
        // With 240 source rows on 480, y = 3 gives 384: row 1 and a weight of 128, halfway to row
        // 2. The product is 64-bit because position, size and 256 together pass 32 bits on large
        // pictures.
        const int64_t py = int64_t{y} * h * 256 / to_height;
        int32_t row = static_cast<int32_t>(py >> 8);
        int32_t row_weight = static_cast<int32_t>(py & 255);
        if (!filter_rows) {
            row = static_cast<int32_t>(py >> 8);
            row_weight = 0;
        }
        // The last row has no neighbour inside the rectangle and blends with itself, so rows below
        // the source rectangle are never read.
        const int32_t next_row = std::min(row + 1, h - 1);
        int32_t yuv[3];
        sample(from.top + row, px, yuv);
        if (row_weight != 0) {
            int32_t below[3];
            sample(from.top + next_row, px, below);
            // The two weights add up to 256, so the shift by 8 takes the scale off again and the
            // 128 rounds.
            for (int i = 0; i < 3; ++i)
                yuv[i] = (yuv[i] * (256 - row_weight) + below[i] * row_weight + 128) >> 8;
        }
        return yuv_rgb(yuv[0], yuv[1], yuv[2]);
    }

private:
    // Luma at a pixel, chroma of its pair.
    int32_t luma(const uint8_t* row, int32_t pixel) const { return row[(pixel & ~1) * 2 + (pixel & 1) * 2]; }
    // YUY2 packs two pixels in four bytes as Y0 U Y1 V. Luma of pixel p is therefore at byte 2p,
    // and the chroma of pair c at bytes 4c + 1 and 4c + 3. `px` is relative to the source
    // rectangle's left edge, in 1/256 pixel.
    void sample(int32_t row_index, int64_t px, int32_t* out) const {
        const uint8_t* row = memory + static_cast<size_t>(row_index) * pitch;
        const int32_t last = from.right - 1;
        const int32_t first_pair = from.left / 2;
        const int32_t last_pair = last / 2;
        const int32_t x0 = from.left + static_cast<int32_t>(px >> 8);
        const int32_t xw = static_cast<int32_t>(px & 255);
        // Stops at the last column of the source rectangle, so that pixels beside it do not bleed
        // into the edge.
        const int32_t x1 = std::min(x0 + 1, last);
        out[0] = (luma(row, x0) * (256 - xw) + luma(row, x1) * xw + 128) >> 8;
        // Chroma lies on the even pixels: position in pairs.
        const int64_t pc = (int64_t{from.left} * 256 + px) / 2;
        // Halving the position turns pixels into pairs: pixel 3 of a rectangle at 0 is 768 / 2 =
        // 384, pair 1 with a weight of 128, halfway to pair 2. The clamp keeps the pair within
        // those the rectangle touches.
        const int32_t c0 = std::clamp(static_cast<int32_t>(pc >> 8), first_pair, last_pair);
        const int32_t cw = static_cast<int32_t>(pc & 255);
        const int32_t c1 = std::min(c0 + 1, last_pair);
        out[1] = (row[c0 * 4 + 1] * (256 - cw) + row[c1 * 4 + 1] * cw + 128) >> 8;
        out[2] = (row[c0 * 4 + 3] * (256 - cw) + row[c1 * 4 + 3] * cw + 128) >> 8;
    }

    const uint8_t* memory;
    int32_t pitch;
    Rect from;
    int32_t to_width;
    int32_t to_height;
    bool filter_rows;
};

// Rectangles that do not meet give a result whose right is not beyond its left, or whose bottom is
// not beyond its top. empty() recognises both, inverted ones included.
Rect intersect(const Rect& a, const Rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

bool empty(const Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// Vertical blanks begin 60 times a second: blank k at the first millisecond not before k / 60 s, and
// last one millisecond. The phase is the place within the frame in thousandths of it.
uint32_t frame_phase(uint32_t now) {
    // At 10 ms the phase is 600, and at 17 ms 1020 % 1000 = 20, just inside the next frame. The
    // product is 64-bit because 60 times the clock passes 32 bits after about 20 hours.
    return static_cast<uint32_t>(uint64_t{now} * 60 % 1000);
}
uint32_t next_blank_ms(uint32_t now) {
    // Adding 1 picks the frame after the current one, so the answer is later than `now` even when
    // a blank is just beginning. At 0 ms it is (1000 + 59) / 60 = 17, and at 17 ms it is (2000 +
    // 59) / 60 = 34.
    const uint64_t frame = uint64_t{now} * 60 / 1000 + 1;
    return static_cast<uint32_t>((frame * 1000 + 59) / 60);
}
// One millisecond moves the phase by 60, so just the first millisecond of a frame lies below this
// limit.
constexpr uint32_t BLANK_PHASE = 60;

// The area of the screen a clipper lets through: its window's client area, in screen co-ordinates.
bool clip_area(const Clipper* clipper, Rect* area) {
    WindowHandle window = 0;
    // Without a clipper, without a window or without a client rectangle there is no area, and the
    // callers then do not clip to a window at all.
    if (clipper == nullptr || clipper->get_window(&window) != DD_OK || window == 0)
        return false;
    Rect client;
    if (!get_client_rect(window, &client))
        return false;
    Point origin;
    // The client rectangle is in the window's own co-ordinates; its right and bottom are used as
    // width and height once the corner is known on the screen.
    client_to_screen(window, &origin);
    *area = {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    return true;
}

} // namespace

// ---- objects ----

DisplayObject::DisplayObject() {
    // New objects go to the end and removal keeps the order, so the list is in order of creation.
    // composite_overlays draws in this order, which puts an overlay made later on top.
    host_state().live.push_back(this);
}

DisplayObject::~DisplayObject() {
    auto& live = host_state().live;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

uint32_t DisplayObject::add_ref() {
    return ++references;
}

uint32_t DisplayObject::release() {
    if (references == 0)
        return 0;
    // Kept in a local because the object, and the counter with it, is gone once it deletes itself.
    const uint32_t left = --references;
    if (left == 0)
        delete this;
    return left;
}

Palette::Palette(Display* owner) : owner(owner) {
    // The reference keeps the display alive for as long as the palette, since set_entries reaches
    // through `owner`.
    owner->add_ref();
}

Palette::~Palette() {
    owner->release();
}

HResult Palette::get_entries(uint32_t /*flags*/, uint32_t first, uint32_t count,
                             PaletteEntry* entries) const {
    // `first` is checked before it is subtracted, so 256 - first cannot wrap. From entry 250 six
    // entries pass and seven fail; first = 256 with a count of 0 passes and copies nothing.
    if (entries == nullptr || first > 256 || count > 256 - first)
        return DDERR_INVALIDPARAMS;
    std::memcpy(entries, table + first, count * sizeof(PaletteEntry));
    return DD_OK;
}

HResult Palette::set_entries(uint32_t /*flags*/, uint32_t first, uint32_t count,
                             const PaletteEntry* entries) {
    if (entries == nullptr || first > 256 || count > 256 - first)
        return DDERR_INVALIDPARAMS;
    std::memcpy(table + first, entries, count * sizeof(PaletteEntry));
    // The colours of the page on screen change at once.
    if (owner->primary != nullptr && owner->primary->palette() == this)
        owner->present();
    return DD_OK;
}

HResult Clipper::set_window(uint32_t /*flags*/, WindowHandle handle) {
    window = handle;
    return DD_OK;
}

HResult Clipper::get_window(WindowHandle* out) const {
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = window;
    return DD_OK;
}

Surface::Surface(Display* owner, const SurfaceDesc& description) : owner(owner), desc(description) {
    static std::atomic<uint64_t> surfaces_made{0};
    // Gives each surface a number of its own, starting at 1. Overlays remember their primary by
    // this number and not by address, so a new primary at the same address does not inherit the
    // overlays of the old one.
    serial = ++surfaces_made;
    owner->add_ref();
    desc.size = SURFACE_DESC_SIZE;
    desc.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
    // Rows are packed unless the surface belongs to a flip chain and the options ask for a wider
    // pitch: 640 pixels of 8 bits with a chain pitch of 1024 get rows of 1024 bytes. A chain pitch
    // below the packed size is ignored. Code that walks rows must therefore step by desc.pitch.
    const uint32_t packed = desc.width * bytes_per_pixel(desc.pixel_format);
    const int32_t chain_pitch = host_state().options.flip_chain_pitch;
    desc.pitch = static_cast<int32_t>(packed);
    if ((desc.caps & DDSCAPS_FLIP) != 0 && chain_pitch > 0 && static_cast<uint32_t>(chain_pitch) >= packed)
        desc.pitch = chain_pitch;
    memory.assign(static_cast<size_t>(desc.pitch) * desc.height, 0);
}

Surface::~Surface() {
    if (attached_palette != nullptr)
        attached_palette->release();
    if (attached_clipper != nullptr)
        attached_clipper->release();
    // The front page owns the reference the back buffer was made with. A caller may hold another
    // one from get_attached_surface, so the back buffer can live on and must not keep a pointer to
    // this page.
    if (back_buffer != nullptr) {
        back_buffer->chain_front = nullptr;
        back_buffer->release();
    }
    if (owner->primary == this)
        owner->primary = nullptr;
    // Comes last because this may be the display's last reference, and the lines above still read
    // `owner`.
    owner->release();
}

// A surface counts as visible if it is the primary or an overlay shown on the current primary. A
// back buffer is not, so drawing on it presents nothing until the flip.
bool Surface::visible() const {
    return owner->primary == this ||
           (overlay.shown && owner->primary != nullptr && overlay.target == owner->primary->serial);
}

bool Surface::yuy2() const {
    return (desc.pixel_format.flags & DDPF_FOURCC) != 0 && desc.pixel_format.four_cc == FOURCC_YUY2;
}

void Surface::present_owner() {
    owner->present();
}

HResult Surface::update_overlay(const Rect* source_rect, Surface* dest, const Rect* dest_rect, uint32_t flags,
                                const OverlayFx* fx) {
    if ((desc.caps & DDSCAPS_OVERLAY) == 0)
        return DDERR_NOTAOVERLAYSURFACE;
    // Hiding is handled before the other checks, so it needs no destination and works on a lost
    // overlay too.
    if ((flags & DDOVER_HIDE) != 0) {
        overlay.shown = false;
        owner->present();
        return DD_OK;
    }
    if ((flags & DDOVER_SHOW) == 0)
        return DDERR_INVALIDPARAMS;
    if (dest == nullptr || dest != owner->primary || ((flags & DDOVER_DDFX) != 0 && fx == nullptr))
        return DDERR_INVALIDPARAMS;
    if (lost || dest->lost)
        return DDERR_SURFACELOST;
    // The key belongs to the surface underneath: the overlay will appear just where the primary's
    // pixels lie in that key range.
    if ((flags & DDOVER_KEYDEST) != 0 && !dest->has_overlay_key)
        return DDERR_NOCOLORKEY;
    const Rect whole{0, 0, static_cast<int32_t>(desc.width), static_cast<int32_t>(desc.height)};
    const Rect from = source_rect != nullptr ? *source_rect : whole;
    const Rect screen{0, 0, static_cast<int32_t>(dest->desc.width), static_cast<int32_t>(dest->desc.height)};
    const Rect to = dest_rect != nullptr ? *dest_rect : screen;
    // The source rectangle must lie wholly inside the overlay because the stretcher reads it
    // without further checks. The destination may hang off the screen, as composite_overlays cuts
    // it to the page.
    if (empty(from) || from.left < 0 || from.top < 0 || from.right > whole.right ||
        from.bottom > whole.bottom || empty(to))
        return DDERR_INVALIDRECT;
    overlay.shown = true;
    overlay.target = dest->serial;
    overlay.source = from;
    overlay.dest = to;
    overlay.keyed = (flags & DDOVER_KEYDEST) != 0;
    overlay.filter_rows = (flags & DDOVER_DDFX) != 0 && (fx->effects & DDOVERFX_ARITHSTRETCHY) != 0;
    owner->present();
    return DD_OK;
}

// Works from the front page down: called on the front it marks both pages, called on a back buffer
// it marks that one alone.
void Surface::lose_chain() {
    lost = true;
    if (back_buffer != nullptr)
        back_buffer->lost = true;
}

void Surface::make_lost() {
    lose_chain();
}

// The same drawing may be deferred on a colour surface and on its depth surface, and settle pairs
// them by comparing the shared pointer. A drawing already waiting here is replaced without being
// made, so a caller that needs it must settle first.
void Surface::defer(std::shared_ptr<const DeferredDrawing> drawing, bool as_depth) {
    pending = std::move(drawing);
    pending_depth = as_depth;
}

void Surface::settle() {
    if (pending == nullptr)
        return;
    // Taken off this surface before it is made, so a settle reached in the meantime finds nothing
    // to do.
    const std::shared_ptr<const DeferredDrawing> drawing = std::move(pending);
    pending = nullptr;
    // The other surface it draws into, if that one still waits for it.
    Surface* other = nullptr;
    // Looks for the partner that waits for the same drawing and clears it too; otherwise the
    // partner's own settle would make the drawing a second time over whatever had been drawn
    // since.
    for (DisplayObject* object : host_state().live) {
        auto* surface = dynamic_cast<Surface*>(object);
        if (surface != nullptr && surface != this && surface->pending == drawing) {
            other = surface;
            other->pending = nullptr;
            break;
        }
    }
    Surface* colour = pending_depth ? other : this;
    Surface* depth = pending_depth ? this : other;
    // Either pointer may be null, when the partner no longer waits for this drawing or never did.
    // The one for this surface is always set.
    drawing->make(colour != nullptr ? colour->memory.data() : nullptr,
                  depth != nullptr ? depth->memory.data() : nullptr);
    // Making the drawing alters pixels, so `changes` moves on for each page it went into, just as
    // for a direct write.
    for (Surface* made : {colour, depth})
        if (made != nullptr)
            ++made->changes;
}

HResult Surface::touch_for_drawing() {
    if (lost)
        return DDERR_SURFACELOST;
    // Drawing on the surface ends any pretended blitter work, so locks left to be refused are
    // dropped.
    busy_locks = 0;
    ++changes;
    return DD_OK;
}

HResult Surface::lock(const Rect* rect, SurfaceDesc* out, uint32_t flags) {
    if (out == nullptr || out->size != SURFACE_DESC_SIZE)
        return DDERR_INVALIDPARAMS;
    if (lost)
        return DDERR_SURFACELOST;
    // `busy_locks` stands for a blitter still at work. Without DDLOCK_WAIT each refused lock
    // counts it down by one: at 2, two calls report DDERR_WASSTILLDRAWING and the third goes
    // through. With the flag the first call succeeds.
    if (busy_locks > 0) {
        if ((flags & DDLOCK_WAIT) == 0) {
            --busy_locks;
            return DDERR_WASSTILLDRAWING;
        }
        busy_locks = 0; // waited until the blitter was done
    }
    size_t offset = 0;
    if (rect != nullptr) {
        if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<int32_t>(desc.width) ||
            rect->bottom > static_cast<int32_t>(desc.height) || empty(*rect))
            return DDERR_INVALIDRECT;
        // The pointer given out addresses the rectangle's first pixel, but the pitch stays that of
        // the whole surface. At 8 bits and a pitch of 640, left 10 and top 2 give 2 * 640 + 10 =
        // 1290.
        offset =
            static_cast<size_t>(rect->top) * desc.pitch + rect->left * bytes_per_pixel(desc.pixel_format);
    }
    // The caller is about to see raw memory, so waiting drawing has to be in it by now. Standing
    // after the checks, it leaves a refused lock without effect on the drawing.
    settle();
    *out = desc;
    out->flags |= DDSD_LPSURFACE;
    out->surface = memory.data() + offset;
    ++lock_count;
    // Writes through the pointer cannot be observed, so a lock that is not read-only counts as a
    // change straight away.
    if ((flags & DDLOCK_READONLY) == 0)
        ++changes;
    return DD_OK;
}

HResult Surface::unlock(void* /*address*/) {
    if (lock_count == 0)
        return DDERR_NOTLOCKED;
    --lock_count;
    // Locks may nest; the screen is brought up to date when the last one goes, whether it was for
    // reading or writing.
    if (lock_count == 0 && visible())
        owner->present();
    return DD_OK;
}

HResult Surface::get_surface_desc(SurfaceDesc* out) const {
    if (out == nullptr || out->size != SURFACE_DESC_SIZE)
        return DDERR_INVALIDPARAMS;
    *out = desc;
    return DD_OK;
}

HResult Surface::get_attached_surface(uint32_t caps, Surface** out) {
    HResult failure;
    if (take_failure(DisplayCall::GetAttachedSurface, &failure))
        return failure;
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    // All the requested capability bits must be present on the back buffer, so a request of 0
    // matches it as well.
    if (back_buffer == nullptr || (back_buffer->desc.caps & caps) != caps)
        return DDERR_NOTFOUND;
    // The caller receives a reference of its own and has to release it.
    back_buffer->add_ref();
    *out = back_buffer;
    return DD_OK;
}

HResult Surface::flip(Surface* /*target*/, uint32_t /*flags*/) {
    if (back_buffer == nullptr)
        return DDERR_NOTFLIPPABLE;
    if (lost || back_buffer->lost)
        return DDERR_SURFACELOST;
    // The holder of a lock has a pointer into one of these buffers, and swapping them would leave
    // it writing to the other page.
    if (lock_count > 0 || back_buffer->lock_count > 0)
        return DDERR_SURFACEBUSY;
    // The buffers change places while the Surface objects keep theirs: this object stays the
    // primary and callers' pointers keep their roles. Waiting drawing moves along with the memory
    // it is to be made into.
    memory.swap(back_buffer->memory);
    pending.swap(back_buffer->pending);
    std::swap(pending_depth, back_buffer->pending_depth);
    // Each page now holds the other's picture: a copy of either one kept elsewhere is stale.
    ++changes;
    ++back_buffer->changes;
    // True after an odd number of flips, false after an even number. flip_to_gdi_surface reads it
    // to tell whether the page the chain began with is in front.
    pages_exchanged = !pages_exchanged;
    // The new page shows from the next vertical blank on.
    flip_done_at = next_blank_ms(clock_ms());
    // The picture goes out at once, even though get_flip_status goes on reporting a flip in
    // progress until the blank.
    if (visible())
        owner->present();
    backend().page_flipped();
    return DD_OK;
}

namespace {

// Where a destination pixel (u, v) of a w x h rectangle reads from, in the unturned frame of the source
// (whose size is returned in *pw, *ph): mirrors act on the destination, then the turn.
void blt_source_point(int64_t u, int64_t v, int64_t w, int64_t h, uint32_t effects, int64_t* p, int64_t* q,
                      int64_t* pw, int64_t* ph) {
    // Mirroring counts from the far edge: in a width of 8, column 0 reads column 7.
    if ((effects & DDBLTFX_MIRRORLEFTRIGHT) != 0)
        u = w - 1 - u;
    if ((effects & DDBLTFX_MIRRORUPDOWN) != 0)
        v = h - 1 - v;
    *pw = w;
    *ph = h;
    // A quarter turn swaps the sides. For a destination of 2 x 3 the source frame is 3 x 2, and
    // ROTATE90 reads pixel (0, 0) from (0, 1), the source's bottom-left corner, so the picture
    // turns clockwise. Just one turn is applied: 90 goes before 180, and 180 before 270.
    if ((effects & DDBLTFX_ROTATE90) != 0) {
        *p = v;
        *q = w - 1 - u;
        *pw = h;
        *ph = w;
    } else if ((effects & DDBLTFX_ROTATE180) != 0) {
        *p = w - 1 - u;
        *q = h - 1 - v;
    } else if ((effects & DDBLTFX_ROTATE270) != 0) {
        *p = h - 1 - v;
        *q = u;
        *pw = h;
        *ph = w;
    } else {
        *p = u;
        *q = v;
    }
}

} // namespace

HResult Surface::blt(const Rect* dest_rect, Surface* source, const Rect* source_rect, uint32_t flags,
                     const BltFx* fx) {
    const bool fill = (flags & DDBLT_COLORFILL) != 0;
    // Effects count only with DDBLT_DDFX; an `fx` passed for its fill colour alone does not turn
    // or mirror anything.
    const uint32_t effects = (flags & DDBLT_DDFX) != 0 && fx != nullptr ? fx->effects : 0;
    if ((fill || (flags & DDBLT_DDFX) != 0) && fx == nullptr)
        return DDERR_INVALIDPARAMS;
    if (!fill && source == nullptr)
        return DDERR_INVALIDPARAMS;
    if (lost || (!fill && source->lost))
        return DDERR_SURFACELOST;
    // A YUY2 surface cannot be a destination, not even for a fill. As a source it can be stretched
    // but not mirrored, turned or colour keyed.
    if (yuy2() || (!fill && source->yuy2() && (effects != 0 || (flags & DDBLT_KEYSRC) != 0)))
        return DDERR_UNSUPPORTED;
    if (!fill && source->yuy2() && palette_indexed(desc.pixel_format))
        return DDERR_INVALIDPIXELFORMAT;
    // There is no conversion between RGB formats here. Equal depths are enough, the masks are not
    // compared, and pixels are copied as they are.
    if (!fill && !source->yuy2() && desc.pixel_format.bit_count != source->desc.pixel_format.bit_count)
        return DDERR_INVALIDPIXELFORMAT;
    // Both surfaces need their waiting drawing in memory first: the source because it is read, the
    // destination because a later settle would paint over what is copied now.
    settle();
    if (!fill)
        source->settle();
    ++changes;
    const Rect whole{0, 0, static_cast<int32_t>(desc.width), static_cast<int32_t>(desc.height)};
    const Rect to = dest_rect != nullptr ? *dest_rect : whole;
    Rect from{};
    if (!fill) {
        const Rect source_whole{0, 0, static_cast<int32_t>(source->desc.width),
                                static_cast<int32_t>(source->desc.height)};
        from = source_rect != nullptr ? *source_rect : source_whole;
        if (empty(from) || from.left < 0 || from.top < 0 || from.right > source_whole.right ||
            from.bottom > source_whole.bottom)
            return DDERR_INVALIDRECT;
    }
    if (empty(to))
        return DDERR_INVALIDRECT;
    Rect area = intersect(to, whole);
    Rect window_area;
    // With a clip area the destination may hang over the edges and is cut to both page and window.
    // Without one, any overhang refuses the whole blit instead of cutting it.
    if (clip_area(attached_clipper, &window_area))
        area = intersect(area, window_area);
    else if (to.left < 0 || to.top < 0 || to.right > whole.right || to.bottom > whole.bottom)
        return DDERR_INVALIDRECT;
    const uint32_t bytes = bytes_per_pixel(desc.pixel_format);
    // This path does its own timing and presenting, so nothing below runs for it.
    if (!fill && source->yuy2())
        return blt_from_yuy2(to, area, *source, from);
    if (fill) {
        for (int32_t y = area.top; y < area.bottom; ++y) {
            uint8_t* row = memory.data() + static_cast<size_t>(y) * desc.pitch;
            // The fill colour is a raw pixel value in this surface's format, a palette index on an
            // 8-bit surface, and is not converted.
            for (int32_t x = area.left; x < area.right; ++x)
                write_pixel(row + static_cast<size_t>(x) * bytes, bytes, fx->fill_colour);
        }
    } else {
        // The flag alone is not enough: without a key set on the source the copy is a plain one.
        const bool keyed = (flags & DDBLT_KEYSRC) != 0 && source->has_source_key;
        const int64_t to_width = to.right - to.left;
        const int64_t to_height = to.bottom - to.top;
        const int64_t from_width = from.right - from.left;
        const int64_t from_height = from.bottom - from.top;
        std::vector<uint8_t> copy; // a surface copied onto itself reads from a snapshot
        const uint8_t* source_memory = source->memory.data();
        if (source == this) {
            copy = memory;
            source_memory = copy.data();
        }
        for (int32_t y = area.top; y < area.bottom; ++y) {
            uint8_t* row = memory.data() + static_cast<size_t>(y) * desc.pitch;
            // With equal widths and no effects or key, a row can be copied in one go. Heights may
            // still differ, and each row picks its source row by proportion: 3 rows on 6 send row
            // 5 to 5 * 3 / 6 = 2.
            if (effects == 0 && !keyed && from_width == to_width) {
                const int64_t sy = from.top + (y - to.top) * from_height / to_height;
                const uint8_t* source_row = source_memory + static_cast<size_t>(sy) * source->desc.pitch;
                // Columns cut off at the left are skipped in the source as well, so clipping does
                // not shift the picture.
                const int64_t sx = from.left + (area.left - to.left);
                std::memcpy(row + area.left * bytes, source_row + sx * bytes,
                            static_cast<size_t>(area.right - area.left) * bytes);
                continue;
            }
            for (int32_t x = area.left; x < area.right; ++x) {
                int64_t p = 0, q = 0, pw = 1, ph = 1;
                blt_source_point(x - to.left, y - to.top, to_width, to_height, effects, &p, &q, &pw, &ph);
                // Takes the nearest source pixel at or before the position: 4 columns on 8 send p
                // = 5 to 5 * 4 / 8 = 2. As p stays below pw, the result stays below from_width and
                // inside the source rectangle. The position comes from the whole destination, not
                // the clipped part.
                const int64_t sx = from.left + p * from_width / pw;
                const int64_t sy = from.top + q * from_height / ph;
                const uint8_t* pixel = source_memory + static_cast<size_t>(sy) * source->desc.pitch +
                                       static_cast<size_t>(sx) * bytes;
                // The key is compared with the raw source pixel; a match leaves the destination
                // pixel as it was.
                if (keyed && read_pixel(pixel, bytes) == source->source_key)
                    continue;
                std::memcpy(row + static_cast<size_t>(x) * bytes, pixel, bytes);
            }
        }
    }
    // The copy is already finished; this only sets how long get_blt_status will report it as
    // running.
    blit_done_at = clock_ms() + host_state().options.blit_ms;
    if (visible())
        owner->present();
    return DD_OK;
}

// Called by blt alone, after both surfaces were settled and the rectangles checked. The scale
// comes from the whole of `to` while just `area` is written, so a clipped picture keeps its
// proportions. Rows are always interpolated here, where an overlay does so on request.
HResult Surface::blt_from_yuy2(const Rect& to, const Rect& area, const Surface& source, const Rect& from) {
    const uint32_t bytes = bytes_per_pixel(desc.pixel_format);
    const Yuy2Stretch stretch(source.memory.data(), source.desc.pitch, from, to.right - to.left,
                              to.bottom - to.top, true);
    for (int32_t y = area.top; y < area.bottom; ++y) {
        uint8_t* row = memory.data() + static_cast<size_t>(y) * desc.pitch;
        for (int32_t x = area.left; x < area.right; ++x)
            write_pixel(row + static_cast<size_t>(x) * bytes, bytes,
                        rgb_pixel(stretch.at(x - to.left, y - to.top), desc.pixel_format));
    }
    blit_done_at = clock_ms() + host_state().options.blit_ms;
    if (visible())
        owner->present();
    return DD_OK;
}

HResult Surface::get_blt_status(uint32_t flags) const {
    if ((flags & (DDGBS_CANBLT | DDGBS_ISBLTDONE)) == 0)
        return DDERR_INVALIDPARAMS;
    if (lost)
        return DDERR_SURFACELOST;
    // The signed difference survives the clock's wrap: an end at 5 seen from 0xFFFFFFFE is 7 ms
    // ahead, where a plain comparison would call it long past.
    return static_cast<int32_t>(blit_done_at - clock_ms()) > 0 ? DDERR_WASSTILLDRAWING : DD_OK;
}

HResult Surface::get_flip_status(uint32_t flags) const {
    if ((flags & (DDGFS_CANFLIP | DDGFS_ISFLIPDONE)) == 0)
        return DDERR_INVALIDPARAMS;
    // The time of the flip is kept on the front page, so a question put to the back buffer is
    // answered from there.
    const Surface* front = chain_front != nullptr ? chain_front : this;
    if (front->back_buffer == nullptr)
        return DDERR_NOTFLIPPABLE;
    if (lost)
        return DDERR_SURFACELOST;
    return static_cast<int32_t>(front->flip_done_at - clock_ms()) > 0 ? DDERR_WASSTILLDRAWING : DD_OK;
}

HResult Surface::page_lock(uint32_t /*flags*/) {
    ++page_lock_count;
    return DD_OK;
}

HResult Surface::page_unlock(uint32_t /*flags*/) {
    // Page locks are only counted, apart from the locks on the pixels, so flip and lock pay no
    // heed to them.
    if (page_lock_count == 0)
        return DDERR_NOTPAGELOCKED;
    --page_lock_count;
    return DD_OK;
}

HResult Surface::is_lost() const {
    return lost ? DDERR_SURFACELOST : DD_OK;
}

HResult Surface::restore() {
    // Lets a set number of restores fail first: at 2, two calls return the chosen result and the
    // third restores.
    if (failing_restores > 0) {
        --failing_restores;
        return failing_restore_result;
    }
    // Either page of a chain restores both. A page that was not lost is passed over and keeps its
    // picture.
    Surface* front = chain_front != nullptr ? chain_front : this;
    for (Surface* page : {front, front->back_buffer}) {
        if (page == nullptr || !page->lost)
            continue;
        // What the pages held is gone; the game redraws.
        page->pending = nullptr;
        std::fill(page->memory.begin(), page->memory.end(), 0);
        ++page->changes;
        page->lost = false;
    }
    return DD_OK;
}

HResult Surface::set_palette(Palette* palette) {
    HResult failure;
    if (take_failure(DisplayCall::SetPalette, &failure))
        return failure;
    if (palette != nullptr && !palette_indexed(desc.pixel_format))
        return DDERR_INVALIDPIXELFORMAT;
    // The new reference is taken before the old one is dropped. If the same palette is set again
    // and this surface holds its last reference, the other order would delete it before it was
    // attached.
    if (palette != nullptr)
        palette->add_ref();
    if (attached_palette != nullptr)
        attached_palette->release();
    attached_palette = palette;
    if (visible())
        owner->present();
    return DD_OK;
}

HResult Surface::get_palette(Palette** out) {
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    if (attached_palette == nullptr)
        return DDERR_NOPALETTEATTACHED;
    // The caller gets its own reference, to be released when done.
    attached_palette->add_ref();
    *out = attached_palette;
    return DD_OK;
}

HResult Surface::set_clipper(Clipper* clipper) {
    // Referenced before the old one is released, for the same reason as in set_palette. A null
    // clipper detaches the present one.
    if (clipper != nullptr)
        clipper->add_ref();
    if (attached_clipper != nullptr)
        attached_clipper->release();
    attached_clipper = clipper;
    return DD_OK;
}

HResult Surface::get_dc(DeviceContext* dc) {
    if (dc == nullptr)
        return DDERR_INVALIDPARAMS;
    if (yuy2())
        return DDERR_UNSUPPORTED; // GDI draws no YUV
    if (lost)
        return DDERR_SURFACELOST;
    settle();
    // The device context counts as a lock, so flip refuses with DDERR_SURFACEBUSY until
    // release_dc. A change is not counted here but in bit_blt and set_pixel, when they write.
    ++lock_count;
    dc->surface = this;
    return DD_OK;
}

HResult Surface::release_dc(DeviceContext dc) {
    // The context must come from this surface. Unlike unlock, giving back the last one presents
    // nothing; bit_blt has done so for itself.
    if (dc.surface != this || lock_count == 0)
        return DDERR_NOTLOCKED;
    --lock_count;
    return DD_OK;
}

bool bit_blt(DeviceContext dest, int x, int y, int width, int height, DeviceContext source, int source_x,
             int source_y, uint32_t operation) {
    Surface* to = dest.surface;
    Surface* from = source.surface;
    // Plain copies are the only operation, and there is no stretching: a single width and height
    // serve both sides.
    if (to == nullptr || from == nullptr || operation != SRCCOPY || width <= 0 || height <= 0)
        return false;
    to->settle();
    from->settle();
    ++to->changes;
    Rect area{x, y, x + width, y + height};
    area =
        intersect(area, {0, 0, static_cast<int32_t>(to->desc.width), static_cast<int32_t>(to->desc.height)});
    Rect window_area;
    if (clip_area(to->attached_clipper, &window_area))
        area = intersect(area, window_area);
    // Keep the source inside its surface too.
    area = intersect(area, {x - source_x, y - source_y, x - source_x + static_cast<int32_t>(from->desc.width),
                            y - source_y + static_cast<int32_t>(from->desc.height)});
    // The source's bounds were applied in destination co-ordinates. With x = 10 and source_x = -5
    // the left edge moves to 15, which reads source column 15 - 10 - 5 = 0. A copy cut away
    // entirely still counts as done.
    if (empty(area))
        return true;
    const PixelFormat& to_format = to->desc.pixel_format;
    const PixelFormat& from_format = from->desc.pixel_format;
    const uint32_t to_bytes = bytes_per_pixel(to_format);
    const uint32_t from_bytes = bytes_per_pixel(from_format);
    // Pixels of the same depth and kind are copied raw. Neither masks nor palettes are compared,
    // so between 8-bit surfaces the indices travel and the colours follow the destination's
    // palette.
    const bool same = to_format.bit_count == from_format.bit_count &&
                      palette_indexed(to_format) == palette_indexed(from_format);
    for (int32_t row = area.top; row < area.bottom; ++row) {
        uint8_t* out = to->memory.data() + static_cast<size_t>(row) * to->desc.pitch;
        const uint8_t* in = from->memory.data() + static_cast<size_t>(row - y + source_y) * from->desc.pitch;
        for (int32_t column = area.left; column < area.right; ++column) {
            const uint8_t* pixel = in + static_cast<size_t>(column - x + source_x) * from_bytes;
            if (same) {
                std::memcpy(out + static_cast<size_t>(column) * to_bytes, pixel, to_bytes);
                continue;
            }
            // Different formats meet at 0x00RRGGBB, for which an indexed source needs its own
            // palette.
            const uint32_t rgb =
                pixel_rgb(read_pixel(pixel, from_bytes), from_format, from->attached_palette);
            write_pixel(out + static_cast<size_t>(column) * to_bytes, to_bytes, rgb_pixel(rgb, to_format));
        }
    }
    if (to->visible())
        to->owner->present();
    return true;
}

namespace {

// Exchanges red and blue and leaves green alone: 0x112233 becomes 0x332211. Applied twice it gives
// back the first value, so it serves in both directions.
uint32_t rgb_to_colorref(uint32_t rgb) {
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

} // namespace

uint8_t nearest_palette_entry(const Palette* palette, uint32_t rgb) {
    if (palette == nullptr)
        return 0;
    uint32_t best = UINT32_MAX;
    uint8_t result = 0;
    for (int i = 0; i < 256; ++i) {
        const PaletteEntry& entry = palette->entries()[i];
        const int dr = static_cast<int>(entry.red) - static_cast<int>((rgb >> 16) & 0xFF);
        const int dg = static_cast<int>(entry.green) - static_cast<int>((rgb >> 8) & 0xFF);
        const int db = static_cast<int>(entry.blue) - static_cast<int>(rgb & 0xFF);
        const auto distance = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
        // Squared distances reach at most 3 * 255 * 255 = 195075, so entry 0 always beats the
        // starting value. The strict comparison keeps the lowest index when several entries are
        // equally near.
        if (distance < best) {
            best = distance;
            result = static_cast<uint8_t>(i);
        }
    }
    return result;
}

uint32_t get_pixel(DeviceContext dc, int x, int y) {
    Surface* surface = dc.surface;
    if (surface == nullptr || x < 0 || y < 0 || x >= static_cast<int>(surface->desc.width) ||
        y >= static_cast<int>(surface->desc.height))
        return CLR_INVALID;
    // Reading a pixel is reading memory, so waiting drawing has to be made first.
    surface->settle();
    const PixelFormat& format = surface->desc.pixel_format;
    const uint32_t bytes = bytes_per_pixel(format);
    const uint8_t* at = surface->memory.data() + static_cast<size_t>(y) * surface->desc.pitch + x * bytes;
    return rgb_to_colorref(pixel_rgb(read_pixel(at, bytes), format, surface->attached_palette));
}

uint32_t set_pixel(DeviceContext dc, int x, int y, uint32_t colour) {
    Surface* surface = dc.surface;
    if (surface == nullptr || x < 0 || y < 0 || x >= static_cast<int>(surface->desc.width) ||
        y >= static_cast<int>(surface->desc.height))
        return CLR_INVALID;
    surface->settle();
    ++surface->changes;
    const PixelFormat& format = surface->desc.pixel_format;
    const uint32_t bytes = bytes_per_pixel(format);
    uint8_t* at = surface->memory.data() + static_cast<size_t>(y) * surface->desc.pitch + x * bytes;
    const uint32_t rgb = rgb_to_colorref(colour); // the same swap turns it back
    const uint32_t pixel = palette_indexed(format) ? nearest_palette_entry(surface->attached_palette, rgb)
                                                   : rgb_pixel(rgb, format);
    write_pixel(at, bytes, pixel);
    // Returns the colour the surface really holds, which can differ from the one asked for. In a
    // 5-bit red field 100 is stored as 12 and comes back as 12 * 255 / 31 = 98.
    return rgb_to_colorref(pixel_rgb(pixel, format, surface->attached_palette));
}

// ---- the display object ----

Display::Display() {
    // The list lets display_activation_changed reach every display when a window gains or loses
    // activation.
    host_state().displays.push_back(this);
}

Display::~Display() {
    auto& displays = host_state().displays;
    displays.erase(std::remove(displays.begin(), displays.end(), this), displays.end());
}

HResult create_display(Display** out) {
    return create_display(nullptr, out);
}

HResult create_display(const Guid* driver, Display** out) {
    HResult failure;
    if (take_failure(DisplayCall::CreateDisplay, &failure))
        return failure;
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    const bool emulation = driver != nullptr && *driver == EMULATION_ONLY_GUID;
    // A null driver, the emulation id and a default-made Guid pass without a lookup; any other id
    // must be among the drivers in the options.
    if (driver != nullptr && !emulation && *driver != Guid{}) {
        const auto& drivers = host_state().options.drivers;
        if (std::none_of(drivers.begin(), drivers.end(),
                         [&](const DriverInfo& info) { return info.guid == *driver; }))
            return DDERR_INVALIDPARAMS;
    }
    auto* display = new Display();
    display->emulation_only = emulation;
    ++host_state().creations;
    *out = display;
    return DD_OK;
}

uint32_t display_creations() {
    return host_state().creations;
}

HResult enumerate_drivers(DriverCallback callback, void* context) {
    if (callback == nullptr)
        return DDERR_INVALIDPARAMS;
    // Works on a copy, so a callback that changes the options does not disturb the loop. The id
    // and strings handed to the callback point into this copy and are valid only during the
    // enumeration.
    const std::vector<DriverInfo> drivers = host_state().options.drivers;
    for (const DriverInfo& info : drivers) {
        // The entry with a default-made id is reported as a null pointer, which create_display
        // accepts in turn.
        const bool primary = info.guid == Guid{};
        if (callback(primary ? nullptr : &info.guid, info.description.c_str(), info.name.c_str(), context) ==
            0)
            break;
    }
    return DD_OK;
}

DisplayCaps default_hardware_caps() {
    DisplayCaps caps;
    // The hardware set has YUY2 blits and overlays keyed on the destination, but no source colour
    // key for blits. The emulation set below is the other way round, so with these defaults
    // create_surface refuses YUY2 to an emulation-only display.
    caps.caps = DDCAPS_BLT | DDCAPS_BLTCOLORFILL | DDCAPS_BLTSTRETCH | DDCAPS_CANBLTSYSMEM |
                DDCAPS_BLTFOURCC | DDCAPS_OVERLAY | DDCAPS_OVERLAYFOURCC | DDCAPS_OVERLAYSTRETCH;
    caps.colour_key_caps = DDCKEYCAPS_DESTOVERLAY;
    caps.surface_caps = DDSCAPS_FLIP | DDSCAPS_PRIMARYSURFACE | DDSCAPS_BACKBUFFER | DDSCAPS_OFFSCREENPLAIN |
                        DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY | DDSCAPS_OVERLAY;
    caps.video_memory_total = 8u << 20;
    return caps;
}

DisplayCaps default_emulation_caps() {
    DisplayCaps caps;
    caps.caps = DDCAPS_BLT | DDCAPS_BLTCOLORFILL | DDCAPS_BLTSTRETCH | DDCAPS_COLORKEY;
    caps.colour_key_caps = DDCKEYCAPS_SRCBLT;
    caps.surface_caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_BACKBUFFER | DDSCAPS_OFFSCREENPLAIN |
                        DDSCAPS_SYSTEMMEMORY | DDSCAPS_FLIP;
    return caps;
}

// Refers to the current options and not to a copy, so changes to them show at the next call.
const DisplayCaps& Display::offered_caps() const {
    const DisplayOptions& options = host_state().options;
    return emulation_only ? options.emulation_caps : options.hardware_caps;
}

PixelFormat Display::current_format() const {
    // A mode that was set comes first, then the depth fixed in the options, where 0 means none,
    // and last the backend's own desktop.
    const uint32_t desktop = host_state().options.desktop_bits;
    return format_for_bits(mode_set       ? mode_bits
                           : desktop != 0 ? desktop
                                          : backend().desktop_bits_per_pixel());
}

HResult Display::set_cooperative_level(WindowHandle window, uint32_t flags) {
    HResult failure;
    if (take_failure(DisplayCall::SetCooperativeLevel, &failure))
        return failure;
    const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
    // The exclusive and fullscreen flags must be given together or not at all, and exclusive use
    // needs an existing window. Without them DDSCL_NORMAL is required.
    if (exclusive != ((flags & DDSCL_FULLSCREEN) != 0) || (exclusive && !is_window(window)) ||
        (!exclusive && (flags & DDSCL_NORMAL) == 0))
        return DDERR_INVALIDPARAMS;
    // A set mode belongs to exclusive use, so leaving that level gives the mode up.
    if (!exclusive && exclusive_level)
        restore_display_mode();
    cooperative_window = window;
    exclusive_level = exclusive;
    backend().set_fullscreen(window, exclusive);
    return DD_OK;
}

HResult Display::flip_to_gdi_surface() {
    if (!exclusive_level)
        return DDERR_NOEXCLUSIVEMODE;
    // With an even number of flips the first page is already in front, and without a back buffer
    // it never left; both count as success. Otherwise one more flip exchanges the pages back.
    if (primary == nullptr || primary->back_buffer == nullptr || !primary->pages_exchanged)
        return DD_OK;
    return primary->flip(nullptr, DDFLIP_WAIT);
}

HResult Display::set_display_mode(uint32_t width, uint32_t height, uint32_t bits_per_pixel,
                                  uint32_t refresh) {
    HResult failure;
    if (take_failure(DisplayCall::SetDisplayMode, &failure))
        return failure;
    if (!exclusive_level)
        return DDERR_NOEXCLUSIVEMODE;
    // Size and depth must match an offered mode exactly. A refresh of 0 accepts any rate.
    const auto& modes = host_state().options.modes;
    const bool offered = std::any_of(modes.begin(), modes.end(), [&](const DisplayMode& mode) {
        return mode.width == width && mode.height == height && mode.bits_per_pixel == bits_per_pixel &&
               (refresh == 0 || mode.refresh == refresh);
    });
    if (!offered)
        return DDERR_INVALIDMODE;
    // The options can put another mode in place of the one asked for, and the call still succeeds,
    // so a caller learns the real mode from get_display_mode. The check above is made on the
    // requested mode, not on this one. A width of 0 means no replacement.
    const DisplayMode instead = host_state().options.set_instead;
    if (instead.width != 0) {
        width = instead.width;
        height = instead.height;
        bits_per_pixel = instead.bits_per_pixel;
    }
    // An exclusive display owns the screen, whether its window was shown or not.
    if (!mode_set)
        backend().show_window(cooperative_window, true);
    // From here on current_format, get_display_mode and new primaries go by the mode rather than
    // the desktop.
    mode_set = true;
    mode_width = width;
    mode_height = height;
    mode_bits = bits_per_pixel;
    // A primary made for another mode does not survive the change.
    if (primary != nullptr)
        primary->lose_chain();
    return DD_OK;
}

HResult Display::restore_display_mode() {
    // The stored size and depth stay behind, but they are not used while this is false.
    mode_set = false;
    return DD_OK;
}

HResult Display::get_display_mode(SurfaceDesc* out) const {
    if (out == nullptr || out->size != SURFACE_DESC_SIZE)
        return DDERR_INVALIDPARAMS;
    *out = SurfaceDesc{};
    out->size = SURFACE_DESC_SIZE;
    out->flags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
    out->width = mode_set ? mode_width : backend().desktop_width();
    out->height = mode_set ? mode_height : backend().desktop_height();
    out->pixel_format = current_format();
    out->pitch = static_cast<int32_t>(out->width * bytes_per_pixel(out->pixel_format));
    return DD_OK;
}

HResult Display::enum_display_modes(uint32_t /*flags*/, const SurfaceDesc* /*filter*/, void* context,
                                    ModeCallback callback) {
    if (callback == nullptr)
        return DDERR_INVALIDPARAMS;
    std::vector<DisplayMode> modes = host_state().options.modes;
    // The late modes are left out of the first enumeration and appended from the second one on.
    // The list is a copy, so the options themselves do not grow.
    if (enumerations++ > 0)
        modes.insert(modes.end(), host_state().options.late_modes.begin(),
                     host_state().options.late_modes.end());
    for (const DisplayMode& mode : modes) {
        SurfaceDesc desc;
        desc.size = SURFACE_DESC_SIZE;
        desc.flags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
        desc.width = mode.width;
        desc.height = mode.height;
        desc.refresh_rate = mode.refresh;
        desc.pixel_format = format_for_bits(mode.bits_per_pixel);
        const auto packed = static_cast<int32_t>(mode.width * bytes_per_pixel(desc.pixel_format));
        const int32_t chain_pitch = host_state().options.flip_chain_pitch;
        // Reports the pitch a flip chain would get: the one in the options if it holds a packed
        // row, otherwise the packed size.
        desc.pitch = chain_pitch >= packed ? chain_pitch : packed;
        // Modes that can flip announce it through the capability bits and the one back buffer that
        // create_surface allows.
        if (mode.flips) {
            desc.caps = DDSCAPS_FLIP | DDSCAPS_COMPLEX;
            desc.back_buffer_count = 1;
        }
        if (callback(desc, context) == DDENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}

HResult Display::create_surface(const SurfaceDesc* request, Surface** out) {
    HResult failure;
    if (take_failure(DisplayCall::CreateSurface, &failure))
        return failure;
    if (request == nullptr || out == nullptr || request->size != SURFACE_DESC_SIZE ||
        (request->flags & DDSD_CAPS) == 0)
        return DDERR_INVALIDPARAMS;
    SurfaceDesc desc;
    desc.caps = request->caps;
    const bool is_primary = (desc.caps & DDSCAPS_PRIMARYSURFACE) != 0;
    const bool chain = (desc.caps & DDSCAPS_FLIP) != 0;
    // A flip chain is always a front page and exactly one back buffer, and the request has to say
    // so in full.
    if (chain && ((desc.caps & DDSCAPS_COMPLEX) == 0 || (request->flags & DDSD_BACKBUFFERCOUNT) == 0 ||
                  request->back_buffer_count != 1))
        return DDERR_INVALIDPARAMS;
    // There is one primary at a time. It takes its size and format from the mode or the desktop,
    // and whatever the request says about them is ignored.
    if (is_primary) {
        if (primary != nullptr)
            return DDERR_PRIMARYSURFACEALREADYEXISTS;
        if (chain && !exclusive_level)
            return DDERR_NOEXCLUSIVEMODE;
        desc.width = mode_set ? mode_width : backend().desktop_width();
        desc.height = mode_set ? mode_height : backend().desktop_height();
        desc.pixel_format = current_format();
    } else {
        // Other surfaces need both sides given, from 1 to 16384.
        if ((request->flags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT) ||
            request->width == 0 || request->height == 0 || request->width > 16384 || request->height > 16384)
            return DDERR_INVALIDPARAMS;
        desc.width = request->width;
        desc.height = request->height;
        desc.pixel_format = current_format();
        const bool fourcc =
            (request->flags & DDSD_PIXELFORMAT) != 0 && (request->pixel_format.flags & DDPF_FOURCC) != 0;
        const bool overlay = (desc.caps & DDSCAPS_OVERLAY) != 0;
        if (fourcc || overlay) {
            // Overlays here are YUY2; YUY2 is made where the card offers it, in pairs of pixels.
            if (!fourcc || request->pixel_format.four_cc != FOURCC_YUY2)
                return DDERR_INVALIDPIXELFORMAT;
            // An overlay needs two capabilities, overlays and YUY2 in them; an ordinary YUY2
            // surface needs YUY2 blits. All the bits must be there, hence the comparison with
            // `needed` rather than with zero.
            const uint32_t needed = overlay ? DDCAPS_OVERLAY | DDCAPS_OVERLAYFOURCC : DDCAPS_BLTFOURCC;
            if ((offered_caps().caps & needed) != needed)
                return DDERR_UNSUPPORTED;
            // Two neighbouring pixels share their chroma, so an odd width would end in half a
            // pair.
            if (desc.width % 2 != 0)
                return DDERR_INVALIDPARAMS;
            desc.pixel_format = PixelFormat{};
            desc.pixel_format.flags = DDPF_FOURCC;
            desc.pixel_format.four_cc = FOURCC_YUY2;
            // Two bytes a pixel on average, which lets bytes_per_pixel give the right pitch for
            // YUY2.
            desc.pixel_format.bit_count = 16;
        } else if ((request->flags & DDSD_PIXELFORMAT) != 0) {
            const uint32_t bits = request->pixel_format.bit_count;
            if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
                return DDERR_INVALIDPIXELFORMAT;
            // The masks are taken over as requested. Without a pixel format in the request the
            // surface keeps the current one set above.
            desc.pixel_format = request->pixel_format;
            desc.pixel_format.size = PIXEL_FORMAT_SIZE;
        }
    }
    // Textures stay in system memory, where the mesh device draws from.
    if ((desc.caps & DDSCAPS_TEXTURE) != 0)
        desc.caps &= ~DDSCAPS_VIDEOMEMORY;
    // A surface that names no kind of memory goes to system memory. It then does not count against
    // video memory in get_caps and, unless it is on the primary chain, survives a loss of
    // activation.
    if ((desc.caps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY)) == 0)
        desc.caps |= DDSCAPS_SYSTEMMEMORY;
    SurfaceDesc front_desc = desc;
    if (chain)
        front_desc.caps |= DDSCAPS_FRONTBUFFER;
    auto* front = new Surface(this, front_desc);
    if (chain) {
        SurfaceDesc back_desc = desc;
        back_desc.caps = (desc.caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER)) | DDSCAPS_BACKBUFFER;
        auto* back = new Surface(this, back_desc);
        // The front page takes over the reference the back buffer was made with. The way back is a
        // plain pointer, since two references to each other would keep both alive for ever.
        front->back_buffer = back;
        back->chain_front = front;
    }
    if (is_primary) {
        // Held without a reference: the caller owns the surface, and its destructor clears this
        // pointer, after which another primary can be made.
        primary = front;
        if (host_state().options.primary_modex)
            front->desc.caps |= DDSCAPS_MODEX;
    }
    *out = front;
    return DD_OK;
}

HResult Display::create_palette(uint32_t caps, const PaletteEntry* entries, Palette** out) {
    HResult failure;
    if (take_failure(DisplayCall::CreatePalette, &failure))
        return failure;
    if (out == nullptr || entries == nullptr || (caps & DDPCAPS_8BIT) == 0)
        return DDERR_INVALIDPARAMS;
    auto* palette = new Palette(this);
    // Fills the whole table, so `entries` must hold a full set of 256 even if the caller uses
    // fewer.
    std::memcpy(palette->table, entries, sizeof palette->table);
    *out = palette;
    return DD_OK;
}

HResult Display::create_clipper(uint32_t /*flags*/, Clipper** out) {
    HResult failure;
    if (take_failure(DisplayCall::CreateClipper, &failure))
        return failure;
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = new Clipper();
    return DD_OK;
}

HResult Display::wait_for_vertical_blank(uint32_t flags) {
    const uint32_t now = clock_ms();
    // A call made during a blank waits for the next one: at 17 ms, when a blank begins, the target
    // is 34.
    uint32_t target = next_blank_ms(now);
    // Blanks last one millisecond, so their end is one later than their beginning.
    if ((flags & DDWAITVB_BLOCKEND) != 0)
        target += 1;
    sleep_ms(target - now);
    return DD_OK;
}

HResult Display::get_vertical_blank_status(int32_t* in_blank) const {
    if (in_blank == nullptr)
        return DDERR_INVALIDPARAMS;
    *in_blank = frame_phase(clock_ms()) < BLANK_PHASE ? 1 : 0;
    return DD_OK;
}

HResult Display::get_scan_line(uint32_t* line) const {
    if (line == nullptr)
        return DDERR_INVALIDPARAMS;
    const uint32_t phase = frame_phase(clock_ms());
    if (phase < BLANK_PHASE)
        return DDERR_VERTICALBLANKINPROGRESS;
    // The phases after the blank are spread over the rows. At 10 ms the phase is 600, and with 480
    // rows the line is 540 * 480 / 940 = 275. The highest phase, below 1000, still gives a line
    // below `rows`.
    const uint32_t rows = mode_set ? mode_height : backend().desktop_height();
    *line = (phase - BLANK_PHASE) * rows / (1000 - BLANK_PHASE);
    return DD_OK;
}

HResult Display::get_caps(DisplayCaps* hardware, DisplayCaps* emulation) const {
    HResult failure;
    if (take_failure(DisplayCall::GetCaps, &failure))
        return failure;
    if (hardware == nullptr && emulation == nullptr)
        return DDERR_INVALIDPARAMS;
    const DisplayOptions& options = host_state().options;
    DisplayCaps shown = emulation_only ? options.emulation_caps : options.hardware_caps;
    // Video memory in use: the pages and surfaces this display keeps there.
    uint64_t used = 0;
    // Adds up the real buffer sizes, pitch included, of this display's surfaces marked as video
    // memory. Both pages of a chain are in the list, so each counts.
    for (const DisplayObject* object : host_state().live) {
        const auto* surface = dynamic_cast<const Surface*>(object);
        if (surface != nullptr && surface->owner == this && (surface->desc.caps & DDSCAPS_VIDEOMEMORY) != 0)
            used += surface->memory.size();
    }
    // Surfaces are made even when they exceed the stated total, so the remainder stops at 0
    // instead of wrapping round.
    shown.video_memory_free =
        static_cast<uint32_t>(used >= shown.video_memory_total ? 0 : shown.video_memory_total - used);
    if (hardware != nullptr)
        *hardware = shown;
    if (emulation != nullptr) {
        *emulation = options.emulation_caps;
        emulation->video_memory_free = emulation->video_memory_total;
    }
    return DD_OK;
}

HResult Display::query_display2(Display** out) {
    HResult failure;
    if (take_failure(DisplayCall::QueryDisplay2, &failure))
        return failure;
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    // The same object answers for the newer interface, with one more reference for the caller to
    // release.
    add_ref();
    *out = this;
    return DD_OK;
}

HResult Display::query_mesh_system(MeshSystem** out) {
    HResult failure;
    if (take_failure(DisplayCall::QueryMeshSystem, &failure))
        return failure;
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = make_mesh_system(this);
    return DD_OK;
}

void window_frame_shown() {
    backend().page_flipped();
}

namespace {

// FNV-1a a word at a time: a summary of every frame must cost little next to making the frame.
uint64_t mix_bytes(uint64_t sum, const uint8_t* bytes, size_t count) {
    size_t i = 0;
    // Whole words first, then the bytes left over. The grouping affects the sum: 12 bytes in one
    // call do not give the same as 6 and 6 in two, so data must be fed in the same portions for
    // sums to be comparable.
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        sum = (sum ^ word) * 0x100000001B3ull;
    }
    for (; i < count; ++i)
        sum = (sum ^ bytes[i]) * 0x100000001B3ull;
    return sum;
}

// Hashes the value's bytes as they lie in memory. It suits types without padding, whose stray
// contents would make equal values differ.
template <typename Value> uint64_t mix_value(uint64_t sum, const Value& value) {
    return mix_bytes(sum, reinterpret_cast<const uint8_t*>(&value), sizeof value);
}

// A page as a picture is made from it: the part `area` of its pixels, through its palette.
struct PageView {
    // Nothing here is owned: the pointers refer to a surface or to the kept page and hold only
    // while those buffers stay in place.
    const uint8_t* memory = nullptr;
    uint32_t width = 0, height = 0;
    int32_t pitch = 0;
    const PixelFormat* format = nullptr;
    const PaletteEntry* palette = nullptr;
    Rect area;
};

// Everything the picture of `page` depends on, so that equal sums mean equal pictures.
uint64_t source_checksum(const PageView& page) {
    const PixelFormat& format = *page.format;
    uint64_t sum = 0xCBF29CE484222325ull;
    const uint32_t shape[] = {format.flags,     format.bit_count, format.red_mask, format.green_mask,
                              format.blue_mask, page.width,       page.height};
    sum = mix_value(sum, shape);
    sum = mix_value(sum, page.area);
    if (palette_indexed(format)) {
        const bool has_palette = page.palette != nullptr;
        sum = mix_value(sum, has_palette);
        if (has_palette)
            sum = mix_bytes(sum, reinterpret_cast<const uint8_t*>(page.palette), 256 * sizeof(PaletteEntry));
    }
    // Just the part of the area that lies on the page is hashed: an area from -10 to 100 on a page
    // 640 wide reads columns 0 to 99. Bytes between the end of a row and the pitch stay out, as
    // they are not in the picture.
    const int32_t left = std::clamp<int32_t>(page.area.left, 0, static_cast<int32_t>(page.width));
    const int32_t right = std::clamp<int32_t>(page.area.right, left, static_cast<int32_t>(page.width));
    const int32_t top = std::clamp<int32_t>(page.area.top, 0, static_cast<int32_t>(page.height));
    const int32_t bottom = std::clamp<int32_t>(page.area.bottom, top, static_cast<int32_t>(page.height));
    const uint32_t bytes = bytes_per_pixel(format);
    for (int32_t y = top; y < bottom; ++y)
        sum = mix_bytes(sum,
                        page.memory + static_cast<size_t>(y) * static_cast<size_t>(page.pitch) +
                            static_cast<size_t>(left) * bytes,
                        static_cast<size_t>(right - left) * bytes);
    return sum;
}

void make_picture(const PageView& page, Frame& frame) {
    const Rect& area = page.area;
    // The frame is as large as the area, even where that reaches beyond the page, so a window
    // partly off the screen keeps its size.
    frame.width = static_cast<uint32_t>(area.right - area.left);
    frame.height = static_cast<uint32_t>(area.bottom - area.top);
    const size_t count = static_cast<size_t>(frame.width) * frame.height;
    const PixelFormat& format = *page.format;
    const bool indexed = palette_indexed(format);
    // Every pixel of the frame is written below, so the buffers are only sized, not cleared.
    frame.rgb.resize(count);
    // Empty for pages without a palette, so the frame itself tells whether indices came with it.
    frame.indices.resize(indexed ? count : 0);
    const PixelConverter convert(format, page.palette);
    const int32_t left = std::clamp<int32_t>(area.left, 0, static_cast<int32_t>(page.width));
    // The right edge is clamped to no less than the left, so an area wholly beside the page gives
    // an empty span and not a negative one.
    const int32_t right = std::clamp<int32_t>(area.right, left, static_cast<int32_t>(page.width));
    for (int32_t y = area.top; y < area.bottom; ++y) {
        uint32_t* out = frame.rgb.data() + static_cast<size_t>(y - area.top) * frame.width;
        uint8_t* out_index = indexed ? frame.indices.data() + (out - frame.rgb.data()) : nullptr;
        // What lies off the page is black (index 0).
        if (y < 0 || y >= static_cast<int32_t>(page.height) || left >= right) {
            std::fill_n(out, frame.width, 0u);
            if (indexed)
                std::fill_n(out_index, frame.width, uint8_t{0});
            continue;
        }
        // A row has up to three parts: black before the page, pixels on it, black after. An area
        // from -10 to 100 gives before = 10, inside = 100 and nothing after.
        const size_t before = static_cast<size_t>(std::min(left, area.right) - area.left);
        const size_t inside = static_cast<size_t>(right - left);
        std::fill_n(out, before, 0u);
        std::fill_n(out + before + inside, frame.width - before - inside, 0u);
        const uint8_t* row = page.memory + static_cast<size_t>(y) * static_cast<size_t>(page.pitch) +
                             static_cast<size_t>(left) * bytes_per_pixel(format);
        convert.row(row, out + before, inside);
        if (indexed) {
            std::fill_n(out_index, before, uint8_t{0});
            std::fill_n(out_index + before + inside, frame.width - before - inside, uint8_t{0});
            const uint32_t bytes = bytes_per_pixel(format);
            for (size_t i = 0; i < inside; ++i)
                out_index[before + i] = row[i * bytes]; // the low byte holds the index
        }
    }
}

} // namespace

void Display::present() {
    // A lost primary has no valid contents, so the last picture stays until the pages are restored
    // and drawn again.
    if (primary == nullptr || primary->lost)
        return;
    Surface& shown = *primary;
    Rect area{0, 0, static_cast<int32_t>(shown.desc.width), static_cast<int32_t>(shown.desc.height)};
    if (!(exclusive_level && mode_set)) {
        // The desktop: only the window's client area is ours to show.
        Rect client;
        // A minimised window, or one without a client rectangle, has nothing to show, so the
        // picture before it stands.
        if (!get_client_rect(cooperative_window, &client) || is_iconic(cooperative_window))
            return;
        Point origin;
        client_to_screen(cooperative_window, &origin);
        area = {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    }
    const PaletteEntry* palette =
        shown.attached_palette != nullptr ? shown.attached_palette->entries() : nullptr;
    // Points into the primary's own buffer. The calls to settle below write into that buffer
    // without replacing it, so the view stays good and sees the finished drawing.
    const PageView page{shown.memory.data(),
                        shown.desc.width,
                        shown.desc.height,
                        shown.desc.pitch,
                        &shown.desc.pixel_format,
                        palette,
                        area};
    Backend& screen = backend();
    const bool overlays = overlays_on_primary();
    const bool checksum = screen.wants_source_checksums();
    // The picture is made here if the backend wants each one or if overlays are on, since the kept
    // page knows nothing of overlays. In the other cases the work is put off.
    if (!screen.makes_every_picture() && !overlays) {
        // Nobody reads this picture now: keep what it is made from, in case it is read before the next.
        DisplayHostState::Unmade& kept = host_state().unmade;
        // The sum is taken from the pixels, so they must be final. Without a sum the drawing can
        // go on waiting.
        if (checksum)
            shown.settle();
        kept.format = shown.desc.pixel_format;
        if (!screen.reads_pictures()) {
            // No picture of this run is ever read: a copy of each would cost more than the rest of the
            // flip. Read all the same, it would be an empty picture, never another one.
            kept.drawing = nullptr;
            kept.memory.clear();
            kept.width = kept.height = 0;
            kept.pitch = 0;
            kept.has_palette = false;
            kept.area = {};
            screen.present_unmade(checksum ? source_checksum(page) : 0);
            return;
        }
        // Shared, not made: the drawing goes on waiting on the primary and can also be made into
        // the copy below. It is null if the page was settled above.
        kept.drawing = shown.pending;
        // A copy, because the page may be drawn on before the picture is read. assign reuses the
        // buffer, so pages of the same size need no new allocation.
        kept.memory.assign(shown.memory.begin(), shown.memory.end());
        kept.width = page.width;
        kept.height = page.height;
        kept.pitch = page.pitch;
        kept.has_palette = palette != nullptr;
        if (palette != nullptr)
            std::copy_n(palette, 256, kept.palette);
        kept.area = area;
        screen.present_unmade(checksum ? source_checksum(page) : 0);
        return;
    }
    // From here the pixels are read, by make_picture and as the overlays' key, so waiting drawing
    // is made now.
    shown.settle();
    Frame& frame = host_state().frame;
    make_picture(page, frame);
    composite_overlays(frame, area);
    frame.source_checksum = 0;
    if (checksum) {
        // Overlays are composited in the picture alone: with them on, the picture is the sum's source.
        frame.source_checksum =
            overlays ? mix_bytes(0xCBF29CE484222325ull, reinterpret_cast<const uint8_t*>(frame.rgb.data()),
                                 frame.rgb.size() * sizeof(uint32_t))
                     : source_checksum(page);
    }
    screen.present(frame);
}

const Frame& make_unmade_picture() {
    // Makes the picture of the last present that was put off. If that one was emptied because no
    // pictures are read, the area is empty and the frame comes out 0 x 0.
    DisplayHostState::Unmade& kept = host_state().unmade;
    if (kept.drawing != nullptr) {
        // The page's drawing clears all of it first: the depth it draws with is its own.
        kept.drawing->make(kept.memory.data(), nullptr);
        // Dropped once it is in the memory, so a second reading does not draw it again.
        kept.drawing = nullptr;
    }
    const PageView page{kept.memory.data(), kept.width,   kept.height,
                        kept.pitch,         &kept.format, kept.has_palette ? kept.palette : nullptr,
                        kept.area};
    // The same frame that present fills, so the reference returned shows this picture only until
    // the next one is made.
    Frame& frame = host_state().frame;
    make_picture(page, frame);
    frame.source_checksum = 0;
    return frame;
}

// Reads `primary` without a check, so it may be called only while there is one; present makes sure
// of that.
bool Display::overlays_on_primary() const {
    for (const DisplayObject* object : host_state().live) {
        const auto* overlay = dynamic_cast<const Surface*>(object);
        // The same conditions select the overlays in composite_overlays. The two must be changed
        // together, because present decides by this answer whether it makes the picture at all.
        if (overlay != nullptr && overlay->owner == this && overlay->overlay.shown && !overlay->lost &&
            overlay->overlay.target == primary->serial && overlay->yuy2())
            return true;
    }
    return false;
}

void Display::composite_overlays(Frame& frame, const Rect& area) const {
    const Surface& shown = *primary;
    const uint32_t bytes = bytes_per_pixel(shown.desc.pixel_format);
    const Rect screen{0, 0, static_cast<int32_t>(shown.desc.width), static_cast<int32_t>(shown.desc.height)};
    for (const DisplayObject* object : host_state().live) {
        const auto* overlay = dynamic_cast<const Surface*>(object);
        if (overlay == nullptr || overlay->owner != this || !overlay->overlay.shown || overlay->lost ||
            overlay->overlay.target != shown.serial || !overlay->yuy2())
            continue;
        const Surface::OverlayPlacement& place = overlay->overlay;
        const Rect to = place.dest;
        // Scaled to the whole destination rectangle; the cut to the visible part comes after it
        // and so does not change the proportions.
        const Yuy2Stretch stretch(overlay->memory.data(), overlay->desc.pitch, place.source,
                                  to.right - to.left, to.bottom - to.top, place.filter_rows);
        // Limited to the page, whose pixels are read for the key, and to the area, which is all
        // the frame holds.
        const Rect visible = intersect(intersect(to, screen), area);
        for (int32_t y = visible.top; y < visible.bottom; ++y) {
            const uint8_t* row = shown.memory.data() + static_cast<size_t>(y) * shown.desc.pitch;
            uint32_t* out = frame.rgb.data() + static_cast<size_t>(y - area.top) * frame.width;
            for (int32_t x = visible.left; x < visible.right; ++x) {
                // A keyed overlay appears where the primary's raw pixel lies within the key range,
                // both ends included, and leaves the picture alone elsewhere. The comparison is on
                // the pixel value, not on the colour it stands for.
                if (place.keyed) {
                    const uint32_t pixel = read_pixel(row + static_cast<size_t>(x) * bytes, bytes);
                    if (pixel < shown.overlay_key_low || pixel > shown.overlay_key_high)
                        continue;
                }
                // The frame starts at the area's corner and the stretch at the destination's, so
                // each has its own offset. Overlays later in the list overwrite earlier ones.
                out[x - area.left] = stretch.at(x - to.left, y - to.top);
            }
        }
    }
}

void Display::activation_changed(WindowHandle window, bool active) {
    // Only an exclusive display whose own window becomes inactive is concerned. Activation brings
    // nothing back: the surfaces stay lost until restore is called on them.
    if (active || !exclusive_level || window != cooperative_window)
        return;
    // The desktop takes the screen back: the pages on it and whatever lay in video memory are gone.
    for (DisplayObject* object : host_state().live) {
        auto* surface = dynamic_cast<Surface*>(object);
        // Losing the primary takes its back buffer along, whichever memory that page is in. Other
        // surfaces are lost only if they are in video memory.
        if (surface != nullptr && surface->owner == this &&
            (surface == primary || (surface->desc.caps & DDSCAPS_VIDEOMEMORY) != 0))
            surface->lose_chain();
    }
}

// ---- options, failures, bookkeeping ----

DisplayOptions& display_options() {
    return host_state().options;
}

// One failure can wait for each kind of call, and setting another replaces it. It lasts until the
// next such call takes it.
void fail_next_call(DisplayCall call, HResult result) {
    const auto index = static_cast<size_t>(call);
    host_state().failure_pending[index] = true;
    host_state().failure_result[index] = result;
}

bool take_failure(DisplayCall call, HResult* result) {
    const auto index = static_cast<size_t>(call);
    if (!host_state().failure_pending[index])
        return false;
    // Cleared as it is handed out, so just one call fails. When nothing is waiting, `*result` is
    // left untouched.
    host_state().failure_pending[index] = false;
    *result = host_state().failure_result[index];
    return true;
}

size_t live_display_objects() {
    return host_state().live.size();
}

void reset_display_host() {
    DisplayHostState& state = host_state();
    // Options, waiting failures and the count of creations go back to their beginnings. Objects
    // still alive stay registered, and the last frame and the kept page stay as they are.
    state.options = DisplayOptions{};
    state.options.modes = default_modes();
    for (bool& pending : state.failure_pending)
        pending = false;
    state.creations = 0;
    mesh_drivers() = default_mesh_drivers();
}

namespace detail {

void display_activation_changed(WindowHandle window, bool active) {
    // Iterates over a copy, so displays that join or leave the list during the calls do not
    // invalidate the loop.
    const std::vector<Display*> displays = host_state().displays;
    for (Display* display : displays)
        display->activation_changed(window, active);
}

} // namespace detail

} // namespace host
