/*
 * Runs file operations in the background, with one thread and one priority queue per device. A
 * request function takes a slot from a fixed pool, fills it in and queues it, returning a handle.
 * The device thread carries it out and marks it completed, and the caller polls, waits or is
 * called back. FILE_completeop must then collect the result, which also frees the slot; some
 * operations take their real effect only there. Names can also resolve to entries of registered
 * big files. FILE_init has to come first, and FILE_shutdown stops the threads and drops what is
 * still queued.
 */
#include "cmn/file.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "cmn/abort.h"
#include "cmn/bigfile.h"
#include "cmn/cpu.h"
#include "cmn/mem.h"
#include "host/threads.h"
#include "win/nfile.h"
#include "win/threads.h"
#include "win/timer.h"

namespace orb::cmn {
namespace {

constexpr const char* SOURCE = "cmn\\file";
// FLAG_CALLED is set under the queue lock by whoever takes the callback, which keeps it to one
// call. FLAG_CANCELLED turns the reported status into -1.
constexpr uint32_t FLAG_NAME = 1, FLAG_CANCELLED = 2, FLAG_CALLBACK = 4, FLAG_CALLED = 8;

// A slot moves through these in order and returns to Free in FILE_completeop. Cancelling a pending
// operation takes it straight to Completed.
enum class Where { Free, Allocated, Pending, Running, Completed };

// A registered archive. It is constructed inside memory from reservememadr, so it must be released
// through free_record and not with delete.
struct BigRecord {
    // 0 until FILE_completeop registers the record, negative afterwards.
    int32_t id = 0;
    int32_t device = 0;
    int32_t file = 0;
    const uint8_t* address = nullptr;
    uint32_t size = 0;
    std::string name;
};

// One slot of the pool. Queues and device threads hold pointers to it, so the vector of slots must
// not be resized while devices run.
struct FileOp {
    Where where = Where::Free;
    int32_t handle = 0;
    int32_t type = 0;
    uint32_t flags = 0;
    // 0 until carried out, then 1 for success or -2 for failure. Cancellation is kept in the
    // flags, not here.
    int32_t status = 0;
    int32_t priority = 0;
    int32_t error = 0;
    int32_t file = 0;
    uintptr_t user = 0;
    FileCallback callback = nullptr;
    // Open mode, or the position of a read or write; for size and exists operations it carries the
    // answer.
    uint32_t word1 = 0;
    // The length asked for, replaced by the number of bytes moved; for a set-end operation, the
    // new end.
    uint32_t word2 = 0;
    void* buffer = nullptr;
    std::string name;
    BigRecord* big = nullptr;
    uint64_t order = 0; // priority << 24 | serial
};

struct Device {
    bool running = false;
    // Tells the thread to look at its queue again. It is set under the lock, so a request made
    // before the thread starts waiting is not lost.
    bool wake = false;
    win::ThreadRecord thread;
    FileOp* current = nullptr;
    std::vector<FileOp*> pending; // ascending order
    uint32_t section = 0;         // held by FILE_atomic
    // Next serial for a handle, from 1 to 0xFFFFFF.
    uint32_t serial = 1;
    // Operations with a priority number above this stay queued; 255 lets the whole range through.
    int32_t threshold = 255;
    std::condition_variable changed; // a wake-up or a completion, under the queue lock
};

struct FileSystem {
    bool initialised = false;
    bool shutdown = false;
    std::mutex lock; // the queue lock of every device, the pool and the start-up
    std::vector<FileOp> ops;
    Device devices[FILE_DEVICES];
    // Guards the archive list on its own, so that searching archives does not hold up the queues.
    // The code here releases one of the two locks before taking the other.
    std::mutex bigs_lock;
    std::vector<BigRecord*> bigs;
    int32_t nextbig = -1;
} fs;

void free_record(BigRecord* record) {
    record->~BigRecord();
    purgememadr(record);
}

// The caller must hold the queue lock. A handle whose operation was already collected is not
// found.
FileOp* find_op(int32_t handle) {
    if (handle == 0)
        return nullptr;
    for (FileOp& op : fs.ops)
        if (op.handle == handle && op.where != Where::Free)
            return &op;
    return nullptr;
}

// The caller must hold the queue lock. Lower priority numbers run first and, within one priority,
// lower serials: priority 2 with serial 5 sorts ahead of priority 2 with serial 6 and of priority
// 3 with serial 1.
void insert_pending(Device& device, FileOp* op) {
    op->order = static_cast<uint64_t>(op->priority) << 24 | (static_cast<uint32_t>(op->handle) >> 5);
    const auto at = std::upper_bound(device.pending.begin(), device.pending.end(), op,
                                     [](const FileOp* a, const FileOp* b) { return a->order < b->order; });
    device.pending.insert(at, op);
    op->where = Where::Pending;
}

// Opens a name on disk, or as a view of a registered big file; 0 when neither has it.
int32_t open_by_name(const std::string& name, uint32_t mode, bool bigs, int32_t* error) {
    int32_t file = 0;
    std::string archive, entry = name;
    const size_t bar = name.find('|');
    // A name such as \"archive|entry\" skips the disk and is looked up in that archive alone. A
    // plain name is tried on disk first, so a loose file hides an archive entry of the same name.
    if (bar != std::string::npos) {
        archive = name.substr(0, bar);
        entry = name.substr(bar + 1);
    } else if (win::fileopen(name.c_str(), mode, 0, &file) != 0) {
        return file;
    } else if (error != nullptr) {
        *error = 2;
    }
    // Opens that may write stop here; archive entries are offered to read-only requests.
    if (!bigs)
        return 0;
    // Held for the whole search, so that an unregister cannot take a record out of the list part
    // way through.
    std::lock_guard<std::mutex> guard(fs.bigs_lock);
    // Archives are tried in the order they were registered, and the first match wins.
    for (const BigRecord* record : fs.bigs) {
        if (!archive.empty() && record->name != archive)
            continue;
        uint32_t offset = 0, size = 0;
        if (findbigentry(record->address, record->size, entry.c_str(), 0, &offset, &size) != nullptr) {
            win::openfileview(record->address + offset, size, record->device, 0, &file);
            return file;
        }
        if (!archive.empty())
            break;
    }
    return 0;
}

// Read-only takes precedence: create and truncate are ignored when it is set.
uint32_t platform_mode(uint32_t mode) {
    uint32_t platform = (mode & FILEOPEN_READONLY) != 0
                            ? win::FILEMODE_READ | win::FILEMODE_SHAREREAD
                            : win::FILEMODE_READ | win::FILEMODE_WRITE |
                                  ((mode & FILEOPEN_CREATE) != 0 ? win::FILEMODE_CREATE : 0) |
                                  ((mode & FILEOPEN_TRUNCATE) != 0 ? win::FILEMODE_TRUNCATE : 0);
    if ((mode & FILEOPEN_MAPPED) != 0)
        platform |= win::FILEMODE_MAPPED;
    if ((mode & FILEOPEN_NOBUFFERING) != 0)
        platform |= win::FILEMODE_NOBUFFERING;
    if ((mode & FILEOPEN_SEQUENTIAL) != 0)
        platform |= win::FILEMODE_SEQUENTIAL;
    return platform;
}

// Runs on the device thread outside the queue lock; the error code goes to `error`, which the caller
// stores under the lock, since FILE_operror may read it at any time.
void execute(FileOp& op, int32_t* error) {
    switch (op.type) {
    case FILEOP_OPEN:
        op.file = open_by_name(op.name, platform_mode(op.word1), (op.word1 & FILEOPEN_READONLY) != 0, error);
        op.status = op.file != 0 ? 1 : -2;
        break;
    // Nothing happens to the file yet: a close is done in FILE_completeop, and a sync just needs
    // its turn in the queue to come.
    case FILEOP_CLOSE:
    case FILEOP_SYNC:
        op.status = 1;
        break;
    case FILEOP_READ:
    case FILEOP_WRITE:
        // Seek and transfer are two steps on one file position. They stay together because
        // requests for a file go to the device of its handle, which has a single thread.
        win::fileseek(op.file, op.word1);
        op.word2 = op.type == FILEOP_READ ? win::fileread(op.file, op.buffer, op.word2)
                                          : win::filewrite(op.file, op.buffer, op.word2);
        // A short transfer also counts as success; the caller has to compare the byte count with
        // what it asked for.
        op.status = 1;
        break;
    case FILEOP_SIZE:
        op.status = win::fileinfo(op.file, nullptr, nullptr, &op.word1, nullptr) != 0 ? 1 : -2;
        // Cleared so that FILE_completeop returns 0 for a size that could not be read.
        if (op.status != 1)
            op.word1 = 0;
        break;
    case FILEOP_SETEND:
        op.status = win::filesetend(op.file, op.word2) != 0 ? 1 : -2;
        break;
    case FILEOP_EXISTS: {
        const int32_t file =
            open_by_name(op.name, win::FILEMODE_READ | win::FILEMODE_SHAREREAD, true, nullptr);
        // The answer travels in word1, and the status is 1 whether or not the name was found.
        op.word1 = file != 0 ? 1 : 0;
        if (file != 0)
            win::fileclose(file);
        op.status = 1;
        break;
    }
    case FILEOP_DELETE:
        op.status = win::filedelete(op.name.c_str()) != 0 ? 1 : -2;
        break;
    case FILEOP_REGISTERBIG: {
        BigRecord& record = *op.big;
        record.file = open_by_name(
            record.name, win::FILEMODE_READ | win::FILEMODE_SHAREREAD | win::FILEMODE_MAPPED, true, error);
        record.address = static_cast<const uint8_t*>(win::filemappedaddress(record.file));
        win::fileinfo(record.file, nullptr, nullptr, &record.size, nullptr);
        // Success is judged by the mapping and not by the open, since archive lookups read
        // straight from this address.
        op.status = record.address != nullptr ? 1 : -2;
        break;
    }
    // Takes the record out of the list, so that later searches miss it. The file is closed and the
    // record freed in FILE_completeop.
    case FILEOP_UNREGISTERBIG: {
        std::lock_guard<std::mutex> guard(fs.bigs_lock);
        fs.bigs.erase(std::remove(fs.bigs.begin(), fs.bigs.end(), op.big), fs.bigs.end());
        op.status = 1;
        break;
    }
    default:
        LIBABORT(SOURCE, "FILE_devicethread - UNKNOWN TYPE OF OPERATION %d.\n", op.type);
        op.status = -2;
    }
}

// Body of a device thread. It holds the queue lock throughout, except while an operation or a
// callback runs. On shutdown it finishes the operation in hand and leaves the rest queued.
void device_thread(void* parameter) {
    const int32_t number = static_cast<int32_t>(reinterpret_cast<intptr_t>(parameter));
    Device& device = fs.devices[number];
    std::unique_lock<std::mutex> lock(fs.lock);
    device.running = true;
    // Releases FILE_startdevice, which waits for the running flag.
    device.changed.notify_all();
    while (!fs.shutdown) {
        // The queue is sorted, so if the front operation is held back by the threshold, those
        // behind it are too.
        if (device.pending.empty() || device.pending.front()->priority > device.threshold) {
            device.changed.wait(lock, [&] { return device.wake || fs.shutdown; });
            device.wake = false;
            continue;
        }
        FileOp* op = device.pending.front();
        device.pending.erase(device.pending.begin());
        op->where = Where::Running;
        device.current = op;
        // The flags are written under the lock by FILE_cancelop and FILE_callbackop.
        const bool cancelled = (op->flags & FLAG_CANCELLED) != 0;
        int32_t error = 0;
        lock.unlock();
        if (!cancelled)
            execute(*op, &error);
        lock.lock();
        op->error = error;
        op->where = Where::Completed;
        device.current = nullptr;
        // The callback is taken under the lock, so that it runs exactly once whoever sets it.
        FileCallback callback = nullptr;
        if ((op->flags & FLAG_CALLBACK) != 0 && (op->flags & FLAG_CALLED) == 0 && op->callback != nullptr) {
            op->flags |= FLAG_CALLED;
            callback = op->callback;
        }
        // Copied while the lock is held: once it is released, another thread may collect the
        // operation and the slot may be reused.
        const int32_t handle = op->handle;
        const int32_t status = (op->flags & FLAG_CANCELLED) != 0 ? -1 : op->status;
        const uintptr_t user = op->user;
        device.changed.notify_all();
        // Called without the lock, so that a callback can use the functions of this file,
        // FILE_completeop included.
        if (callback != nullptr) {
            lock.unlock();
            callback(handle, status, user);
            lock.lock();
        }
    }
    device.running = false;
    device.changed.notify_all();
}

// Checks the request, starts the device on first use and claims a free slot. The result is null on
// failure, which queue turns into handle 0. The slot stays Allocated, out of reach of the device
// thread, until queue is called.
FileOp* allocate(int32_t type, int32_t priority, uintptr_t user, int32_t device) {
    if (!fs.initialised) {
        LIBABORT(SOURCE, "FILE_allocateop - FILE SYSTEM NOT INITIALIZED, CALL FILE_init().\n");
        return nullptr;
    }
    if (priority < 0 || priority > 255) {
        LIBABORT(SOURCE, "FILE_allocateop - INVALID PRIORITY (%d), MUST BE [0..255].\n", priority);
        return nullptr;
    }
    if (device < 0 || device >= FILE_DEVICES) {
        LIBABORT(SOURCE, "FILE_allocateop - INVALID DEVICE (%d), MUST BE [0..31].\n", device);
        return nullptr;
    }
    // Must come before the lock is taken, since FILE_startdevice locks the same mutex.
    if (FILE_startdevice(device) == 0)
        return nullptr;
    std::lock_guard<std::mutex> guard(fs.lock);
    const auto free =
        std::find_if(fs.ops.begin(), fs.ops.end(), [](const FileOp& op) { return op.where == Where::Free; });
    if (free == fs.ops.end()) {
        LIBABORT(SOURCE, "FILE_allocateop - NO FREE OPS LEFT TO ALLOCATE.\n");
        return nullptr;
    }
    FileOp& op = *free;
    op = FileOp{};
    op.where = Where::Allocated;
    op.type = type;
    op.priority = priority;
    op.user = user;
    Device& d = fs.devices[device];
    // The low 5 bits are the device and the rest the serial: serial 1 on device 2 gives 34, where
    // 34 & 31 = 2 and 34 >> 5 = 1. With 24 bits of serial the handle stays positive.
    op.handle = static_cast<int32_t>(d.serial * 32 + static_cast<uint32_t>(device));
    d.serial = (d.serial + 1) & 0xFFFFFF;
    // Serial 0 on device 0 would make handle 0, which stands for no operation.
    if (d.serial == 0)
        d.serial = 1;
    return &op;
}

// Hands a filled slot to its device thread. The slot must not be written after this, since the
// thread may already be working on it.
int32_t queue(FileOp* op) {
    if (op == nullptr)
        return 0;
    std::lock_guard<std::mutex> guard(fs.lock);
    Device& device = fs.devices[op->handle & 31];
    const int32_t handle = op->handle;
    insert_pending(device, op);
    device.wake = true;
    // Wakes all waiters because FILE_waitop sleeps on the same condition; waking a single one
    // could miss the device thread.
    device.changed.notify_all();
    return handle;
}

} // namespace

// Sizes of 0 or less become 64. A repeated call returns 1 and leaves the first sizes in place.
int32_t FILE_init(int32_t slots, int32_t, int32_t ops) {
    if (fs.initialised)
        return 1;
    win::initfiletable(slots > 0 ? slots : 64);
    fs.ops = std::vector<FileOp>(static_cast<size_t>(ops > 0 ? ops : 64));
    fs.shutdown = false;
    fs.nextbig = -1;
    fs.initialised = true;
    // Added again on each start after a shutdown; the extra calls return at once, as FILE_shutdown
    // checks the initialised flag.
    libatexit(FILE_shutdown);
    // A return from main never reaches the library's exit list, and the device threads wait on this
    // file's state: the runtime's exit list stops them before that state is destroyed.
    static const bool at_exit = std::atexit(FILE_shutdown) == 0;
    (void)at_exit;
    return 1;
}

// Queued operations are discarded without being run and without their callbacks.
void FILE_shutdown() {
    if (!fs.initialised)
        return;
    {
        std::lock_guard<std::mutex> guard(fs.bigs_lock);
        for (BigRecord* record : fs.bigs) {
            win::fileclose(record->file);
            free_record(record);
        }
        fs.bigs.clear();
    }
    std::unique_lock<std::mutex> lock(fs.lock);
    fs.shutdown = true;
    for (Device& device : fs.devices) {
        device.changed.notify_all();
        // A device thread that ends the process (an abort in a callback) cannot wait for itself.
        if (device.running && device.thread.threadid == host::current_thread_id())
            continue;
        // Waiting releases the queue lock, which the device thread needs in order to finish and
        // clear its running flag.
        device.changed.wait(lock, [&] { return !device.running; });
    }
    for (Device& device : fs.devices) {
        if (device.section != 0)
            win::freecritsec(device.section);
        device.section = 0;
        device.pending.clear();
        device.current = nullptr;
        device.threshold = 255;
        device.serial = 1;
        device.wake = false;
    }
    // The slots go after the queues that point into them have been emptied.
    fs.ops.clear();
    fs.initialised = false;
    lock.unlock();
    win::closefiletable();
}

// Returns at once if the device already runs. The number is used as an index unchecked, so callers
// must have tested its range.
int32_t FILE_startdevice(int32_t number) {
    std::unique_lock<std::mutex> lock(fs.lock);
    Device& device = fs.devices[number];
    if (device.running)
        return 1;
    device.current = nullptr;
    device.pending.clear();
    device.serial = 1;
    device.threshold = 255;
    device.wake = false;
    if (device.section == 0)
        device.section = win::createcritsec();
    // The new thread takes this lock first thing, and the wait below depends on it getting that
    // far.
    lock.unlock();
    if (win::createparamthread(device_thread, reinterpret_cast<void*>(static_cast<intptr_t>(number)), 0, 1, 0,
                               &device.thread) == 0) {
        LIBABORT(SOURCE, "FILE_startdevice - FAILED TO START THREAD FOR FILE SYSTEM DEVICE.\n");
        return 0;
    }
    lock.lock();
    device.changed.wait(lock, [&] { return device.running; });
    return 1;
}

// The name is copied into the slot, so the caller's string need not outlive the call. The result
// is an operation handle; the file handle comes from FILE_completeop.
int32_t FILE_openop(const char* name, uint32_t mode, int32_t priority, uintptr_t user) {
    FileOp* op = allocate(FILEOP_OPEN, priority, user, FILE_deviceofname(name));
    if (op != nullptr)
        op->word1 = mode, op->name = name != nullptr ? name : "", op->flags |= FLAG_NAME;
    return queue(op);
}

// The file remains open until this operation has been collected with FILE_completeop.
int32_t FILE_closeop(int32_t file, int32_t priority, uintptr_t user) {
    FileOp* op = allocate(FILEOP_CLOSE, priority, user, FILE_deviceofhandle(file));
    if (op != nullptr)
        op->file = file;
    return queue(op);
}

// The buffer is filled later on the device thread, so it must stay valid until the operation has
// completed.
int32_t FILE_readop(int32_t file, uint32_t position, void* buffer, uint32_t length, int32_t priority,
                    uintptr_t user) {
    FileOp* op = allocate(FILEOP_READ, priority, user, FILE_deviceofhandle(file));
    if (op != nullptr)
        op->file = file, op->word1 = position, op->word2 = length, op->buffer = buffer;
    return queue(op);
}

// The data is not copied: it must stay valid and unchanged until the operation has completed.
int32_t FILE_writeop(int32_t file, uint32_t position, const void* buffer, uint32_t length, int32_t priority,
                     uintptr_t user) {
    FileOp* op = allocate(FILEOP_WRITE, priority, user, FILE_deviceofhandle(file));
    if (op != nullptr)
        op->file = file, op->word1 = position, op->word2 = length, op->buffer = const_cast<void*>(buffer);
    return queue(op);
}

int32_t FILE_sizeop(int32_t file, int32_t priority, uintptr_t user) {
    FileOp* op = allocate(FILEOP_SIZE, priority, user, FILE_deviceofhandle(file));
    if (op != nullptr)
        op->file = file;
    return queue(op);
}

int32_t FILE_setendop(int32_t file, uint32_t position, int32_t priority, uintptr_t user) {
    FileOp* op = allocate(FILEOP_SETEND, priority, user, FILE_deviceofhandle(file));
    if (op != nullptr)
        op->file = file, op->word2 = position;
    return queue(op);
}

int32_t FILE_existsop(const char* name, int32_t priority, uintptr_t user) {
    FileOp* op = allocate(FILEOP_EXISTS, priority, user, FILE_deviceofname(name));
    if (op != nullptr)
        op->name = name != nullptr ? name : "", op->flags |= FLAG_NAME;
    return queue(op);
}

int32_t FILE_deleteop(const char* name, int32_t priority, uintptr_t user) {
    FileOp* op = allocate(FILEOP_DELETE, priority, user, FILE_deviceofname(name));
    if (op != nullptr)
        op->name = name != nullptr ? name : "", op->flags |= FLAG_NAME;
    return queue(op);
}

// Completes after the operations that sort ahead of it on the device. Work queued at a higher
// priority number is not waited for. A bad device gives 0 here instead of the abort in allocate.
int32_t FILE_syncop(int32_t device, int32_t priority, uintptr_t user) {
    if (device < 0 || device >= FILE_DEVICES)
        return 0;
    return queue(allocate(FILEOP_SYNC, priority, user, device));
}

// Registration takes effect in two steps: the device thread maps the file, and FILE_completeop
// adds the record to the list. Until it is collected, the archive is not searched.
int32_t FILE_registerbigop(const char* name, uint32_t memtype, int32_t priority, uintptr_t user) {
    if (name == nullptr)
        return 0;
    const int32_t device = FILE_deviceofname(name);
    void* memory = reservememadr(name, static_cast<int32_t>(sizeof(BigRecord)), memtype);
    if (memory == nullptr)
        return 0;
    FileOp* op = allocate(FILEOP_REGISTERBIG, priority, user, device);
    if (op == nullptr) {
        // The record has not been constructed yet, so its memory goes back directly and not
        // through free_record.
        purgememadr(memory);
        return 0;
    }
    op->big = new (memory) BigRecord;
    op->big->device = device;
    // Names are kept to 259 characters; archive lookups compare against this shortened form.
    op->big->name = std::string(name).substr(0, 259);
    return queue(op);
}

// An unknown id gives 0. The request goes to the device the archive was registered on.
int32_t FILE_unregisterbigop(int32_t id, int32_t priority, uintptr_t user) {
    BigRecord* found = nullptr;
    {
        std::lock_guard<std::mutex> guard(fs.bigs_lock);
        for (BigRecord* record : fs.bigs)
            if (record->id == id)
                found = record;
    }
    if (found == nullptr)
        return 0;
    FileOp* op = allocate(FILEOP_UNREGISTERBIG, priority, user, found->device);
    if (op != nullptr)
        op->big = found;
    return queue(op);
}

// -3 for an unknown or collected handle, 0 while in progress, -1 when cancelled, otherwise 1 or -2
// from the operation itself. A cancelled operation reports -1 even if its work got done.
int32_t FILE_opstatus(int32_t handle) {
    std::lock_guard<std::mutex> guard(fs.lock);
    const FileOp* op = find_op(handle);
    if (op == nullptr)
        return -3;
    if (op->where != Where::Completed)
        return 0;
    return (op->flags & FLAG_CANCELLED) != 0 ? -1 : op->status;
}

// 0 stands both for no error and for an unknown handle.
int32_t FILE_operror(int32_t handle) {
    std::lock_guard<std::mutex> guard(fs.lock);
    const FileOp* op = find_op(handle);
    return op != nullptr ? op->error : 0;
}

int32_t FILE_opdevice(int32_t handle) {
    std::lock_guard<std::mutex> guard(fs.lock);
    return find_op(handle) != nullptr ? handle & 31 : 0;
}

uintptr_t FILE_opuser(int32_t handle) {
    std::lock_guard<std::mutex> guard(fs.lock);
    const FileOp* op = find_op(handle);
    return op != nullptr ? op->user : 0;
}

// Returns the status as FILE_opstatus does, or -3 for handle 0 and for a device that is not
// running. It does not collect the operation, so FILE_completeop is still needed.
int32_t FILE_waitop(int32_t handle) {
    if (handle == 0 || !fs.initialised)
        return -3;
    Device& device = fs.devices[handle & 31];
    const auto finished = [&] {
        const FileOp* op = find_op(handle);
        // An operation that has vanished counts as finished: another thread may have collected it
        // during the wait, and the status is then -3.
        return op == nullptr || op->where == Where::Completed;
    };
    if (win::isthread(nullptr) != 0) {
        // The main thread keeps the system tasks running while it waits.
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(fs.lock);
                if (!device.running)
                    return -3;
                if (finished())
                    break;
            }
            win::runsystemtasks(0, 0);
            win::sleepthread(1);
        }
    } else {
        // Decided under the queue lock: a completion cannot slip between the test and the wait.
        std::unique_lock<std::mutex> lock(fs.lock);
        if (!device.running)
            return -3;
        device.changed.wait(lock, [&] { return finished() || !device.running; });
    }
    // Reached with the queue lock released, as FILE_opstatus takes it again.
    return FILE_opstatus(handle);
}

