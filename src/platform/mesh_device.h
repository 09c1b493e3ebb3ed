// The mesh device: at start-up the display set-up lists the display modes and the devices, chooses a
// pair, makes the display palette, creates the device on the page the 2D layer draws into, picks the
// texture format and creates the viewport. The match display then draws its meshes through the device
// with the render states set here.
#pragma once

#include <cstdint>
#include <vector>

#include "host/mesh.h"
#include "platform/window.h"

namespace orb::platform {

inline constexpr int MAX_DISPLAY_MODES = 50;
inline constexpr int MAX_DRIVERS = 5;
// Index values the choice takes: the set-up decides, the desktop's own format in a window, nothing fits.
inline constexpr int32_t CHOOSE_FOR_ME = -25;
inline constexpr int32_t DESKTOP_MODE = -24;
inline constexpr int32_t NO_CHOICE = -100;

struct DisplayMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits_per_pixel = 0;
    int32_t driver_can_render = 0;
};

struct D3DDriver {
    char name[30] = {};
    char description[50] = {};
    // The hardware description for a hardware device, else the emulation one.
    host::MeshDeviceDesc desc;
    host::MeshDeviceClass guid = host::MeshDeviceClass::Ramp;
    int32_t is_hardware = 0;
    int32_t does_perspective = 0;
    int32_t has_z_buffer = 0;
    int32_t can_render_in_window = 0;
};

struct TextureFormat {
    host::SurfaceDesc desc;
    uint32_t palettised = 0;
    uint32_t red_bits = 0;
    uint32_t blue_bits = 0;
    uint32_t green_bits = 0;
    uint32_t index_bits = 0; // 8 or 4; 0 for RGB
};

struct MeshDisplayState {
    platform::WindowHandle window = 0;
    int32_t param_a = 0;
    int32_t param_b = 0;
    int32_t driver_index = 0;
    D3DDriver driver;
    host::MeshSystem* d3d = nullptr;
    host::MeshDevice* device = nullptr;
    host::MeshViewport* viewport = nullptr;
    DisplayMode modes[MAX_DISPLAY_MODES];
    int32_t mode_count = 0;
    int32_t mode_index = 0;
    DisplayMode mode;
    D3DDriver drivers[MAX_DRIVERS];
    int32_t driver_count = 0;
    uint32_t desktop_bits = 0;
    bool primary_display = true;
    bool software_only = false;
    int32_t origin_x = 0;
    int32_t origin_y = 0;
    uint32_t display_width = 0;
    uint32_t display_height = 0;
    uint32_t video_memory = 0;
    uint32_t palettised = 0;
    uint32_t palette_made = 0;
    std::vector<TextureFormat> texture_formats;
    int32_t texture_format_index = -1;
    // The template of every texture surface.
    TextureFormat texture_format;
    // The meshes are loaded and may be drawn.
    uint32_t mesh_ready = 0;
    // The viewport is current on the device.
    uint32_t view_ready = 0;
};
extern MeshDisplayState mesh_display;

// The DDBD_ flag of a bit depth; 0, which no device renders, for any other depth.
uint32_t depth_flag(int32_t bits);

void reset_display_state(platform::WindowHandle window, int32_t param_a, int32_t param_b);
int enumerate_display_modes();
// The mode-list callback and the order the list is kept in, for the set-up and for tests.
host::HResult add_display_mode(const host::SurfaceDesc& mode, void* context);
void sort_display_modes();
int init_direct3d(host::MeshSystem** out, int32_t* driver_index, int32_t* mode_index);
host::HResult add_driver(host::MeshDeviceClass guid, const char* description, const char* name,
                         const host::MeshDeviceDesc& hardware, const host::MeshDeviceDesc& emulation,
                         void* context);
void choose_driver_and_mode(int32_t* driver_index, int32_t* mode_index);
int32_t choose_driver(uint32_t depth_mask);
int32_t choose_mode(uint32_t depths);
int make_display_palette(host::Surface* surface, host::Palette** out);
int setup_d3d_device(host::Surface* surface, host::MeshDevice** out, int32_t driver_index);
int enumerate_texture_formats(host::MeshDevice* device);
host::HResult add_texture_format(const host::SurfaceDesc& format, void* context);
int create_d3d_viewport(host::MeshSystem* d3d, host::MeshDevice* device, uint32_t width, uint32_t height,
                        host::MeshViewport** out);
// Gives back the device, the viewport and the mesh interface.
void release_mesh_objects();

void begin_mesh_render_states();
void set_texture_blend_copy();
void set_texture_blend_modulate();
int begin_mesh_scene();
int end_mesh_scene();

} // namespace orb::platform
