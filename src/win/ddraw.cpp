/*
 * Runs the DirectDraw side of the display: the interface, the mode list, the primary and back
 * surfaces, locking, the palette and small surface queries. Nearly all of it works on one shared
 * DisplayState, which a null state argument stands for. Set-up goes createddraw,
 * setddrawcooperative, setddrawmode, configwindisplay, because the later steps use the interface,
 * mode list and sizes that the earlier ones stored. Drawing then goes through locksurface, which
 * on success keeps the display's critical section until unlocksurface leaves it. disposewindisplay
 * takes the set-up down again, and resetddraw also puts the shared state back to its starting
 * values.
 */
#include "win/ddraw.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

#include "cmn/abort.h"
#include "cmn/mem.h"
#include "host/backend.h"
#include "host/clock.h"
#include "host/threads.h"
#include "win/grafinit.h"
#include "win/palette.h"
#include "win/threads.h"
#include "win/window.h"

namespace orb::win {
namespace {

constexpr const char* SOURCE = "ddraw.cpp";
// Added to the cooperative level in full screen only, and only while modexallowed is set.
constexpr uint32_t DDSCL_ALLOWMODEX = 0x40;

// The record that own() puts in place of a null state; the queries without a state parameter read
// it directly.
DisplayState state_record;

// What the display needs beyond DisplayState. The mutex guards nothing but the creation of the
// critical section in `lock`; the atomics can be read by the query functions without either.
// locksurface and unlocksurface touch lockstart and lockworks while they hold the display lock, so
// these two are plain fields.
struct Extra {
    std::mutex mutex;
    // Handle of the display's critical section; 0 until displaylock first makes it.
    uint32_t lock = 0;
    std::atomic<int32_t> objects{0};
    std::atomic<uint32_t> caps{0};
    std::atomic<uint32_t> videomemory{0};
    host::Guid driver{};
    // Clock value in milliseconds at the latest lock attempt; unlocksurface measures the holding
    // time from it.
    uint32_t lockstart = 0;
    std::atomic<int32_t> longest{0};
    // Set by a failed locksurface and cleared by the next real unlocksurface, so a lock that
    // succeeds does not clear it until it is given back.
    std::atomic<int32_t> failed{0};
    // Whether the last lock attempt worked. It keeps a run of failures down to one log line and
    // lets the first success afterwards be logged as a recovery.
    int32_t lockworks = 1;
    std::atomic<DisplayChangedHook> changed{nullptr};
};
Extra extra;

// Passes the text as an argument of "%s", so a percent sign in it is printed and not taken as a
// format.
void ddlog(const char* text) {
    cmn::debuglog(&windowtrace, 13, "%s", text);
}
#define DDLOG(...) cmn::debuglog(&windowtrace, 13, __VA_ARGS__)

// Public functions that take a state call this first, so null and the address of the shared record
// mean the same.
DisplayState* own(DisplayState* state) {
    return state != nullptr ? state : &state_record;
}

// Rounds up to whole bytes: 15 bits give (15 + 7) / 8 = 2, and 24 bits give 3.
int32_t bytes_per_pixel(const host::PixelFormat& format) {
    return static_cast<int32_t>((format.bit_count + 7) / 8);
}

// Colour bits really in use. A 16-bit format is told apart by its masks: 0x7C00, 0x03E0 and 0x001F
// together have 15 bits set, while a 5-6-5 format has 16. Other RGB formats report their storage
// size, so a 32-bit pixel counts as 32 even if its masks cover only 24 bits.
int32_t real_bits(const host::PixelFormat& format) {
    if (format.bit_count == 16 || (format.flags & host::DDPF_RGB) == 0)
        return countbits(format.red_mask | format.green_mask | format.blue_mask);
    return static_cast<int32_t>(format.bit_count);
}

// One bit per depth, so that the modes found add up to a small mask: 8-bit, 15-bit and 32-bit
// modes together give 1 | 2 | 16 = 19. An unlisted depth adds nothing. The mask only reaches the
// log.
int32_t depth_mask_bit(int32_t bits, int32_t real) {
    switch (bits) {
    case 8:
        return 1;
    case 16:
        return real == 15 ? 2 : 4;
    case 24:
        return 8;
    case 32:
        return 16;
    default:
        return 0;
    }
}

// The capability flags word from the hardware record.
uint32_t caps_word(const host::DisplayCaps& hal) {
    uint32_t word = 0;
    if ((hal.caps & host::DDCAPS_BANKSWITCHED) != 0)
        word |= DC_BANKSWITCHED;
    if ((hal.caps & host::DDCAPS_VBI) != 0)
        word |= DC_VBI;
    if ((hal.caps & host::DDCAPS_3D) != 0)
        word |= DC_3D;
    // The blit abilities are passed on unless the hardware reports both 3D and a destination
    // alignment boundary. With only one of the two the test still holds and the four blit bits are
    // copied.
    constexpr uint32_t aligned_3d = host::DDCAPS_3D | host::DDCAPS_ALIGNBOUNDARYDEST;
    if ((hal.caps & aligned_3d) != aligned_3d) {
        if ((hal.caps & host::DDCAPS_BLT) != 0)
            word |= DC_BLT;
        if ((hal.caps & host::DDCAPS_BLTCOLORFILL) != 0)
            word |= DC_BLTCOLORFILL;
        if ((hal.caps & host::DDCAPS_BLTSTRETCH) != 0)
            word |= DC_BLTSTRETCH;
        if ((hal.caps & host::DDCAPS_CANBLTSYSMEM) != 0)
            word |= DC_CANBLTSYSMEM;
    }
    // Needs both the general colour-key bit and the source-key blit ability; one without the other
    // does not count.
    if ((hal.caps & host::DDCAPS_COLORKEYHWASSIST) != 0 &&
        (hal.colour_key_caps & host::DDCKEYCAPS_SRCBLT) != 0)
        word |= DC_COLORKEY;
    if ((hal.surface_caps & host::DDSCAPS_FLIP) != 0)
        word |= DC_FLIP;
    return word;
}

// Context of enumerate_mode for its two passes. While `counting` is set only `count` moves; in the
// second pass `count` is also the next free place in the state's mode list.
struct Enumeration {
    DisplayState* state;
    bool counting;
    int32_t count;
    int32_t mask;
};

// Called once per display mode. The first pass just counts, so that the list can be allocated; the
// second writes the entries. `state` must have a list of modecapacity entries before the second
// pass starts.
host::HResult enumerate_mode(const host::SurfaceDesc& desc, void* context) {
    auto* e = static_cast<Enumeration*>(context);
    if (e->counting) {
        ++e->count;
        return host::DDENUMRET_OK;
    }
    DisplayState* state = e->state;
    // The list was sized from the first pass, and a driver may report more modes the second time.
    // Stopping here keeps the write inside the block; the modes stored so far stay valid.
    if (e->count >= state->modecapacity) {
        ddlog("[DDRAW] DirectDraw lied too badly about the number of modes, must abort search.\n");
        return host::DDENUMRET_CANCEL;
    }
    const int32_t bits = static_cast<int32_t>(desc.pixel_format.bit_count);
    const int32_t real = real_bits(desc.pixel_format);
    const bool modex = (desc.caps & host::DDSCAPS_MODEX) != 0;
    const bool flips = (desc.caps & host::DDSCAPS_FLIP) != 0;
    DDLOG("[DDRAW] %c %4dx%4dx%2d(%2d) [%4d] %1d pg %c%c 4cc=%08x\n", ' ', desc.width, desc.height, bits,
          real, desc.pitch, desc.back_buffer_count + 1, modex ? 'X' : 'N', flips ? 'F' : 'D',
          desc.pixel_format.four_cc);
    DisplayMode& mode = state->modes[e->count++];
    // Each entry starts with the card-wide bits from createddraw, so a mode can be judged by its
    // own flags; the Mode X, alpha and z-buffer bits describe this mode alone.
    uint32_t flags = extra.caps.load() | (modex ? MODE_MODEX : 0);
    if ((desc.flags & host::DDSD_ALPHABITDEPTH) != 0)
        flags |= MODE_ALPHA;
    if ((desc.flags & host::DDSD_ZBUFFERBITDEPTH) != 0)
        flags |= MODE_ZBUFFER;
    // A refresh rate the driver did not mark as valid is stored as 0, which setddrawmode passes on
    // as no particular rate. The page count includes the visible page, so one back buffer gives 2.
    mode = DisplayMode{desc.width,
                       desc.height,
                       (desc.flags & host::DDSD_REFRESHRATE) != 0 ? desc.refresh_rate : 0,
                       flags,
                       static_cast<uint16_t>(desc.back_buffer_count + 1),
                       static_cast<uint8_t>(bits),
                       static_cast<uint8_t>(real)};
    e->mask |= depth_mask_bit(bits, real);
    return host::DDENUMRET_OK;
}

// Takes the pointer by reference, so the holder's own field becomes null and a second release does
// nothing.
void release(auto*& object) {
    if (object != nullptr)
        object->release();
    object = nullptr;
}

// Makes the primary surface, with one attached back buffer when `pages` is 2. No size is given,
// since a primary surface has that of the display mode. Returns null on any failure, which lets
// the caller try other capabilities.
host::Surface* create_primary(DisplayState* state, uint32_t caps, int32_t pages) {
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    desc.flags = host::DDSD_CAPS;
    desc.caps = caps;
    if (pages == 2) {
        desc.flags |= host::DDSD_BACKBUFFERCOUNT;
        desc.back_buffer_count = 1;
        desc.caps |= host::DDSCAPS_COMPLEX | host::DDSCAPS_FLIP;
    }
    host::Surface* surface = nullptr;
    if (state->ddraw->create_surface(&desc, &surface) != host::DD_OK)
        return nullptr;
    return surface;
}

// Tries ever weaker requests: the memory asked for, then any memory, then the opposite kind, then
// a single page without flipping. With DDSCAPS_VIDEOMEMORY in `caps`, for example, the third try
// asks for system memory.
host::Surface* primary_with_fallbacks(DisplayState* state, uint32_t caps) {
    constexpr uint32_t memory = host::DDSCAPS_VIDEOMEMORY | host::DDSCAPS_SYSTEMMEMORY;
    ddlog("[DDRAW] trying for requested backsurface\n");
    if (host::Surface* s = create_primary(state, caps, state->pages))
        return s;
    ddlog("[DDRAW] trying for any backsurface\n");
    if (host::Surface* s = create_primary(state, caps & ~memory, state->pages))
        return s;
    ddlog("[DDRAW] trying for other kind of backsurface\n");
    const uint32_t other =
        (caps & host::DDSCAPS_VIDEOMEMORY) != 0 ? host::DDSCAPS_SYSTEMMEMORY : host::DDSCAPS_VIDEOMEMORY;
    if (host::Surface* s = create_primary(state, (caps & ~memory) | other, state->pages))
        return s;
    if (state->pages == 2) {
        ddlog("[DDRAW] trying for nonflipping surface\n");
        // Stored in the state and not just passed on, because configwindisplay reads it
        // afterwards: one page here with two requested makes it build a separate back page.
        state->pages = 1;
        if (host::Surface* s = create_primary(state, caps & ~memory, 1))
            return s;
    }
    return nullptr;
}

// Reads the hook once, so that another thread clearing it between the test and the call cannot
// lead to a call through null.
void notify_changed() {
    if (const DisplayChangedHook hook = extra.changed.load())
        hook();
}

// Full screen, a page larger than the wanted picture is drawn with the picture centred on it.
bool takes_origin(const DisplayState* state, const host::Surface* surface) {
    // The primary takes the origin in a window too, where originx and originy are the window's
    // place on the desktop. A back surface takes it only in full screen, where its contents share
    // the layout of the visible page.
    return surface == state->primary || (state->fullscreen != 0 && surface == state->back);
}

} // namespace

// Read when setddrawcooperative sets the full-screen level, so a later change has no effect until
// that is called again.
std::atomic<int32_t> modexallowed{1};

DisplayState& displaystate() {
    return state_record;
}

// Returns the critical section's handle and makes it on first use. The mutex is held only for that
// check, so two threads asking first at the same time still get one critical section. The caller
// enters and leaves it.
uint32_t displaylock() {
    std::lock_guard lock(extra.mutex);
    if (extra.lock == 0)
        extra.lock = createcritsec();
    return extra.lock;
}

// Returns 0 when no surface is locked, so an abort has nothing to deal with then. When one is
// locked, locksurface has already made the critical section.
uint32_t displaylockforabort() {
    return state_record.lockedsurface.load() != nullptr ? displaylock() : 0;
}

int32_t countbits(uint32_t word) {
    return __builtin_popcount(word);
}

// A null surface has 0 bits.
int32_t surfacerealbits(const host::Surface* surface) {
    return surface != nullptr ? real_bits(surface->pixel_format()) : 0;
}

// ---- set-up (window thread) ----

const char* createddraw(DisplayState* state, uint32_t displayflags) {
    // Returns null on success and otherwise the error text. It tries the chosen driver, then the
    // default one, then emulation; DF_EMULATION goes straight to the last. displaylock is called
    // here for its side effect, so that the critical section exists before drawing starts.
    state = own(state);
    displaylock();
    host::Display* created = nullptr;
    auto create = [&](const host::Guid* driver) {
        // A failed creation must leave `created` null, since the steps below use that to decide
        // whether to try the next driver.
        const host::HResult hr = host::create_display(driver, &created);
        if (hr != host::DD_OK)
            created = nullptr;
        ++extra.objects;
        // The identifier's first word, as the log has always shown it (0 for the default driver).
        uint32_t id = 0;
        if (driver != nullptr)
            std::memcpy(&id, driver->data(), sizeof id);
        // Compares addresses, not contents: only the call that passes this very constant is logged
        // as 2.
        if (driver == &host::EMULATION_ONLY_GUID)
            id = 2;
        DDLOG("[DDRAW] DirectDrawCreate(%x) = 0x%08x, count = %d, err = %d\n", id,
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(created)), extra.objects.load(), hr);
    };
    if ((displayflags & DF_EMULATION) == 0) {
        // A default Guid means that no driver was chosen through setddrawdriver, so the default
        // driver is tried first.
        const host::Guid driver = extra.driver;
        if (driver != host::Guid{}) {
            ddlog("[DDRAW] create specific HAL\n");
            create(&driver);
        }
        if (created == nullptr) {
            ddlog("[DDRAW] create default HAL\n");
            create(nullptr);
        }
    }
    if (created == nullptr) {
        ddlog("[DDRAW] create HEL\n");
        create(&host::EMULATION_ONLY_GUID);
        if (created == nullptr)
            return "FAILED DirectDrawCreate";
    }
    // The work is done through the second interface. The first is released whether or not the
    // query succeeded, because a successful query gives a reference of its own.
    host::Display* second = nullptr;
    const host::HResult query = created->query_display2(&second);
    created->release();
    DDLOG("[DDRAW] Query for DirectDraw2, err = %d\n", query);
    if (query != host::DD_OK || second == nullptr)
        return "FAILED TO ACQUIRE DDRAW2 INTERFACE";
    state->ddraw = second;
    host::DisplayCaps hal, hel;
    const host::HResult caps_err = second->get_caps(&hal, &hel);
    // After a failure the contents cannot be relied on, so both records are cleared; caps_word
    // then yields 0 and no ability is assumed.
    if (caps_err != host::DD_OK)
        hal = hel = host::DisplayCaps{};
    DDLOG("[DDRAW] GetCaps (HAL=%08x, HEL=%08x) (err %d)\n", hal.caps, hel.caps, caps_err);
    extra.caps = caps_word(hal);
    extra.videomemory = hal.video_memory_total;
    return nullptr;
}

