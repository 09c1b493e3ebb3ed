/*
 * Sets up the mesh device and keeps what it finds in the one global mesh_display, which the
 * enumeration callbacks fill directly instead of using their context. enumerate_display_modes
 * builds the mode list first; init_direct3d then lists the drivers and settles on a driver and a
 * mode. setup_d3d_device creates the device through the interface in mesh_display.d3d, which must
 * be stored by then, and create_d3d_viewport gives it a viewport. Depths are compared as DDBD_
 * bits, so one mask can stand for several. The int functions return 1 for success and 0 for
 * failure.
 */
#include "platform/mesh_device.h"

#include <algorithm>
#include <cstdio>

#include "base/program.h"
#include "gfx2d/screen.h"
#include "platform/display.h"

namespace orb::platform {
namespace {

constexpr uint32_t SCREEN_BITS = 8;

// The 2D screen's size at 8 bits per pixel; the depth is fixed here and not read from the screen.
bool matches_screen(const DisplayMode& mode) {
    return mode.width == static_cast<int32_t>(gfx2d::screen_info.width) &&
           mode.height == static_cast<int32_t>(gfx2d::screen_info.height) &&
           mode.bits_per_pixel == SCREEN_BITS;
}

// Ones in the lowest run of ones of a mask.
uint32_t low_run_length(uint32_t mask) {
    // Without this test the shift loop below would never end for a zero mask.
    if (mask == 0)
        return 0;
    // For the mask 0x07E0 five zero bits are shifted out and six ones counted, so the result is 6.
    while ((mask & 1u) == 0)
        mask >>= 1;
    uint32_t count = 0;
    while ((mask & 1u) != 0) {
        ++count;
        mask >>= 1;
    }
    return count;
}

// The special index values are negative, so they fail this test and are never used to index the
// list.
bool valid_mode(int32_t index) {
    return index >= 0 && index < mesh_display.mode_count;
}
bool valid_driver(int32_t index) {
    return index >= 0 && index < mesh_display.driver_count;
}

} // namespace

MeshDisplayState mesh_display;

uint32_t depth_flag(int32_t bits) {
    switch (bits) {
    case 1:
        return host::DDBD_1;
    case 2:
        return host::DDBD_2;
    case 4:
        return host::DDBD_4;
    case 8:
        return host::DDBD_8;
    case 16:
        return host::DDBD_16;
    case 24:
        return host::DDBD_24;
    case 32:
        return host::DDBD_32;
    default:
        return 0;
    }
}

// Pointers are dropped without a release, so objects still held must be given back through
// release_mesh_objects and the display's own shutdown before this runs.
void reset_display_state(platform::WindowHandle window, int32_t param_a, int32_t param_b) {
    mesh_display = MeshDisplayState{};
    mesh_display.window = window;
    mesh_display.param_a = param_a;
    mesh_display.param_b = param_b;
    platform::DisplayState& display = platform::display_state;
    display.direct_draw = nullptr;
    display.clipper = nullptr;
    display.palette_object = nullptr;
    display.front_surface = nullptr;
    display.primary_surface = nullptr;
    display.back_surface = nullptr;
    display.palette_entries[0] = {};
}

host::HResult add_display_mode(const host::SurfaceDesc& mode, void* /*context*/) {
    MeshDisplayState& state = mesh_display;
    // A mode that is too large or finds the list full is passed over, yet the enumeration goes on:
    // a later mode may still be wanted, and the array bound holds either way.
    if (mode.width > 1024 || mode.height > 768 || state.mode_count >= MAX_DISPLAY_MODES)
        return host::DDENUMRET_OK;
    DisplayMode& record = state.modes[state.mode_count++];
    record = DisplayMode{};
    record.width = static_cast<int32_t>(mode.width);
    record.height = static_cast<int32_t>(mode.height);
    record.bits_per_pixel = static_cast<int32_t>(mode.pixel_format.bit_count);
    return host::DDENUMRET_OK;
}

// Deepest first, then widest, then tallest: 640x480 at 16 bits comes before 1024x768 at 8 bits.
// choose_mode relies on this order when it falls back to the first mode that fits.
void sort_display_modes() {
    std::stable_sort(mesh_display.modes, mesh_display.modes + mesh_display.mode_count,
                     [](const DisplayMode& a, const DisplayMode& b) {
                         if (a.bits_per_pixel != b.bits_per_pixel)
                             return a.bits_per_pixel > b.bits_per_pixel;
                         if (a.width != b.width)
                             return a.width > b.width;
                         return a.height > b.height;
                     });
}

int enumerate_display_modes() {
    MeshDisplayState& state = mesh_display;
    // The callback appends, so the count must go back to zero or a second enumeration would add to
    // the first.
    state.mode_count = 0;
    if (platform::display_state.direct_draw == nullptr ||
        platform::display_state.direct_draw->enum_display_modes(0, nullptr, nullptr, add_display_mode) !=
            host::DD_OK)
        return 0;
    sort_display_modes();
    // Indices mean something only after the sort. If no mode matches the 2D screen, index 0
    // stands, the deepest and largest; if several match, the last one wins.
    state.mode_index = 0;
    for (int32_t index = 0; index < state.mode_count; ++index)
        if (matches_screen(state.modes[index]))
            state.mode_index = index;
    state.mode = state.modes[state.mode_index];
    return 1;
}

// Called once for each device. The desktop depth and the primary-display flag must already be set,
// because the windowed test below reads them; init_direct3d sets both before it enumerates.
host::HResult add_driver(host::MeshDeviceClass guid, const char* description, const char* name,
                         const host::MeshDeviceDesc& hardware, const host::MeshDeviceDesc& emulation,
                         void* /*context*/) {
    MeshDisplayState& state = mesh_display;
    // A colour model in the hardware description marks a hardware device; an emulated one has 0
    // there and is described by the emulation record.
    const bool hardware_device = hardware.colour_model != 0;
    if (hardware_device && state.software_only)
        return host::DDENUMRET_OK;
    D3DDriver& driver = state.drivers[state.driver_count++];
    driver = D3DDriver{};
    // Names too long for the fields are cut to 29 and 49 characters, always with a closing zero.
    std::snprintf(driver.name, sizeof driver.name, "%s", name != nullptr ? name : "");
    std::snprintf(driver.description, sizeof driver.description, "%s",
                  description != nullptr ? description : "");
    driver.desc = hardware_device ? hardware : emulation;
    driver.guid = guid;
    driver.is_hardware = hardware_device ? 1 : 0;
    driver.does_perspective =
        (driver.desc.triangle_texture_caps & host::D3DPTEXTURECAPS_PERSPECTIVE) != 0 ? 1 : 0;
    driver.has_z_buffer = driver.desc.z_buffer_bit_depth != 0 ? 1 : 0;
    driver.can_render_in_window =
        state.primary_display &&
                (driver.desc.render_bit_depth & depth_flag(static_cast<int32_t>(state.desktop_bits))) != 0
            ? 1
            : 0;
    // Cancelling once the fifth driver is stored keeps the unchecked append above inside the
    // array.
    return state.driver_count >= MAX_DRIVERS ? host::DDENUMRET_CANCEL : host::DDENUMRET_OK;
}

// Only drivers that render one of the depths in the mask take part. Hardware beats software, and
// between two of the same sort the mono colour model beats any other; on a tie the earlier one
// stays. With a software mono, a software RGB and a hardware driver in that order, the choice goes
// 0, stays 0, then becomes 2. A zero mask gives NO_CHOICE.
int32_t choose_driver(uint32_t depth_mask) {
    const MeshDisplayState& state = mesh_display;
    int32_t best = NO_CHOICE;
    for (int32_t index = 0; index < state.driver_count; ++index) {
        const D3DDriver& driver = state.drivers[index];
        if ((driver.desc.render_bit_depth & depth_mask) == 0)
            continue;
        if (best == NO_CHOICE) {
            best = index;
            continue;
        }
        const D3DDriver& chosen = state.drivers[best];
        if (driver.is_hardware != chosen.is_hardware) {
            if (driver.is_hardware != 0)
                best = index;
            continue;
        }
        const bool mono = driver.desc.colour_model == host::D3DCOLOR_MONO;
        const bool chosen_mono = chosen.desc.colour_model == host::D3DCOLOR_MONO;
        if (mono && !chosen_mono)
            best = index;
    }
    return best;
}

// A mode equal to the 2D screen is preferred over a deeper one. With 8 and 16 bits allowed, a
// 640x480 screen and the list 1024x768 at 16, 640x480 at 8, the first fit is index 0 but index 1
// is returned.
int32_t choose_mode(uint32_t depths) {
    const MeshDisplayState& state = mesh_display;
    int32_t first = NO_CHOICE;
    for (int32_t index = 0; index < state.mode_count; ++index) {
        if ((depths & depth_flag(state.modes[index].bits_per_pixel)) != 0) {
            first = index;
            break;
        }
    }
    if (first == NO_CHOICE)
        return NO_CHOICE;
    for (int32_t index = first; index < state.mode_count; ++index)
        if (matches_screen(state.modes[index]) &&
            (depths & depth_flag(state.modes[index].bits_per_pixel)) != 0)
            return index;
    return first;
}

// Both arguments are read as requests and overwritten with the result. The driver is settled
// first, limited by the depth of the mode asked for, and the mode is then checked against that
// driver.
void choose_driver_and_mode(int32_t* driver_index, int32_t* mode_index) {
    const MeshDisplayState& state = mesh_display;
    const uint32_t desktop = depth_flag(static_cast<int32_t>(state.desktop_bits));
    if (*driver_index == CHOOSE_FOR_ME) {
        // The mask stays zero for a mode index that is neither special nor in the list, and the
        // driver choice then ends in NO_CHOICE.
        uint32_t mask = 0;
        if (*mode_index == DESKTOP_MODE) {
            mask = desktop;
        } else if (*mode_index == CHOOSE_FOR_ME) {
            // With both left open, any depth found in the mode list will do, plus the desktop's on
            // the primary display.
            for (int32_t index = 0; index < state.mode_count; ++index)
                mask |= depth_flag(state.modes[index].bits_per_pixel);
            if (state.primary_display)
                mask |= desktop;
        } else if (valid_mode(*mode_index)) {
            mask = depth_flag(state.modes[*mode_index].bits_per_pixel);
        }
        *driver_index = choose_driver(mask);
    }
    if (!valid_driver(*driver_index)) {
        *driver_index = NO_CHOICE;
        // The mode index is left as it came in, so a caller must test the driver index too.
        return;
    }
    const uint32_t depths = state.drivers[*driver_index].desc.render_bit_depth;
    // A requested mode is kept only if the driver renders its depth; otherwise the request is
    // dropped and the choice below is made as if none had been given.
    if (*mode_index != CHOOSE_FOR_ME) {
        uint32_t wanted = 0;
        if (*mode_index == DESKTOP_MODE)
            wanted = desktop;
        else if (valid_mode(*mode_index))
            wanted = depth_flag(state.modes[*mode_index].bits_per_pixel);
        if ((depths & wanted) != 0)
            return;
        *mode_index = CHOOSE_FOR_ME;
    }
    // On the primary display the desktop's own format goes before the mode list whenever the
    // driver can render it.
    if (state.primary_display && (depths & desktop) != 0)
        *mode_index = DESKTOP_MODE;
    else
        *mode_index = choose_mode(depths);
}

// Needs the DirectDraw object and a mode list already built by enumerate_display_modes. Once the
// query has succeeded, a return of 0 does not release the interface in out, which stays with the
// caller.
int init_direct3d(host::MeshSystem** out, int32_t* driver_index, int32_t* mode_index) {
    MeshDisplayState& state = mesh_display;
    host::Display* display = platform::display_state.direct_draw;
    if (display == nullptr || display->query_mesh_system(out) != host::DD_OK)
        return 0;
    host::SurfaceDesc desktop;
    desktop.size = host::SURFACE_DESC_SIZE;
    display->get_display_mode(&desktop);
    // These two and the reset driver count must come before enum_devices, since add_driver reads
    // and extends them.
    state.desktop_bits = desktop.pixel_format.bit_count;
    state.primary_display = display->is_primary_display();
    state.driver_count = 0;
    (*out)->enum_devices(add_driver, nullptr);
    choose_driver_and_mode(driver_index, mode_index);
    // Nothing renders the mode or the desktop: there is no device to set up.
    if (*driver_index == NO_CHOICE || *mode_index == NO_CHOICE)
        return 0;
    state.driver_index = *driver_index;
    state.origin_x = 0;
    state.origin_y = 0;
    if (base::switches.exclusive_mode != 0) {
        // The size is that of the mode enumerate_display_modes picked, not one looked up through
        // mode_index.
        state.display_width = static_cast<uint32_t>(state.mode.width);
        state.display_height = static_cast<uint32_t>(state.mode.height);
    } else {
        const platform::WindowHandle window = platform::display_state.main_window;
        host::Rect client;
        host::Point origin;
        if (!host::get_client_rect(window, &client) || !host::client_to_screen(window, &origin))
            return 0;
        state.origin_x = origin.x;
        state.origin_y = origin.y;
        // A client rectangle starts at 0,0, so its right and bottom edges are the width and
        // height.
        state.display_width = static_cast<uint32_t>(client.right);
        state.display_height = static_cast<uint32_t>(client.bottom);
    }
    return 1;
}

// A surface that is not 8-bit palettised needs no palette: the result is 1 and out is not written,
// so the caller must not take success to mean that a palette exists.
int make_display_palette(host::Surface* surface, host::Palette** out) {
    MeshDisplayState& state = mesh_display;
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    if (surface == nullptr || surface->get_surface_desc(&desc) != host::DD_OK)
        return 0;
    state.palettised = (desc.pixel_format.flags & host::DDPF_PALETTEINDEXED8) != 0 ? 1 : 0;
    if (state.palettised == 0)
        return 1;
    host::PaletteEntry* entries = platform::display_state.palette_entries;
    const uint8_t free_flags = base::switches.exclusive_mode != 0 ? 0x41 : 0x80;
    // Only the flags are set here; the colours must already be in palette_entries. Entries 0 to 9
    // and 246 to 255, the places of the Windows system colours, get the same flag in either mode,
    // and the 236 between them depend on exclusive mode.
    for (int index = 0; index < 256; ++index)
        entries[index].flags = (index < 10 || index >= 246) ? 0x40 : free_flags;
    if (platform::display_state.direct_draw->create_palette(host::DDPCAPS_8BIT | host::DDPCAPS_ALLOW256,
                                                            entries, out) != host::DD_OK)
        return 0;
    if (surface->set_palette(*out) != host::DD_OK)
        return 0;
    // Set only after the surface has accepted the palette, so a failure on the way leaves it
    // unchanged.
    state.palette_made = 1;
    return 1;
}

host::HResult add_texture_format(const host::SurfaceDesc& format, void* /*context*/) {
    MeshDisplayState& state = mesh_display;
    const uint32_t flags = format.pixel_format.flags;
    // Formats with alpha are left out but do not end the enumeration.
    if ((flags & host::DDPF_ALPHAPIXELS) != 0)
        return host::DDENUMRET_OK;
    TextureFormat record;
    record.desc = format;
    if ((flags & host::DDPF_PALETTEINDEXED8) != 0) {
        record.palettised = 1;
        record.index_bits = 8;
    } else if ((flags & host::DDPF_PALETTEINDEXED4) != 0) {
        record.palettised = 1;
        record.index_bits = 4;
    } else {
        // RGB formats keep index_bits at 0. Masks of 0xF800, 0x07E0 and 0x001F give 5, 6 and 5
        // bits.
        record.red_bits = low_run_length(format.pixel_format.red_mask);
        record.green_bits = low_run_length(format.pixel_format.green_mask);
        record.blue_bits = low_run_length(format.pixel_format.blue_mask);
    }
    // Appended before the index is worked out, so that size minus one is this record. For the
    // order RGB, 8-bit palettised, RGB, 4-bit palettised the index goes 0, 1, 1, 3.
    state.texture_formats.push_back(record);
    // The first format, or the last palettised one.
    if (state.texture_format_index < 0 || record.palettised != 0)
        state.texture_format_index = static_cast<int32_t>(state.texture_formats.size()) - 1;
    return host::DDENUMRET_OK;
}

int enumerate_texture_formats(host::MeshDevice* device) {
    MeshDisplayState& state = mesh_display;
    state.texture_formats.clear();
    // The callback takes a negative index to mean that nothing is chosen yet, so it must be reset
    // together with the list. Still negative afterwards, it means no usable format was offered.
    state.texture_format_index = -1;
    if (device->enum_texture_formats(add_texture_format, nullptr) != host::DD_OK ||
        state.texture_format_index < 0)
        return 0;
    state.texture_format = state.texture_formats[static_cast<size_t>(state.texture_format_index)];
    return 1;
}

// The driver index must come from the choice made in init_direct3d. If listing the texture formats
// fails, the device already stands in out and is not released here.
int setup_d3d_device(host::Surface* surface, host::MeshDevice** out, int32_t driver_index) {
    MeshDisplayState& state = mesh_display;
    if (!valid_driver(driver_index) || state.d3d == nullptr)
        return 0;
    state.driver_index = driver_index;
    state.driver = state.drivers[driver_index];
    // Whatever driver was chosen, the device classes are tried in this order.
    bool created = false;
    for (const host::MeshDeviceClass device_class :
         {host::MeshDeviceClass::Ramp, host::MeshDeviceClass::Rgb, host::MeshDeviceClass::Hardware}) {
        if (state.d3d->create_device(device_class, surface, out) == host::DD_OK) {
            created = true;
            break;
        }
    }
    if (!created)
        return 0;
    host::MeshDeviceDesc hardware;
    host::MeshDeviceDesc emulation;
    (*out)->get_caps(&hardware, &emulation);
    if (!enumerate_texture_formats(*out))
        return 0;
    // The flags come from the depth mask of the listed driver, so they have to be worked out again
    // when another driver is set.
    for (int32_t index = 0; index < state.mode_count; ++index)
        state.modes[index].driver_can_render =
            (state.driver.desc.render_bit_depth & depth_flag(state.modes[index].bits_per_pixel)) != 0 ? 1 : 0;
    // state.mode is a copy of the list entry and does not follow the change made in the loop.
    if (valid_mode(state.mode_index))
        state.mode.driver_can_render = state.modes[state.mode_index].driver_can_render;
    return 1;
}

int create_d3d_viewport(host::MeshSystem* d3d, host::MeshDevice* device, uint32_t width, uint32_t height,
                        host::MeshViewport** out) {
    if (d3d == nullptr || device == nullptr || d3d->create_viewport(out) != host::DD_OK)
        return 0;
    // The viewport has to belong to a device before its data can be set, so this step cannot move
    // below set_viewport.
    if (device->add_viewport(*out) != host::DD_OK)
        return 0;
    host::ViewportData data;
    data.x = 0;
    data.y = 0;
    data.width = width;
    data.height = height;
    // Half the size as scale, with maxima of 1, spreads the range from -1 to 1 over the full
    // surface: 640x480 gives scales of 320 and 240.
    data.scale_x = static_cast<float>(width) * 0.5f;
    data.scale_y = static_cast<float>(height) * 0.5f;
    data.max_x = 1.0f;
    data.max_y = 1.0f;
    data.min_z = 0.0f;
    data.max_z = 0.0f;
    return (*out)->set_viewport(data) == host::DD_OK ? 1 : 0;
}

// Goes against the order of creation, as the viewport and device came from the interface. The
// cleared pointers make a second call harmless. mesh_ready keeps its value, so after a release it
// is the device test in begin_mesh_scene that stops the drawing.
void release_mesh_objects() {
    MeshDisplayState& state = mesh_display;
    if (state.viewport != nullptr)
        state.viewport->release();
    if (state.device != nullptr)
        state.device->release();
    if (state.d3d != nullptr)
        state.d3d->release();
    state.viewport = nullptr;
    state.device = nullptr;
    state.d3d = nullptr;
    state.view_ready = 0;
}

// Opens and closes a scene of its own, so it must not be called between begin_mesh_scene and
// end_mesh_scene. The viewport has to be stored in mesh_display beforehand.
void begin_mesh_render_states() {
    host::MeshDevice* device = mesh_display.device;
    if (device == nullptr)
        return;
    device->begin_scene();
    device->set_light_state(host::D3DLIGHTSTATE_COLORMODEL, host::D3DCOLOR_MONO);
    device->set_render_state(host::D3DRENDERSTATE_SPECULARENABLE, 0);
    // With depth writes off, a mesh leaves no depth behind, so it cannot hide what is drawn after
    // it.
    device->set_render_state(host::D3DRENDERSTATE_ZWRITEENABLE, 0);
    device->set_render_state(host::D3DRENDERSTATE_SHADEMODE, host::D3DSHADE_FLAT);
    device->set_render_state(host::D3DRENDERSTATE_FILLMODE, host::D3DFILL_SOLID);
    device->set_render_state(host::D3DRENDERSTATE_TEXTUREMAPBLEND, host::D3DTBLEND_COPY);
    device->set_current_viewport(mesh_display.viewport);
    device->end_scene();
}

// Texture colours go to the screen as they are, without the lighting. The state holds until it is
// changed, so this also undoes set_texture_blend_modulate.
void set_texture_blend_copy() {
    if (mesh_display.device != nullptr)
        mesh_display.device->set_render_state(host::D3DRENDERSTATE_TEXTUREMAPBLEND, host::D3DTBLEND_COPY);
}

// Multiplies the texture colours by the lit colour, which lets shading show on a textured mesh.
void set_texture_blend_modulate() {
    if (mesh_display.device != nullptr)
        mesh_display.device->set_render_state(host::D3DRENDERSTATE_TEXTUREMAPBLEND, host::D3DTBLEND_MODULATE);
}

// On 0 no scene is open, so the caller should neither draw nor call end_mesh_scene.
int begin_mesh_scene() {
    if (mesh_display.mesh_ready != 1 || mesh_display.device == nullptr)
        return 0;
    return mesh_display.device->begin_scene() == host::DD_OK ? 1 : 0;
}

// Makes the same tests as begin_mesh_scene, so mesh_ready and the device must not change while a
// scene is open, or it would stay open.
int end_mesh_scene() {
    if (mesh_display.mesh_ready != 1 || mesh_display.device == nullptr)
        return 0;
    return mesh_display.device->end_scene() == host::DD_OK ? 1 : 0;
}

} // namespace orb::platform
