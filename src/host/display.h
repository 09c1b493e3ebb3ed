// The display: a display object bound to a window at a cooperative level, a list of display modes,
// surfaces in memory that stays where it is (a flip chain of two pages, a primary surface, off-screen
// surfaces of any of the game's pixel formats), 256-entry palettes, clippers and a vertical blank paced
// by the host clock. Flag values and result codes are the ones the game's display code tests.
//
// Objects are reference counted: each create or get_attached_surface hands out one reference, release
// gives it back and the object goes at zero. What is visible (the flipped page in exclusive mode, the
// desktop under the window otherwise) is handed to the backend as a Frame whenever it changes: a flip, a
// copy into it, or a palette change, which shows at once without a flip.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/window.h"

namespace host {

using HResult = int32_t;
constexpr HResult hresult(uint32_t value) {
    return static_cast<HResult>(value);
}

inline constexpr HResult DD_OK = 0;
inline constexpr HResult DDERR_GENERIC = hresult(0x80004005);
inline constexpr HResult DDERR_UNSUPPORTED = hresult(0x80004001);
inline constexpr HResult DDERR_INVALIDPARAMS = hresult(0x80070057);
inline constexpr HResult DDERR_OUTOFMEMORY = hresult(0x8007000E);
inline constexpr HResult DDERR_INVALIDMODE = hresult(0x88760082);
inline constexpr HResult DDERR_NOPALETTEATTACHED = hresult(0x887600EF);
inline constexpr HResult DDERR_INVALIDPIXELFORMAT = hresult(0x88760091);
inline constexpr HResult DDERR_INVALIDRECT = hresult(0x88760096);
inline constexpr HResult DDERR_NOEXCLUSIVEMODE = hresult(0x887600E1);
inline constexpr HResult DDERR_NOTFLIPPABLE = hresult(0x887600E6);
inline constexpr HResult DDERR_NOTFOUND = hresult(0x887600FF);
inline constexpr HResult DDERR_PRIMARYSURFACEALREADYEXISTS = hresult(0x88760234);
inline constexpr HResult DDERR_NOTLOCKED = hresult(0x88760248);
inline constexpr HResult DDERR_SURFACEBUSY = hresult(0x887601AE);
inline constexpr HResult DDERR_SURFACELOST = hresult(0x887601C2);
inline constexpr HResult DDERR_WASSTILLDRAWING = hresult(0x8876021C);
inline constexpr HResult DDERR_VERTICALBLANKINPROGRESS = hresult(0x88760219);
inline constexpr HResult DDERR_NOTPAGELOCKED = hresult(0x88760258);
inline constexpr HResult DDERR_NOCOLORKEY = hresult(0x887600D7);
// A surface restored under another display mode than the one it was made for.
inline constexpr HResult DDERR_WRONGMODE = hresult(0x8876024B);
inline constexpr HResult DDERR_NOTAOVERLAYSURFACE = hresult(0x88760244);

// Surface description flags.
inline constexpr uint32_t DDSD_CAPS = 0x1;
inline constexpr uint32_t DDSD_HEIGHT = 0x2;
inline constexpr uint32_t DDSD_WIDTH = 0x4;
inline constexpr uint32_t DDSD_PITCH = 0x8;
inline constexpr uint32_t DDSD_BACKBUFFERCOUNT = 0x20;
inline constexpr uint32_t DDSD_ZBUFFERBITDEPTH = 0x40;
inline constexpr uint32_t DDSD_ALPHABITDEPTH = 0x80;
inline constexpr uint32_t DDSD_REFRESHRATE = 0x40000;
inline constexpr uint32_t DDSD_LPSURFACE = 0x800;
inline constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;

// Surface capabilities.
inline constexpr uint32_t DDSCAPS_BACKBUFFER = 0x4;
inline constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
inline constexpr uint32_t DDSCAPS_FLIP = 0x10;
inline constexpr uint32_t DDSCAPS_FRONTBUFFER = 0x20;
inline constexpr uint32_t DDSCAPS_OFFSCREENPLAIN = 0x40;
inline constexpr uint32_t DDSCAPS_OVERLAY = 0x80;
inline constexpr uint32_t DDSCAPS_PRIMARYSURFACE = 0x200;
inline constexpr uint32_t DDSCAPS_SYSTEMMEMORY = 0x800;
inline constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
inline constexpr uint32_t DDSCAPS_3DDEVICE = 0x2000;
inline constexpr uint32_t DDSCAPS_VIDEOMEMORY = 0x4000;
inline constexpr uint32_t DDSCAPS_ALLOCONLOAD = 0x4000000;

// Pixel format flags.
inline constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
inline constexpr uint32_t DDPF_FOURCC = 0x4;
inline constexpr uint32_t DDPF_PALETTEINDEXED4 = 0x8;
inline constexpr uint32_t DDPF_PALETTEINDEXED8 = 0x20;
inline constexpr uint32_t DDPF_RGB = 0x40;

// Four-character pixel formats; the display offers packed YUV 4:2:2 (bytes Y0, U, Y1, V).
constexpr uint32_t four_cc(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
inline constexpr uint32_t FOURCC_YUY2 = four_cc('Y', 'U', 'Y', '2');

// Colour keys.
inline constexpr uint32_t DDCKEY_DESTOVERLAY = 0x4;
inline constexpr uint32_t DDCKEY_SRCBLT = 0x8;

// Overlays: what update_overlay does, and its effects.
inline constexpr uint32_t DDOVER_DDFX = 0x80000;
inline constexpr uint32_t DDOVER_HIDE = 0x200;
inline constexpr uint32_t DDOVER_KEYDEST = 0x400;
inline constexpr uint32_t DDOVER_SHOW = 0x4000;
inline constexpr uint32_t DDOVERFX_ARITHSTRETCHY = 0x1;

// Capability records: the display's caps word, its colour-key caps and the surface caps it offers.
inline constexpr uint32_t DDCAPS_3D = 0x1;
inline constexpr uint32_t DDCAPS_ALIGNBOUNDARYDEST = 0x2;
inline constexpr uint32_t DDCAPS_BLT = 0x40;
inline constexpr uint32_t DDCAPS_BLTFOURCC = 0x100;
inline constexpr uint32_t DDCAPS_BLTSTRETCH = 0x200;
inline constexpr uint32_t DDCAPS_OVERLAY = 0x800;
inline constexpr uint32_t DDCAPS_OVERLAYFOURCC = 0x2000;
inline constexpr uint32_t DDCAPS_OVERLAYSTRETCH = 0x4000;
inline constexpr uint32_t DDCAPS_VBI = 0x8000;
inline constexpr uint32_t DDCAPS_READSCANLINE = 0x20000;
inline constexpr uint32_t DDCAPS_COLORKEY = 0x400000;
inline constexpr uint32_t DDCAPS_COLORKEYHWASSIST = 0x1000000;
inline constexpr uint32_t DDCAPS_BLTCOLORFILL = 0x4000000;
inline constexpr uint32_t DDCAPS_BANKSWITCHED = 0x8000000;
inline constexpr uint32_t DDCAPS_CANBLTSYSMEM = 0x80000000;
inline constexpr uint32_t DDCKEYCAPS_DESTOVERLAY = 0x4;
inline constexpr uint32_t DDCKEYCAPS_SRCBLT = 0x200;

// Blits: the flags word and the effects of the option record.
inline constexpr uint32_t DDBLT_COLORFILL = 0x400;
inline constexpr uint32_t DDBLT_DDFX = 0x800;
inline constexpr uint32_t DDBLT_KEYSRC = 0x8000;
inline constexpr uint32_t DDBLTFX_MIRRORLEFTRIGHT = 0x2;
inline constexpr uint32_t DDBLTFX_MIRRORUPDOWN = 0x4;
inline constexpr uint32_t DDBLTFX_ROTATE270 = 0x80;
inline constexpr uint32_t DDBLTFX_ROTATE180 = 0x100;
inline constexpr uint32_t DDBLTFX_ROTATE90 = 0x200;

// Blit and flip status questions.
inline constexpr uint32_t DDGBS_CANBLT = 0x1;
inline constexpr uint32_t DDGBS_ISBLTDONE = 0x2;
inline constexpr uint32_t DDGFS_CANFLIP = 0x1;
inline constexpr uint32_t DDGFS_ISFLIPDONE = 0x2;

// Cooperative levels.
inline constexpr uint32_t DDSCL_FULLSCREEN = 0x1;
inline constexpr uint32_t DDSCL_NORMAL = 0x8;
inline constexpr uint32_t DDSCL_EXCLUSIVE = 0x10;

// Palette capabilities.
inline constexpr uint32_t DDPCAPS_8BIT = 0x4;
inline constexpr uint32_t DDPCAPS_ALLOW256 = 0x40;

// Waits and locks.
inline constexpr uint32_t DDFLIP_WAIT = 0x1;
inline constexpr uint32_t DDBLT_WAIT = 0x1000000;
inline constexpr uint32_t DDLOCK_WAIT = 0x1;
inline constexpr uint32_t DDLOCK_READONLY = 0x10;
inline constexpr uint32_t DDWAITVB_BLOCKBEGIN = 0x1;
inline constexpr uint32_t DDWAITVB_BLOCKEND = 0x4;

// Bit depths as a mask.
inline constexpr uint32_t DDBD_1 = 0x4000;
inline constexpr uint32_t DDBD_2 = 0x2000;
inline constexpr uint32_t DDBD_4 = 0x1000;
inline constexpr uint32_t DDBD_8 = 0x800;
inline constexpr uint32_t DDBD_16 = 0x400;
inline constexpr uint32_t DDBD_24 = 0x200;
inline constexpr uint32_t DDBD_32 = 0x100;

// Mode enumeration answers.
inline constexpr HResult DDENUMRET_CANCEL = 0;
inline constexpr HResult DDENUMRET_OK = 1;

// GDI raster operation for bit_blt.
inline constexpr uint32_t SRCCOPY = 0x00CC0020;

inline constexpr uint32_t SURFACE_DESC_SIZE = 108;
inline constexpr uint32_t PIXEL_FORMAT_SIZE = 32;

struct PixelFormat {
    uint32_t size = PIXEL_FORMAT_SIZE;
    uint32_t flags = 0;
    uint32_t four_cc = 0;
    uint32_t bit_count = 0;
    uint32_t red_mask = 0;
    uint32_t green_mask = 0;
    uint32_t blue_mask = 0;
    uint32_t alpha_mask = 0;
};

// A surface description: callers set size to SURFACE_DESC_SIZE before handing it over.
struct SurfaceDesc {
    uint32_t size = 0;
    uint32_t flags = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    int32_t pitch = 0;
    uint32_t back_buffer_count = 0;
    uint32_t refresh_rate = 0;
    uint32_t z_buffer_bit_depth = 0;
    uint32_t alpha_bit_depth = 0;
    void* surface = nullptr;
    PixelFormat pixel_format;
    uint32_t caps = 0;
};

// A display's capabilities as one of its records (hardware or emulation) states them.
struct DisplayCaps {
    uint32_t caps = 0;
    uint32_t colour_key_caps = 0;
    uint32_t surface_caps = 0;
    uint32_t video_memory_total = 0;
    uint32_t video_memory_free = 0;
};

// A blit's option record: the effects (mirrors, rotations) and the colour of a colour fill, in the
// destination's pixel format.
struct BltFx {
    uint32_t effects = 0;
    uint32_t fill_colour = 0;
};

// An overlay's option record: its effects (DDOVERFX_...).
struct OverlayFx {
    uint32_t effects = 0;
};

// Display drivers are named by a 16-byte identifier; the primary driver's is all zero.
using Guid = std::array<uint8_t, 16>;
// The identifier that asks for the emulation layer alone.
inline constexpr Guid EMULATION_ONLY_GUID = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
struct DriverInfo {
    Guid guid{};
    std::string description;
    std::string name;
};

struct PaletteEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t flags = 0;
};

class Display;
struct Frame;
class MeshDevice;
class MeshSystem;
class MeshTexture;
class Surface;

class DisplayObject {
public:
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;
    uint32_t add_ref();
    uint32_t release();
    uint32_t reference_count() const { return references; }

protected:
    DisplayObject();
    virtual ~DisplayObject();

private:
    uint32_t references = 1;
};

class Palette : public DisplayObject {
public:
    HResult get_entries(uint32_t flags, uint32_t first, uint32_t count, PaletteEntry* entries) const;
    HResult set_entries(uint32_t flags, uint32_t first, uint32_t count, const PaletteEntry* entries);
    const PaletteEntry* entries() const { return table; }

private:
    friend class Display;
    explicit Palette(Display* owner);
    ~Palette() override;
    Display* owner;
    PaletteEntry table[256] = {};
};

class Clipper : public DisplayObject {
public:
    HResult set_window(uint32_t flags, WindowHandle window);
    HResult get_window(WindowHandle* window) const;

private:
    friend class Display;
    Clipper() = default;
    WindowHandle window = 0;
};

// A GDI device context on a surface, as get_dc hands it out.
struct DeviceContext {
    Surface* surface = nullptr;
};

// Drawing a 3D device keeps to be made into a page (and its depth surface) only when something reads
// them. It starts by clearing the whole page and depth, so what it makes does not hang on what they held.
class DeferredDrawing {
public:
    virtual ~DeferredDrawing() = default;
    // Draws into the page's memory and the depth surface's; where either is null, into scratch memory.
    virtual void make(uint8_t* colour, uint8_t* depth) const = 0;
};

class Surface : public DisplayObject {
public:
    HResult lock(const Rect* rect, SurfaceDesc* desc, uint32_t flags);
    HResult unlock(void* address);
    HResult get_surface_desc(SurfaceDesc* desc) const;
    HResult get_attached_surface(uint32_t caps, Surface** out);
    HResult flip(Surface* target, uint32_t flags);
    // A null rectangle is the whole surface; sizes that differ are scaled, nearest pixel. DDBLT_COLORFILL
    // fills with the record's colour (no source); DDBLT_DDFX applies its mirrors and rotations;
    // DDBLT_KEYSRC leaves the source's key-coloured pixels out. A YUY2 source goes onto an RGB
    // destination converted from studio range and filtered, as a card's stretch blitter does.
    HResult blt(const Rect* dest_rect, Surface* source, const Rect* source_rect, uint32_t flags,
                const BltFx* fx = nullptr);
    // DD_OK, or DDERR_WASSTILLDRAWING while the last blit into it runs (host clock).
    HResult get_blt_status(uint32_t flags) const;
    // DD_OK once the last flip has shown (at the next vertical blank), else DDERR_WASSTILLDRAWING.
    HResult get_flip_status(uint32_t flags) const;
    // Keeps the surface's memory in place for a device; counted, and unlocks must match.
    HResult page_lock(uint32_t flags);
    HResult page_unlock(uint32_t flags);
    uint32_t page_locks() const { return page_lock_count; }
    HResult is_lost() const;
    HResult restore();
    HResult set_palette(Palette* palette);
    HResult get_palette(Palette** palette);
    HResult set_clipper(Clipper* clipper);
    HResult get_dc(DeviceContext* dc);
    HResult release_dc(DeviceContext dc);
    // The texture interface of a surface made with DDSCAPS_TEXTURE (a new reference).
    HResult query_texture(MeshTexture** out);