// Takes the window over, sets how the display is shared and fills the mode list. createddraw must
// have run, the main window must exist and `fullscreen` must be chosen, since it decides the
// level. Returns null on success and otherwise the error text.
const char* setddrawcooperative(DisplayState* state) {
    state = own(state);
    if (state->ddraw == nullptr)
        return "DIRECTDRAW IS NOT INITIALIZED";
    state->mainwindow = mainwindow();
    if (state->mainwindow == 0)
        return "GDI WINDOW DOES NOT EXIST.";
    uint32_t level;
    if (state->fullscreen != 0) {
        ddlog("[DDRAW] about to set fullscreen cooperative level\n");
        level = host::DDSCL_FULLSCREEN | host::DDSCL_EXCLUSIVE |
                (modexallowed.load() != 0 ? DDSCL_ALLOWMODEX : 0);
    } else {
        ddlog("[DDRAW] about to set windowed cooperative level\n");
        level = host::DDSCL_NORMAL;
    }
    const host::HResult hr = state->ddraw->set_cooperative_level(state->mainwindow, level);
    DDLOG("[DDRAW] have set cooperative level (err = %d)\n", hr);
    if (hr != host::DD_OK)
        return "FAILED TO SetCooperativeLevel";
    ddlog("[DDRAW] Counting DDraw modes: ");
    // First pass, counting only. If it fails the function returns before the old list is freed, so
    // that list stays usable.
    Enumeration e{state, true, 0, 0};
    if (state->ddraw->enum_display_modes(0, nullptr, &e, enumerate_mode) != host::DD_OK)
        return "COULD NOT ENUMERATE DISPLAY MODES";
    DDLOG("%d modes\n", e.count);
    if (state->modes != nullptr)
        cmn::memfree(state->modes);
    // The minimum leaves a non-empty block even if the driver counted no modes, and some room if
    // the second pass reports more than the first.
    state->modecapacity = std::max(e.count, MODE_LIST_MINIMUM);
    state->modes = static_cast<DisplayMode*>(
        cmn::reservememadr("DDRAWMODES", state->modecapacity * static_cast<int32_t>(sizeof(DisplayMode)),
                           static_cast<uint32_t>(state->memclass)));
    // Zero until the second pass is done, so that no stale count goes with the new, unfilled block
    // or with a failed allocation.
    state->modecount = 0;
    if (state->modes == nullptr) {
        state->modecapacity = 0;
        return "FAILED TO ALLOCATE MEMORY FOR MODE LIST";
    }
    e = Enumeration{state, false, 0, 0};
    const host::HResult err = state->ddraw->enum_display_modes(0, nullptr, &e, enumerate_mode);
    DDLOG("[DDRAW] enumdisplaymodes %d modes, defaults %04x, err = %d\n", e.count, e.mask, err);
    // Taken even if the enumeration ended early, so the modes stored before that can still be
    // chosen.
    state->modecount = e.count;
    // Only windowed display needs a clipper. An existing one is kept, and failing to make one is
    // no error: configwindisplay then leaves the primary without it.
    if (state->fullscreen == 0 && state->clipper == nullptr) {
        if (state->ddraw->create_clipper(0, &state->clipper) == host::DD_OK)
            state->clipper->set_window(0, state->mainwindow);
        else
            state->clipper = nullptr;
    }
    return nullptr;
}

