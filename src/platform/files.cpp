/*
 * Turns the game's file names into host paths and loads, saves and measures the files behind them.
 * The readers that take a name all open it through open_existing. Loaders that must succeed end in
 * a fatal error with the system's error number, while read_whole_file, write_file and the handle
 * functions report failure in their result. The one shared state is the path buffer that cd_path
 * fills and resolve_data_path falls back on, so each call that uses it replaces the previous path.
 */
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "base/fatal.h"
#include "base/heap.h"
#include "host/paths.h"
#include "host/process.h"

namespace orb::platform {
namespace {

struct FileState {
    char cd_root[CD_ROOT_SIZE] = {};
    // The copied prefix includes its zero byte, so the buffer is a valid string before the first
    // cd_path.
    FileState() { std::memcpy(cd_root, CD_ROOT_PREFIX, sizeof CD_ROOT_PREFIX); }
};
FileState file_state;

// Closes the descriptor however the scope is left (a fatal error throws under test).
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Opens an existing regular file for reading; -1 with errno set otherwise.
int open_existing(const char* name) {
    const std::string path = host::resolve_path(name != nullptr ? name : "");
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info;
    // On Linux a directory can be opened for reading, so it has to be refused here. errno is set
    // after the close, which may change it.
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// A failed fstat counts as size 0, which load_file then treats as an empty file.
uint64_t descriptor_size(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

// Reads until `size` bytes arrived, the file ended or a read failed; returns the bytes read.
size_t read_fully(int fd, void* buffer, size_t size) {
    // A single read may deliver less than was asked for, so the loop goes on behind the bytes
    // already there.
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, bytes + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file leaves errno alone. Callers clear errno first and can then tell a short file
        // (0) from a failed read.
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

size_t write_fully(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, bytes + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += static_cast<size_t>(put);
    }
    return done;
}

[[noreturn]] void fail_with_name(base::FatalCode code, int error, const char* format, const char* name) {
    // A name too long for the tag is cut by snprintf; the message still ends in a zero byte.
    char tag[1024];
    std::snprintf(tag, sizeof tag, format, name != nullptr ? name : "");
    base::fatal_error_detail(code, static_cast<uint32_t>(error), tag, 0);
}

} // namespace

const char* cd_path(const char* name) {
    // The prefix takes 9 characters, so at most 256 - 9 - 1 = 246 of the name are kept and the
    // zero byte lands at index 255 at the latest.
    const size_t length = name != nullptr ? strnlen(name, CD_NAME_MAX) : 0;
    char* tail = file_state.cd_root + CD_ROOT_PREFIX_LENGTH;
    // memmove, because the name may itself point into this buffer.
    if (length > 0)
        std::memmove(tail, name, length);
    tail[length] = '\0';
    return file_state.cd_root;
}

const char* resolve_data_path(const char* name) {
    // When the file is in neither place the CD path comes back all the same, and a fatal load then
    // reports that path.
    return file_exists(name) != 0 ? name : cd_path(name);
}

void set_cd_drive_letter(char letter) {
    // Only the first character changes. cd_path rewrites just the part behind the prefix, so the
    // letter holds until reset_file_state.
    file_state.cd_root[0] = letter;
}

int file_exists(const char* name) {
    const Descriptor file{open_existing(name)};
    return file.fd >= 0 ? 1 : 0;
}

uint32_t get_filelength(const char* name) {
    const Descriptor file{open_existing(name)};
    if (file.fd < 0)
        fail_with_name(196, errno, "get_filelength: %s", name);
    return static_cast<uint32_t>(descriptor_size(file.fd));
}

void* load_file(const char* name, uint32_t* size_out) {
    const Descriptor file{open_existing(name)};
    if (file.fd < 0)
        fail_with_name(196, errno, "load_file: %s", name);
    const uint64_t size = descriptor_size(file.fd);
    // The block holds the size and a zero byte, and sizes are 32-bit.
    if (size >= UINT32_MAX)
        base::fatal_error_detail(202, EFBIG, name, 0);
    if (size == 0)
        base::allocate_memory(0, name); // an empty file is fatal in the heap
    auto* block = static_cast<uint8_t*>(base::allocate_memory(size + 1, name));
    errno = 0;
    // A file that ends early without a read error is reported with error 0. The error is saved
    // before the block is freed, since freeing may change errno.
    if (read_fully(file.fd, block, size) != size) {
        const int error = errno;
        base::free_memory(block);
        base::fatal_error_detail(202, static_cast<uint32_t>(error), name, 0);
    }
    block[size] = 0;
    if (size_out != nullptr)
        *size_out = static_cast<uint32_t>(size);
    return block;
}

uint32_t load_file_to_buffer(const char* name, void* buffer, size_t capacity) {
    const Descriptor file{open_existing(name)};
    if (file.fd < 0)
        fail_with_name(196, errno, "%s", name);
    const uint64_t size = descriptor_size(file.fd);
    // Checked before anything is read, so an oversized file leaves the caller's buffer untouched.
    // No zero byte is added here, unlike in load_file.
    if (size > capacity || size > UINT32_MAX)
        base::fatal_error_detail(202, EFBIG, name, 0);
    errno = 0;
    if (read_fully(file.fd, buffer, size) != size)
        base::fatal_error_detail(202, static_cast<uint32_t>(errno), name, 0);
    return static_cast<uint32_t>(size);
}

int read_whole_file(const char* name, std::vector<uint8_t>& bytes) {
    bytes.clear();
    const Descriptor file{open_existing(name)};
    if (file.fd < 0)
        return errno != 0 ? errno : ENOENT;
    const uint64_t size = descriptor_size(file.fd);
    if (size >= UINT32_MAX)
        return EFBIG;
    bytes.resize(size);
    errno = 0;
    if (read_fully(file.fd, bytes.data(), size) != size) {
        // A failed read leaves no partial content behind. EIO stands for a file that ended early
        // without an error of its own.
        bytes.clear();
        return errno != 0 ? errno : EIO;
    }
    host::note_file_access(host::resolve_path(name), false);
    return 0;
}

int write_file(const char* name, const void* data, size_t size) {
    const std::string path = host::resolve_path(name != nullptr ? name : "");
    if (path.empty())
        return 0;
    struct stat info;
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        // Not a file to replace (a device, a directory): written in place, or refused by the open.
        const FileHandle handle = create_file_for_writing(name);
        if (handle == NO_FILE)
            return 0;
        const int fd = file_descriptor(handle);
        const bool complete = write_fully(fd, data, size) == size;
        const bool closed = ::close(fd) == 0;
        return complete && closed ? 1 : 0;
    }
    // Renaming over a file needs write permission only on its directory, so a write-protected file
    // would be replaced without this test.
    if (exists && ::access(path.c_str(), W_OK) != 0)
        return 0;
    // The new bytes go to a file beside the old one, which they replace only once they are all on disk:
    // a save cut short leaves the previous one whole.
    std::string target = path;
    if (exists) {
        // Follows a symbolic link to the real file. Renaming onto the link would replace the link
        // and leave the file it points to unchanged.
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    // Kept in the target's directory because rename cannot cross file systems.
    const std::string temporary = target + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return 0;
    // The new file gets the old one's permission bits, which the rename would otherwise lose.
    if (exists)
        ::fchmod(fd, info.st_mode & 07777);
    const bool complete = write_fully(fd, data, size) == size;
    // The data is forced out before the rename, so the name does not come to point at a file whose
    // bytes are not yet stored.
    const bool synced = ::fsync(fd) == 0;
    // A failed close may mean the data never reached the disk.
    const bool closed = ::close(fd) == 0;
    // On a failure up to and including the rename, the temporary file goes and the old file stays
    // as it was.
    if (!complete || !synced || !closed || std::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return 0;
    }
    host::note_file_access(target, true);
    return 1;
}

FileHandle open_file_for_reading(const char* name) {
    const int fd = open_existing(name);
    return fd >= 0 ? fd + 1 : NO_FILE;
}

FileHandle create_file_for_writing(const char* name) {
    const std::string path = host::resolve_path(name != nullptr ? name : "");
    if (path.empty())
        return NO_FILE;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd >= 0 ? fd + 1 : NO_FILE;
}

void close_file(FileHandle handle) {
    if (handle > 0)
        ::close(file_descriptor(handle));
}

FileHandle open_cd_file(const char* name) {
    return open_file_for_reading(name);
}

int32_t cd_load(FileHandle handle, void* buffer, int32_t sectors) {
    const int fd = file_descriptor(handle);
    if (fd < 0)
        base::fatal_error_detail(198, 0, "cd_load", 0);
    // A negative count reads nothing.
    const size_t wanted = static_cast<size_t>(std::max(sectors, 0)) * CD_SECTOR_SIZE;
    errno = 0;
    const size_t got = read_fully(fd, buffer, wanted);
    if (got < wanted && errno != 0)
        base::fatal_error_detail(198, 0, "cd_load", 0);
    // Rounds up: 5000 bytes give (5000 + 2047) / 2048 = 3 sectors, the last one partly filled. The
    // end of the file is no error, so a result below the request means it was reached.
    return static_cast<int32_t>((got + CD_SECTOR_SIZE - 1) / CD_SECTOR_SIZE);
}

char find_cd_drive() {
    if (host::drive_root('?').empty())
        base::fatal_error(194);
    return '?';
}

uint64_t cluster_rounded_size(uint64_t size, char letter) {
    const std::string root = letter != 0 ? host::drive_root(letter) : std::string(".");
    struct statvfs info;
    errno = ENOENT; // an unmapped drive fails like a missing one
    if (root.empty() || statvfs(root.c_str(), &info) != 0 || info.f_bsize == 0)
        base::fatal_error_detail(-1, static_cast<uint32_t>(errno), "Sector Filesize", 0);
    const uint64_t cluster = info.f_bsize;
    // Rounds up to whole clusters: with 4096-byte clusters, 5000 becomes 2 * 4096 = 8192, while 0
    // stays 0.
    return (size + cluster - 1) / cluster * cluster;
}

int list_network_shares(std::vector<std::string>& /*names*/, const char* /*container*/) {
    return 1;
}

void* global_alloc_block(uint32_t, size_t size) {
    // malloc(0) may return null, which would look like a failed allocation, so at least one byte
    // is requested.
    return std::malloc(std::max<size_t>(size, 1));
}

void global_free_block(void* block) {
    std::free(block);
}

void reset_file_state() {
    file_state = FileState{};
}

} // namespace orb::platform
