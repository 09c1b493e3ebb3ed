// Drives for the one Linux file system: drive C is a fixed disk whose root is the user's data folder
// (see paths.h); another letter is a drive only when a root was set for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace host {

inline constexpr uint32_t DRIVE_UNKNOWN = 0;
inline constexpr uint32_t DRIVE_NO_ROOT_DIR = 1;
inline constexpr uint32_t DRIVE_REMOVABLE = 2;
inline constexpr uint32_t DRIVE_FIXED = 3;
inline constexpr uint32_t DRIVE_REMOTE = 4;
inline constexpr uint32_t DRIVE_CDROM = 5;
inline constexpr uint32_t DRIVE_RAMDISK = 6;

// The type of the drive with this letter: DRIVE_NO_ROOT_DIR when it maps to nothing.
uint32_t drive_type(char letter);
// Tests: gives a mapped letter another type (DRIVE_FIXED unless set); reset_drive_types forgets them.
void set_drive_type(char letter, uint32_t type);
void reset_drive_types();

struct DiskSpace {
    uint64_t cluster_bytes = 0;
    uint64_t free_bytes = 0; // available to this user
    uint64_t total_bytes = 0;
};
// The space of the file system that holds `path` (a Linux path); nothing when it cannot be asked.
std::optional<DiskSpace> disk_space(const std::string& path);

} // namespace host
