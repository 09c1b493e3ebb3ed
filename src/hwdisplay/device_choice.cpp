/*
 * Builds a filtered table of drivers, devices and modes from the host's lists and keeps one
 * current driver, with a current device in each driver and a current mode in each device.
 * enumerate_drivers has to run first; select_device then moves the indices, and the lookup
 * functions turn them into pointers. Those pointers lead into the vectors of device_choice, so the
 * next enumeration or reset leaves them dangling. At start the saved record is laid over the
 * default choice, and a full-screen choice is written back later.
 */
#include "hwdisplay/device_choice.h"

#include <cstdio>

#include "base/program.h"
#include "host/paths.h"
#include "hwdisplay/framework_errors.h"

namespace orb::hwdisplay {

DeviceChoice device_choice;

void reset_device_choice() {
    device_choice = DeviceChoice{};
}

namespace {

// Host texts are cut to the 39 characters that the 40-byte saved field holds beside its
// terminator; uncut, a longer driver description would never equal the one read back.
std::string cut(const std::string& text) {
    return text.substr(0, std::min(text.size(), NAME_LIMIT));
}

// A field's text ends at its terminator, or at the field's end when it has none.
std::string field(const uint8_t* data, size_t size, size_t offset, size_t length) {
    std::string out;
    for (size_t i = offset; i < offset + length && i < size && data[i] != 0; ++i)
        out.push_back(char(data[i]));
    return out;
}

// Lowest byte first, a byte past the end counting as 0. With 90 bytes read, the word at 88 gets
// its two low bytes from the file and the word at 92 is 0, so the record is not valid.
uint32_t word(const uint8_t* data, size_t size, size_t offset) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        if (offset + i < size)
            value |= uint32_t(data[offset + i]) << (8 * i);
    return value;
}

// Only 16 and 32 bits are checked against the device's render depths; 8 is refused outright, and
// another depth, such as 24, passes unchecked.
bool accepts_mode(const host::Device3DDesc& desc, uint32_t bits) {
    if (bits == 8)
        return false;
    if (bits == 16)
        return (desc.render_bit_depth & host::DDBD_16) != 0;
    if (bits == 32)
        return (desc.render_bit_depth & host::DDBD_32) != 0;
    return true;
}

void refresh_desktop_compatible_at(uint32_t desktop_bits) {
    for (DriverRecord& driver : device_choice.drivers)
        for (DeviceRecord& device : driver.devices) {
            // Cleared first because the loop only ORs into it; a match with an earlier desktop
            // depth would otherwise stay.
            device.desktop_compatible = false;
            if (driver.renders_windowed())
                for (const ModeRecord& mode : device.modes)
                    device.desktop_compatible |= mode.mode.bits_per_pixel == desktop_bits;
        }
}

void make_current(size_t driver, size_t device) {
    device_choice.current_driver = int32_t(driver);
    device_choice.drivers[driver].current_device = device;
}

} // namespace

// The text is also the key by which a saved mode is found again, such as "640 x 480 x 16"; another
// format would make existing records match no mode.
std::string mode_name(const host::DisplayMode& mode) {
    char text[48];
    std::snprintf(text, sizeof text, "%ld x %ld x %ld", long(mode.width), long(mode.height),
                  long(mode.bits_per_pixel));
    return text;
}

DeviceConfig parse_device_config(const uint8_t* data, size_t size) {
    DeviceConfig config;
    if (data == nullptr)
        return config;
    config.driver_description = field(data, size, 0, 40);
    config.mode_name = field(data, size, 40, 48);
    config.windowed = word(data, size, 88);
    config.valid = word(data, size, 92);
    return config;
}

std::array<uint8_t, DEVICE_CONFIG_SIZE> device_config_bytes(const DeviceConfig& config) {
    std::array<uint8_t, DEVICE_CONFIG_SIZE> out{};
    // Cuts of 39 and 47 leave at least one zero byte in the 40- and 48-byte fields, as the array
    // starts zeroed.
    const std::string description = config.driver_description.substr(0, 39);
    const std::string mode = config.mode_name.substr(0, 47);
    std::copy(description.begin(), description.end(), out.begin());
    std::copy(mode.begin(), mode.end(), out.begin() + 40);
    for (size_t i = 0; i < 4; ++i) {
        out[88 + i] = uint8_t(config.windowed >> (8 * i));
        out[92 + i] = uint8_t(config.valid >> (8 * i));
    }
    return out;
}