// Returns 1 on success, 0 on failure and -1 when exclusive mode is not held. Windowed display
// keeps the desktop's mode and just places the window; full screen switches to list entry `index`,
// or to 640x480 at 16 bits for -1. Sizes, origin and depth are stored for configwindisplay.
int32_t setddrawmode(DisplayState* state, int32_t index) {
    state = own(state);
    DDLOG("[DDRAW] set display mode (%d)\n", index);
    host::SurfaceDesc current;
    current.size = host::SURFACE_DESC_SIZE;
    const host::HResult current_err =
        state->ddraw != nullptr ? state->ddraw->get_display_mode(&current) : host::DDERR_GENERIC;
    DDLOG("[DDRAW] current display mode (err %d) = %d x %d x %d\n", current_err, current.width,
          current.height, current.pixel_format.bit_count);
    if (state->fullscreen == 0) {
        const int32_t screen_w = static_cast<int32_t>(host::backend().desktop_width());
        const int32_t screen_h = static_cast<int32_t>(host::backend().desktop_height());
        const int32_t w = static_cast<int32_t>(state->width), h = static_cast<int32_t>(state->height);
        // An origin below -5000 on either axis means that no place was chosen, and the window is
        // centred. On a 1920x1080 desktop a 640x480 window goes to (1920 - 640) / 2 = 640 and
        // (1080 - 480) / 2 = 300. Smaller negative values are kept as real positions.
        if (state->originx < -5000 || state->originy < -5000) {
            state->originx = (screen_w - w) / 2;
            state->originy = (screen_h - h) / 2;
        }
        movemainwindow(state->originx, state->originy, w, h);
        // A window has to live with the desktop's depth, so the wish is overwritten by what is in
        // use and kept only if the query failed.
        state->depth = current_err == host::DD_OK ? current.pixel_format.bit_count : state->depth;
        state->realbits =
            static_cast<uint8_t>(current_err == host::DD_OK ? real_bits(current.pixel_format)
                                                            : static_cast<int32_t>(state->depth));
        return 1;
    }
    // Also covers the interface for the calls below: the list is filled through it, and
    // disposewindisplay drops both together.
    if (state->modes == nullptr || state->modecount == 0) {
        ddlog("[DDRAW] ddraw modes not initialized\n");
        return 0;
    }
    uint32_t width = 640, height = 480, bits = 16;
    DisplayMode* entry = nullptr;
    if (index == -1) {
        ddlog("[DDRAW] trying for default display mode\n");
    } else {
        // An index outside the list falls back to the first mode instead of failing.
        if (index < 0 || index >= state->modecount)
            index = 0;
        entry = &state->modes[index];
        width = entry->width;
        height = entry->height;
        bits = entry->depth;
        DDLOG("[DDRAW] mode parameters = %d x %d x %d\n", width, height, bits);
    }
    if (state->palette != nullptr) {
        // Blacks the hardware palette out for the switch without touching state->entries. The full
        // dirty range makes the next setwinpalette send the real colours again.
        host::PaletteEntry zero[256] = {};
        state->palette->set_entries(0, 0, 256, zero);
        state->dirtyfirst = 0;
        state->dirtylast = 255;
    }
    ddlog("[DDRAW] calling IDirectDraw2_SetDisplayMode... ");
    const host::HResult hr =
        state->ddraw->set_display_mode(width, height, bits, entry != nullptr ? entry->refresh : 0);
    DDLOG("[DDRAW] IDirectDraw2_SetDisplayMode (err=%d)\n", hr);
    host::SurfaceDesc got;
    got.size = host::SURFACE_DESC_SIZE;
    // Asks what the display really runs at, since the result may differ from the request;
    // everything stored below comes from this answer.
    state->ddraw->get_display_mode(&got);
    // The wanted size is what was asked for; a larger mode centres it.
    const uint32_t wanted_w =
        index == -1 ? 640 : std::min(state->width != 0 ? state->width : width, got.width);
    const uint32_t wanted_h =
        index == -1 ? 480 : std::min(state->height != 0 ? state->height : height, got.height);
    state->width = wanted_w;
    state->height = wanted_h;
    // Half the spare space on either side: 640x480 wanted in an 800x600 mode gives originx = 160 /
    // 2 = 80 and originy = 120 / 2 = 60.
    state->originx = static_cast<int32_t>(got.width - wanted_w) / 2;
    state->originy = static_cast<int32_t>(got.height - wanted_h) / 2;
    state->depth = got.pixel_format.bit_count;
    state->realbits = static_cast<uint8_t>(real_bits(got.pixel_format));
    state->modeindex = std::max(index, 0);
    DDLOG("[DDRAW] setdisplaymode requested %dx%dx%d, and got %dx%dx%d\n", width, height, bits, got.width,
          got.height, got.pixel_format.bit_count);
    // A good result code is not enough, because the rest of the set-up depends on the depth that
    // was asked for.
    if (hr == host::DD_OK && got.pixel_format.bit_count == bits)
        return 1;
    // Checked before the mode is marked, because losing exclusive use of the screen says nothing
    // about the mode itself.
    if (hr == host::DDERR_NOEXCLUSIVEMODE)
        return -1;
    // Leaves a mark in the list so that this mode can be recognised as one that did not work. The
    // built-in default has no entry to mark.
    if (entry != nullptr)
        entry->flags |= MODE_FAILED;
    return 0;
}

