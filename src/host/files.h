// Files for the library's file layer: open with its access, sharing, creation and hint flags, positioned
// reads and writes (interrupted calls retried), size, end, delete, whole-file mappings, full paths, the
// volume's naming rules and the current directory. Sharing and the buffering hints are advisory here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

inline constexpr uint32_t FILE_ACCESS_READ = 0x1;
inline constexpr uint32_t FILE_ACCESS_WRITE = 0x2;
inline constexpr uint32_t FILE_SHARE_READ = 0x4;
inline constexpr uint32_t FILE_SHARE_WRITE = 0x8;
inline constexpr uint32_t FILE_CREATE = 0x10;   // with FILE_TRUNCATE: always (replace); alone: only when new
inline constexpr uint32_t FILE_TRUNCATE = 0x20; // alone: truncate an existing file
inline constexpr uint32_t FILE_NO_BUFFERING = 0x100;
inline constexpr uint32_t FILE_SEQUENTIAL = 0x200;
inline constexpr uint32_t FILE_WRITE_THROUGH = 0x400;

// A descriptor, or -1 with *error set to the system's error code.
int file_open(const std::string& path, uint32_t flags, int* error);
bool file_close(int file);
// Bytes moved, or -1 with *error set.
int64_t file_read_at(int file, int64_t position, void* buffer, size_t length, int* error);
int64_t file_write_at(int file, int64_t position, const void* buffer, size_t length, int* error);
int64_t file_size(int file);
bool file_set_size(int file, int64_t size);
bool file_delete(const std::string& path);

// The whole file mapped read-only or read-write; null when it cannot be (and for an empty file).
void* file_map(int file, size_t size, bool writable);
void file_unmap(void* address, size_t size);
// Tests: every mapping fails while set.
void set_file_mapping_fails(bool fails);

// The Linux path of a game file name (see paths.h).
std::string file_full_path(std::string_view game_name);
struct VolumeInfo {
    bool preserves_case = true;
    bool unicode_names = true;
};
VolumeInfo volume_information(const std::string& path);
// The file system's block size for files under `path`; 0 when it cannot be asked.
uint32_t file_block_size(const std::string& path);

bool set_current_directory(const std::string& path);
std::string current_directory();

} // namespace host
