#include "host/mesh.h"

#include <algorithm>

namespace host {
namespace {

std::vector<MeshDriverInfo>& driver_list() {
    static auto* drivers = new std::vector<MeshDriverInfo>(default_mesh_drivers());
    return *drivers;
}

uint32_t depth_flag(uint32_t bits) {
    switch (bits) {
    case 8:
        return DDBD_8;
    case 16:
        return DDBD_16;
    case 24:
        return DDBD_24;
    case 32:
        return DDBD_32;
    default:
        return 0;
    }
}

// A render or light state: 0 until it is set.
HResult get_state(const std::map<uint32_t, uint32_t>& states, uint32_t state, uint32_t* value) {
    if (value == nullptr)
        return DDERR_INVALIDPARAMS;
    const auto found = states.find(state);
    *value = found != states.end() ? found->second : 0;
    return DD_OK;
}

} // namespace

std::vector<MeshDriverInfo> default_mesh_drivers() {
    MeshDriverInfo ramp;
    ramp.device_class = MeshDeviceClass::Ramp;
    ramp.description = "Software mesh device, mono lighting";
    ramp.name = "Ramp Emulation";
    ramp.emulation.colour_model = D3DCOLOR_MONO;
    ramp.emulation.triangle_texture_caps = D3DPTEXTURECAPS_PERSPECTIVE;
    ramp.emulation.render_bit_depth = DDBD_8 | DDBD_16 | DDBD_24 | DDBD_32;
    ramp.emulation.z_buffer_bit_depth = DDBD_16;
    ramp.emulation.max_vertex_count = 65535;
    SurfaceDesc rgb565;
    rgb565.size = SURFACE_DESC_SIZE;
    rgb565.flags = DDSD_CAPS | DDSD_PIXELFORMAT;
    rgb565.caps = DDSCAPS_TEXTURE;
    rgb565.pixel_format.flags = DDPF_RGB;
    rgb565.pixel_format.bit_count = 16;
    rgb565.pixel_format.red_mask = 0xF800;
    rgb565.pixel_format.green_mask = 0x7E0;
    rgb565.pixel_format.blue_mask = 0x1F;
    SurfaceDesc indexed8 = rgb565;
    indexed8.pixel_format = PixelFormat{};
    indexed8.pixel_format.flags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    indexed8.pixel_format.bit_count = 8;
    ramp.texture_formats = {rgb565, indexed8};
    return {ramp};
}

std::vector<MeshDriverInfo>& mesh_drivers() {
    return driver_list();
}

MeshSystem* make_mesh_system(Display* display) {
    return new MeshSystem(display);
}

MeshSystem::MeshSystem(Display* display) : display(display) {
    display->add_ref();
}

MeshSystem::~MeshSystem() {
    display->release();
}

HResult MeshSystem::enum_devices(DeviceCallback callback, void* context) {
    if (callback == nullptr)
        return DDERR_INVALIDPARAMS;
    const std::vector<MeshDriverInfo> drivers = driver_list();
    for (const MeshDriverInfo& driver : drivers)
        if (callback(driver.device_class, driver.description.c_str(), driver.name.c_str(), driver.hardware,
                     driver.emulation, context) == DDENUMRET_CANCEL)
            break;
    return DD_OK;
}

HResult MeshSystem::create_device(MeshDeviceClass device_class, Surface* target, MeshDevice** out) {
    HResult failure;
    if (take_failure(DisplayCall::CreateDevice, &failure))
        return failure;
    if (target == nullptr || out == nullptr)
        return DDERR_INVALIDPARAMS;
    const auto& drivers = driver_list();
    const auto driver = std::find_if(drivers.begin(), drivers.end(), [&](const MeshDriverInfo& info) {
        return info.device_class == device_class;
    });
    if (driver == drivers.end())
        return D3DERR_INVALID_DEVICE;
    const MeshDeviceDesc& desc = driver->hardware.colour_model != 0 ? driver->hardware : driver->emulation;
    if ((target->caps() & DDSCAPS_3DDEVICE) == 0 ||
        (desc.render_bit_depth & depth_flag(target->pixel_format().bit_count)) == 0)
        return D3DERR_INVALID_DEVICE;
    *out = new MeshDevice(*driver, target);
    return DD_OK;
}

HResult MeshSystem::create_viewport(MeshViewport** out) {
    HResult failure;
    if (take_failure(DisplayCall::CreateViewport, &failure))
        return failure;
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = new MeshViewport();
    return DD_OK;
}

MeshDevice::MeshDevice(const MeshDriverInfo& info, Surface* target) : info(info), render_target(target) {
    render_target->add_ref();
}

MeshDevice::~MeshDevice() {
    for (MeshViewport* viewport : viewports) {
        viewport->device = nullptr;
        viewport->release();
    }
    render_target->release();
}

HResult MeshDevice::get_caps(MeshDeviceDesc* hardware, MeshDeviceDesc* emulation) const {
    if (hardware == nullptr || emulation == nullptr || hardware->size != DEVICE_DESC_SIZE ||
        emulation->size != DEVICE_DESC_SIZE)
        return DDERR_INVALIDPARAMS;
    *hardware = info.hardware;
    *emulation = info.emulation;
    return DD_OK;
}

HResult MeshDevice::enum_texture_formats(TextureFormatCallback callback, void* context) {
    if (callback == nullptr)
        return DDERR_INVALIDPARAMS;
    for (const SurfaceDesc& format : info.texture_formats)
        if (callback(format, context) == DDENUMRET_CANCEL)
            break;
    return DD_OK;
}

HResult MeshDevice::add_viewport(MeshViewport* viewport) {
    HResult failure;
    if (take_failure(DisplayCall::AddViewport, &failure))
        return failure;
    if (viewport == nullptr || viewport->device != nullptr)
        return DDERR_INVALIDPARAMS;
    viewport->add_ref();
    viewport->device = this;
    viewports.push_back(viewport);
    return DD_OK;
}

HResult MeshDevice::delete_viewport(MeshViewport* viewport) {
    const auto found = std::find(viewports.begin(), viewports.end(), viewport);
    if (found == viewports.end())
        return DDERR_INVALIDPARAMS;
    viewports.erase(found);
    if (current == viewport)
        current = nullptr;
    viewport->device = nullptr;
    viewport->release();
    return DD_OK;
}

HResult MeshDevice::set_current_viewport(MeshViewport* viewport) {
    if (viewport == nullptr || viewport->device != this)
        return D3DERR_VIEWPORTHASNODEVICE;
    current = viewport;
    return DD_OK;
}

HResult MeshDevice::begin_scene() {
    if (scene_open)
        return D3DERR_SCENE_IN_SCENE;
    if (render_target->is_lost() != DD_OK)
        return DDERR_SURFACELOST;
    scene_open = true;
    return DD_OK;
}

HResult MeshDevice::end_scene() {
    if (!scene_open)
        return D3DERR_SCENE_NOT_IN_SCENE;
    scene_open = false;
    return DD_OK;
}

HResult MeshDevice::set_render_state(uint32_t state, uint32_t value) {
    render_states[state] = value;
    return DD_OK;
}

HResult MeshDevice::get_render_state(uint32_t state, uint32_t* value) const {
    return get_state(render_states, state, value);
}

HResult MeshDevice::set_light_state(uint32_t state, uint32_t value) {
    light_states[state] = value;
    return DD_OK;
}

HResult MeshDevice::get_light_state(uint32_t state, uint32_t* value) const {
    return get_state(light_states, state, value);
}

HResult MeshViewport::set_viewport(const ViewportData& viewport) {
    HResult failure;
    if (take_failure(DisplayCall::SetViewport, &failure))
        return failure;
    if (viewport.size != VIEWPORT_DATA_SIZE)
        return DDERR_INVALIDPARAMS;
    if (device == nullptr)
        return D3DERR_VIEWPORTHASNODEVICE;
    data = viewport;
    return DD_OK;
}

HResult MeshViewport::get_viewport(ViewportData* out) const {
    if (out == nullptr || out->size != VIEWPORT_DATA_SIZE)
        return DDERR_INVALIDPARAMS;
    *out = data;
    return DD_OK;
}

} // namespace host
