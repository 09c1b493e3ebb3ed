/*
 * Turns the queued file operations into calls that return once the work is done, and builds
 * whole-file loads, saves and big-file handling on them. finish waits for one operation and
 * collects its status and result; reads and writes go through transfer instead, which moves data
 * in pieces chained by a callback. The whole-file functions do their steps inside one FILE_atomic
 * call and bring results out through captured variables. Loads that reserve a block for a whole
 * file then pass it to the shared post-load hook, which may check, replace or refuse it. The CRC
 * functions near the end supply such a hook.
 */
#include "cmn/loadfile.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "cmn/abort.h"
#include "cmn/bigfile.h"
#include "cmn/cpu.h"
#include "cmn/file.h"
#include "cmn/mem.h"
#include "win/threads.h"

namespace orb::cmn {
namespace {

constexpr const char* SOURCE = "cmn\\loadfile";
constexpr int32_t WHOLE_FILE_PRIORITY = 100;

// The hook is atomic because loads read it without a lock. bigid is 0 while no big file is
// registered, and bigname counts only while bigid is nonzero.
struct LoadState {
    std::atomic<PostLoadHook> hook{nullptr};
    std::string bigname;
    int32_t bigid = 0;
} state;

// Waits for an operation and completes it; the status, with the result in *result.
int32_t finish(int32_t op, int32_t* result) {
    *result = 0;
    // An operation that was not queued has no handle; status and result are then both 0.
    if (op == 0)
        return 0;
    FILE_waitop(op);
    const int32_t status = FILE_opstatus(op);
    *result = FILE_completeop(op);
    return status;
}

// One read or write in progress, living on the waiting caller's stack. The callback advances
// position, buffer, total and remaining together; asked is the size of the piece now queued, and
// inflight is its handle, 0 once the transfer has ended.
struct Transfer {
    int32_t file;
    uint32_t position;
    uint8_t* buffer;
    uint32_t remaining;
    uint32_t total = 0;
    uint32_t asked = 0;
    int32_t priority;
    bool write;
    std::atomic<int32_t> inflight{0};
};

// Declared ahead because queue_piece registers it and it queues the next piece in turn.
void piece_done(int32_t handle, int32_t status, uintptr_t user);

// The operation in flight is recorded before its callback can run, so the waiter never sees a stale one.
bool queue_piece(Transfer& t) {
    // A piece is at most 8192 bytes: 20000 bytes go as 8192, 8192 and 3616.
    t.asked = std::min(t.remaining, FILE_PIECE);
    const uintptr_t user = reinterpret_cast<uintptr_t>(&t);
    const int32_t op = t.write ? FILE_writeop(t.file, t.position, t.buffer, t.asked, t.priority, user)
                               : FILE_readop(t.file, t.position, t.buffer, t.asked, t.priority, user);
    if (op == 0)
        return false;
    t.inflight = op;
    // From here the callback may run and even end the whole transfer, so t must not be touched
    // afterwards.
    FILE_callbackop(op, piece_done);
    return true;
}

// Completes one piece and queues the next from inside the callback. A failed piece ends the
// transfer but leaves total at what the earlier pieces moved.
void piece_done(int32_t handle, int32_t status, uintptr_t user) {
    Transfer& t = *reinterpret_cast<Transfer*>(user);
    const uint32_t moved = static_cast<uint32_t>(FILE_completeop(handle));
    if (status == 1) {
        t.position += moved;
        t.buffer += moved;
        t.total += moved;
        // A short piece ends the transfer: asking a 10000-byte file for 20000 bytes moves 8192,
        // then 1808 of 8192, and stops with total 10000.
        t.remaining = moved < t.asked ? 0 : t.remaining - moved;
    } else {
        t.remaining = 0;
    }
    // Clearing inflight must be the last access to t, because the waiter may then return and take
    // the Transfer off its stack.
    if (t.remaining == 0 || !queue_piece(t))
        t.inflight = 0;
}

// Returns the bytes moved, which is less than length when the file ends early or a piece fails, so
// a caller that needs them all must compare the two.
uint32_t transfer(int32_t file, uint32_t position, void* buffer, uint32_t length, int32_t priority,
                  bool write) {
    if (length == 0)
        return 0;
    Transfer t{file, position, static_cast<uint8_t*>(buffer), length, 0, 0, priority, write};
    if (!queue_piece(t))
        return 0;
    // Follows the chain: each pass waits for the handle it last saw and reads inflight again,
    // until the callback stores 0.
    for (int32_t op; (op = t.inflight.load()) != 0;) {
        FILE_waitop(op);
        if (t.inflight.load() == op)
            win::sleepthread(0); // completed; its callback is about to move on
    }
    return t.total;
}

// Silent for the quiet variants and while librarychecks is 0; format must take exactly one string.
void report(bool quiet, const char* format, const char* name) {
    if (!quiet && librarychecks.load() != 0)
        LIBABORT(SOURCE, format, name);
}

// Runs `body` (priority) as one atomic call on the device: queued work of lower urgency waits.
template <typename Body> int32_t atomically(int32_t device, Body& body) {
    return FILE_atomic(
        [](int32_t priority, void* argument) { return (*static_cast<Body*>(argument))(priority); }, device,
        WHOLE_FILE_PRIORITY, &body);
}

// The size leaves through the captured variable, not through the atomic call's result. 0 stands
// both for a file that could not be opened and for an empty one.
uint32_t size_of(const char* name, bool quiet) {
    uint32_t size = 0;
    auto body = [&](int32_t priority) {
        int32_t file = 0;
        if (FILE_openwait(name, FILEOPEN_READONLY, priority, &file) == 0) {
            report(quiet, "filesize - unable to open file %s\n", name);
            return 0;
        }
        size = FILE_sizewait(file, priority - 1);
        FILE_closewait(file, priority - 1);
        return 1;
    };
    atomically(FILE_deviceofname(name), body);
    return size;
}

// result is set only at the very end, so each early exit gives null, with the file closed and any
// reserved block freed by then.
void* load(const char* name, uint32_t memtype, bool quiet) {
    void* result = nullptr;
    auto body = [&](int32_t priority) {
        int32_t file = 0;
        if (FILE_openwait(name, FILEOPEN_READONLY, priority, &file) == 0) {
            report(quiet, "loadfileadr - unable to open file %s\n", name);
            return 0;
        }
        const uint32_t size = FILE_sizewait(file, priority - 1);
        // reservememadr takes a signed size, so a file above 2^31 - 1 bytes is refused here
        // instead of turning negative.
        void* block = size <= INT32_MAX ? reservememadr(name, static_cast<int32_t>(size), memtype) : nullptr;
        if (block == nullptr) {
            report(quiet, "loadfileadr - unable to reserve memory for file %s\n", name);
            FILE_closewait(file, priority - 1);
            return 0;
        }
        const uint32_t got = FILE_readwait(file, 0, block, size, priority - 1);
        FILE_closewait(file, priority - 1);
        if (got != size) { // a block only partly read is no load
            report(quiet, "loadfileadr - unable to open file %s\n", name);
            purgememadr(block);
            return 0;
        }
        // The hook sees a complete file whose handle is already closed, and the pointer it gives
        // back becomes the result. On null the block is freed here, so a refusing hook must not
        // free it itself.
        if (PostLoadHook hook = state.hook.load()) {
            void* checked = hook(block, name, memtype);
            if (checked == nullptr) {
                purgememadr(block);
                return 0;
            }
            block = checked;
        }
        result = block;
        return 1;
    };
    atomically(FILE_deviceofname(name), body);
    return result;
}

// Loads into memory the caller owns: nothing is reserved and the post-load hook is not run.
void* load_at(const char* name, void* address, bool quiet) {
    void* result = nullptr;
    auto body = [&](int32_t priority) {
        int32_t file = 0;
        if (FILE_openwait(name, FILEOPEN_READONLY, priority, &file) == 0) {
            report(quiet, "loadfileatadr - unable to open file %s\n", name);
            return 0;
        }
        // The length is only an upper bound, as the first short piece ends the read. A file of
        // 16384 bytes takes two full pieces and a third that moves nothing.
        FILE_readwait(file, 0, address, 0x7FFFFFFF, priority - 1);
        FILE_closewait(file, priority - 1);
        result = address;
        return 1;
    };
    atomically(FILE_deviceofname(name), body);
    return result;
}

// Returns 1 only if each file loaded. A failure does not stop the rest: its entry is null, while
// the other blocks belong to the caller, who must free them even when the result is 0.
int32_t scatter(int32_t count, const char* const* names, void** blocks, uint32_t memtype, bool quiet) {
    if (count < 1 || names == nullptr || blocks == nullptr)
        return 0;
    int32_t result = 1;
    auto body = [&](int32_t) {
        for (int32_t i = 0; i < count; ++i) {
            // The quiet loader serves both variants, so a file that cannot be opened is reported
            // once, under the scatter name. It makes its own nested atomic call for that file's
            // device.
            blocks[i] = loadfileadrquiet(names[i], memtype);
            if (blocks[i] == nullptr) {
                result = 0;
                report(quiet, "scatterloadfileadr - unable to load file %s\n", names[i]);
            }
        }
        return 1;
    };
    atomically(FILE_deviceofname(names[0]), body);
    return result;
}

// The checksum is the last 4 of the trailer's 12 bytes, stored little-endian; the tag is the first
// 4.
uint32_t stored_crc(const uint8_t* trailer) {
    return getlittleendian(trailer + 8, 4);
}

} // namespace

// On failure *file becomes 0, so no stale handle is left there; file itself may be null.
int32_t FILE_openwait(const char* name, uint32_t mode, int32_t priority, int32_t* file) {
    int32_t handle = 0;
    const int32_t status = finish(FILE_openop(name, mode, priority, 0), &handle);
    if (file != nullptr)
        *file = status == 1 ? handle : 0;
    return status == 1 ? 1 : 0;
}

uint32_t FILE_readwait(int32_t file, uint32_t position, void* buffer, uint32_t length, int32_t priority) {
    return transfer(file, position, buffer, length, priority, false);
}

// The const is cast away because transfer serves both directions; with write set, the buffer is
// only passed to FILE_writeop.
uint32_t FILE_writewait(int32_t file, uint32_t position, const void* buffer, uint32_t length,
                        int32_t priority) {
    return transfer(file, position, const_cast<void*>(buffer), length, priority, true);
}

int32_t FILE_closewait(int32_t file, int32_t priority) {
    int32_t result = 0;
    finish(FILE_closeop(file, priority, 0), &result);
    return result;
}

uint32_t FILE_sizewait(int32_t file, int32_t priority) {
    int32_t result = 0;
    finish(FILE_sizeop(file, priority, 0), &result);
    return static_cast<uint32_t>(result);
}

int32_t FILE_setendwait(int32_t file, uint32_t position, int32_t priority) {
    int32_t result = 0;
    finish(FILE_setendop(file, position, priority, 0), &result);
    return result;
}

// *id is written whatever the status, so it counts only when the call returns 1.
int32_t FILE_registerbigwait(const char* name, uint32_t memtype, int32_t priority, int32_t* id) {
    int32_t result = 0;
    const int32_t status = finish(FILE_registerbigop(name, memtype, priority, 0), &result);
    if (id != nullptr)
        *id = result;
    return status == 1 ? 1 : 0;
}

int32_t FILE_unregisterbigwait(int32_t id, int32_t priority) {
    int32_t result = 0;
    finish(FILE_unregisterbigop(id, priority, 0), &result);
    return result;
}

int32_t FILE_existswait(const char* name, int32_t priority) {
    int32_t result = 0;
    finish(FILE_existsop(name, priority, 0), &result);
    return result;
}

int32_t FILE_deletewait(const char* name, int32_t priority) {
    int32_t result = 0;
    finish(FILE_deleteop(name, priority, 0), &result);
    return result;
}

uint32_t filesize(const char* name) {
    return size_of(name, false);
}

uint32_t filesizequiet(const char* name) {
    return size_of(name, true);
}

// The block belongs to the caller, who frees it with purgememadr.
void* loadfileadr(const char* name, uint32_t memtype) {
    return load(name, memtype, false);
}

void* loadfileadrquiet(const char* name, uint32_t memtype) {
    return load(name, memtype, true);
}

void* loadfileatadr(const char* name, void* address) {
    return load_at(name, address, false);
}

void* loadfileatadrquiet(const char* name, void* address) {
    return load_at(name, address, true);
}

// Returns 1 only when all the bytes were written; a size of 0 writes nothing and counts as
// success. After a short write the partial file is not removed.
int32_t savefileadr(const char* name, const void* address, uint32_t size) {
    int32_t result = 0;
    auto body = [&](int32_t priority) {
        int32_t file = 0;
        if (FILE_openwait(name, FILEOPEN_CREATE | FILEOPEN_TRUNCATE, priority, &file) == 0) {
            report(false, "savefileadr - unable to open file %s\n", name);
            return 0;
        }
        const uint32_t written = FILE_writewait(file, 0, address, size, priority - 1);
        FILE_closewait(file, priority - 1);
        result = written == size ? 1 : 0;
        if (result == 0)
            report(false, "savefileadr - failure writing to file %s\n", name);
        return 1;
    };
    atomically(FILE_deviceofname(name), body);
    return result;
}

// Reads the first 2704 bytes, learns the directory's length from them and fetches the rest only if
// it is longer. A shorter directory still comes in a block of 2704 bytes. The post-load hook is
// not run.
void* loadbigfileheader(const char* name, uint32_t memtype) {
    void* result = nullptr;
    auto body = [&](int32_t priority) {
        int32_t file = 0;
        if (FILE_openwait(name, FILEOPEN_READONLY, priority, &file) == 0) {
            report(false, "loadbigfileheader - unable to open file %s\n", name);
            return 0;
        }
        auto* block = static_cast<uint8_t*>(reservememadr(name, BIG_HEADER_READ, memtype));
        if (block == nullptr) {
            report(false, "loadbigfileheader - unable to reserve memory for file %s\n", name);
            FILE_closewait(file, priority - 1);
            return 0;
        }
        const uint32_t got = FILE_readwait(file, 0, block, BIG_HEADER_READ, priority - 1);
        // Captures block by reference, so it frees whichever block is current, the first one or
        // its larger replacement.
        const auto invalid = [&] {
            report(false, "loadbigfileheader - invalid big file header in file %s\n", name);
            purgememadr(block);
            FILE_closewait(file, priority - 1);
            return 0;
        };
        // A file that ends before its directory does would leave unread bytes in the directory.
        const uint32_t length = typeofbigfile(block, got) != 0 ? bigfileheadersize(block, got) : 0;
        if (length == 0 || (length <= BIG_HEADER_READ && got < length))
            return invalid();
        if (length > BIG_HEADER_READ) {
            auto* whole =
                length <= INT32_MAX
                    ? static_cast<uint8_t*>(reservememadr(name, static_cast<int32_t>(length), memtype))
                    : nullptr;
            if (whole == nullptr) {
                report(false, "loadbigfileheader - unable to reserve memory for file %s\n", name);
                purgememadr(block);
                FILE_closewait(file, priority - 1);
                return 0;
            }
            // For a length of 5000, the 2704 bytes in hand are copied over and the other 2296 are
            // read from position 2704. A file too short for that fails on the second read's count.
            std::memcpy(whole, block, BIG_HEADER_READ);
            purgememadr(block);
            block = whole;
            if (FILE_readwait(file, BIG_HEADER_READ, block + BIG_HEADER_READ, length - BIG_HEADER_READ,
                              priority - 1) != length - BIG_HEADER_READ)
                return invalid();
        }
        FILE_closewait(file, priority - 1);
        result = block;
        return 1;
    };
    atomically(FILE_deviceofname(name), body);
    return result;
}

int32_t scatterloadfileadr(int32_t count, const char* const* names, void** blocks, uint32_t memtype) {
    return scatter(count, names, blocks, memtype, false);
}

int32_t scatterloadfileadrquiet(int32_t count, const char* const* names, void** blocks, uint32_t memtype) {
    return scatter(count, names, blocks, memtype, true);
}

// The old big file is unregistered first, so if the new one cannot be registered none is current
// and null is returned. A null name only unregisters.
const char* setbigfile(const char* name) {
    if (state.bigid != 0) {
        FILE_unregisterbigwait(state.bigid, WHOLE_FILE_PRIORITY);
        state.bigid = 0;
    }
    if (name != nullptr) {
        // Keeps at most 255 characters and adds the extension if there is no dot anywhere: "data"
        // becomes "data.viv", while "a.b/data" stays as it is.
        state.bigname = std::string(name).substr(0, 255);
        if (state.bigname.find('.') == std::string::npos)
            state.bigname += ".viv";
        const uint32_t memtype = static_cast<uint32_t>(getdefaultmemclass()) ^ 0x10;
        int32_t id = 0;
        if (FILE_registerbigwait(state.bigname.c_str(), memtype, WHOLE_FILE_PRIORITY, &id) != 0)
            state.bigid = id;
    }
    return getbigfile();
}

// The pointer refers to the shared string and must not be kept across the next setbigfile call.
const char* getbigfile() {
    return state.bigid != 0 ? state.bigname.c_str() : nullptr;
}

int32_t fileexists(const char* name) {
    return FILE_existswait(name, WHOLE_FILE_PRIORITY);
}

void setpostloadhook(PostLoadHook hook) {
    state.hook = hook;
}

// The block must come from a memory class, since its size is read from the header in front of it.
// The size test comes first so that a block under 12 bytes is not compared from before its start.
int32_t hascrctrailer(const void* block) {
    if (block == nullptr)
        return 0;
    const int32_t size = memblocksize(block);
    return size >= static_cast<int32_t>(CRC_TRAILER_SIZE) &&
                   std::memcmp(static_cast<const uint8_t*>(block) + size - CRC_TRAILER_SIZE, "CRCF", 4) == 0
               ? 1
               : 0;
}

// A block without a trailer passes, and so does null; only a trailer whose checksum differs gives
// 0.
int32_t crctrailerok(const void* block) {
    if (hascrctrailer(block) == 0)
        return 1;
    const uint32_t length = static_cast<uint32_t>(memblocksize(block)) - CRC_TRAILER_SIZE;
    // memcrc yields 16 bits and the stored value has 32, so a match needs the upper half to be 0.
    return stored_crc(static_cast<const uint8_t*>(block) + length) == memcrc(block, length) ? 1 : 0;
}

// On a mismatch the result is null but the block is not freed: it stays with the caller, and load
// frees it when this runs as the hook. The mismatch is reported even for quiet loads, since the
// hook is not told of them.
void* loadfile(void* block, const char* name) {
    if (block == nullptr || hascrctrailer(block) == 0)
        return block;
    const uint32_t length = static_cast<uint32_t>(memblocksize(block)) - CRC_TRAILER_SIZE;
    const uint32_t stored = stored_crc(static_cast<const uint8_t*>(block) + length);
    const uint32_t computed = memcrc(block, length);
    if (stored != computed) {
        if (librarychecks.load() != 0)
            LIBABORT(
                SOURCE,
                "loadfile - CRC FOR FILE '%s' DOES NOT MATCH CALCULATION.\nfilelen %ld, crcfile %lx,crccalc "
                "%lx\n",
                name != nullptr ? name : "", static_cast<long>(length + CRC_TRAILER_SIZE),
                static_cast<unsigned long>(stored), static_cast<unsigned long>(computed));
        return nullptr;
    }
    // Shrinking in place drops the trailer: a block of 1012 bytes becomes 1000, and memblocksize
    // then gives the payload's size.
    return resize(block, static_cast<int32_t>(length));
}

// From then on loadfileadr, its quiet form and the scatter loads check trailers; loadfileatadr and
// loadbigfileheader do not run the hook.
void installloadfilehook() {
    setpostloadhook([](void* block, const char* name, uint32_t) { return loadfile(block, name); });
}

} // namespace orb::cmn