    // Tests: the surface loses its memory as it does when another program takes the display, or is
    // busy for the next `count` locks that do not wait.
    void make_lost();
    void make_busy(uint32_t count) { busy_locks = count; }
    // The next `count` restores fail with `result` and leave the surface lost (DDERR_WRONGMODE: the
    // display's mode changed under a surface that needs it).
    void fail_restores(uint32_t count, HResult result = DDERR_SURFACELOST) {
        failing_restores = count;
        failing_restore_result = result;
    }

    // An overlay surface (DDSCAPS_OVERLAY) shown over the primary surface `dest`: DDOVER_SHOW places the
    // source rectangle (null: all of it) stretched over the destination rectangle, in the primary's
    // co-ordinates; DDOVER_KEYDEST shows it only where the primary's pixels match the primary's
    // destination-overlay key; DDOVER_DDFX with DDOVERFX_ARITHSTRETCHY filters the rows it stretches.
    // DDOVER_HIDE takes it off. The host composites shown overlays into every picture it presents.
    HResult update_overlay(const Rect* source_rect, Surface* dest, const Rect* dest_rect, uint32_t flags,
                           const OverlayFx* fx = nullptr);
    bool overlay_shown() const { return overlay.shown; }
    // The destination-overlay key (DDCKEY_DESTOVERLAY): pixel values low to high let an overlay through.
    HResult set_overlay_key(uint32_t flags, uint32_t low, uint32_t high) {
        if ((flags & DDCKEY_DESTOVERLAY) == 0)
            return DDERR_INVALIDPARAMS;
        overlay_key_low = low;
        overlay_key_high = high;
        has_overlay_key = true;
        ++changes;
        if (visible())
            present_owner();
        return DD_OK;
    }