// Makes a surface, checks that it can be locked and gives it a colour key; null on failure,
// otherwise the caller releases it. `depth` is used only for the log: no pixel format is
// requested, so the surface follows the display. `backs` counts the back buffers behind the first
// page.
host::Surface* makesurface(DisplayState* state, int32_t width, int32_t height, int32_t depth, int32_t backs,
                           int32_t kind, uint32_t caps, host::Palette* palette) {
    state = own(state);
    if (state->ddraw == nullptr)
        return nullptr;
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    desc.flags = host::DDSD_CAPS;
    desc.caps = caps;
    if (backs > 0) {
        desc.flags |= host::DDSD_BACKBUFFERCOUNT;
        desc.back_buffer_count = static_cast<uint32_t>(backs);
        desc.caps |= host::DDSCAPS_COMPLEX | host::DDSCAPS_FLIP;
    }
    if ((caps & host::DDSCAPS_PRIMARYSURFACE) == 0 && (caps & 0x400) == 0) {
        desc.flags |= host::DDSD_WIDTH | host::DDSD_HEIGHT;
        desc.width = static_cast<uint32_t>(width);
        desc.height = static_cast<uint32_t>(height);
        if (kind > 0) {
            LIBABORT(SOURCE, "makesurface - ALTERNATIVE TEXTURE FORMATS NOT YET SUPPORTED.\n");
            return nullptr;
        }
    }
    DDLOG("[DDRAW] CreateSurface(%dx%dx%d %d pages)\n", width, height, depth, backs + 1);
    host::Surface* surface = nullptr;
    const host::HResult hr = state->ddraw->create_surface(&desc, &surface);
    if (hr != host::DD_OK) {
        DDLOG("[DDRAW] CreateSurface err=%x\n", static_cast<uint32_t>(hr));
        return nullptr;
    }
    ddlog("[DDRAW] Surface created\n");
    // A surface can be created and still refuse access to its memory, so one lock is tried and
    // undone at once. A failure discards the surface, except in Mode X, where it is accepted.
    host::SurfaceDesc locked;
    locked.size = host::SURFACE_DESC_SIZE;
    const host::HResult lock = surface->lock(nullptr, &locked, host::DDLOCK_WAIT);
    if (lock == host::DD_OK) {
        surface->unlock(locked.surface);
    } else if (state->modex.load() == 0) {
        DDLOG("[DDRAW] CreateSurface LOCK failure (%x)\n", static_cast<uint32_t>(lock));
        surface->release();
        return nullptr;
    }
    // 8-bit surfaces keep index 255 transparent, others black.
    const bool eight = surface->pixel_format().bit_count == 8;
    surface->set_colour_key(host::DDCKEY_SRCBLT, eight ? 255 : 0);
    // A palette can only belong to an 8-bit surface, so for other depths the argument is ignored.
    if (eight && palette != nullptr)
        surface->set_palette(palette);
    return surface;
}

// Takes down the windows and surfaces but keeps the interface, palette, clipper and mode list, so
// that configwindisplay can build a new display from them.
void removewindisplay(DisplayState* state) {
    state = own(state);
    // Done first, while the surface and the critical section held for it are still there to be
    // given back.
    if (state->lockedsurface.load() != nullptr)
        unlocksurface(state);
    state->ready = 0;
    // With a library window as back page, backwindow is a block of its own and not the fixed
    // descriptor, so it needs its own disposal.
    if (state->backwindow != nullptr && state->backwindow != backwindowdesc())
        disposewindow(state->backwindow);
    disposevideowindow(displaywindowdesc());
    disposevideowindow(backwindowdesc());
    state->displaywindow = state->backwindow = nullptr;
    // The back page goes before the primary, to whose chain it may be attached.
    release(state->back);
    release(state->primary);
}