uint32_t enumerate_drivers() {
    reset_device_choice();
    const host::DeviceListHost& host = host::device_list_host();
    for (const host::Driver3DInfo& info : host.drivers) {
        DriverRecord driver;
        driver.primary = info.primary;
        driver.guid = info.guid;
        driver.description = cut(info.description);
        driver.name = cut(info.name);
        driver.caps2 = info.caps2;
        bool has_current = false;
        for (const host::Device3DInfo& found : info.devices) {
            if (found.guid == host::NULL_DEVICE_GUID)
                continue;
            // Set before the filters below, so a failed selection can tell a host without devices
            // from one whose devices were all turned away.
            device_choice.found_device = true;
            const bool hardware = found.hardware.flags != 0;
            if (!hardware && !info.primary)
                continue;
            DeviceRecord device;
            device.guid = found.guid;
            device.name = cut(found.name);
            device.desc = hardware ? found.hardware : found.software;
            device.hardware = hardware;
            for (const host::DisplayMode& mode : info.modes) {
                if (!accepts_mode(device.desc, mode.bits_per_pixel))
                    continue;
                device.modes.push_back({mode, mode_name(mode)});
                // Without a 640 x 480 x 16 mode, current_mode stays 0, the first accepted mode.
                if (mode.width == 640 && mode.height == 480 && mode.bits_per_pixel == 16)
                    device.current_mode = device.modes.size() - 1;
                if (driver.renders_windowed() && mode.bits_per_pixel == host.desktop_bits) {
                    device.desktop_compatible = true;
                    device.windowed |= info.primary;
                }
            }
            if (device.modes.empty())
                continue;
            if (found.guid == host::REFERENCE_DEVICE_GUID)
                device_choice.found_reference = true;
            // A later hardware device replaces any earlier pick, while an RGB software device is
            // taken only if nothing has been. With RGB software, hardware, hardware at 0, 1, 2 the
            // pick ends as 2.
            if (hardware || (!has_current && device.desc.colour_model == host::D3DCOLOR_RGB)) {
                driver.current_device = driver.devices.size();
                has_current = true;
            }
            driver.devices.push_back(device);
        }
        if (driver.devices.empty())
            continue;
        device_choice.drivers.push_back(driver);
        if (info.primary)
            device_choice.current_driver = int32_t(device_choice.drivers.size() - 1);
    }
    // The picks made in the loop are provisional: this call replaces them by the preference
    // passes. Without flags the last two passes accept any listed device, so it fails only on an
    // empty list.
    return select_device(0, nullptr);
}

void refresh_desktop_compatible() {
    refresh_desktop_compatible_at(host::device_list_host().desktop_bits);
}

// A search flag takes the first device in list order that fits any flag given, and the two "only"
// flags are then ignored; without one, four preference passes decide. Failure leaves the current
// choice as it was, which choose_start_device relies on.
uint32_t select_device(uint32_t flags, const DeviceConfig* saved) {
    refresh_desktop_compatible();
    auto& drivers = device_choice.drivers;
    if (flags & (SELECT_RGB_DEVICE | SELECT_REFERENCE_DEVICE | SELECT_BY_NAME | SELECT_SECONDARY_DRIVER)) {
        for (size_t d = 0; d < drivers.size(); ++d)
            for (size_t v = 0; v < drivers[d].devices.size(); ++v) {
                DeviceRecord& device = drivers[d].devices[v];
                bool chosen = false;
                // The RGB and reference devices answer only to their own flags; neither a saved
                // name nor the secondary-driver search picks them.
                if (device.guid == host::RGB_DEVICE_GUID) {
                    chosen = (flags & SELECT_RGB_DEVICE) != 0;
                } else if (device.guid == host::REFERENCE_DEVICE_GUID) {
                    chosen = (flags & SELECT_REFERENCE_DEVICE) != 0;
                } else {
                    if ((flags & SELECT_SECONDARY_DRIVER) && d != 0)
                        chosen = true;
                    // The record holds no device name, so the driver's first other device with the
                    // saved mode is taken.
                    if ((flags & SELECT_BY_NAME) && saved != nullptr &&
                        drivers[d].description == saved->driver_description) {
                        for (size_t m = 0; m < device.modes.size(); ++m)
                            if (device.modes[m].name == saved->mode_name) {
                                device.current_mode = m;
                                chosen = true;
                            }
                    }
                }
                if (chosen) {
                    make_current(d, v);
                    return 0;
                }
            }
        return ERR_NO_DEVICE_MATCHES;
    }
    // Pass 0 is hardware in a window, 1 software in a window, 2 hardware full screen, 3 software
    // full screen. So a software device fit for the desktop comes before a hardware device that
    // can only run full screen.
    for (int pass = 0; pass < 4; ++pass) {
        const bool hardware_pass = pass == 0 || pass == 2;
        const bool window_pass = pass < 2;
        if ((flags & SELECT_SOFTWARE_ONLY) && hardware_pass)
            continue;
        if ((flags & SELECT_FULL_SCREEN_ONLY) && window_pass)
            continue;
        for (size_t d = 0; d < drivers.size(); ++d) {
            if (window_pass && !drivers[d].renders_windowed())
                continue;
            for (size_t v = 0; v < drivers[d].devices.size(); ++v) {
                DeviceRecord& device = drivers[d].devices[v];
                if (device.hardware != hardware_pass || (window_pass && !device.desktop_compatible))
                    continue;
                device.windowed = window_pass;
                make_current(d, v);
                return 0;
            }
        }
    }
    if (!device_choice.found_device)
        return ERR_ENUMERATION_FAILED;
    return device_choice.found_reference ? ERR_NO_COMPATIBLE_DEVICES_REF : ERR_NO_COMPATIBLE_DEVICES;
}