    // The source colour key (DDCKEY_SRCBLT) in the surface's pixel format; textures draw it transparent.
    HResult set_colour_key(uint32_t flags, uint32_t colour) {
        if ((flags & DDCKEY_SRCBLT) == 0)
            return DDERR_INVALIDPARAMS;
        source_key = colour;
        has_source_key = true;
        ++changes;
        return DD_OK;
    }
    HResult get_colour_key(uint32_t flags, uint32_t* colour) const {
        if ((flags & DDCKEY_SRCBLT) == 0 || colour == nullptr)
            return DDERR_INVALIDPARAMS;
        if (!has_source_key)
            return DDERR_NOCOLORKEY;
        *colour = source_key;
        return DD_OK;
    }
    bool has_colour_key() const { return has_source_key; }
    // Tells a copy kept elsewhere (a GPU's texture) whether it is still this surface's picture: the
    // identity is never reused, the revision moves with every change of its pixels (a lock for writing, a
    // blit, a flip, a kept drawing made into it) and of its colour key.
    uint64_t identity() const { return serial; }
    uint32_t revision() const { return changes; }
    uint32_t colour_key() const { return source_key; }

    uint32_t width() const { return desc.width; }
    uint32_t height() const { return desc.height; }
    uint32_t caps() const { return desc.caps; }
    const PixelFormat& pixel_format() const { return desc.pixel_format; }
    int32_t pitch() const { return desc.pitch; }
    const uint8_t* pixels() const {
        const_cast<Surface*>(this)->settle();
        return memory.data();
    }
    Palette* palette() const { return attached_palette; }
    bool locked() const { return lock_count > 0; }
    // The primary, or an overlay shown on it: a change of its memory is presented.
    bool visible() const;