// If the operation has already completed and no callback was taken, the callback runs here, on the
// calling thread, before the function returns. Otherwise it runs on the device thread, or in
// FILE_cancelop for a pending operation.
void FILE_callbackop(int32_t handle, FileCallback callback) {
    std::unique_lock<std::mutex> lock(fs.lock);
    FileOp* op = find_op(handle);
    if (op == nullptr) {
        lock.unlock();
        LIBABORT(SOURCE, "FILE_callbackop - UNKNOWN FILEOP.\n");
        return;
    }
    op->flags |= FLAG_CALLBACK;
    op->callback = callback;
    if (op->where != Where::Completed || (op->flags & FLAG_CALLED) != 0)
        return; // the device thread calls it
    op->flags |= FLAG_CALLED;
    const int32_t status = (op->flags & FLAG_CANCELLED) != 0 ? -1 : op->status;
    const uintptr_t user = op->user;
    lock.unlock();
    if (callback != nullptr)
        callback(handle, status, user);
}

// Has an effect on pending operations only. The operation is taken out and inserted again because
// its sort key changes; it keeps its serial, so it ranks by age within the new priority.
void FILE_setoppriority(int32_t handle, int32_t priority) {
    std::lock_guard<std::mutex> guard(fs.lock);
    FileOp* op = find_op(handle);
    if (op == nullptr || op->where != Where::Pending || priority < 0 || priority > 255)
        return;
    Device& device = fs.devices[handle & 31];
    device.pending.erase(std::find(device.pending.begin(), device.pending.end(), op));
    op->priority = priority;
    insert_pending(device, op);
    // The new priority may pass a threshold that held the operation back.
    device.wake = true;
    device.changed.notify_all();
}