DriverRecord* current_driver() {
    const int32_t index = device_choice.current_driver;
    if (index < 0 || size_t(index) >= device_choice.drivers.size())
        return nullptr;
    return &device_choice.drivers[size_t(index)];
}

DeviceRecord* current_device() {
    DriverRecord* driver = current_driver();
    if (driver == nullptr || driver->current_device >= driver->devices.size())
        return nullptr;
    return &driver->devices[driver->current_device];
}

const ModeRecord* current_mode() {
    const DeviceRecord* device = current_device();
    if (device == nullptr || device->current_mode >= device->modes.size())
        return nullptr;
    return &device->modes[device->current_mode];
}

uint32_t get_current_device(DriverRecord** driver, DeviceRecord** device) {
    DriverRecord* current = current_driver();
    if (current == nullptr)
        return ERR_ENUMERATION_FAILED;
    if (driver != nullptr)
        *driver = current;
    if (device != nullptr)
        *device = current_device();
    return 0;
}

uint32_t get_current_device_info(const host::Guid** driver_guid, const host::Guid** device_guid,
                                 const ModeRecord** mode, bool* windowed, bool* hardware) {
    if (driver_guid == nullptr || device_guid == nullptr)
        return ERR_INVALID_ARGUMENT;
    const DriverRecord* driver = current_driver();
    if (driver == nullptr)
        return ERR_ENUMERATION_FAILED;
    const DeviceRecord* device = current_device();
    *driver_guid = driver->primary ? nullptr : &driver->guid;
    *device_guid = device != nullptr ? &device->guid : nullptr;
    if (mode != nullptr)
        *mode = current_mode();
    if (windowed != nullptr)
        *windowed = device != nullptr && device->windowed;
    if (hardware != nullptr)
        *hardware = device != nullptr && device->hardware;
    return 0;
}

DriverRecord* get_first_driver() {
    return device_choice.drivers.empty() ? nullptr : &device_choice.drivers.front();
}

} // namespace orb::hwdisplay

namespace orb::hwdisplay {

std::string device_config_path() {
    return host::user_file_path(base::DEVICE_CONFIG_FILE);
}

uint32_t choose_start_device(bool& windowed) {
    const uint32_t result = enumerate_drivers();
    if (result != 0)
        return result;
    DeviceConfig saved;
    const std::string path = device_config_path();
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        uint8_t bytes[DEVICE_CONFIG_SIZE] = {};
        const size_t got = std::fread(bytes, 1, sizeof bytes, file);
        std::fclose(file);
        saved = parse_device_config(bytes, got);
    } else {
        // The empty file made here parses as not valid at the next start, and its presence is what
        // lets remember_device_choice write.
        host::make_directories(host::config_dir());
        std::FILE* made = std::fopen(path.c_str(), "wb");
        if (made != nullptr)
            std::fclose(made);
        else
            show_framework_error(ERR_NO_CONFIG_FILE, 0);
    }
    // If the saved driver or mode is gone, the saved window flag still applies, but to the default
    // device.
    if (saved.valid == 1) {
        windowed = saved.windowed != 0;
        (void)select_device(SELECT_BY_NAME, &saved);
    }
    DeviceRecord* device = current_device();
    if (device == nullptr)
        return ERR_ENUMERATION_FAILED;
    // In a window no other device is tried when the current one does not fit. Full screen without
    // a valid record prefers a device on a driver after the first, and keeps the default if there
    // is none.
    if (windowed) {
        if (!device->desktop_compatible || !current_driver()->renders_windowed())
            return ERR_NEEDS_16_BIT_DESKTOP;
    } else if (saved.valid != 1) {
        (void)select_device(SELECT_SECONDARY_DRIVER, nullptr);
    }
    // The selection may have moved to another device, so the pointer is fetched again before the
    // flag is stored.
    if (DeviceRecord* chosen = current_device())
        chosen->windowed = windowed;
    return 0;
}

void remember_device_choice(bool full_screen) {
    const std::string path = device_config_path();
    // Opening for reading tests that the file exists; the "wb" below would create it.
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (probe == nullptr)
        return;
    std::fclose(probe);
    const DriverRecord* driver = current_driver();
    const ModeRecord* mode = current_mode();
    // A windowed choice leaves the file untouched, so an earlier full-screen record still decides
    // the next start.
    if (!full_screen || driver == nullptr || mode == nullptr)
        return;
    DeviceConfig config{driver->description, mode->name, 0, 1};
    const auto bytes = device_config_bytes(config);
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

} // namespace orb::hwdisplay
