/*
 * Gives out handles for files and for read-only views of memory, and moves data through them in
 * blocks. A handle is the complement of an index into one shared table: fileopen and openfileview
 * claim a slot, the other calls find it through slot_of, and fileclose gives it back. The table
 * lock covers claiming slots and making drive locks; a lock per drive puts reads, writes, seeks
 * and closes on that drive in a row. Each block is either copied from memory or passed to the
 * host, and a read can be cancelled between blocks.
 */
#include "win/nfile.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cmn/abort.h"
#include "host/drives.h"
#include "host/files.h"
#include "host/paths.h"
#include "win/threads.h"

namespace orb::win {

int32_t filelogchannel = 1;

namespace {

constexpr const char* SOURCE = "win\\nfile";
// Must stay a power of two, because drive_lock masks with DRIVES - 1; drive 33 shares the lock of
// drive 1.
constexpr int32_t DRIVES = 32;
constexpr size_t NAME_LIMIT = 260;

// One open file or view, in three forms. With a null address the data goes through host calls on
// `file`. With `mapping` set the address is unmapped at close. With an address but no mapping the
// memory is the caller's, is never freed here and must outlive the handle.
struct Slot {
    uint8_t inuse = 0;
    uint8_t drive = 0;
    // Atomic because filecancel clears it from another thread without taking the drive lock.
    std::atomic<uint8_t> busy{0};
    uint32_t mode = 0;
    int file = -1; // -1 for a view
    uint32_t blocksize = 0;
    bool mapping = false; // the mapped address is the file's own mapping
    uint8_t* address = nullptr;
    // Kept at or below `size`; reads and writes clamp it again before they subtract.
    uint32_t position = 0;
    uint32_t size = 0;
    std::string path; // for the free-space query
};

// A lock number of 0 means not made yet, for the table lock and the drive locks alike. The
// standard mutex exists from the start, so it can guard the making of the first of them.
struct Table {
    std::mutex made; // guards making the table lock
    uint32_t lock = 0;
    std::unique_ptr<Slot[]> slots;
    int32_t count = 0;
    uint32_t drivelocks[DRIVES] = {};
    std::atomic<FileBlockHook> hook{nullptr};
} table;

void log_failure(const char* format, int error) {
    cmn::debuglog(&filelogchannel, 1, format, error & 0xFFFF);
}

// The slot of an open handle, or null.
Slot* slot_of(int32_t handle) {
    // Slot 0 has handle -1 and slot 5 has -6. Handle 0 gives index -1 and is refused, so 0 can
    // stand for no handle.
    const int32_t index = ~handle;
    if (!table.slots || index < 0 || index >= table.count || table.slots[index].inuse == 0)
        return nullptr;
    return &table.slots[index];
}

uint32_t drive_lock(int32_t drive) {
    // The table lock is left before the caller enters the drive lock. fileopen's failure path
    // takes the table lock while holding a drive lock, so waiting for a drive with the table lock
    // held could deadlock.
    entercritsec(table.lock);
    uint32_t& lock = table.drivelocks[drive & (DRIVES - 1)];
    if (lock == 0)
        lock = createcritsec();
    leavecritsec(table.lock);
    return lock;
}

// Keeps the lock's number, not the slot, so it can still be left after the slot has been freed.
struct DriveLock {
    explicit DriveLock(const Slot& slot) : lock(drive_lock(slot.drive)) { entercritsec(lock); }
    ~DriveLock() { leavecritsec(lock); }
    uint32_t lock;
};

void make_lock() {
    std::lock_guard<std::mutex> guard(table.made);
    if (table.lock == 0)
        table.lock = createcritsec();
}

// Claims the lowest free slot, marking it under the lock so that two threads cannot get the same
// one. Other fields still hold the last user's values and the caller must set them. With a full
// table the result is null and `index` is untouched.
Slot* take_slot(int32_t* index) {
    make_lock();
    if (!table.slots)
        initfiletable(64);
    entercritsec(table.lock);
    Slot* found = nullptr;
    for (int32_t i = 0; i < table.count && found == nullptr; ++i)
        if (table.slots[i].inuse == 0) {
            found = &table.slots[i];
            *index = i;
            found->inuse = 1;
        }
    leavecritsec(table.lock);
    return found;
}

void free_slot(Slot* slot) {
    entercritsec(table.lock);
    slot->path.clear();
    slot->inuse = 0;
    leavecritsec(table.lock);
}

// Unmapping uses `size` as the mapped length, so that must not change while a mapping exists:
// filewrite cuts writes at the end and filesetend refuses.
void close_slot(Slot& slot) {
    if (slot.mapping)
        host::file_unmap(slot.address, slot.size);
    if (slot.file >= 0)
        host::file_close(slot.file);
    slot.mapping = false;
    slot.address = nullptr;
    slot.file = -1;
}

// Rounds up to whole sectors: with 4096-byte sectors, 100 gives 4096 and 5000 gives 8192. A wish
// of 0 takes the default as it is.
uint32_t block_size(uint32_t wanted, uint32_t sector) {
    if (wanted == 0)
        return FILE_DEFAULT_BLOCK;
    if (wanted <= sector)
        return sector;
    return static_cast<uint32_t>((uint64_t{wanted} + sector - 1) / sector * sector);
}

// "/a/b" gives "/a", "/a" gives "/", and a bare name gives ".".
std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".")
           : slash == 0               ? std::string("/")
                                      : path.substr(0, slash);
}

} // namespace

