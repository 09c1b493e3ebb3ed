/*
 * Keeps a table of types set per drive letter and measures the space of a file system. A set type
 * shows only while its letter has a root, and a stored zero reads back as DRIVE_FIXED. The table
 * is shared by all callers and takes no lock.
 */
#include "host/drives.h"

#include <array>
#include <cctype>
#include <sys/statvfs.h>

#include "host/paths.h"

namespace host {
namespace {

struct DriveState {
    std::array<uint32_t, 26> types{}; // 0: not set
};
DriveState drive_state;

int letter_index(char letter) {
    // Both cases match: 'c' and 'C' give 2, while '1' gives -1.
    const int index = std::toupper(static_cast<unsigned char>(letter)) - 'A';
    return index >= 0 && index < 26 ? index : -1;
}

} // namespace

uint32_t drive_type(char letter) {
    const int index = letter_index(letter);
    if (index < 0 || drive_root(letter).empty())
        return DRIVE_NO_ROOT_DIR;
    const uint32_t type = drive_state.types[static_cast<size_t>(index)];
    return type != 0 ? type : DRIVE_FIXED;
}

void set_drive_type(char letter, uint32_t type) {
    const int index = letter_index(letter);
    if (index >= 0)
        drive_state.types[static_cast<size_t>(index)] = type;
}

void reset_drive_types() {
    drive_state = DriveState{};
}

std::optional<DiskSpace> disk_space(const std::string& path) {
    struct statvfs info;
    if (path.empty() || statvfs(path.c_str(), &info) != 0)
        return std::nullopt;
    // statvfs counts f_blocks and f_bavail in f_frsize units, so f_bsize stands in only when that
    // is zero.
    const uint64_t block = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    DiskSpace space;
    space.cluster_bytes = block;
    space.free_bytes = static_cast<uint64_t>(info.f_bavail) * block;
    space.total_bytes = static_cast<uint64_t>(info.f_blocks) * block;
    return space;
}

} // namespace host
