/*
 * Builds the driver list the enumeration reads: one primary driver, its modes and its 3D devices.
 * Both devices take their capabilities from one description, filled into either the hardware or
 * the software slot. The list is then shared by reference, so a change to it lasts.
 */
#include "host/device_list.h"

#include "host/backend.h"
#include "host/raster.h"

namespace host {

namespace {

Device3DDesc rasteriser_desc() {
    Device3DDesc desc;
    desc.flags = 0x7FF;
    desc.colour_model = D3DCOLOR_RGB;
    desc.texture_caps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_POW2;
    desc.source_blend_caps = 0x7FF;
    desc.destination_blend_caps = 0x7FF;
    desc.render_bit_depth = DDBD_16 | DDBD_32;
    desc.z_buffer_bit_depth = DDBD_16;
    return desc;
}

} // namespace

DeviceListHost default_device_list(bool with_hardware_device) {
    DeviceListHost host;
    Driver3DInfo driver;
    driver.description = "Primary Display Driver";
    driver.name = "display";
    // Depth is the outer loop, so the three 16-bit modes come before the three 32-bit ones.
    for (uint32_t bits : {16u, 32u})
        for (const auto& size : {std::pair{640u, 480u}, {800u, 600u}, {1024u, 768u}})
            driver.modes.push_back({size.first, size.second, bits});
    if (with_hardware_device) {
        Device3DInfo hardware;
        hardware.guid = HARDWARE_DEVICE_GUID;
        hardware.description = "Hardware rasterisation";
        hardware.name = "Hardware 3D device";
        hardware.hardware = rasteriser_desc();
        hardware.hardware.colour_model = 0;
        driver.devices.push_back(hardware);
    }
    Device3DInfo software;
    software.guid = RGB_DEVICE_GUID;
    software.description = "Software rasterisation of RGB colour";
    software.name = "RGB Software Rasteriser";
    // The hardware description keeps its zero flags, which mark this as a software device.
    software.software = rasteriser_desc();
    driver.devices.push_back(software);
    host.drivers.push_back(driver);
    return host;
}

DeviceListHost& device_list_host() {
    // The backend is asked once, at the first call.
    static DeviceListHost host = default_device_list(backend().offers_hardware_3d());
    return host;
}

} // namespace host