void initfiletable(int32_t slots) {
    make_lock();
    if (table.slots)
        closefiletable();
    entercritsec(table.lock);
    // A count of zero or less gives 64 slots.
    table.count = slots > 0 ? slots : 64;
    table.slots = std::make_unique<Slot[]>(static_cast<size_t>(table.count));
    std::fill(std::begin(table.drivelocks), std::end(table.drivelocks), 0u);
    leavecritsec(table.lock);
}

void closefiletable() {
    if (table.lock == 0)
        return;
    entercritsec(table.lock);
    for (int32_t i = 0; table.slots && i < table.count; ++i)
        if (table.slots[i].inuse != 0) {
            close_slot(table.slots[i]);
            table.slots[i].inuse = 0;
        }
    table.slots.reset();
    table.count = 0;
    // Zeroed entries let drive_lock make new locks on the next use.
    for (uint32_t& lock : table.drivelocks) {
        if (lock != 0)
            freecritsec(lock);
        lock = 0;
    }
    leavecritsec(table.lock);
    std::lock_guard<std::mutex> guard(table.made);
    freecritsec(table.lock);
    table.lock = 0;
}

int32_t filetableready() {
    return table.slots ? 1 : 0;
}

// Success is the return value; the handle goes out through `handle`, which holds 0 on failure.
int32_t fileopen(const char* name, uint32_t mode, uint32_t wanted, int32_t* handle) {
    if (handle != nullptr)
        *handle = 0;
    int32_t index = 0;
    Slot* slot = take_slot(&index);
    // The name is tested after a slot was claimed, so the slot has to be given back.
    if (slot == nullptr || name == nullptr) {
        if (slot != nullptr)
            free_slot(slot);
        return 0;
    }
    slot->mode = mode;
    slot->drive = static_cast<uint8_t>(driveofname(name));
    slot->busy = 0;
    slot->mapping = false;
    slot->address = nullptr;
    slot->position = 0;
    slot->path = host::file_full_path(name);
    // Needs slot->drive, set above, to pick its lock.
    DriveLock lock(*slot);
    uint32_t sector = host::file_block_size(directory_of(slot->path));
    // A sector size of 0 would make block_size divide by zero.
    if (sector == 0)
        sector = FILE_DEFAULT_SECTOR;
    int error = 0;
    // The mapped bit is this table's own and is kept from the host; mapping is done below.
    slot->file = host::file_open(slot->path, mode & ~FILEMODE_MAPPED, &error);
    if (slot->file < 0) {
        log_failure("[FILE] CreateFile failed (%d)\n", error);
        free_slot(slot); // the drive lock is left on the way out
        return 0;
    }
    slot->blocksize = block_size(wanted, sector);
    const int64_t size = host::file_size(slot->file);
    // A negative size counts as 0, and a 5 GB file is seen as 4294967295 bytes.
    slot->size = static_cast<uint32_t>(std::clamp<int64_t>(size, 0, UINT32_MAX));
    if ((mode & FILEMODE_MAPPED) != 0) {
        // If mapping fails the file stays open for ordinary transfers, and the bit is cleared so
        // that fileinfo reports what is in use.
        slot->address =
            static_cast<uint8_t*>(host::file_map(slot->file, slot->size, (mode & FILEMODE_WRITE) != 0));
        slot->mapping = slot->address != nullptr;
        if (!slot->mapping)
            slot->mode &= ~FILEMODE_MAPPED;
    }
    if (handle != nullptr)
        *handle = ~index;
    return 1;
}