    // A 3D device's kept drawing: the surface's memory (as colour page or as depth) is what it holds once
    // the drawing is made into it. Every read or write of the memory makes it first; a flip moves it with
    // the memory; a newer drawing that clears the whole surface replaces it unmade.
    void defer(std::shared_ptr<const DeferredDrawing> drawing, bool as_depth);
    const DeferredDrawing* deferred() const { return pending.get(); }
    // Makes the kept drawing now, into this surface and the other one it draws into, if that one still
    // waits for it.
    void settle();
    // What a lock for writing does to the surface (and answers), without the lock or the drawing made:
    // for a device that only adds to its kept drawing.
    HResult touch_for_drawing();

private:
    friend class Display;
    friend class MeshDevice;
    friend class MeshTexture;
    friend bool bit_blt(DeviceContext, int, int, int, int, DeviceContext, int, int, uint32_t);
    friend uint32_t get_pixel(DeviceContext, int, int);
    friend uint32_t set_pixel(DeviceContext, int, int, uint32_t);
    Surface(Display* owner, const SurfaceDesc& description);
    ~Surface() override;
    void lose_chain();
    bool yuy2() const;
    void present_owner();
    HResult blt_from_yuy2(const Rect& to, const Rect& area, const Surface& source, const Rect& from);

    Display* owner;
    SurfaceDesc desc;
    std::vector<uint8_t> memory;
    Palette* attached_palette = nullptr;
    Clipper* attached_clipper = nullptr;
    Surface* back_buffer = nullptr; // the chain's next page, held by the front
    Surface* chain_front = nullptr; // for a back buffer: its front
    uint32_t lock_count = 0;
    uint32_t busy_locks = 0;
    uint32_t failing_restores = 0;
    HResult failing_restore_result = DDERR_SURFACELOST;
    uint32_t page_lock_count = 0;
    uint32_t blit_done_at = 0;
    uint32_t flip_done_at = 0;
    bool pages_exchanged = false; // an odd number of flips: the back page's memory is on show
    bool lost = false;
    bool has_source_key = false;
    uint32_t source_key = 0;
    bool has_overlay_key = false;
    uint32_t overlay_key_low = 0;
    uint32_t overlay_key_high = 0;
    struct OverlayPlacement {
        bool shown = false;
        uint64_t target = 0; // the primary's identity
        Rect source{};
        Rect dest{};
        bool keyed = false;
        bool filter_rows = false;
    } overlay;
    uint64_t serial = 0;
    std::shared_ptr<const DeferredDrawing> pending;
    bool pending_depth = false;
    uint32_t changes = 0;
};

// Copies between device contexts, converting palette indices through the source's palette when the
// destination is not palette-indexed; a clipper on the destination limits it to its window.
bool bit_blt(DeviceContext dest, int x, int y, int width, int height, DeviceContext source, int source_x,
             int source_y, uint32_t operation);

// GDI pixel access on a device context, colours as 0x00BBGGRR. Setting a pixel of a palette-indexed
// surface takes the nearest colour of its palette; both answer CLR_INVALID outside the surface.
inline constexpr uint32_t CLR_INVALID = 0xFFFFFFFF;
uint32_t get_pixel(DeviceContext dc, int x, int y);
// The entry of a palette nearest to a colour 0x00RRGGBB; 0 without a palette.
uint8_t nearest_palette_entry(const Palette* palette, uint32_t rgb);
uint32_t set_pixel(DeviceContext dc, int x, int y, uint32_t colour);

class Display : public DisplayObject {
public:
    using ModeCallback = HResult (*)(const SurfaceDesc& mode, void* context);

