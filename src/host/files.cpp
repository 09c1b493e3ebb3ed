/*
 * Wraps Linux file calls for callers that work with flag bits and plain descriptors. file_open
 * turns the flags into an open mode, and its descriptor then serves the positioned reads and
 * writes, the size calls and file_map until file_close. Failures come back as -1, false, null,
 * zero or an empty string; open, read and write also store an error code when given a pointer for
 * it. The one state kept here is the switch that makes mappings fail.
 */
#include "host/files.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "host/paths.h"

namespace host {
namespace {

std::atomic<bool> mapping_fails{false};

} // namespace

int file_open(const std::string& path, uint32_t flags, int* error) {
    const bool write = (flags & FILE_ACCESS_WRITE) != 0;
    int mode = write ? ((flags & FILE_ACCESS_READ) != 0 ? O_RDWR : O_WRONLY) : O_RDONLY;
    const bool create = (flags & FILE_CREATE) != 0, truncate = (flags & FILE_TRUNCATE) != 0;
    // FILE_CREATE alone adds O_EXCL, so an existing file fails with EEXIST; together with
    // FILE_TRUNCATE it is emptied instead.
    if (create && truncate)
        mode |= O_CREAT | O_TRUNC;
    else if (create)
        mode |= O_CREAT | O_EXCL;
    else if (truncate)
        mode |= O_TRUNC;
    if ((flags & FILE_WRITE_THROUGH) != 0)
        mode |= O_DSYNC;
    int file;
    do
        file = ::open(path.c_str(), mode | O_CLOEXEC, 0644);
    while (file < 0 && errno == EINTR);
    if (file < 0) {
        if (error != nullptr)
            *error = errno;
        return -1;
    }
    struct stat info {};
    // Linux lets a directory be opened read-only, so the type is checked once there is a
    // descriptor.
    if (::fstat(file, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(file);
        if (error != nullptr)
            *error = EISDIR;
        return -1;
    }
    if ((flags & FILE_SEQUENTIAL) != 0)
        ::posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL);
    return file;
}

// Not retried on EINTR: Linux has already released the number, and a second close could hit a file
// another thread just opened.
bool file_close(int file) {
    return file >= 0 && ::close(file) == 0;
}

// pread leaves the descriptor's own offset alone. The count may be less than length, and 0 for a
// nonzero length means end of file.
int64_t file_read_at(int file, int64_t position, void* buffer, size_t length, int* error) {
    ssize_t got;
    do
        got = ::pread(file, buffer, length, position);
    while (got < 0 && errno == EINTR);
    if (got < 0 && error != nullptr)
        *error = errno;
    return got;
}

int64_t file_write_at(int file, int64_t position, const void* buffer, size_t length, int* error) {
    ssize_t put;
    do
        put = ::pwrite(file, buffer, length, position);
    while (put < 0 && errno == EINTR);
    if (put < 0 && error != nullptr)
        *error = errno;
    return put;
}

int64_t file_size(int file) {
    struct stat info {};
    return ::fstat(file, &info) == 0 ? info.st_size : -1;
}

bool file_set_size(int file, int64_t size) {
    int result;
    do
        result = ::ftruncate(file, size);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

bool file_delete(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

void* file_map(int file, size_t size, bool writable) {
    if (mapping_fails.load() || size == 0)
        return nullptr;
    // MAP_SHARED carries writes back to the file; a writable mapping needs a descriptor open for
    // both reading and writing.
    void* address = ::mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, file, 0);
    return address == MAP_FAILED ? nullptr : address;
}

void file_unmap(void* address, size_t size) {
    if (address != nullptr)
        ::munmap(address, size);
}

void set_file_mapping_fails(bool fails) {
    mapping_fails = fails;
}

std::string file_full_path(std::string_view game_name) {
    return resolve_path(game_name);
}

VolumeInfo volume_information(const std::string&) {
    return {}; // Linux file systems keep case and store any name
}

uint32_t file_block_size(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0)
        return 0;
    return static_cast<uint32_t>(info.f_bsize);
}

bool set_current_directory(const std::string& path) {
    return ::chdir(path.c_str()) == 0;
}

std::string current_directory() {
    // A path that does not fit in 4096 bytes with its terminator gives an empty string.
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

} // namespace host