// A pending operation completes at once, with its callback made from this thread. A running one is
// just marked, and the device thread completes it. In both cases FILE_completeop must still be
// called.
void FILE_cancelop(int32_t handle) {
    std::unique_lock<std::mutex> lock(fs.lock);
    FileOp* op = find_op(handle);
    if (op == nullptr || (op->where != Where::Pending && op->where != Where::Running) ||
        op->type > FILEOP_REGISTERBIG)
        return;
    // Once queued, these go ahead regardless of a cancel request.
    if (op->type == FILEOP_CLOSE || op->type == FILEOP_SETEND || op->type == FILEOP_DELETE)
        return;
    Device& device = fs.devices[handle & 31];
    if ((op->type == FILEOP_READ || op->type == FILEOP_WRITE) && device.current == op)
        win::filecancel(op->file);
    op->flags |= FLAG_CANCELLED;
    // The device thread will mark a running operation completed and make its callback.
    if (op->where != Where::Pending)
        return;
    device.pending.erase(std::find(device.pending.begin(), device.pending.end(), op));
    op->where = Where::Completed;
    device.changed.notify_all();
    FileCallback callback = nullptr;
    if ((op->flags & FLAG_CALLBACK) != 0 && (op->flags & FLAG_CALLED) == 0) {
        op->flags |= FLAG_CALLED;
        callback = op->callback;
    }
    const uintptr_t user = op->user;
    lock.unlock();
    if (callback != nullptr)
        callback(handle, -1, user);
}