    HResult set_cooperative_level(WindowHandle window, uint32_t flags);
    // DDERR_SURFACELOST while the primary surface is lost (another program took the screen), else DD_OK.
    HResult test_cooperative_level() const {
        return primary != nullptr && primary->lost ? DDERR_SURFACELOST : DD_OK;
    }
    // Refresh 0 takes the mode's own rate.
    HResult set_display_mode(uint32_t width, uint32_t height, uint32_t bits_per_pixel, uint32_t refresh = 0);
    HResult restore_display_mode();
    HResult get_display_mode(SurfaceDesc* desc) const;
    HResult enum_display_modes(uint32_t flags, const SurfaceDesc* filter, void* context,
                               ModeCallback callback);
    HResult create_surface(const SurfaceDesc* desc, Surface** out);
    HResult create_palette(uint32_t caps, const PaletteEntry* entries, Palette** out);
    HResult create_clipper(uint32_t flags, Clipper** out);
    HResult wait_for_vertical_blank(uint32_t flags);
    // Blanks begin 60 times a second on the host clock and last a millisecond; the beam runs down the
    // mode's rows (and a blank's worth more) in between. The scan line fails during the blank.
    HResult get_vertical_blank_status(int32_t* in_blank) const;
    HResult get_scan_line(uint32_t* line) const;
    // The hardware and emulation records; a display made for the emulation layer reports its records
    // as both.
    HResult get_caps(DisplayCaps* hardware, DisplayCaps* emulation) const;
    // The newer interface of the display (the same object, a new reference).
    HResult query_display2(Display** out);
    // The mesh interface of this display (a new reference).
    HResult query_mesh_system(MeshSystem** out);
    bool is_primary_display() const { return true; }