// Full take-down, in order of dependence: surfaces and windows, then palette and clipper, then the
// interface. The desktop's mode is restored while the interface still exists.
void disposewindisplay(DisplayState* state) {
    state = own(state);
    removewindisplay(state);
    release(state->palette);
    release(state->clipper);
    if (state->ddraw != nullptr) {
        state->ddraw->restore_display_mode();
        release(state->ddraw);
    }
    if (state->modes != nullptr)
        cmn::memfree(state->modes);
    state->modes = nullptr;
    state->modecount = state->modecapacity = 0;
}

// Builds surfaces and windows from the settings in the state. Returns 1, or 0 with an error text
// in `result`, which stays null if a surface was locked. `requestedpages` is how many pages the
// program wants; `pages` is how many the primary's flip chain has. Two requested with a chain of
// one means a separate back page.
int32_t configwindisplay(DisplayState* state, const char** result) {
    state = own(state);
    *result = nullptr;
    ddlog("[DDRAW] configwindisplay\n");
    if (state->lockedsurface.load() != nullptr) {
        LIBABORT(SOURCE, "initgraphics - CONFIG DISPLAY WHILE SURFACE LOCKED, PLEASE REPORT.\n");
        return 0;
    }
    // Held over the whole rebuild, so no other thread can lock a surface that is being replaced.
    // Each return below leaves it first.
    entercritsec(displaylock());
    // The old display goes before the request is checked, so a refused page count leaves no
    // display behind.
    removewindisplay(state);
    const uint32_t caps = extra.caps.load();
    if (state->requestedpages == 0)
        state->requestedpages = 1;
    if (state->requestedpages > 2) {
        leavecritsec(displaylock());
        *result = "ONLY 1 OR 2 VIDEO PAGES SUPPORTED.";
        return 0;
    }
    state->canflip = (caps & DC_FLIP) != 0 ? 1 : 0;
    state->bankswitched = (caps & DC_BANKSWITCHED) != 0 ? 1 : 0;
    uint32_t primary_caps = host::DDSCAPS_PRIMARYSURFACE;
    // A 3D device overrides the page settings: the back page is not a library window, and the
    // primary is asked for as a chain of two.
    if (state->device3d != 0) {
        primary_caps |= host::DDSCAPS_3DDEVICE | host::DDSCAPS_SYSTEMMEMORY;
        state->libmemback = 0;
        state->sysmemback = 1;
        state->requestedpages = 2;
        state->pages = 2;
    }
    // A back page in library memory counts as one in system memory for the choices below.
    if (state->libmemback != 0)
        state->sysmemback = state->sysmemsecond = 1;
    if (state->pages == 2) {
        // System memory is taken if the card switches banks and cannot flip, or if, without a 3D
        // device, a page was asked for there. Only a chain of two needs the choice; a single
        // primary is left to the driver.
        const bool system = (state->bankswitched != 0 && state->canflip == 0) ||
                            (state->device3d == 0 && (state->sysmemback != 0 || state->sysmemsecond != 0));
        primary_caps |= system ? host::DDSCAPS_SYSTEMMEMORY : host::DDSCAPS_VIDEOMEMORY;
    }
    // A palette is made only for depths up to 8 bits. One that already exists is reloaded from the
    // stored entries instead, because setddrawmode may have blacked it out.
    if (state->palette == nullptr && state->depth <= 8)
        state->ddraw->create_palette(host::DDPCAPS_8BIT | host::DDPCAPS_ALLOW256, state->entries,
                                     &state->palette);
    else if (state->palette != nullptr)
        state->palette->set_entries(0, 0, 256, state->entries);
    // Marks the whole palette as changed, so the next setwinpalette sends all 256 entries.
    state->dirtyfirst = 0;
    state->dirtylast = 255;
    DDLOG("[DDRAW] Requested config: %s, %s\n",
          state->libmemback != 0                               ? "LIBMEM"
          : state->sysmemback != 0 || state->sysmemsecond != 0 ? "DRAM"
                                                               : "VRAM",
          state->pages == 2 && (primary_caps & host::DDSCAPS_VIDEOMEMORY) != 0 ? "pageflip" : "doublebuffer");
    state->primary = primary_with_fallbacks(state, primary_caps);
    // Reached when no primary could be made or when the one made is in Mode X. The page count is
    // set back to two because the fallbacks may have lowered it to one, and the primary is then
    // built anew as a chain.
    if (state->primary == nullptr || (state->primary->caps() & host::DDSCAPS_MODEX) != 0) {
        ddlog("[DDRAW] recreate ModeX primary surface\n");
        state->requestedpages = 2;
        state->pages = 2;
        release(state->primary);
        state->primary = primary_with_fallbacks(state, primary_caps);
        state->modex =
            state->primary != nullptr && (state->primary->caps() & host::DDSCAPS_MODEX) != 0 ? 1 : 0;
    }
    if (state->primary == nullptr) {
        leavecritsec(displaylock());
        *result = "FAILED TO CREATE PRIMARY SURFACE";
        return 0;
    }
    // Keeps blits to the primary, which covers the whole desktop, inside the visible part of the
    // window.
    if (state->fullscreen == 0 && state->clipper != nullptr)
        state->primary->set_clipper(state->clipper);
    if (state->palette != nullptr && state->primary->pixel_format().bit_count == 8)
        state->primary->set_palette(state->palette);
    state->realbits = static_cast<uint8_t>(real_bits(state->primary->pixel_format()));
    // Checked after the fallbacks, so a mode is marked as flipping only if its chain of two was
    // really created.
    if (state->modes != nullptr && state->modeindex < state->modecount && state->fullscreen != 0 &&
        state->pages == 2)
        state->modes[state->modeindex].flags |= MODE_FLIPPING;
    const char* backkind = "V";
    if (state->pages == 2) {
        // The back page of a chain already exists with the primary and is only fetched.
        if (state->primary->get_attached_surface(host::DDSCAPS_BACKBUFFER, &state->back) != host::DD_OK)
            state->back = nullptr;
    } else if (state->libmemback == 0 && state->requestedpages == 2) {
        const int32_t w = static_cast<int32_t>(state->primary->width());
        const int32_t h = static_cast<int32_t>(state->primary->height());
        const int32_t d = static_cast<int32_t>(state->primary->pixel_format().bit_count);
        // Video memory is tried only if no system-memory page was asked for. If that fails, `back`
        // is still null and the next step makes the page in system memory.
        if (state->sysmemback == 0 && state->sysmemsecond == 0) {
            ddlog("[DDRAW] make backbuffer VRAM surface\n");
            state->back =
                makesurface(state, w, h, d, 0, 0, host::DDSCAPS_OFFSCREENPLAIN | host::DDSCAPS_VIDEOMEMORY,
                            state->palette);
        }
        if (state->back == nullptr) {
            ddlog("[DDRAW] make backbuffer DRAM surface\n");
            backkind = "D";
            state->back =
                makesurface(state, w, h, d, 0, 0, host::DDSCAPS_OFFSCREENPLAIN | host::DDSCAPS_SYSTEMMEMORY,
                            state->palette);
        }
    }
    const int32_t width = static_cast<int32_t>(state->width), height = static_cast<int32_t>(state->height);
    const int32_t depth = static_cast<int32_t>(state->primary->pixel_format().bit_count);
    state->depth = static_cast<uint32_t>(depth);
    // Windows tell 15-bit from 16-bit pixels, while the surface reports 16 for both; realbits
    // settles it.
    const int32_t displaydepth = depth == 16 && state->realbits == 15 ? 15 : depth;
    // No pixel address is known yet. locksurface fills it in with each lock, as a surface's memory
    // can only be used while it is locked.
    state->displaywindow =
        makevideowindow(width, height, state->primary->pitch(), displaydepth, -1, nullptr, state->primary);
    if (state->back != nullptr) {
        state->backwindow =
            makevideowindow(width, height, state->back->pitch(), displaydepth, -2, nullptr, state->back);
    } else if (state->requestedpages == 2) {
        // Reached if library memory was asked for or if no back surface could be made, so two
        // requested pages can still be served.
        ddlog("[DDRAW] attempting to use library window\n");
        backkind = "L";
        state->backwindow = createwindowquiet(width, height, displaydepth, state->memclass);
        if (state->backwindow != nullptr) {
            *backwindowdesc() = *state->backwindow;
        }
    }
    DDLOG("[DDRAW] New video mode: %3dx%3dx%2d(%2d) [%4d] %1dpg %c%c%c%c\n", width, height, depth,
          state->realbits, state->primary->pitch(), state->requestedpages,
          state->modex.load() != 0 ? 'X' : ' ', backkind[0], state->sysmemsecond != 0 ? 'B' : ' ',
          state->pages == 2 ? 'F' : ' ');
    // Changes with each successful configuration. `ready` follows once the surfaces and windows
    // are in place.
    ++state->generation;
    state->ready = 1;
    leavecritsec(displaylock());
    // Called after the critical section is left, so the hook does not run inside the lock taken
    // here.
    notify_changed();
    return 1;
}