// Collects a completed operation once; its handle is unknown afterwards. The result depends on the
// type: a file handle, a byte count, a size, a big file id or a success flag, with 0 for failure.
int32_t FILE_completeop(int32_t handle) {
    std::unique_lock<std::mutex> lock(fs.lock);
    FileOp* op = find_op(handle);
    if (op == nullptr || op->where != Where::Completed) {
        lock.unlock();
        LIBABORT(SOURCE, "FILE_completeop - OPERATION NOT FOUND IN COMPLETED LIST.\n");
        return 0;
    }
    // Moved out and freed under the lock, so that the rest can call other modules without holding
    // up the queues.
    FileOp done = std::move(*op);
    *op = FileOp{};
    lock.unlock();
    const bool cancelled = (done.flags & FLAG_CANCELLED) != 0;
    const bool ok = done.status == 1 && !cancelled;
    switch (done.type) {
    case FILEOP_OPEN:
        // An open that was cancelled while running may still have succeeded; the caller gets 0, so
        // the file is closed here.
        if (cancelled && done.file != 0)
            win::fileclose(done.file);
        return ok ? done.file : 0;
    case FILEOP_CLOSE:
        return win::fileclose(done.file);
    case FILEOP_READ:
    case FILEOP_WRITE:
        // Status 0 means the transfer did not start and word2 still holds the requested length, so
        // that case returns 0. A transfer cancelled midway returns the bytes it moved.
        return cancelled && done.status == 0 ? 0 : static_cast<int32_t>(done.word2);
    case FILEOP_SIZE:
    case FILEOP_EXISTS:
        return static_cast<int32_t>(done.word1);
    case FILEOP_SETEND:
    case FILEOP_DELETE:
        return ok ? 1 : 0;
    case FILEOP_REGISTERBIG: {
        if (!ok) {
            if (done.big->file != 0)
                win::fileclose(done.big->file);
            free_record(done.big);
            return 0;
        }
        std::lock_guard<std::mutex> guard(fs.bigs_lock);
        // Ids run -1, -2 and so on, given out in the order registrations are collected.
        done.big->id = fs.nextbig--;
        fs.bigs.push_back(done.big);
        return done.big->id;
    }
    case FILEOP_UNREGISTERBIG:
        // The device thread has already taken the record off the list, so new searches cannot
        // reach the mapping being closed.
        win::fileclose(done.big->file);
        free_record(done.big);
        return 1;
    default:
        return 0;
    }
}

