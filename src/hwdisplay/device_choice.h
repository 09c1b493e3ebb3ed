// The 3D device choice: every display driver, the 3D devices of each and the display modes of each
// device, as the host lists them; the choice of one by a fixed preference order or by name; and the
// remembered choice of "devconfig.dat" (96 bytes: driver description, mode name, windowed, valid).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/device_list.h"
#include "host/mesh.h"

namespace orb::hwdisplay {

inline constexpr uint32_t ERR_ENUMERATION_FAILED = 0x81000001;
inline constexpr uint32_t ERR_NO_COMPATIBLE_DEVICES = 0x81000002;
inline constexpr uint32_t ERR_NO_COMPATIBLE_DEVICES_REF = 0x81000003;
inline constexpr uint32_t ERR_NO_DDRAW_MODULE = 0x81000004;
inline constexpr uint32_t ERR_NO_DEVICE_MATCHES = 0x81000005;
inline constexpr uint32_t ERR_INVALID_ARGUMENT = 0x80070057;

// Flags of `select_device`.
inline constexpr uint32_t SELECT_SOFTWARE_ONLY = 1;
inline constexpr uint32_t SELECT_FULL_SCREEN_ONLY = 2;
inline constexpr uint32_t SELECT_RGB_DEVICE = 4;
inline constexpr uint32_t SELECT_REFERENCE_DEVICE = 8;
inline constexpr uint32_t SELECT_BY_NAME = 16;
inline constexpr uint32_t SELECT_SECONDARY_DRIVER = 32;

inline constexpr size_t NAME_LIMIT = 39;

struct ModeRecord {
    host::DisplayMode mode{};
    std::string name; // "%ld x %ld x %ld"
};

struct DeviceRecord {
    host::Guid guid{};
    std::string name;
    host::Device3DDesc desc; // hardware description for a hardware device, else the software one
    bool hardware = false;
    bool desktop_compatible = false;
    bool windowed = false;
    size_t current_mode = 0;
    std::vector<ModeRecord> modes;
};

struct DriverRecord {
    bool primary = false; // its GUID pointer is null
    host::Guid guid{};
    std::string description;
    std::string name;
    uint32_t caps2 = 0;
    size_t current_device = 0;
    std::vector<DeviceRecord> devices;
    bool renders_windowed() const { return (caps2 & host::DDCAPS2_CANRENDERWINDOWED) != 0; }
};

struct DeviceChoice {
    std::vector<DriverRecord> drivers;
    int32_t current_driver = -1;
    bool found_device = false;
    bool found_reference = false;
};
extern DeviceChoice device_choice;
void reset_device_choice();

inline constexpr size_t DEVICE_CONFIG_SIZE = 96;
struct DeviceConfig {
    std::string driver_description;
    std::string mode_name;
    uint32_t windowed = 0;
    uint32_t valid = 0;
};
// Reads a file's bytes; a short file leaves the rest 0 and each string ends at its field's end at the latest.
DeviceConfig parse_device_config(const uint8_t* data, size_t size);
std::array<uint8_t, DEVICE_CONFIG_SIZE> device_config_bytes(const DeviceConfig& config);

// Builds the lists from the host and chooses the default; the result of `select_device`.
uint32_t enumerate_drivers();
uint32_t select_device(uint32_t flags, const DeviceConfig* saved);
// Marks the devices that have a mode of the desktop's depth on a driver that renders in a window.
void refresh_desktop_compatible();

DriverRecord* current_driver();
DeviceRecord* current_device();
const ModeRecord* current_mode();
// The current driver and its current device (either output may be null); ERR_ENUMERATION_FAILED when no
// driver is current.
uint32_t get_current_device(DriverRecord** driver, DeviceRecord** device);
// The current choice: the driver's GUID (null for the primary display driver), the device's GUID, its mode
// and windowed and hardware flags. The last three outputs may be null; the first two may not
// (ERR_INVALID_ARGUMENT). ERR_ENUMERATION_FAILED when no driver is current.
uint32_t get_current_device_info(const host::Guid** driver_guid, const host::Guid** device_guid,
                                 const ModeRecord** mode, bool* windowed, bool* hardware);
// The head of the driver list; null when there is none.
DriverRecord* get_first_driver();

std::string mode_name(const host::DisplayMode& mode);

} // namespace orb::hwdisplay

namespace orb::hwdisplay {

// The device choice of the framework's start: enumerates, reads "devconfig.dat" (making an empty one
// when there is none; a box when that fails and the start goes on) and applies a valid record.
// `windowed` comes in as the rendering context's wish and goes out as the choice. 0 or the failure code,
// whose box (with the exit suffix) the caller shows.
uint32_t choose_start_device(bool& windowed);
// After a successful start or driver change: a full-screen choice is written to "devconfig.dat" when the
// file can be opened.
void remember_device_choice(bool full_screen);
std::string device_config_path();

} // namespace orb::hwdisplay