// ---- lock (any thread) ----

int32_t locksurface(DisplayState* state, host::Surface* surface, WindowDesc* window) {
    // Returns 1 with the surface locked and the critical section held until unlocksurface, or 0
    // with nothing held. A null surface only gives up the current lock and returns 1. `window` may
    // be null; otherwise its pitch and address are set to the locked memory.
    state = own(state);
    host::Surface* locked = state->lockedsurface.load();
    // Asking again for the same surface on the same thread changes nothing: the critical section
    // is not entered twice, so one unlock is enough, and `window` is not updated.
    if (locked != nullptr && locked == surface && state->lockowner.load() == host::current_thread_id())
        return 1;
    if (locked != nullptr)
        unlocksurface(state);
    if (surface == nullptr)
        return 1;
    // Noted now because the reset further down can replace the surfaces, after which the old
    // pointer no longer tells which page was meant.
    const bool was_primary = surface == state->primary;
    entercritsec(displaylock());
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    // The starting value makes the call fail without a lock attempt when a full-screen program is
    // inactive or minimised.
    host::HResult hr = host::DDERR_SURFACELOST;
    const bool away = state->fullscreen != 0 && (iswindowactive() == 0 || host::is_iconic(state->mainwindow));
    if (!away) {
        hr = surface->lock(nullptr, &desc, host::DDLOCK_WAIT);
        if (hr == host::DDERR_SURFACELOST) {
            ddlog("[DDRAW] SURFACE LOST, RESTORING\n");
            surface->restore();
            // Pages tend to be lost together, so the other one is restored as well, before the
            // next flip or blit needs it.
            for (host::Surface* page : {state->primary, state->back})
                if (page != nullptr && page != surface && page->is_lost() != host::DD_OK)
                    page->restore();
            if (surface->is_lost() == host::DD_OK) {
                hr = surface->lock(nullptr, &desc, host::DDLOCK_WAIT);
                DDLOG("[DDRAW] relock = %x\n", static_cast<uint32_t>(hr));
            }
            // Restoring was not enough, so the display is set up again. The critical section is
            // left meanwhile, because configwindisplay enters it and may do so on another thread.
            if (hr != host::DD_OK) {
                ddlog("[DDRAW] restore failed, reiniting\n");
                leavecritsec(displaylock());
                resetdisplaymode();
                entercritsec(displaylock());
                // Picks the new surface for the same role; there may be none, in which case the
                // lock fails.
                surface = was_primary ? state->primary : state->back;
                hr = surface != nullptr ? surface->lock(nullptr, &desc, host::DDLOCK_WAIT)
                                        : host::DDERR_GENERIC;
                DDLOG("[DDRAW] reinit lock = %x\n", static_cast<uint32_t>(hr));
            }
            if (hr == host::DD_OK) {
                if (state->fullscreen != 0 && iswindowactive() == 0)
                    host::set_foreground_window(state->mainwindow);
                // A restored or rebuilt display may have lost its colours. The two palette calls
                // are made inside the log arguments, so removing these log lines would also remove
                // the work.
                if (state->palette != nullptr) {
                    DDLOG("[DDRAW] reset palette entries (%d)\n",
                          state->palette->set_entries(0, 0, 256, state->entries));
                    DDLOG("[DDRAW] reset palette (%d)\n", state->primary != nullptr
                                                              ? state->primary->set_palette(state->palette)
                                                              : host::DD_OK);
                }
                ddlog("[DDRAW] restore done\n");
                notify_changed();
            }
        }
    }
    extra.lockstart = host::clock_ms();
    if (hr != host::DD_OK) {
        // Only the first failure of a run is logged, so a program that keeps trying while
        // minimised does not flood the log.
        if (extra.lockworks != 0)
            DDLOG("[DDRAW] locksurface - FAILED TO LOCK SURFACE (%08x)\n", static_cast<uint32_t>(hr));
        extra.lockworks = 0;
        state->lockedsurface = nullptr;
        state->lockedaddress = nullptr;
        state->lockowner = 0;
        // A failed lock holds nothing, so the caller must not count on an unlock to balance it.
        leavecritsec(displaylock());
        extra.failed = 1;
        return 0;
    }
    if (extra.lockworks == 0)
        ddlog("[DDRAW] locksurface - RESTORED\n");
    extra.lockworks = 1;
    auto* address = static_cast<uint8_t*>(desc.surface);
    // The start of the surface without the origin added: unlock needs this address, and
    // relocksurface compares it.
    state->lockedaddress = address;
    state->lockedbanked = state->bankswitched;
    // The owner is stored before the surface, so a thread that sees the new surface also sees who
    // holds it.
    state->lockowner = host::current_thread_id();
    state->lockedsurface = surface;
    if (window != nullptr) {
        // Moves the address to the picture's top left corner. With origin (80, 60), 2 bytes per
        // pixel and a pitch of 1600 that is 80 * 2 + 60 * 1600 = 96160 bytes.
        if (takes_origin(state, surface))
            address += static_cast<ptrdiff_t>(state->originx) * bytes_per_pixel(desc.pixel_format) +
                       static_cast<ptrdiff_t>(state->originy) * desc.pitch;
        updatevideowindow(window, desc.pitch, address);
    }
    return 1;
}