// Wraps memory without copying it. `mapping` stays false so that close leaves the memory alone,
// and the block size is taken unrounded because no sectors are involved.
int32_t openfileview(const void* address, uint32_t size, int32_t drive, uint32_t wanted, int32_t* handle) {
    if (handle != nullptr)
        *handle = 0;
    int32_t index = 0;
    Slot* slot = take_slot(&index);
    if (slot == nullptr)
        return 0;
    slot->mode = FILEMODE_MAPPED;
    slot->drive = static_cast<uint8_t>(drive);
    slot->busy = 0;
    slot->file = -1;
    slot->blocksize = wanted != 0 ? wanted : FILE_DEFAULT_BLOCK;
    slot->mapping = false;
    slot->address = static_cast<uint8_t*>(const_cast<void*>(address));
    slot->position = 0;
    slot->size = size;
    slot->path = host::install_dir();
    // Called only to have the drive's lock made; it is not entered.
    drive_lock(drive);
    if (handle != nullptr)
        *handle = ~index;
    return 1;
}

int32_t fileclose(int32_t handle) {
    Slot* slot = slot_of(handle);
    if (slot == nullptr)
        return 0;
    {
        // Waits for a transfer running on this drive. The slot is freed only after the close, so a
        // new owner cannot have its file closed by this call.
        DriveLock lock(*slot);
        close_slot(*slot);
    }
    free_slot(slot);
    return 1;
}

// Returns the bytes delivered: fewer at the end of the file or after a cancel, and 0 on a host
// error even if earlier blocks arrived. Asking for 10000 bytes at 95000 in a 100000-byte file
// gives 5000.
uint32_t fileread(int32_t handle, void* buffer, uint32_t length) {
    Slot* slot = slot_of(handle);
    if (slot == nullptr)
        return 0;
    DriveLock lock(*slot);
    slot->position = std::min(slot->position, slot->size);
    length = std::min(length, slot->size - slot->position);
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    slot->busy = 1;
    // filecancel clears `busy`, which is noticed here, so the block under way is still finished.
    while (total < length && slot->busy.load() != 0) {
        const uint32_t piece = std::min(slot->blocksize, length - total);
        uint32_t moved = 0;
        if (slot->address != nullptr) {
            std::memcpy(out + total, slot->address + slot->position, piece);
            moved = piece;
            // Copying memory never waits for a device, so this gives other threads a turn between
            // blocks.
            sleepthread(0);
        } else {
            int error = 0;
            const int64_t got = host::file_read_at(slot->file, slot->position, out + total, piece, &error);
            if (got < 0) {
                log_failure("[FILE] ReadFile failed (%d)\n", error);
                total = 0;
                break;
            }
            moved = static_cast<uint32_t>(got);
        }
        slot->position = std::min(slot->position + moved, slot->size);
        total += moved;
        // Loaded once, so replacing the hook between test and call cannot yield a null call. It
        // runs with the drive lock held, and other threads' transfers on this drive wait for it.
        if (FileBlockHook hook = table.hook.load())
            hook(handle);
        if (moved < piece)
            break;
    }
    slot->busy = 0;
    return total;
}