// Runs a function on the calling thread while the device holds back less urgent work. At priority
// 10, operations numbered 0 to 10 still run and 11 to 255 wait. An operation already running is
// not stopped. The device section is held throughout, which keeps other threads' calls for this
// device out.
int32_t FILE_atomic(FileAtomicFunction function, int32_t number, int32_t priority, void* argument) {
    if (!fs.initialised) {
        LIBABORT(SOURCE, "FILE_atomic - FILE SYSTEM NOT INITIALIZED, CALL FILE_init().\n");
        return 0;
    }
    if (number < 0 || number >= FILE_DEVICES) {
        LIBABORT(SOURCE, "FILE_atomic - CALLED WITH ILLEGAL FILE DEVICE (%d).\n", number);
        return 0;
    }
    if (FILE_startdevice(number) == 0)
        return 0;
    Device& device = fs.devices[number];
    win::entercritsec(device.section);
    int32_t old = 0;
    {
        std::lock_guard<std::mutex> guard(fs.lock);
        old = device.threshold;
    }
    // The threshold may be tightened but not loosened: while it is 10, a call at 20 is refused.
    if (old < priority) {
        win::leavecritsec(device.section);
        LIBABORT(SOURCE, "FILE_atomic - CALLED AT PRIORITY (%d) LOWER THAN CURRENT DEVICE PRIORITY (%d).\n",
                 priority, old);
        return 0;
    }
    {
        std::lock_guard<std::mutex> guard(fs.lock);
        device.threshold = priority;
    }
    const int32_t result = function(priority, argument);
    {
        std::lock_guard<std::mutex> guard(fs.lock);
        // The old threshold returns and the thread is woken, since operations held back may now
        // run.
        device.threshold = old;
        device.wake = true;
        device.changed.notify_all();
    }
    win::leavecritsec(device.section);
    return result;
}

// The output buffer must have room for 260 characters.
int32_t FILE_fullpath(const char* name, char* out) {
    return win::fullpathname(name, out, 260);
}

// Names that point into an archive go to device 0, whichever drive the archive is on.
int32_t FILE_deviceofname(const char* name) {
    if (name != nullptr && std::strchr(name, '|') != nullptr)
        return 0;
    return win::driveofname(name);
}

int32_t FILE_deviceofhandle(int32_t file) {
    return win::filedrive(file);
}

void* FILE_mappedaddress(int32_t file) {
    return win::filemappedaddress(file);
}

} // namespace orb::cmn
