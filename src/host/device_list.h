// The 3D devices the host offers, as the driver enumeration of the hardware display lists them: display
// drivers (null GUID for the primary one), the display modes each offers and the 3D devices of each with
// their hardware and software descriptions. Tests replace the list, and the desktop's depth with it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/display.h"

namespace host {

// Well-known device GUIDs: the choice looks for the RGB software device and the reference device by these.
inline constexpr Guid NULL_DEVICE_GUID = {0x8d, 0x5c, 0x8b, 0x84, 0x4c, 0x1f, 0x11, 0xd2,
                                          0x9b, 0x62, 0x00, 0x99, 0x7a, 0xa1, 0x00, 0x00};
inline constexpr Guid RGB_DEVICE_GUID = {0x8d, 0x5c, 0x8b, 0x84, 0x4c, 0x1f, 0x11, 0xd2,
                                         0x9b, 0x62, 0x00, 0x99, 0x7a, 0xa1, 0x00, 0x01};
inline constexpr Guid REFERENCE_DEVICE_GUID = {0x8d, 0x5c, 0x8b, 0x84, 0x4c, 0x1f, 0x11, 0xd2,
                                               0x9b, 0x62, 0x00, 0x99, 0x7a, 0xa1, 0x00, 0x02};
inline constexpr Guid HARDWARE_DEVICE_GUID = {0x8d, 0x5c, 0x8b, 0x84, 0x4c, 0x1f, 0x11, 0xd2,
                                              0x9b, 0x62, 0x00, 0x99, 0x7a, 0xa1, 0x00, 0x03};

// Driver capability: the driver can render into a window on the desktop.
inline constexpr uint32_t DDCAPS2_CANRENDERWINDOWED = 0x80000;

struct Device3DDesc {
    uint32_t flags = 0; // 0 in the hardware description of a software device
    uint32_t colour_model = 0;
    uint32_t texture_caps = 0;
    uint32_t raster_caps = 0;
    uint32_t source_blend_caps = 0;
    uint32_t destination_blend_caps = 0;
    uint32_t render_bit_depth = 0; // DDBD_ mask
    uint32_t z_buffer_bit_depth = 0;
};

struct Device3DInfo {
    Guid guid{};
    std::string description;
    std::string name;
    Device3DDesc hardware;
    Device3DDesc software;
};

struct Driver3DInfo {
    bool primary = true; // the primary display driver has a null GUID
    Guid guid{};
    std::string description;
    std::string name;
    uint32_t caps2 = DDCAPS2_CANRENDERWINDOWED;
    std::vector<DisplayMode> modes;
    std::vector<Device3DInfo> devices;
};

struct DeviceListHost {
    std::vector<Driver3DInfo> drivers;
    uint32_t desktop_bits = 32;
};

// What the enumeration sees now; tests change it.
DeviceListHost& device_list_host();
// One primary driver with the hardware device (when the backend offers one) and the RGB software device,
// 640x480, 800x600 and 1024x768 at 16 and 32 bits.
DeviceListHost default_device_list(bool with_hardware_device);

} // namespace host
