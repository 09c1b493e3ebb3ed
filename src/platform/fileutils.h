// File and directory routines over game-style path names (backslashes, drive letters, relative to the
// install directory): free space, directory creation and removal, copies, searches, drives and the
// forming of file names. Directory operations report 100 for success and small negative codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orb::platform {

inline constexpr int DIRECTORY_OK = 100;
inline constexpr int NO_DISK_INFORMATION = -28;
inline constexpr int DIRECTORY_NOT_REMOVED = -22;
// copy_file's failures; the numbers are those of the matching fatal codes, but only returned.
inline constexpr int COPY_SOURCE_MISSING = 204;
inline constexpr int COPY_NOT_CREATED = 203;
inline constexpr int COPY_SHORT_WRITE = 232;

inline constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
inline constexpr uint32_t INVALID_SEARCH_HANDLE = 0xFFFFFFFF;

// One entry of a search. Regular files carry the archive bit; a symbolic link is a reparse point and
// never a directory, so nothing here follows one. A file without the owner's write bit is read-only.
struct FindData {
    uint32_t attributes = 0;
    uint64_t size = 0;
    int64_t write_time = 0; // seconds since 1970
    char name[260] = {};
};
struct FindRecord {
    uint32_t handle = INVALID_SEARCH_HANDLE;
    FindData data;
};

// A copy made a piece at a time.
struct ChunkedCopy {
    int32_t chunk_size = 0;
    int32_t bytes_copied = 0;
    uint32_t bits_to_set = 0;
    uint32_t bits_to_clear = 0;
};

using DriveSlot = char[260];

int get_current_directory(char* buffer, uint32_t size);
// Free bytes of the disk holding the path's root (the path cut after its first backslash).
int64_t get_free_disk_space(const std::string& path);
int create_directory(const std::string& name);
int remove_directory(const std::string& name);
int is_network_path(const char* text);
int make_file_name(const std::string& name, const std::string& extension, std::string& output);
int create_directory_path(const std::string& path, uint8_t has_file_name);
ChunkedCopy* init_chunked_copy(ChunkedCopy* record, int32_t chunk_size, uint32_t bits_to_set,
                               uint32_t bits_to_clear);
int copy_file_chunk(const std::string& destination, const std::string& source, ChunkedCopy* record,
                    int32_t* out_count);
int copy_file(const std::string& destination, const std::string& source);
int pattern_exists(const std::string& pattern);
void join_path(std::string& output, const std::string& directory, const std::string& file_name);
// Appends to a zero-terminated path in a buffer of `capacity` bytes and ends it with two zeros;
// returns the new length, or -1 (buffer unchanged) when it does not fit.
int append_path(char* path, size_t capacity, const char* name);
void make_numbered_file_name(std::string& output, const std::string& name, int number);
uint8_t count_non_cd_drives();
uint8_t count_drives();
char find_drive_of_type(uint32_t type);
int is_cd_drive(char letter);
uint32_t get_drive_type(char letter);
int list_drives(DriveSlot* slots, int maximum);
int list_hard_drives(DriveSlot* slots, int maximum);
int save_file_if_writable(const std::string& name, const void* buffer, uint32_t size);
int delete_files_matching(const std::string& pattern);
void double_character(std::string& output, const std::string& input, char character);
int find_first_file(const std::string& pattern, uint32_t ignored, FindRecord* record);
int find_next_file(FindRecord* record);
void find_close(FindRecord* record);
int delete_directory_tree(const std::string& directory, uint8_t delete_files);

// Searches left open by their callers; for tests.
size_t open_search_count();

} // namespace orb::platform