uint32_t filewrite(int32_t handle, const void* buffer, uint32_t length) {
    Slot* slot = slot_of(handle);
    if (slot == nullptr)
        return 0;
    DriveLock lock(*slot);
    slot->position = std::min(slot->position, slot->size);
    // Memory cannot grow, so a write is cut at the end; a file written through the host may be
    // extended.
    if (slot->address != nullptr)
        length = std::min(length, slot->size - slot->position);
    // The size is a 32-bit figure: a write stops at 4 GB.
    length = std::min(length, UINT32_MAX - slot->position);
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint32_t total = 0;
    while (total < length) {
        const uint32_t piece = std::min(slot->blocksize, length - total);
        uint32_t moved = 0;
        if (slot->address != nullptr) {
            if (slot->file < 0 && !slot->mapping)
                break; // a view is read-only
            if ((slot->mode & FILEMODE_WRITE) == 0)
                break;
            std::memcpy(slot->address + slot->position, in + total, piece);
            moved = piece;
            sleepthread(0);
        } else {
            int error = 0;
            const int64_t put = host::file_write_at(slot->file, slot->position, in + total, piece, &error);
            if (put < 0) {
                log_failure("[FILE] WriteFile failed (%d)\n", error);
                total = 0;
                break;
            }
            moved = static_cast<uint32_t>(put);
        }
        slot->position += moved;
        // Overwriting inside the file leaves the size alone; only passing the old end raises it.
        slot->size = std::max(slot->size, slot->position);
        total += moved;
        if (moved < piece)
            break;
    }
    return total;
}

int32_t fileseek(int32_t handle, uint32_t position) {
    Slot* slot = slot_of(handle);
    if (slot == nullptr)
        return 0;
    DriveLock lock(*slot);
    // A seek past the end stops at the end, so a later write cannot leave a gap.
    slot->position = std::min(position, slot->size);
    return 1;
}

uint32_t filetell(int32_t handle) {
    Slot* slot = slot_of(handle);
    return slot != nullptr ? slot->position : 0;
}

// The new end is the current position, not the argument, which only says where to go afterwards.
// At 300 in a 1000-byte file, an argument of 500 leaves size 300 and position 300.
int32_t filesetend(int32_t handle, uint32_t position) {
    Slot* slot = slot_of(handle);
    if (slot == nullptr || slot->file < 0 || slot->mapping)
        return 0;
    DriveLock lock(*slot);
    if (!host::file_set_size(slot->file, slot->position))
        return 0;
    slot->size = slot->position;
    slot->position = std::min(position, slot->size);
    return 1;
}

int32_t fileinfo(int32_t handle, uint32_t* mode, uint32_t* blocksize, uint32_t* size, uint64_t* freebytes) {
    Slot* slot = slot_of(handle);
    if (slot == nullptr)
        return 0;
    if (mode != nullptr)
        *mode = slot->mode;
    if (blocksize != nullptr)
        *blocksize = slot->blocksize;
    if (size != nullptr)
        *size = slot->size;
    if (freebytes != nullptr) {
        // If this query fails the call returns 0, although mode, block size and size have already
        // been filled in.
        const auto space = host::disk_space(directory_of(slot->path));
        if (!space) {
            log_failure("[FILE] GetDiskFreeSpace failed (%d)\n", 0);
            *freebytes = 0;
            return 0;
        }
        *freebytes = space->free_bytes;
    }
    return 1;
}