// Gives the surface back and leaves the critical section that locksurface entered, so it belongs
// on the thread that locked. Does nothing when no surface is locked.
void unlocksurface(DisplayState* state) {
    state = own(state);
    host::Surface* surface = state->lockedsurface.load();
    if (surface == nullptr)
        return;
    surface->unlock(state->lockedaddress);
    state->lockedsurface = nullptr;
    state->lockedaddress = nullptr;
    state->lockowner = 0;
    // The difference stays right when the 32-bit clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms. It
    // is compared and stored before the lock is left, so two holders cannot overwrite each other's
    // maximum.
    const int32_t held = static_cast<int32_t>(host::clock_ms() - extra.lockstart);
    if (held > extra.longest.load())
        extra.longest = held;
    leavecritsec(displaylock());
    extra.failed = 0;
}

// Gives the lock up for a moment and takes it again, so other threads get a turn during long
// drawing. Returns 1 if drawing can go on with the same addresses or if nothing was locked, and 0
// with the surface unlocked otherwise.
int32_t relocksurface(DisplayState* state) {
    state = own(state);
    host::Surface* surface = state->lockedsurface.load();
    if (surface == nullptr)
        return 1;
    uint8_t* address = state->lockedaddress;
    unlocksurface(state);
    if (locksurface(state, surface, nullptr) == 0) {
        // Without the surface, drawing is led to the fallback window, if there is one, so that it
        // does not go on into memory that is no longer locked.
        WindowDesc* fallback = fallbackwindow();
        if (fallback != nullptr)
            activatewindow(fallback);
        cmn::debuglog(&windowtrace, 13, "relocksurface failed\n");
        return 0;
    }
    // Row addresses worked out earlier hold only if the surface came back at the same place. No
    // window is passed to the lock above, so a moved surface is given up instead of being used
    // through old addresses.
    if (state->lockedaddress == address)
        return 1;
    unlocksurface(state);
    return 0;
}

// Tests whether a surface can be locked, restoring it first if it is lost. It records nothing in
// the state and does not enter the critical section.
int32_t probesurface(DisplayState* state, host::Surface* surface) {
    state = own(state);
    if (surface == nullptr)
        return 0;
    if (surface->is_lost() != host::DD_OK)
        surface->restore();
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    if (surface->lock(nullptr, &desc, host::DDLOCK_WAIT) != host::DD_OK)
        return 0;
    surface->unlock(desc.surface);
    return 1;
}

// Needs both tests: another thread may be the one holding the surface.
int32_t issurfacelockedbyme() {
    return state_record.lockedsurface.load() != nullptr &&
                   state_record.lockowner.load() == host::current_thread_id()
               ? 1
               : 0;
}

// Sends the changed part of the stored entries to the palette. Not allowed while a surface is
// locked, and without effect above 8 bits or without a palette.
void setwinpalette(DisplayState* state) {
    state = own(state);
    if (state->lockedsurface.load() != nullptr) {
        LIBABORT(SOURCE, "setwinpalette - SURFACE MAY NOT BE LOCKED DURING SETPALETTE.\n");
        return;
    }
    if (state->palette == nullptr || state->depth > 8)
        return;
    ddlog("[DDRAW] setwinpalette\n");
    // An empty range is stored as first 256 and last -1, which fails this test. A range of 16 to
    // 31 sends 31 - 16 + 1 = 16 entries.
    if (state->dirtylast >= static_cast<int16_t>(state->dirtyfirst)) {
        const uint32_t first = state->dirtyfirst;
        const uint32_t count = static_cast<uint32_t>(state->dirtylast) - first + 1;
        const host::HResult hr = state->palette->set_entries(0, first, count, state->entries + first);
        DDLOG("[DDRAW] set entries (%d, %d); err=%d\n", first, count, hr);
    }
    // In a window the system may keep some colours for itself, so the entries are read back to
    // match what the palette really holds.
    if (state->fullscreen == 0)
        state->palette->get_entries(0, 0, 256, state->entries);
    state->dirtyfirst = 256;
    state->dirtylast = -1;
}

// `words` must have room for 256 values. Each is opaque ARGB: red 255, green 128, blue 0 gives
// 0xFFFF8000. Without a palette all are 0, which the alpha byte sets apart from real black.
void getddrawpalette(DisplayState* state, uint32_t* words) {
    state = own(state);
    host::PaletteEntry entries[256] = {};
    if (state->palette != nullptr)
        state->palette->get_entries(0, 0, 256, entries);
    for (int i = 0; i < 256; ++i)
        words[i] = state->palette != nullptr ? 0xFF000000u | uint32_t{entries[i].red} << 16 |
                                                   uint32_t{entries[i].green} << 8 | entries[i].blue
                                             : 0;
}

// ---- small queries ----

int32_t flipdisplay(int32_t wait) {
    // Flips only a real chain of two; a separate back page returns 0 and has to be copied instead.
    // Without `wait`, a flip still in progress makes this one fail.
    DisplayState& state = state_record;
    if (state.primary == nullptr || state.pages != 2)
        return 0;
    return state.primary->flip(nullptr, wait != 0 ? host::DDFLIP_WAIT : 0) == host::DD_OK ? 1 : 0;
}

// `which` 2 waits for the end of the blank; any other value waits for its start.
int32_t waitverticalblank(int32_t which) {
    if (state_record.ddraw == nullptr)
        return 0;
    return state_record.ddraw->wait_for_vertical_blank(which == 2 ? host::DDWAITVB_BLOCKEND
                                                                  : host::DDWAITVB_BLOCKBEGIN) == host::DD_OK;
}

// 1 when the last flip is done, 0 while it is still going on, -1 for an error or no primary, so a
// waiting loop can stop on errors.
int32_t flipstatus() {
    const DisplayState& state = state_record;
    if (state.primary == nullptr)
        return -1;
    const host::HResult hr = state.primary->get_flip_status(host::DDGFS_ISFLIPDONE);
    return hr == host::DD_OK ? 1 : hr == host::DDERR_WASSTILLDRAWING ? 0 : -1;
}

// Uses -1 for failure because 0 is a valid line.
int32_t getscanline() {
    uint32_t line = 0;
    if (state_record.ddraw == nullptr || state_record.ddraw->get_scan_line(&line) != host::DD_OK)
        return -1;
    return static_cast<int32_t>(line);
}

int32_t verticalblankstatus() {
    int32_t in_blank = 0;
    if (state_record.ddraw == nullptr ||
        state_record.ddraw->get_vertical_blank_status(&in_blank) != host::DD_OK)
        return -1;
    return in_blank != 0 ? 1 : 0;
}

// `colour` is a raw pixel value in the surface's own format, not ARGB. The blit waits for a busy
// blitter instead of failing.
int32_t colourfill(host::Surface* surface, const host::Rect* rect, uint32_t colour) {
    if (surface == nullptr)
        return 0;
    host::BltFx fx;
    fx.fill_colour = colour;
    return surface->blt(rect, nullptr, nullptr, host::DDBLT_COLORFILL | host::DDBLT_WAIT, &fx) == host::DD_OK;
}