    bool exclusive() const { return exclusive_level; }
    WindowHandle window() const { return cooperative_window; }
    // Exclusive mode: flips the chain back so that the page the desktop's own drawing goes to (the
    // primary's first page) is on show, for a dialog shown over the game.
    HResult flip_to_gdi_surface();
    // Puts what is visible on the screen, shown overlays composited over it.
    void present();
    // An exclusive display loses its visible pages when its window is deactivated.
    void activation_changed(WindowHandle window, bool active);

private:
    friend class Palette;
    friend class Surface;
    friend HResult create_display(const Guid* driver, Display** out);
    Display();
    ~Display() override;
    PixelFormat current_format() const;
    const DisplayCaps& offered_caps() const;
    void composite_overlays(Frame& frame, const Rect& area) const;
    bool overlays_on_primary() const;

    WindowHandle cooperative_window = 0;
    bool exclusive_level = false;
    bool mode_set = false;
    uint32_t mode_width = 0;
    uint32_t mode_height = 0;
    uint32_t mode_bits = 0;
    uint32_t enumerations = 0;
    bool emulation_only = false;
    Surface* primary = nullptr;
};

// Creates the display object of the default display.
HResult create_display(Display** out);
// Creates it for a driver: null or the primary driver's identifier for the default one,
// EMULATION_ONLY_GUID for the emulation layer; an identifier no driver has gives DDERR_INVALIDPARAMS.
HResult create_display(const Guid* driver, Display** out);
// Display objects created so far (since the last reset).
uint32_t display_creations();
// Calls back once for each display driver; the primary one gets a null identifier. The callback
// answers 0 to stop.
using DriverCallback = int32_t (*)(const Guid* guid, const char* description, const char* name,
                                   void* context);
HResult enumerate_drivers(DriverCallback callback, void* context);

// The display's make-up: the desktop (from the backend), the modes it offers and how the flip chain's
// rows are laid out. Tests change it before the display object is made.
struct DisplayMode {
    uint32_t width;
    uint32_t height;
    uint32_t bits_per_pixel;
    uint32_t refresh = 60;
    bool flips = true;
};
DisplayCaps default_hardware_caps();
DisplayCaps default_emulation_caps();
struct DisplayOptions {
    std::vector<DisplayMode> modes;
    // Bytes per row of the flip chain's pages; 0 packs the rows.
    int32_t flip_chain_pitch = 0;
    // When set, every mode change sets this mode instead (a display that takes a larger mode).
    DisplayMode set_instead{0, 0, 0};
    // Modes that appear from the second enumeration on (a list that grows while it is read).
    std::vector<DisplayMode> late_modes;
    // The primary surface describes itself as a ModeX page.
    bool primary_modex = false;
    // The desktop's bits per pixel; 0 takes the backend's.
    uint32_t desktop_bits = 0;
    // 16-bit modes use 5-5-5 masks (15 real bits).
    bool sixteen_bit_555 = false;
    // The records get_caps reports; the hardware default offers blits, colour fill, stretch,
    // system-memory blits, flipping, YUY2 overlays and YUY2 blits (both stretching, overlays through a
    // destination key), 8 MiB of video memory. Surfaces of a kind the record does not offer are refused.
    DisplayCaps hardware_caps = default_hardware_caps();
    DisplayCaps emulation_caps = default_emulation_caps();
    // The drivers the enumeration reports, the primary one first.
    std::vector<DriverInfo> drivers = {DriverInfo{Guid{}, "Primary display driver", "display"}};
    // How long a blit keeps the blitter busy, in host milliseconds.
    uint32_t blit_ms = 0;
};
inline constexpr uint32_t DDSCAPS_MODEX = 0x200000;
DisplayOptions& display_options();

// Calls that tests make fail once with the given result.
enum class DisplayCall {
    CreateDisplay,
    SetCooperativeLevel,
    SetDisplayMode,
    CreateSurface,
    GetAttachedSurface,
    CreateClipper,
    CreatePalette,
    SetPalette,
    QueryDisplay2,
    GetCaps,
    QueryMeshSystem,
    CreateDevice,
    CreateViewport,
    AddViewport,
    SetViewport,
    Count
};
void fail_next_call(DisplayCall call, HResult result = DDERR_GENERIC);
// True (and forgotten) when a failure is pending for the call.
bool take_failure(DisplayCall call, HResult* result);

// A windowed program shows its frame by a blit of its back page to the primary, not by a flip: this tells
// the host that a whole frame is on the screen, to be paced as a flip is (headless, the virtual clock moves
// on to the next vertical blank; without it a windowed loop would never see time pass).
void window_frame_shown();

// The picture of the last present the backend was told of by `present_unmade`, made now from what that
// present kept of the page (its pixels, palette and area): the picture `present` would have given then.
// A kept 3D drawing on that page is made then.
const Frame& make_unmade_picture();

// How many display and mesh objects are alive, for tests that check that everything was released.
size_t live_display_objects();

// Resets options and pending failures; objects still alive stay alive.
void reset_display_host();

namespace detail {
// The window module reports activation: an exclusive display loses its surfaces when its window does.
void display_activation_changed(WindowHandle window, bool active);
} // namespace detail

} // namespace host