// Takes no drive lock, since it would then wait for the very read it is to stop. The result is 1
// if a read was running, otherwise 0.
int32_t filecancel(int32_t handle) {
    Slot* slot = slot_of(handle);
    return slot != nullptr ? slot->busy.exchange(0) : 0;
}

int32_t filedrive(int32_t handle) {
    Slot* slot = slot_of(handle);
    return slot != nullptr ? slot->drive : 0;
}

void* filemappedaddress(int32_t handle) {
    Slot* slot = slot_of(handle);
    return slot != nullptr ? slot->address : nullptr;
}

// Holds back every handle on the same drive, not just this one. fileunlock finds the lock through
// the handle, so it must come before fileclose.
int32_t filelock(int32_t handle) {
    Slot* slot = slot_of(handle);
    if (slot == nullptr)
        return 0;
    entercritsec(drive_lock(slot->drive));
    return 1;
}

int32_t fileunlock(int32_t handle) {
    Slot* slot = slot_of(handle);
    if (slot == nullptr)
        return 0;
    leavecritsec(drive_lock(slot->drive));
    return 1;
}

int32_t filedelete(const char* name) {
    return name != nullptr && host::file_delete(host::file_full_path(name)) ? 1 : 0;
}

int32_t fullpathname(const char* name, char* out, size_t size) {
    if (out == nullptr || size == 0)
        return 0;
    const std::string path = name != nullptr ? host::file_full_path(name) : std::string();
    // The test keeps room for the terminator. On failure `out` still receives the name as given,
    // cut to fit.
    if (path.empty() || path.size() >= size) {
        std::snprintf(out, std::min(size, NAME_LIMIT), "%s", name != nullptr ? name : "");
        return 0;
    }
    // Linux volumes keep case and store names as given: the path stays as resolved.
    (void)host::volume_information(path);
    std::memcpy(out, path.c_str(), path.size() + 1);
    return 1;
}

char driveletterofname(const char*) {
    return 0; // a Linux path never begins with a letter and a colon
}

// 'A' gives 1 and 'C' gives 3. As driveletterofname returns 0 here, files opened by name all have
// drive 0 and share one lock.
int32_t driveofname(const char* name) {
    const char letter = driveletterofname(name);
    return letter != 0 ? letter - 64 : 0;
}

char driveletterofvolume(const char*) {
    return 0;
}

// Bit 0 stands for A, so a lone C gives 4.
uint32_t logicaldrives() {
    uint32_t mask = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (host::drive_type(letter) != host::DRIVE_NO_ROOT_DIR)
            mask |= 1u << (letter - 'A');
    return mask;
}

// A null root means the current directory. The result 0 can mean a full disk or a failed query.
uint64_t diskfreespace(const char* root) {
    const auto space = host::disk_space(host::file_full_path(root != nullptr ? root : "."));
    return space ? space->free_bytes : 0;
}

int32_t setdirectory(const char* path) {
    const bool done = path != nullptr && host::set_current_directory(host::file_full_path(path));
    if (!done && cmn::librarychecks.load() != 0)
        LIBABORT(SOURCE, "setdirectory - FAILED ON '%s'\n", path != nullptr ? path : "");
    return done ? 1 : 0;
}

// The buffer needs 512 bytes: up to 511 characters and the terminator. The result is the length,
// or 0 on failure.
int32_t getdirectory(char* buffer) {
    const std::string directory = host::current_directory();
    if (directory.empty() || directory.size() > 511) {
        if (cmn::librarychecks.load() != 0)
            LIBABORT(SOURCE, "getdirectory - FAILED TO FETCH, OR WAS TOO LONG (%d CHAR).\n",
                     static_cast<int>(directory.size()));
        if (buffer != nullptr)
            buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, directory.c_str(), directory.size() + 1);
    return static_cast<int32_t>(directory.size());
}

// Takes effect from the next block, also for a read already running; null turns the hook off.
void setfileblockhook(FileBlockHook hook) {
    table.hook = hook;
}

} // namespace orb::win
