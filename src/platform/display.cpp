/*
 * Sets up DirectDraw and Direct3D for the game window and gives the rest of the program its
 * surfaces, locks, copies, page flips and palette uploads. initialise_windows has to succeed
 * first: it fills the shared display_state and mesh_display, which most other functions here then
 * read without checking. A picture is drawn into the back surface between a lock and its unlock,
 * and flip_screen then brings it to the front. Set-up failures release everything and return 0,
 * while failures in later surface, flip and palette calls go to the fatal error handler with a
 * code for each kind of call.
 */
#include "platform/display.h"

#include <algorithm>
#include <cstring>

#include "base/fatal.h"
#include "base/heap.h"
#include "base/program.h"
#include "gfx2d/screen.h"
#include "host/backend.h"
#include "host/process.h"
#include "platform/hardware_display.h"
#include "platform/mesh_device.h"
#include "platform/pump.h"

namespace orb::platform {
namespace {

// Used wherever a caller names no memory of its own: plain surfaces in system memory, which the
// processor can read and write directly.
constexpr uint32_t OFFSCREEN_SYSTEM = host::DDSCAPS_OFFSCREENPLAIN | host::DDSCAPS_SYSTEMMEMORY;
// Tells DirectDraw which members of the description are filled in. A member whose flag is missing
// is ignored, however it is set.
constexpr uint32_t SURFACE_FLAGS = host::DDSD_CAPS | host::DDSD_HEIGHT | host::DDSD_WIDTH;

// DirectDraw checks the size member before it accepts a description, so every description here
// starts from this function, including those that a lock is about to fill.
host::SurfaceDesc blank_desc() {
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    return desc;
}

// Keeps the bit pattern of the signed result, so a failure code with its top bit set reaches the
// error report unchanged.
uint32_t to_sub_code(host::HResult result) {
    return static_cast<uint32_t>(result);
}

// Creates a surface, then locks and unlocks it (no wait) to learn where its memory is.
uint8_t* make_surface(host::Surface** out, const host::SurfaceDesc& desc) {
    const host::HResult created = display_state.direct_draw->create_surface(&desc, out);
    if (created != host::DD_OK)
        base::fatal_error_detail(220, to_sub_code(created), "create_surface", 0);
    // The creation call does not give an address; only a lock fills in the surface pointer, so a
    // fresh description is locked and unlocked at once. The flags are 0, so a busy surface is an
    // error here and is not waited for.
    host::SurfaceDesc locked = blank_desc();
    const host::HResult lock = (*out)->lock(nullptr, &locked, 0);
    if (lock != host::DD_OK)
        base::fatal_error_detail(222, to_sub_code(lock), "create_surface", 0);
    const host::HResult unlock = (*out)->unlock(locked.surface);
    if (unlock != host::DD_OK)
        base::fatal_error_detail(221, to_sub_code(unlock), "create_surface", 0);
    return static_cast<uint8_t*>(locked.surface);
}

// Starts from an empty format so that nothing from an earlier use remains. Palette formats pass 0
// for the three masks, since their pixels are indexes and not colour bits.
void set_format(host::PixelFormat& format, uint32_t flags, uint32_t bits, uint32_t red, uint32_t green,
                uint32_t blue) {
    format = host::PixelFormat{};
    format.flags = flags;
    format.bit_count = bits;
    format.red_mask = red;
    format.green_mask = green;
    format.blue_mask = blue;
}

// Takes the pointer by reference and clears it, so releasing the same member twice does nothing
// the second time. The tear-down and the repeated set-up both rely on this.
template <typename T> void release_reference(T*& object) {
    if (object != nullptr)
        object->release();
    object = nullptr;
}

// A set-up call failed: nothing made so far is kept.
int abandon_set_up() {
    // release_display_objects leaves the viewport alone, so it is released separately here. The 0
    // returned is the failure value of initialise_windows, which lets each failed step end with a
    // single return.
    release_display_objects();
    if (platform::mesh_display.viewport != nullptr) {
        platform::mesh_display.viewport->release();
        platform::mesh_display.viewport = nullptr;
    }
    return 0;
}

// 0 selects the back surface and every other number the front one. The result is null before
// set-up, which lock_surface and unlock_surface check for.
host::Surface* surface_of(int which) {
    return which == 0 ? display_state.back_surface : display_state.front_surface;
}

} // namespace

DisplayState display_state;

// Overwrites the pointers without releasing what they refer to, so release_display_objects has to
// run first if any objects are still held.
void reset_display_objects() {
    display_state = DisplayState{};
}

// Returns 1 when the display is ready and 0 after a failure. The steps depend on each other: the
// display object comes first, then the driver and mode choice, the cooperative level, the
// surfaces, the palette and finally the 3D view, which draws into the back surface.
int initialise_windows(WindowHandle window, InstanceHandle /*instance*/, int show_command, int param_a,
                       int param_b) {
    DisplayState& display = display_state;
    platform::MeshDisplayState& mesh = platform::mesh_display;
    platform::reset_display_state(window, param_a, param_b);
    set_main_window(window);
    host::show_window(window, show_command);
    host::update_window(window);
    const bool exclusive = base::switches.exclusive_mode != 0;
    // A windowed program cannot flip the real screen, so the switch itself is turned off. This
    // also guarantees that the windowed path below creates a primary surface, which the clipper
    // code uses without a null check.
    if (!exclusive)
        base::switches.flip_pages = 0;
    if (host::create_display(&display.direct_draw) != host::DD_OK)
        return abandon_set_up();
    if (platform::enumerate_display_modes() == 0)
        return abandon_set_up();
    // Both values are passed by address. The driver starts as a request to choose, and is used
    // further down as an index into the driver table.
    int32_t driver = platform::CHOOSE_FOR_ME;
    int32_t mode = exclusive ? mesh.mode_index : platform::DESKTOP_MODE;
    if (platform::init_direct3d(&mesh.d3d, &driver, &mode) == 0)
        return abandon_set_up();

    // Exclusive mode has to be granted before the display mode may be changed. A windowed start
    // keeps the desktop's mode and asks only for normal cooperation.
    if (exclusive) {
        if (display.direct_draw->set_cooperative_level(window, host::DDSCL_EXCLUSIVE |
                                                                   host::DDSCL_FULLSCREEN) != host::DD_OK)
            return abandon_set_up();
        mesh.display_width = static_cast<uint32_t>(mesh.mode.width);
        mesh.display_height = static_cast<uint32_t>(mesh.mode.height);
        if (display.direct_draw->set_display_mode(mesh.display_width, mesh.display_height,
                                                  static_cast<uint32_t>(mesh.mode.bits_per_pixel)) !=
            host::DD_OK)
            return abandon_set_up();
    } else if (display.direct_draw->set_cooperative_level(window, host::DDSCL_NORMAL) != host::DD_OK) {
        return abandon_set_up();
    }

    // These members are about to be filled again, so references left from an earlier set-up are
    // dropped first. On a first start they are null and nothing happens.
    release_reference(display.front_surface);
    release_reference(display.primary_surface);
    release_reference(display.palette_object);

    uint32_t flip_caps = 0;
    host::SurfaceDesc desc = blank_desc();
    // With page flips the visible screen and its back buffer are one flipping chain. Without them,
    // the primary surface is created alone and the game draws into a separate 8-bit pair in system
    // memory, which has to be copied to the screen to be seen.
    if (base::switches.flip_pages != 0) {
        desc.flags = host::DDSD_CAPS | host::DDSD_BACKBUFFERCOUNT;
        desc.back_buffer_count = 1;
        // The chain goes into video memory only for a hardware driver; a software driver draws
        // with the processor, so its pages stay in system memory.
        const uint32_t memory =
            mesh.drivers[driver].is_hardware != 0 ? host::DDSCAPS_VIDEOMEMORY : host::DDSCAPS_SYSTEMMEMORY;
        flip_caps = host::DDSCAPS_PRIMARYSURFACE | host::DDSCAPS_FLIP | host::DDSCAPS_COMPLEX |
                    host::DDSCAPS_3DDEVICE | memory;
        desc.caps = flip_caps;
        if (display.direct_draw->create_surface(&desc, &display.front_surface) != host::DD_OK)
            return abandon_set_up();
    } else {
        desc.flags = host::DDSD_CAPS;
        desc.caps = host::DDSCAPS_PRIMARYSURFACE | host::DDSCAPS_3DDEVICE;
        if (display.direct_draw->create_surface(&desc, &display.primary_surface) != host::DD_OK)
            return abandon_set_up();
        // The description is cleared because the primary surface's caps and flags must not carry
        // over. Unlike the primary, this pair has no screen to take its size from, so width,
        // height and format are all given.
        desc = blank_desc();
        desc.flags = host::DDSD_CAPS | host::DDSD_HEIGHT | host::DDSD_WIDTH | host::DDSD_BACKBUFFERCOUNT |
                     host::DDSD_PIXELFORMAT;
        desc.width = gfx2d::screen_info.width;
        desc.height = gfx2d::screen_info.height;
        desc.back_buffer_count = 1;
        set_format(desc.pixel_format, host::DDPF_PALETTEINDEXED8 | host::DDPF_RGB, 8, 0, 0, 0);
        flip_caps = host::DDSCAPS_OFFSCREENPLAIN | host::DDSCAPS_SYSTEMMEMORY | host::DDSCAPS_FLIP |
                    host::DDSCAPS_COMPLEX | host::DDSCAPS_3DDEVICE;
        desc.caps = flip_caps;
        if (display.direct_draw->create_surface(&desc, &display.front_surface) != host::DD_OK)
            return abandon_set_up();
    }
    // The back page was created as part of the chain, so it is fetched from the front page and not
    // created by itself. The call adds a reference, which is why back_surface is released
    // separately at tear-down.
    if (display.front_surface->get_attached_surface(host::DDSCAPS_BACKBUFFER, &display.back_surface) !=
        host::DD_OK)
        return abandon_set_up();
    // Becomes 1 only for a flipping chain made for a hardware driver. The off-screen pair carries
    // the system memory flag, so it gives 0.
    mesh.video_memory = (flip_caps & host::DDSCAPS_VIDEOMEMORY) != 0 ? 1 : 0;

    check_back_pitch();

    // The clipper ties blits on the primary surface to the visible part of the window; without it,
    // a copy could paint over other windows on the desktop.
    if (!exclusive) {
        if (display.direct_draw->create_clipper(0, &display.clipper) != host::DD_OK ||
            display.clipper->set_window(0, window) != host::DD_OK ||
            display.primary_surface->set_clipper(display.clipper) != host::DD_OK)
            return abandon_set_up();
    }
    // Every picture of the game is palette-indexed: a page that is not (no 8-bit mode) cannot show it.
    if (platform::make_display_palette(display.front_surface, &display.palette_object) == 0 ||
        display.palette_object == nullptr)
        return abandon_set_up();
    if (display.back_surface->set_palette(display.palette_object) != host::DD_OK)
        return abandon_set_up();
    // Exclusive without page flips shows the pair through the primary surface, in these colours.
    if (exclusive && display.primary_surface != nullptr &&
        display.primary_surface->set_palette(display.palette_object) != host::DD_OK)
        return abandon_set_up();
    // Comes after the palette has been attached to the back surface, because the 3D device is
    // created on that surface.
    if (setup_d3d_view(0) == 0)
        return abandon_set_up();
    display.target_surface = display.back_surface;
    return 1;
}

// Gives no pixel format, so the surface takes the display's own. A caps value of 0 means
// off-screen system memory; any other value replaces that default completely and is not added to
// it.
uint8_t* create_surface(host::Surface** out, uint32_t width, uint32_t height, uint32_t caps) {
    host::SurfaceDesc desc = blank_desc();
    desc.flags = SURFACE_FLAGS;
    desc.width = width;
    desc.height = height;
    desc.caps = caps != 0 ? caps : OFFSCREEN_SYSTEM;
    return make_surface(out, desc);
}

// The kind selects the pixel layout: 0 is 8-bit palette, 1 and 3 are 16-bit with five bits for
// each colour, 2 is 16-bit with six bits of green, 4 is 24-bit and 5 is 32-bit. The memory is
// system memory for all of them.
uint8_t* create_surface_kind(host::Surface** out, uint32_t width, uint32_t height, uint32_t kind) {
    host::SurfaceDesc desc = blank_desc();
    desc.flags = SURFACE_FLAGS | host::DDSD_PIXELFORMAT;
    desc.width = width;
    desc.height = height;
    desc.caps = OFFSCREEN_SYSTEM;
    switch (kind) {
    case 0:
        set_format(desc.pixel_format, host::DDPF_PALETTEINDEXED8 | host::DDPF_RGB, 8, 0, 0, 0);
        break;
    case 1:
    case 3:
        set_format(desc.pixel_format, host::DDPF_RGB, 16, 0x7C00, 0x3E0, 0x1F);
        break;
    case 2:
        set_format(desc.pixel_format, host::DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F);
        break;
    case 4:
        set_format(desc.pixel_format, host::DDPF_RGB, 24, 0xFF0000, 0xFF00, 0xFF);
        break;
    case 5:
        set_format(desc.pixel_format, host::DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF);
        break;
    default:
        // Dropping the pixel format flag makes DirectDraw ignore the format member, so an unknown
        // kind still gives a usable surface.
        desc.flags = SURFACE_FLAGS; // the display's own format
        break;
    }
    return make_surface(out, desc);
}

// Waits while the surface is busy. Each lock needs a matching unlock_surface with the same number
// and the returned address before the surface is blitted or flipped. A missing surface is turned
// into an invalid parameter result, so it takes the same fatal path as a failed lock.
uint8_t* lock_surface(int which) {
    host::SurfaceDesc desc = blank_desc();
    host::Surface* surface = surface_of(which);
    const host::HResult result =
        surface != nullptr ? surface->lock(nullptr, &desc, host::DDLOCK_WAIT) : host::DDERR_INVALIDPARAMS;
    if (result != host::DD_OK)
        base::fatal_error_detail(222, to_sub_code(result), "lock_surface", 0);
    return static_cast<uint8_t*>(desc.surface);
}

void unlock_surface(int which, void* address) {
    host::Surface* surface = surface_of(which);
    const host::HResult result = surface != nullptr ? surface->unlock(address) : host::DDERR_INVALIDPARAMS;
    if (result != host::DD_OK)
        base::fatal_error_detail(221, to_sub_code(result), "unlock_surface", 0);
}

// Both outputs are optional, but the surface must not be null. A caller that passes its own
// description has to set its size member first, since only the local one is prepared here.
uint8_t* lock_any_surface(host::Surface* surface, int32_t* out_pitch, host::SurfaceDesc* desc) {
    host::SurfaceDesc local = blank_desc();
    host::SurfaceDesc* used = desc != nullptr ? desc : &local;
    const host::HResult result = surface->lock(nullptr, used, host::DDLOCK_WAIT);
    if (result != host::DD_OK)
        base::fatal_error_detail(222, to_sub_code(result), "lock_surface", 0);
    if (out_pitch != nullptr)
        *out_pitch = used->pitch;
    return static_cast<uint8_t*>(used->surface);
}

void unlock_any_surface(host::Surface* surface, void* address) {
    const host::HResult result = surface->unlock(address);
    if (result != host::DD_OK)
        base::fatal_error_detail(221, to_sub_code(result), "unlock_surface", 0);
}

// The address is read from a lock that has already ended by the time the function returns, so the
// caller has nothing to unlock.
uint8_t* get_surface_pointer(host::Surface* surface) {
    host::SurfaceDesc desc = blank_desc();
    if (surface->lock(nullptr, &desc, host::DDLOCK_WAIT) != host::DD_OK)
        base::fatal_error(222);
    if (surface->unlock(desc.surface) != host::DD_OK)
        base::fatal_error(221);
    return static_cast<uint8_t*>(desc.surface);
}

// Returns the pitch, the number of bytes from one row to the next, and not the width in pixels. An
// 8-bit surface 100 pixels wide whose rows are 104 bytes apart gives 104. The lock does not wait,
// so a busy surface is a fatal error.
int32_t get_surface_width(host::Surface* surface) {
    host::SurfaceDesc desc = blank_desc();
    const host::HResult lock = surface->lock(nullptr, &desc, 0);
    if (lock != host::DD_OK)
        base::fatal_error_detail(222, to_sub_code(lock), "get_surface_width", 0);
    const host::HResult unlock = surface->unlock(desc.surface);
    if (unlock != host::DD_OK)
        base::fatal_error_detail(221, to_sub_code(unlock), "get_surface_width", 0);
    return desc.pitch;
}

// The source is tightly packed with one byte per pixel: its rows are width bytes apart. The given
// size must match the surface exactly, as nothing is clipped or stretched.
void copy_to_surface(const uint8_t* source, host::Surface* surface, uint32_t width, uint32_t height) {
    host::SurfaceDesc desc = blank_desc();
    const host::HResult lock = surface->lock(nullptr, &desc, host::DDLOCK_WAIT);
    if (lock != host::DD_OK)
        base::fatal_error_detail(222, to_sub_code(lock), "copy_to_surface", 0);
    if (desc.height != height || desc.width != width) {
        // The lock is ended before the error is reported, so the surface is not left locked while
        // the error is handled.
        surface->unlock(desc.surface);
        base::fatal_error(231);
    }
    auto* destination = static_cast<uint8_t*>(desc.surface);
    // Equal pitch and width mean there are no gaps between rows, and one copy does it all.
    // Otherwise each row is copied by itself: at width 640 and pitch 1024 the source moves on 640
    // bytes a row and the destination 1024, leaving the 384 padding bytes alone.
    if (desc.pitch == static_cast<int32_t>(width)) {
        std::memcpy(destination, source, static_cast<size_t>(width) * height);
    } else {
        for (uint32_t row = 0; row < height; ++row) {
            std::memcpy(destination, source, width);
            source += width;
            destination += desc.pitch;
        }
    }
    const host::HResult unlock = surface->unlock(desc.surface);
    if (unlock != host::DD_OK)
        base::fatal_error_detail(221, to_sub_code(unlock), "copy_to_surface", 0);
}

void copy_to_vram(host::Surface* source, host::Surface* destination) {
    // The rectangle applies to the destination; the source is taken whole, so a source of another
    // size is stretched to fit the screen area.
    const host::Rect rect{0, 0, static_cast<int32_t>(gfx2d::screen_info.width),
                          static_cast<int32_t>(gfx2d::screen_info.height)};
    host::HResult result = destination->blt(&rect, source, nullptr, host::DDBLT_WAIT);
    // A surface can lose its memory, for instance when another program changes the display mode.
    // Both are restored and the copy is tried once more; the restore results are not checked
    // because the second copy reports any lasting failure.
    if (result == host::DDERR_SURFACELOST) {
        source->restore();
        destination->restore();
        result = destination->blt(&rect, source, nullptr, host::DDBLT_WAIT);
    }
    if (result != host::DD_OK)
        base::fatal_error_detail(224, to_sub_code(result), "copy_to_vram", 0);
}

// The source and its rectangle come first here, the reverse of the order in blt. A null rectangle
// means the whole surface. Unlike copy_to_vram, there is no second try after a lost surface.
void blit(host::Surface* source, host::Surface* destination, const host::Rect* source_rect,
          const host::Rect* destination_rect) {
    const host::HResult result = destination->blt(destination_rect, source, source_rect, host::DDBLT_WAIT);
    if (result != host::DD_OK)
        base::fatal_error_detail(224, to_sub_code(result), "blit", 0);
}

bool pictures_read() {
    return host::backend().reads_pictures();
}

void flip_screen() {
    // The hardware path does its own flip and returns early, so neither the page number nor the
    // message pump below is touched in this mode.
    if (base::switches.hardware_mode != 0) {
        hardware_display.flip_hw_screen();
        return;
    }
    DisplayState& display = display_state;
    // A flip exchanges the memory behind the two surfaces while the pointers stay as they are:
    // back_surface is still the page to draw next, but an address from an earlier lock may now
    // belong to the visible page.
    const host::HResult result = display.front_surface->flip(nullptr, host::DDFLIP_WAIT);
    if (result != host::DD_OK)
        base::fatal_error_detail(225, to_sub_code(result), "flip_screen", 0);
    // Toggles the two lowest bits, so 1 becomes 2 and 2 becomes 1.
    gfx2d::screen_info.page_number ^= 3;
    // In a window the flip only exchanged the off-screen pair. Marking the whole window as out of
    // date, without erasing its background, leaves the showing to the window's repaint.
    if (base::switches.exclusive_mode == 0) {
        host::invalidate_rect(display.main_window, nullptr, false);
    } else if (display.primary_surface != nullptr) {
        // Without page flips the pair is off the screen: show its front page. A lost primary shows
        // nothing until the pump restores it.
        display.primary_surface->blt(nullptr, display.front_surface, nullptr, host::DDBLT_WAIT);
    }
    process_messages();
}

// Waits for the start of the vertical blank so that the colours change between two frames and not
// halfway down the picture.
void set_ddpal() {
    display_state.direct_draw->wait_for_vertical_blank(host::DDWAITVB_BLOCKBEGIN);
    set_ddpal_at_once();
}

// Uploads all 256 entries from display_state.palette_entries, so a change to that table shows on
// screen only after this call.
void set_ddpal_at_once() {
    DisplayState& display = display_state;
    const host::HResult result = display.palette_object->set_entries(0, 0, 256, display.palette_entries);
    if (result != host::DD_OK)
        base::fatal_error_detail(227, to_sub_code(result), "set_ddpal", 0);
}

// Works on a copy of the pointer, so the caller's own variable still holds the old address and has
// to be cleared by the caller.
void release_dd_object(host::DisplayObject* object) {
    if (object != nullptr)
        object->release();
}

// May be called at any stage of set-up and more than once, as members that are null are skipped.
// The display object goes last because the others were made from it, and the cleared view_ready
// marks the 3D view as gone.
int release_display_objects() {
    DisplayState& display = display_state;
    release_reference(display.palette_object);
    release_reference(display.clipper);
    release_reference(display.back_surface);
    release_reference(display.front_surface);
    release_reference(display.primary_surface);
    display.target_surface = nullptr;
    // The device holds the page it draws into; it goes before the display object.
    platform::MeshDisplayState& mesh = platform::mesh_display;
    release_reference(mesh.device);
    release_reference(mesh.d3d);
    release_reference(display.direct_draw);
    mesh.view_ready = 0;
    return 1;
}

// Returns 1 with view_ready set only when the device, the viewport and the link between them all
// succeed. It needs the back surface and mesh.d3d to exist already. After a failure view_ready
// stays 0, and objects already made remain in mesh_display for a later release.
int setup_d3d_view(int /*mode*/) {
    platform::MeshDisplayState& mesh = platform::mesh_display;
    // A second set-up replaces the first.
    release_reference(mesh.viewport);
    release_reference(mesh.device);
    mesh.view_ready = 0;
    if (platform::setup_d3d_device(display_state.back_surface, &mesh.device, mesh.driver_index) == 0)
        return 0;
    if (platform::create_d3d_viewport(mesh.d3d, mesh.device, mesh.display_width, mesh.display_height,
                                      &mesh.viewport) == 0)
        return 0;
    if (mesh.device->set_current_viewport(mesh.viewport) != host::DD_OK)
        return 0;
    mesh.view_ready = 1;
    return 1;
}

// Takes away just the viewport; the device stays, but view_ready drops to 0 until setup_d3d_view
// runs again.
int release_d3d_viewport() {
    platform::MeshDisplayState& mesh = platform::mesh_display;
    release_reference(mesh.viewport);
    mesh.view_ready = 0;
    return 1;
}

void set_main_window(WindowHandle window) {
    display_state.main_window = window;
}

// Drivers may pad rows, and the true pitch is known only from a lock. For a screen 640 wide with a
// pitch of 1024, the 2D code is told to step 1024 bytes a row; without that, each drawn row would
// start at the wrong place. Equal values change nothing.
void check_back_pitch() {
    host::Surface* back = display_state.back_surface;
    if (back == nullptr)
        return;
    host::SurfaceDesc desc = blank_desc();
    if (back->lock(nullptr, &desc, host::DDLOCK_WAIT) != host::DD_OK)
        base::fatal_error(222);
    if (back->unlock(desc.surface) != host::DD_OK)
        base::fatal_error(221);
    if (desc.pitch != static_cast<int32_t>(gfx2d::screen_info.width))
        gfx2d::set_row_pitch(static_cast<uint32_t>(desc.pitch));
}

// Blanks both pages by copying a zeroed surface to the back page, flipping, and copying it again
// to the page that has now become the back one. With a single copy the old picture would return at
// the next flip.
void clear_screen_buffer() {
    const uint32_t height = gfx2d::screen_info.height;
    host::SurfaceDesc desc = blank_desc();
    desc.flags = SURFACE_FLAGS;
    desc.width = 640;
    desc.height = height;
    desc.caps = OFFSCREEN_SYSTEM;
    host::Surface* blank = nullptr;
    if (display_state.direct_draw->create_surface(&desc, &blank) != host::DD_OK)
        base::fatal_error(220);
    auto* zeros =
        static_cast<uint8_t*>(base::allocate_memory(gfx2d::screen_info.pixel_count, "clear screen buffer"));
    std::memset(zeros, 0, gfx2d::screen_info.pixel_count);
    copy_to_surface(zeros, blank, 640, height);
    base::free_memory(zeros);
    const host::Rect whole{0, 0, static_cast<int32_t>(gfx2d::screen_info.width),
                           static_cast<int32_t>(height)};
    blit(blank, display_state.back_surface, &whole, nullptr);
    flip_screen();
    blit(blank, display_state.back_surface, &whole, nullptr);
    blank->release();
}

void wait_vblank_end() {
    display_state.direct_draw->wait_for_vertical_blank(host::DDWAITVB_BLOCKEND);
}

// Finds the raw pixel value a surface uses for a colour: the colour is written to the top left
// pixel through GDI, the stored bytes are read back under a lock, and the old pixel is put back. A
// colour of -1 skips the writing and reads the pixel as it stands. Returns -1 when the surface
// cannot be locked.
int32_t colour_match(host::Surface* surface, int32_t colour) {
    host::DeviceContext dc;
    uint32_t saved = host::CLR_INVALID;
    if (colour != -1 && surface->get_dc(&dc) == host::DD_OK) {
        saved = host::get_pixel(dc, 0, 0);
        host::set_pixel(dc, 0, 0, static_cast<uint32_t>(colour));
        // The device context has to be given back before the lock, because DirectDraw does not
        // allow a lock while one is held.
        surface->release_dc(dc);
    }
    host::SurfaceDesc desc = blank_desc();
    host::HResult result;
    // Tries again for as long as the surface is busy; any other result, good or bad, ends the
    // loop.
    while ((result = surface->lock(nullptr, &desc, 0)) == host::DDERR_WASSTILLDRAWING) {
    }
    int32_t match = -1;
    if (result == host::DD_OK) {
        // Only the first pixel's bytes are read: a narrow surface may hold fewer than four.
        const uint32_t bits = desc.pixel_format.bit_count;
        uint32_t word = 0;
        std::memcpy(&word, desc.surface,
                    std::min<size_t>(sizeof word, std::max<uint32_t>(1, (bits + 7) / 8)));
        // Keeps only the pixel's own bits: 8 bits give the mask 0xFF and 16 bits 0xFFFF. The case
        // of 32 is separate because shifting a 32-bit value by 32 is undefined.
        const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        match = static_cast<int32_t>(word & mask);
        surface->unlock(desc.surface);
    }
    // Runs only if the first pixel was really saved, so a failed read cannot write a false colour
    // back.
    if (colour != -1 && saved != host::CLR_INVALID && surface->get_dc(&dc) == host::DD_OK) {
        host::set_pixel(dc, 0, 0, saved);
        surface->release_dc(dc);
    }
    return match;
}

// Fills colour_remap with the surface's nearest index for each palette entry, for use by
// copy_remapped_rect. It has to run again after the palette entries change. The surface should be
// 8-bit, as each result is cut to one byte.
void build_colour_remap(host::Surface* surface) {
    // The uploaded entries hold each 6-bit value times 4.
    for (int index = 0; index < 256; ++index) {
        const host::PaletteEntry& entry = display_state.palette_entries[index];
        // GDI colours hold red in the lowest byte, then green, then blue: red 252, green 128 and
        // blue 0 give 0x80FC.
        const uint32_t colour =
            entry.red | (static_cast<uint32_t>(entry.green) << 8) | (static_cast<uint32_t>(entry.blue) << 16);
        display_state.colour_remap[index] =
            static_cast<uint8_t>(colour_match(surface, static_cast<int32_t>(colour)));
    }
}

// Copies a block of 8-bit pixels, passing each through colour_remap. The table and the two
// rectangles are read from display_state, so they must be set before the call. The source and
// destination are locked together and so must be two different surfaces.
void copy_remapped_rect(host::Surface* source, host::Surface* destination) {
    host::SurfaceDesc from = blank_desc();
    host::SurfaceDesc to = blank_desc();
    if (source->lock(nullptr, &from, host::DDLOCK_WAIT) != host::DD_OK)
        base::fatal_error(222);
    if (destination->lock(nullptr, &to, host::DDLOCK_WAIT) != host::DD_OK)
        base::fatal_error(222);
    const host::Rect& source_rect = display_state.remap_source_rect;
    const host::Rect& dest_rect = display_state.remap_dest_rect;
    // The block is the destination rectangle's size, kept inside both surfaces.
    const int32_t width =
        std::min({dest_rect.right - dest_rect.left, static_cast<int32_t>(to.width) - dest_rect.left,
                  static_cast<int32_t>(from.width) - source_rect.left});
    // With a destination from 400 to 480 on a surface 480 high, and a source top of 450 in a
    // picture 480 high, the smallest of 80, 80 and 30 is taken and 30 rows are copied. A zero or
    // negative result copies nothing.
    const int32_t height =
        std::min({dest_rect.bottom - dest_rect.top, static_cast<int32_t>(to.height) - dest_rect.top,
                  static_cast<int32_t>(from.height) - source_rect.top});
    // The limits above cover only the right and bottom edges. A negative left or top would start
    // before the surface memory, so the whole copy is skipped, while the unlocks below still run.
    if (dest_rect.left >= 0 && dest_rect.top >= 0 && source_rect.left >= 0 && source_rect.top >= 0) {
        for (int32_t row = 0; row < height; ++row) {
            const uint8_t* in = static_cast<const uint8_t*>(from.surface) +
                                (source_rect.top + row) * from.pitch + source_rect.left;
            uint8_t* out =
                static_cast<uint8_t*>(to.surface) + (dest_rect.top + row) * to.pitch + dest_rect.left;
            for (int32_t column = 0; column < width; ++column)
                out[column] = display_state.colour_remap[in[column]];
        }
    }
    if (source->unlock(from.surface) != host::DD_OK || destination->unlock(to.surface) != host::DD_OK)
        base::fatal_error(221);
}

// Shows the message before destroying the window, and returns 0 so that a caller can pass it on as
// its own failure value.
int report_ddraw_failure(WindowHandle window) {
    host::message_box(base::app_description.title, "DirectDraw Init FAILED", host::MB_OK);
    host::destroy_window(window);
    return 0;
}

} // namespace orb::platform