int32_t blitsurface(host::Surface* dest, const host::Rect* destrect, host::Surface* source,
                    const host::Rect* sourcerect, uint32_t options) {
    if (dest == nullptr || source == nullptr)
        return 0;
    static constexpr uint32_t turns[4] = {0, host::DDBLTFX_ROTATE90, host::DDBLTFX_ROTATE180,
                                          host::DDBLTFX_ROTATE270};
    host::BltFx fx;
    // The low option bits index the table, so the mask must not let through more than 3.
    fx.effects = turns[options & BLIT_ROTATE_MASK];
    if ((options & BLIT_MIRROR_LEFTRIGHT) != 0)
        fx.effects |= host::DDBLTFX_MIRRORLEFTRIGHT;
    if ((options & BLIT_MIRROR_UPDOWN) != 0)
        fx.effects |= host::DDBLTFX_MIRRORUPDOWN;
    uint32_t flags = host::DDBLT_WAIT;
    // The effects field is used only if this flag is set, so a plain copy goes without it and does
    // not ask the driver for mirroring or turning.
    if (fx.effects != 0)
        flags |= host::DDBLT_DDFX;
    // Leaves out source pixels that match the source's colour key, which makesurface sets to 255
    // for 8-bit surfaces and to 0 for others.
    if ((options & BLIT_SOURCE_KEY) != 0)
        flags |= host::DDBLT_KEYSRC;
    return dest->blt(destrect, source, sourcerect, flags, &fx) == host::DD_OK;
}

// Same three results as flipstatus: 1 done, 0 still drawing, -1 error or null surface.
int32_t blitstatus(host::Surface* surface) {
    if (surface == nullptr)
        return -1;
    const host::HResult hr = surface->get_blt_status(host::DDGBS_ISBLTDONE);
    return hr == host::DD_OK ? 1 : hr == host::DDERR_WASSTILLDRAWING ? 0 : -1;
}

int32_t pagelocksurface(host::Surface* surface) {
    return surface != nullptr && surface->page_lock(0) == host::DD_OK ? 1 : 0;
}

int32_t pageunlocksurface(host::Surface* surface) {
    return surface != nullptr && surface->page_unlock(0) == host::DD_OK ? 1 : 0;
}

// Only stores the choice; the next createddraw uses it. Null goes back to the default driver.
void setddrawdriver(const host::Guid* guid) {
    extra.driver = guid != nullptr ? *guid : host::Guid{};
}

int32_t enumddrawdrivers(host::DriverCallback callback, void* context) {
    return host::enumerate_drivers(callback, context) == host::DD_OK ? 1 : 0;
}

uint32_t ddrawvideomemory() {
    return extra.videomemory.load();
}

host::Surface* attachedsurface(host::Surface* surface, Attached kind) {
    if (surface == nullptr)
        return nullptr;
    // The host's chains hold back buffers only; alpha and z-buffer surfaces are never attached.
    if (kind != Attached::Back)
        return nullptr;
    host::Surface* found = nullptr;
    return surface->get_attached_surface(host::DDSCAPS_BACKBUFFER, &found) == host::DD_OK ? found : nullptr;
}

int32_t surfacewidth(const host::Surface* surface) {
    return surface != nullptr ? static_cast<int32_t>(surface->width()) : 0;
}

int32_t surfaceheight(const host::Surface* surface) {
    return surface != nullptr ? static_cast<int32_t>(surface->height()) : 0;
}

int32_t surfacepitch(const host::Surface* surface) {
    return surface != nullptr ? surface->pitch() : 0;
}

const uint8_t* surfaceaddress(const host::Surface* surface) {
    return surface != nullptr ? surface->pixels() : nullptr;
}

int32_t surfacelost(const host::Surface* surface) {
    return surface != nullptr && surface->is_lost() != host::DD_OK ? 1 : 0;
}

// On failure returns 0 and leaves both outputs as they were.
int32_t mainclientsize(int32_t* width, int32_t* height) {
    host::Rect client;
    if (mainwindow() == 0 || !host::get_client_rect(mainwindow(), &client))
        return 0;
    *width = client.right - client.left;
    *height = client.bottom - client.top;
    return 1;
}

void showmainwindow(int32_t show) {
    if (mainwindow() != 0)
        host::show_window(mainwindow(), show != 0 ? host::SW_SHOW : host::SW_HIDE);
}

void foregroundmainwindow() {
    if (mainwindow() != 0)
        host::set_foreground_window(mainwindow());
}

host::Display* ddrawinterface() {
    return state_record.ddraw;
}

// Turns picture coordinates into those of the primary surface. Points on other surfaces, or with
// no surface, stay unchanged.
void addwindoworigin(const host::Surface* surface, host::Point* point) {
    if (surface == nullptr || surface != state_record.primary)
        return;
    point->x += state_record.originx;
    point->y += state_record.originy;
}

// Shifts both edges on each axis by the same amount, so the rectangle keeps its size.
void addwindoworigin(const host::Surface* surface, host::Rect* rect) {
    if (surface == nullptr || surface != state_record.primary)
        return;
    rect->left += state_record.originx;
    rect->right += state_record.originx;
    rect->top += state_record.originy;
    rect->bottom += state_record.originy;
}

host::WindowHandle getmainwindow() {
    return mainwindow();
}

int32_t ddrawobjectcount() {
    return extra.objects.load();
}

uint32_t ddrawcaps() {
    return extra.caps.load();
}

// Longest time in milliseconds that a surface was held, measured in unlocksurface; a lock still
// held is not counted yet.
int32_t locklongest() {
    return extra.longest.load();
}

int32_t lockfailed() {
    return extra.failed.load();
}

void setdisplaychangedhook(DisplayChangedHook hook) {
    extra.changed = hook;
}

// Returns the shared state to its starting values so that set-up can begin again with createddraw.
// The critical section in extra.lock is kept, since displaylock would otherwise make a second one.
void resetddraw() {
    // Must come first: it releases the objects through the pointers and reads fields that are
    // cleared below.
    disposewindisplay(&state_record);
    DisplayState& s = state_record;
    s.clipper = nullptr;
    s.modeindex = 0;
    s.width = s.height = s.depth = 0;
    s.memclass = 0;
    std::fill(std::begin(s.entries), std::end(s.entries), host::PaletteEntry{});
    // The empty range, so setwinpalette sends nothing until an entry changes.
    s.dirtyfirst = 256;
    s.dirtylast = -1;
    s.sysmemsecond = s.sysmemback = s.libmemback = 0;
    s.requestedpages = 2;
    s.mainwindow = 0;
    s.originx = s.originy = 0;
    s.realbits = s.fullscreen = s.device3d = 0;
    s.modex = 0;
    s.canflip = s.bankswitched = s.pages = 0;
    s.ready = 0;
    extra.objects = 0;
    extra.caps = 0;
    extra.videomemory = 0;
    extra.driver = host::Guid{};
    extra.longest = 0;
    extra.failed = 0;
    extra.lockworks = 1;
    extra.changed = nullptr;
    modexallowed = 1;
}

} // namespace orb::win
