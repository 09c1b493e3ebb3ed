/*
 * Manages memory classes: address ranges divided into blocks that lie end to end, each with a
 * 16-byte header and, when used, a trailer and perhaps a name behind its data. Headers link to
 * their neighbours by offsets from the class's base, from a LOW to a HIGH sentinel; free blocks
 * are also linked in address order from a head in the LOW sentinel's record. Reserving takes a
 * free block and splits it, freeing merges it with free neighbours, and resizing works in place.
 * Reports and checks walk the neighbour chain. A class must be created before anything is reserved
 * from it.
 */
#include "cmn/mem.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "cmn/abort.h"
#include "cmn/cpu.h"
#include "win/threads.h"

namespace orb::cmn {
namespace {

constexpr const char* SOURCE = "cmn\\mem";
// SIG_MB marks used blocks and the two sentinels, SIG_FB free blocks, and SIG_SB the head of the
// free list, which keeps its links elsewhere than a free block does.
constexpr uint16_t SIG_MB = 0x424D, SIG_FB = 0x4246, SIG_SB = 0x4253;
constexpr uint32_t RECORD_SIZE = 64;
// A remainder must be larger than this to become a block of its own; otherwise it stays with the
// block as spare room.
constexpr uint32_t SPLIT_MINIMUM = 64;

// The class record, in the LOW sentinel's data.
struct MemClassRecord {
    // Seven characters and the terminator; a longer name is cut.
    char name[8];
    uint32_t low;
    uint32_t high;
    MemBlock head; // the free list: next = first free, previous = last free
    uint32_t granularity;
    uint32_t alignment;
    uint32_t trailer;
    uint32_t classflags;
};
// The record must fit the LOW sentinel's 64 data bytes, or it would run into that sentinel's
// trailer.
static_assert(sizeof(MemClassRecord) <= RECORD_SIZE);
// The head is addressed like a block, at offset 16 + 16 = 32, so a walk of the free list ends on
// reaching this offset, not 0.
constexpr uint32_t HEAD_OFFSET = 16 + offsetof(MemClassRecord, head);

// base is null while the slot is unused, and lock is 0 for a class without locking. Two slots may
// share base and lock, as classes 0 and 1 of the pool do.
struct ClassSlot {
    uint8_t* base = nullptr;
    uint64_t size = 0;
    uint32_t lock = 0;
    MemClassCallback callback = nullptr;
};

// names_mutex guards files; default_class and out_of_memory are atomic and need no lock.
struct MemState {
    ClassSlot classes[MAX_MEM_CLASSES];
    std::atomic<int32_t> default_class{0};
    uint8_t* pool = nullptr;
    std::atomic<OutOfMemoryCallback> out_of_memory{nullptr};
    std::mutex names_mutex;
    std::vector<std::string> files; // interned source files; id = index + 1
};
MemState mem;

MemBlock* block_at(const ClassSlot& slot, uint32_t offset) {
    return reinterpret_cast<MemBlock*>(slot.base + offset);
}
uint32_t offset_of(const ClassSlot& slot, const void* p) {
    return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - slot.base);
}
MemClassRecord* record_of(const ClassSlot& slot) {
    return reinterpret_cast<MemClassRecord*>(slot.base + 16);
}
uint8_t* data_of(MemBlock* block) {
    return reinterpret_cast<uint8_t*>(block) + 16;
}
// The bytes from a block's data to the next header.
uint32_t room_of(const ClassSlot& slot, MemBlock* block) {
    // Room differs from size in a used block: size is what was asked for, while room also covers
    // the trailer, the name and the rounding. The HIGH sentinel has next 0 and so no room.
    return block->next != 0 ? block->next - offset_of(slot, block) - 16 : 0;
}
// A free block keeps its list links in its first 8 data bytes, [0] next and [1] previous.
uint32_t* free_links(MemBlock* block) {
    return reinterpret_cast<uint32_t*>(data_of(block));
}
// Works for any granularity, not just powers of two: 138 at 8 gives 144.
uint64_t round_up(uint64_t value, uint32_t granularity) {
    return (value + granularity - 1) / granularity * granularity;
}

// Blocks store a 4-byte id instead of a pointer. Entries are only added, so an id keeps its
// meaning, and 0 stands for no file.
uint32_t intern_file(const char* file) {
    if (file == nullptr)
        return 0;
    std::lock_guard lock(mem.names_mutex);
    for (size_t i = 0; i < mem.files.size(); ++i)
        if (mem.files[i] == file)
            return static_cast<uint32_t>(i + 1);
    mem.files.emplace_back(file);
    return static_cast<uint32_t>(mem.files.size());
}

const char* file_name(uint32_t id) {
    std::lock_guard lock(mem.names_mutex);
    return id != 0 && id <= mem.files.size() ? mem.files[id - 1].c_str() : nullptr;
}

// Holds the class's critical section for a scope. The handle is copied, so the destructor leaves
// the same one that was entered even if the slot changes.
struct ClassLock {
    uint32_t lock;
    explicit ClassLock(const ClassSlot& slot) : lock(slot.lock) {
        if (lock != 0)
            win::entercritsec(lock);
    }
    ~ClassLock() {
        if (lock != 0)
            win::leavecritsec(lock);
    }
    ClassLock(const ClassLock&) = delete;
    ClassLock& operator=(const ClassLock&) = delete;
};

// Gives null for a number out of range or a class not created, so callers need just this one test.
ClassSlot* class_of(int32_t n) {
    if (n < 0 || n >= MAX_MEM_CLASSES || mem.classes[n].base == nullptr)
        return nullptr;
    return &mem.classes[n];
}

// Free list, kept in address order.
void unlink_free(const ClassSlot& slot, MemBlock* block) {
    // Either neighbour may be the list head, whose links are the next and previous of its header,
    // while a free block's lie in its data; the signature tells which to change.
    const uint32_t next = free_links(block)[0], previous = free_links(block)[1];
    MemBlock* after = block_at(slot, next);
    MemBlock* before = block_at(slot, previous);
    (after->signature == SIG_SB ? after->previous : free_links(after)[1]) = previous;
    (before->signature == SIG_SB ? before->next : free_links(before)[0]) = next;
}

// Walks to the first free block above this one: with free blocks at 112 and 400, one at 256 goes
// between them. On an empty list both neighbours are the head.
void link_free(const ClassSlot& slot, MemBlock* block) {
    MemClassRecord* record = record_of(slot);
    const uint32_t offset = offset_of(slot, block);
    uint32_t previous = HEAD_OFFSET;
    uint32_t next = record->head.next;
    while (next != HEAD_OFFSET && next < offset) {
        previous = next;
        next = free_links(block_at(slot, next))[0];
    }
    free_links(block)[0] = next;
    free_links(block)[1] = previous;
    MemBlock* after = block_at(slot, next);
    MemBlock* before = block_at(slot, previous);
    (after->signature == SIG_SB ? after->previous : free_links(after)[1]) = offset;
    (before->signature == SIG_SB ? before->next : free_links(before)[0]) = offset;
}

// The size is measured up to the next header, so block->next must be right before this call.
void make_free(const ClassSlot& slot, MemBlock* block, int32_t class_number) {
    block->signature = SIG_FB;
    block->flags = static_cast<uint16_t>(class_number | MB_FREE);
    block->size = room_of(slot, block);
    link_free(slot, block);
}

// Writes the trailer (guard, location) and the name behind a block's data.
void write_trailer(const MemClassRecord* record, MemBlock* block, const char* name) {
    // The trailer starts right behind the requested size, not at the rounded end, so a write one
    // byte too far hits the guard. These addresses may be unaligned, hence the memcpy calls.
    uint8_t* at = data_of(block) + block->size;
    uint8_t* end = at + record->trailer;
    // A part that does not fit is left out. In a 16-byte trailer, guard and location take 4 + 8
    // bytes and the last 4 are zeroed.
    if ((block->flags & MB_GUARD) != 0 && at + 4 <= end) {
        std::memcpy(at, "BEND", 4);
        at += 4;
    }
    if ((block->flags & MB_LOCATION) != 0 && at + 8 <= end) {
        const AbortContext& context = abortcontext();
        // calledFromFile, when set, takes precedence, and the line then comes from the same pair.
        const bool called = context.calledFromFile != nullptr;
        const uint32_t file = intern_file(called ? context.calledFromFile : context.file);
        const int32_t line = called ? context.calledFromLine : context.line;
        std::memcpy(at, &file, 4);
        std::memcpy(at + 4, &line, 4);
        at += 8;
    }
    if (at < end)
        std::memset(at, 0, static_cast<size_t>(end - at));
    if ((block->flags & MB_NAMED) != 0 && name != nullptr)
        std::memcpy(end, name, std::strlen(name) + 1);
}

// The bytes needed behind the data, the name's terminator included: a 16-byte trailer and "a.txt"
// make 22.
uint32_t extra_for(const MemClassRecord* record, const char* name) {
    uint32_t extra = record->trailer;
    if ((record->classflags & MB_NAMED) != 0 && name != nullptr)
        extra += static_cast<uint32_t>(std::strlen(name)) + 1;
    return extra;
}

// The figure is raw room: a request must also fit its trailer, name and rounding into it.
int32_t largest_free(const ClassSlot& slot) {
    const MemClassRecord* record = record_of(slot);
    uint32_t largest = 0;
    for (uint32_t at = record->head.next; at != HEAD_OFFSET; at = free_links(block_at(slot, at))[0])
        largest = std::max(largest, block_at(slot, at)->size);
    return static_cast<int32_t>(largest);
}

// Finds the used block a data address belongs to, in any class.
bool locate(const void* data, ClassSlot** slot_out, MemBlock** block_out) {
    // Assumes that data is the start of a block's data and simply steps back 16 bytes, so callers
    // must check the signature. Slots sharing a base resolve to the first of them. On failure the
    // outputs stay untouched.
    for (ClassSlot& slot : mem.classes) {
        if (slot.base == nullptr)
            continue;
        const auto* p = static_cast<const uint8_t*>(data);
        if (p >= slot.base + 16 && p < slot.base + slot.size) {
            *slot_out = &slot;
            *block_out = reinterpret_cast<MemBlock*>(const_cast<uint8_t*>(p) - 16);
            return true;
        }
    }
    return false;
}

// Gives the offset within a class if the address lies in one, otherwise the address's low 32 bits.
uint32_t report_offset(const void* p) {
    for (const ClassSlot& slot : mem.classes)
        if (slot.base != nullptr && p >= slot.base && p < slot.base + slot.size)
            return offset_of(slot, p);
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

} // namespace

// Lays out the LOW sentinel, one free block and the HIGH sentinel in the caller's memory and
// returns the free block's size. The lock is created last, so the class must not be used by
// another thread until this returns.
uint32_t creatememclass(int32_t n, const char* name, void* base, uint32_t size, uint32_t granularity,
                        uint32_t alignment, uint32_t trailer, int32_t guard, int32_t location, int32_t named,
                        int32_t threadsafe, MemClassCallback callback) {
    if (n < 0 || n >= MAX_MEM_CLASSES) {
        LIBABORT(SOURCE, "creatememclass - CLASS NUMBER OF %d IS OUT OF RANGE. SHOULD BE 0..%d\n", n,
                 MAX_MEM_CLASSES);
        return 0;
    }
    ClassSlot& slot = mem.classes[n];
    slot = ClassSlot{static_cast<uint8_t*>(base), size, 0, callback};
    const uint16_t classflags = static_cast<uint16_t>(n | (named ? MB_NAMED : 0) | (guard ? MB_GUARD : 0) |
                                                      (location ? MB_LOCATION : 0));
    const uintptr_t address = reinterpret_cast<uintptr_t>(base);
    // Puts the first block's data on an alignment boundary and leaves at least 16 bytes for LOW's
    // name. With the base on a multiple of 32, trailer 16 and alignment 32, 16 + 80 + 32 + 31 =
    // 159 goes down to 128, so the header lies at 112.
    const uint32_t first = static_cast<uint32_t>(
        ((address + trailer + 80 + alignment + 31) / alignment * alignment) - 16 - address);
    // Leaves HIGH its header, its trailer and 16 bytes for its name: a size of 1048576 with
    // trailer 16 puts it at 1048528.
    const uint32_t high = size - 32 - trailer;

    MemBlock* low_block = block_at(slot, 0);
    *low_block = MemBlock{SIG_MB, static_cast<uint16_t>(classflags | MB_SENTINEL), RECORD_SIZE, first, 0};
    std::memset(data_of(low_block), 0, RECORD_SIZE);
    MemClassRecord* record = record_of(slot);
    std::snprintf(record->name, sizeof record->name, "%s", name != nullptr ? name : "");
    record->low = 0;
    record->high = high;
    // An empty free list is a head that links to itself.
    record->head = MemBlock{SIG_SB, 0, 0x7FFFFFFF, HEAD_OFFSET, HEAD_OFFSET};
    record->granularity = granularity;
    record->alignment = alignment;
    record->trailer = trailer;
    record->classflags = classflags;
    char sentinel_name[16];
    std::snprintf(sentinel_name, sizeof sentinel_name, "%s LOW", record->name);
    write_trailer(record, low_block, sentinel_name);

    MemBlock* high_block = block_at(slot, high);
    *high_block = MemBlock{SIG_MB, static_cast<uint16_t>(classflags | MB_SENTINEL | MB_TOP), 0, 0, first};
    std::snprintf(sentinel_name, sizeof sentinel_name, "%s HIGH", record->name);
    write_trailer(record, high_block, sentinel_name);

    // With the numbers above, the one free block gets 1048528 - 112 - 16 = 1048400 bytes.
    MemBlock* free_block = block_at(slot, first);
    *free_block = MemBlock{SIG_FB, 0, 0, high, 0};
    make_free(slot, free_block, n);
    if (threadsafe)
        slot.lock = win::createcritsec();
    return free_block->size;
}

// The memory itself is not released here. Other slots on the same base are cleared as well,
// because the record they share has been wiped.
int32_t deletememclass(int32_t n) {
    ClassSlot* slot = class_of(n);
    if (slot == nullptr)
        return 0;
    if (slot->lock != 0 && !(n == 1 && mem.classes[0].lock == slot->lock))
        win::freecritsec(slot->lock);
    std::memset(record_of(*slot), 0, sizeof(MemClassRecord));
    for (ClassSlot& other : mem.classes)
        if (&other != slot && other.base == slot->base)
            other = ClassSlot{};
    *slot = ClassSlot{};
    return 1;
}

// Resets only the table; mem.pool keeps its value, so freemempool can still release the pool.
void clearmemclasses() {
    for (ClassSlot& slot : mem.classes)
        slot = ClassSlot{};
}

// Class 0 is never offered, and while the pool exists class 1 is taken too, so the search then
// gives 2 or above. With no class free it returns a number that class_of refuses.
int32_t getfreememclass() {
    for (int32_t n = 1; n < MAX_MEM_CLASSES; ++n)
        if (mem.classes[n].base == nullptr)
            return n;
    LIBABORT(SOURCE, "getfreememclass - NO FREE CLASSES.  %d IS MAXIMUM\n", MAX_MEM_CLASSES);
    return MAX_MEM_CLASSES;
}

// type carries the class number and the placement. The result is null when the class does not
// exist, the size is negative or no free block is large enough; a size of 0 is valid and still
// gets a block.
void* reservememadr(const char* name, int32_t size, uint32_t type) {
    const int32_t n = static_cast<int32_t>(type & MB_CLASS_MASK);
    ClassSlot* slot = class_of(n);
    if (slot == nullptr)
        return nullptr;
    const char* shown = name != nullptr ? name : "";
    if (size < 0) {
        if (librarychecks.load() != 0)
            LIBABORT(SOURCE,
                     "reservememadr - INVALID SIZE REQUESTED\nrequested '%s': %d\navailable: %d. type %04lx "
                     "MB_LOW\n",
                     shown, size, largestfreememclass(n), static_cast<unsigned long>(type));
        return nullptr;
    }
    MemBlock* chosen = nullptr;
    {
        ClassLock lock(*slot);
        MemClassRecord* record = record_of(*slot);
        // At least 8 bytes, so that the block can hold the free-list links once it is freed.
        const uint32_t room = std::max<uint32_t>(static_cast<uint32_t>(size), 8);
        // In 64 bits: a size near 2^31 must not wrap to a small block.
        const uint64_t total = round_up(uint64_t{room} + extra_for(record, name) + 16, record->granularity);
        // Comparable with a free block's size, which leaves out the header: 100 bytes with 22
        // extra and granularity 8 make 138 with the header, rounded up to 144, so need is 128.
        const uint64_t need = total - 16;
        if ((type & MB_LARGEST) != 0) {
            for (uint32_t at = record->head.next; at != HEAD_OFFSET;
                 at = free_links(block_at(*slot, at))[0]) {
                MemBlock* candidate = block_at(*slot, at);
                // On a tie the lowest block wins, since a later one must be strictly larger.
                if (candidate->size >= need && (chosen == nullptr || candidate->size > chosen->size))
                    chosen = candidate;
            }
        } else if ((type & MB_TOP) != 0) {
            // Walks down from the highest free block, so MB_TOP blocks gather at the top, away
            // from those the upward search below places.
            for (uint32_t at = record->head.previous; at != HEAD_OFFSET;
                 at = free_links(block_at(*slot, at))[1]) {
                if (block_at(*slot, at)->size >= need) {
                    chosen = block_at(*slot, at);
                    break;
                }
            }
        } else {
            for (uint32_t at = record->head.next; at != HEAD_OFFSET;
                 at = free_links(block_at(*slot, at))[0]) {
                if (block_at(*slot, at)->size >= need) {
                    chosen = block_at(*slot, at);
                    break;
                }
            }
        }
        if (chosen != nullptr) {
            // Taken off the list while its links are intact; the split or a small block's trailer
            // may overwrite them.
            unlink_free(*slot, chosen);
            const uint64_t left = uint64_t{chosen->size} + 16 - total;
            if (left > SPLIT_MINIMUM) {
                if ((type & MB_TOP) != 0) {
                    // The lower part stays free and the upper part is handed out. A free block of
                    // 1000 bytes with total 144 leaves 872: the new header goes 872 bytes up and
                    // has exactly the needed 128 behind it.
                    const uint32_t lower =
                        static_cast<uint32_t>(left / record->granularity * record->granularity);
                    MemBlock* top = reinterpret_cast<MemBlock*>(reinterpret_cast<uint8_t*>(chosen) + lower);
                    *top = MemBlock{0, 0, 0, chosen->next, offset_of(*slot, chosen)};
                    block_at(*slot, chosen->next)->previous = offset_of(*slot, top);
                    chosen->next = offset_of(*slot, top);
                    make_free(*slot, chosen, n);
                    chosen = top;
                } else {
                    // Here the front is handed out. rest gets its next before make_free, which
                    // measures its size by it.
                    auto* rest = reinterpret_cast<MemBlock*>(reinterpret_cast<uint8_t*>(chosen) + total);
                    *rest = MemBlock{0, 0, 0, chosen->next, offset_of(*slot, chosen)};
                    block_at(*slot, chosen->next)->previous = offset_of(*slot, rest);
                    chosen->next = offset_of(*slot, rest);
                    make_free(*slot, rest, n);
                }
            }
            // The block takes over the class's bits under 0x0700. Without a name MB_NAMED comes
            // off, or memblockname would read a name that was not written.
            uint16_t flags = static_cast<uint16_t>((type & 0x3F) | (record->classflags & 0x0700));
            if (name == nullptr)
                flags &= static_cast<uint16_t>(~MB_NAMED);
            chosen->signature = SIG_MB;
            chosen->flags = flags;
            // The size asked for, not the rounded one, because the trailer, guard and name are
            // found through it.
            chosen->size = static_cast<uint32_t>(size);
            write_trailer(record, chosen, name);
        }
    }
    // Handled after the lock is released. The callback runs only while library checks are on, and
    // the search is not repeated after it.
    if (chosen == nullptr) {
        if (librarychecks.load() != 0) {
            if (const OutOfMemoryCallback callback = mem.out_of_memory.load())
                callback();
            LIBABORT(SOURCE, "reservememadr - OUT OF MEMORY\nrequested '%s': %d\navailable: %d. type %04lx\n",
                     shown, size, largestfreememclass(n), static_cast<unsigned long>(type));
        }
        return nullptr;
    }
    return data_of(chosen);
}

// Returns 1 when the block is freed, also for null, and 0 for an address that is not the start of
// a used block. Merging on both sides keeps two free blocks from lying next to each other.
int32_t purgememadr(void* data) {
    if (data == nullptr)
        return 1;
    ClassSlot* slot = nullptr;
    MemBlock* block = nullptr;
    if (!locate(data, &slot, &block) || block->signature != SIG_MB || (block->flags & MB_SENTINEL) != 0) {
        if (librarychecks.load() != 0) {
            const uint8_t* header = static_cast<const uint8_t*>(data) - 16;
            // slot is set only if locate found a class; otherwise the bytes before the address may
            // not be readable and are not shown.
            const bool readable = slot != nullptr;
            LIBABORT(SOURCE, "purgememadr - NOT A MEMBLOCK.  BLOCK @ 0x%08lx, SIGNATURE '%2.2s' (0x%02x)\n",
                     static_cast<unsigned long>(report_offset(data)),
                     readable ? reinterpret_cast<const char*>(header) : "??",
                     readable ? getbigendian(header, 2) : 0u);
        }
        return 0;
    }
    ClassLock lock(*slot);
    const int32_t n = block->flags & MB_CLASS_MASK;
    MemBlock* previous = block_at(*slot, block->previous);
    // A header merged away loses its signature, so that a second free of it is refused.
    if (offset_of(*slot, block) != 0 && previous->signature == SIG_FB) {
        // A free neighbour leaves the list before it grows; make_free below links the joined block
        // again with its new size.
        unlink_free(*slot, previous);
        previous->next = block->next;
        block_at(*slot, block->next)->previous = offset_of(*slot, previous);
        block->signature = 0;
        block = previous;
    }
    MemBlock* next = block_at(*slot, block->next);
    // The sentinels carry SIG_MB, so merging stops at both ends of the class.
    if (next->signature == SIG_FB) {
        unlink_free(*slot, next);
        block->next = next->next;
        block_at(*slot, next->next)->previous = offset_of(*slot, block);
        next->signature = 0;
    }
    make_free(*slot, block, n);
    return 1;
}

// Blocks are found by walking the memory, not by their class number, so classes sharing a base are
// emptied together.
void purgememclass(int32_t n) {
    ClassSlot* slot = class_of(n);
    if (slot == nullptr)
        return;
    // The sentinels and the class record stay: only the used blocks between them go.
    for (;;) {
        // Each round frees one block and starts again from LOW, because merging may remove headers
        // on the way. The lock is released first, as purgememadr takes it itself.
        void* used = nullptr;
        {
            ClassLock lock(*slot);
            const uint32_t high = record_of(*slot)->high;
            for (uint32_t at = block_at(*slot, 0)->next; at != high; at = block_at(*slot, at)->next) {
                if (block_at(*slot, at)->signature == SIG_MB) {
                    used = data_of(block_at(*slot, at));
                    break;
                }
            }
        }
        if (used == nullptr)
            return;
        purgememadr(used);
    }
}

// The block is never moved. It is returned even when it could not grow to the full size, so a
// caller who enlarges must look at memblocksize. A size of -1 asks for all the room there is; null
// means that data is no used block.
void* resize(void* data, int32_t size) {
    ClassSlot* slot = nullptr;
    MemBlock* block = nullptr;
    if (data == nullptr || !locate(data, &slot, &block) || block->signature != SIG_MB)
        return nullptr;
    if (size < -1) {
        if (librarychecks.load() != 0)
            LIBABORT(SOURCE, "resize - BAD RESIZE VALUE %d\n", size);
        return data;
    }
    ClassLock lock(*slot);
    const int32_t n = block->flags & MB_CLASS_MASK;
    MemClassRecord* record = record_of(*slot);
    MemBlock* next = block_at(*slot, block->next);
    // The free block behind is absorbed first, whether growing or shrinking, and a large enough
    // remainder is split off again below.
    if (next->signature == SIG_FB) {
        unlink_free(*slot, next);
        block->next = next->next;
        block_at(*slot, next->next)->previous = offset_of(*slot, block);
        next->signature = 0;
    }
    // Read before the size changes, since the name is found through it.
    const char* name = memblockname(data);
    const uint32_t name_bytes = name != nullptr ? static_cast<uint32_t>(std::strlen(name)) + 1 : 0;
    const uint32_t extra = record->trailer + name_bytes;
    const uint64_t room = size == -1 ? 0x40000000u : static_cast<uint64_t>(std::max(size, 8));
    // Rounds as reservememadr does and leaves out the header: 1000 bytes with 22 extra at
    // granularity 8 make 1038, rounded up to 1040, so needed is 1024.
    uint64_t needed =
        (room + extra + record->granularity - 1 + 16) / record->granularity * record->granularity - 16;
    const uint32_t available = room_of(*slot, block);
    uint32_t new_size = static_cast<uint32_t>(size);
    // A request that is too large is cut to what fits: with 1040 available and 22 extra, the new
    // size is 1018.
    if (needed > available) {
        new_size = available - extra;
        needed = available;
    }
    // Guard, location and name move to the new end in one piece, while block->size still says
    // where the old end is.
    movemem(data_of(block) + block->size, data_of(block) + new_size, extra);
    block->size = new_size;
    if (available - needed > SPLIT_MINIMUM) {
        auto* rest = reinterpret_cast<MemBlock*>(data_of(block) + needed + 16);
        *rest = MemBlock{0, 0, 0, block->next, offset_of(*slot, block)};
        block_at(*slot, block->next)->previous = offset_of(*slot, rest);
        block->next = offset_of(*slot, rest);
        make_free(*slot, rest, n);
    }
    return data;
}

void* memalloc(int32_t size) {
    return reservememadr(nullptr, size, static_cast<uint32_t>(mem.default_class.load()));
}

void memfree(void* data) {
    purgememadr(data);
}

// Reads the header without a check, so data must be the start of a block's data. Gives the size
// asked for, not the room.
int32_t memblocksize(const void* data) {
    return static_cast<int32_t>(
        reinterpret_cast<const MemBlock*>(static_cast<const uint8_t*>(data) - 16)->size);
}

uint32_t memblockflags(const void* data) {
    return reinterpret_cast<const MemBlock*>(static_cast<const uint8_t*>(data) - 16)->flags;
}

// The result points into the block itself, so it must not be used once the block is resized or
// freed.
const char* memblockname(const void* data) {
    ClassSlot* slot = nullptr;
    MemBlock* block = nullptr;
    if (!locate(data, &slot, &block) || (block->flags & MB_NAMED) == 0)
        return nullptr;
    return reinterpret_cast<const char*>(data_of(block) + block->size + record_of(*slot)->trailer);
}

const char* memblockfile(const void* data, int32_t* line) {
    ClassSlot* slot = nullptr;
    MemBlock* block = nullptr;
    if (!locate(data, &slot, &block) || (block->flags & MB_LOCATION) == 0)
        return nullptr;
    // The location lies behind the guard, if there is one, and may be unaligned because the
    // block's size decides where it starts.
    const uint8_t* at = data_of(block) + block->size + ((block->flags & MB_GUARD) != 0 ? 4 : 0);
    uint32_t file;
    std::memcpy(&file, at, 4);
    if (line != nullptr)
        std::memcpy(line, at + 4, 4);
    return file_name(file);
}

int32_t largestfreemem() {
    return largestfreememclass(mem.default_class.load());
}

// 0 means either that nothing is free or that the class does not exist.
int32_t largestfreememclass(int32_t n) {
    ClassSlot* slot = class_of(n);
    return slot != nullptr ? largest_free(*slot) : 0;
}

uint32_t memtrailersize(int32_t n) {
    ClassSlot* slot = class_of(n);
    return slot != nullptr ? record_of(*slot)->trailer : 0;
}

// What a block costs beyond its size, apart from the header and the rounding.
uint32_t memextrasize(const char* name, int32_t n) {
    ClassSlot* slot = class_of(n);
    return slot != nullptr ? extra_for(record_of(*slot), name) : 0;
}

// Class 1 becomes a second number for class 0, with the same memory, free list and lock; the
// blocks differ only in the class number in their flags.
uint32_t createmempool(void* base, uint32_t size) {
    const uint32_t free = creatememclass(0, "RAM", base, size, 8, 32, 16, 1, 1, 1, 1, [] { return 0; });
    mem.classes[1] = mem.classes[0];
    return free;
}

uint32_t initmem(uint32_t size) {
    // The runtime wants a whole number of alignment units.
    mem.pool = static_cast<uint8_t*>(std::aligned_alloc(64, (static_cast<size_t>(size) + 63) & ~size_t{63}));
    if (mem.pool == nullptr)
        return 0;
    // The class gets the size asked for, not the rounded one: for 1000 bytes, 1024 are allocated
    // and 1000 are managed.
    return createmempool(mem.pool, size);
}

void freemempool() {
    if (mem.pool == nullptr)
        return;
    for (ClassSlot& slot : mem.classes) {
        if (slot.base == mem.pool) {
            // Class 1 holds a copy of class 0's lock, so the lock is freed once, through slot 0.
            if (slot.lock != 0 && &slot == &mem.classes[0])
                win::freecritsec(slot.lock);
            slot = ClassSlot{};
        }
    }
    std::free(mem.pool);
    mem.pool = nullptr;
}

void* mempool() {
    return mem.pool;
}

// Prints a line for each block from LOW to HIGH: name, data offset, size, room, flags, checksum
// and guard state, then the recorded file and line if there are any.
void memreport(int32_t n) {
    ClassSlot* slot = class_of(n);
    if (slot == nullptr)
        return;
    static const char* rule = "\n================================================================\n";
    libprint(rule);
    libprint(rule);
    libprintf("%s\n", std::string(64, '-').c_str());
    const uint32_t high = record_of(*slot)->high;
    uint64_t total_free = 0;
    for (uint32_t at = 0;; at = block_at(*slot, at)->next) {
        MemBlock* block = block_at(*slot, at);
        const bool free = block->signature == SIG_FB;
        const bool sentinel = (block->flags & MB_SENTINEL) != 0;
        const char* name = free ? "   SPACE " : memblockname(data_of(block));
        // Free blocks, sentinels and empty blocks show 0 in place of a checksum.
        const uint16_t crc = (free || sentinel || block->size == 0) ? 0 : memcrc(data_of(block), block->size);
        const int32_t guard = memguardstate(block);
        const char* guard_text = free || guard == 2 ? "-" : guard == 1 ? "ok" : "BAD";
        char line[256];
        std::snprintf(line, sizeof line, "%-12s %08lx %11ld %11ld %04x %04x %3s", name != nullptr ? name : "",
                      static_cast<unsigned long>(at + 16), static_cast<long>(block->size),
                      static_cast<long>(room_of(*slot, block)), block->flags, crc, guard_text);
        std::string text = line;
        int32_t line_number = 0;
        if (!free)
            if (const char* file = memblockfile(data_of(block), &line_number)) {
                std::snprintf(line, sizeof line, " %s.%d", file, line_number);
                text += line;
            }
        text += "\n";
        libprint(text.c_str());
        if (free)
            total_free += block->size;
        // Tested after printing, so that HIGH gets its line as well.
        if (at == high)
            break;
    }
    libprintf("\nTOTAL FREE MEMORY: %ld ($%08lx)\n", static_cast<long>(total_free),
              static_cast<unsigned long>(total_free));
    libprint(rule);
}

// Visits sentinels and free blocks too, until visit returns 0, and counts the block that stopped
// it; a fresh class gives 3. The lock is held throughout and next is read after each visit, so the
// visitor must leave the chain alone.
int32_t walkmemclass(int32_t n, MemBlockVisitor visit, void* context) {
    ClassSlot* slot = class_of(n);
    if (slot == nullptr)
        return 0;
    ClassLock lock(*slot);
    const uint32_t high = record_of(*slot)->high;
    int32_t visited = 0;
    for (uint32_t at = 0;; at = block_at(*slot, at)->next) {
        ++visited;
        if (visit(block_at(*slot, at), context) == 0 || at == high)
            break;
    }
    return visited;
}

int32_t memclassexists(int32_t n) {
    return class_of(n) != nullptr ? 1 : 0;
}

// The name lies in the class's own record, so the pointer must not be kept past deletememclass.
const char* memclassname(int32_t n) {
    ClassSlot* slot = class_of(n);
    return slot != nullptr ? record_of(*slot)->name : "";
}

// The outputs are written only when the result is true.
bool memclassrange(int32_t n, const uint8_t** base, uint32_t* size, uint32_t* high) {
    ClassSlot* slot = class_of(n);
    if (slot == nullptr)
        return false;
    *base = slot->base;
    *size = static_cast<uint32_t>(slot->size);
    *high = record_of(*slot)->high;
    return true;
}

uint32_t memreportoffset(const void* p) {
    return report_offset(p);
}

void memreportdefault() {
    memreport(mem.default_class.load());
}

// A table-driven 16-bit CRC with start value 0xFBEA, which is also the result for no bytes at all.
// For the single byte 0xEA the index is 0xEA ^ 0xEA = 0, so the result is 0 ^ 0xFB = 0x00FB.
uint16_t memcrc(const void* data, size_t length) {
    // Built once, on the first call. Entry 0x80 shifts down to 1 in seven steps, and the eighth
    // turns it into 0xA001.
    static const auto table = [] {
        std::array<uint16_t, 256> entries{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t crc = i;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
            entries[i] = static_cast<uint16_t>(crc);
        }
        return entries;
    }();
    uint16_t crc = 0xFBEA;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>(table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8));
    return crc;
}

// Gives 1 for an intact guard, 0 for an overwritten one and 2 where there is none to judge: no
// guard flag, a free block, a sentinel or another signature.
int32_t memguardstate(const MemBlock* header) {
    if ((header->flags & MB_GUARD) == 0 || (header->flags & (MB_FREE | MB_SENTINEL)) != 0 ||
        header->signature != SIG_MB)
        return 2;
    const uint8_t* guard = reinterpret_cast<const uint8_t*>(header) + 16 + header->size;
    return std::memcmp(guard, "BEND", 4) == 0 ? 1 : 0;
}

// Stops at the first damaged guard. A class that does not exist counts as valid.
int32_t validatemem(int32_t n) {
    ClassSlot* slot = class_of(n);
    if (slot == nullptr)
        return 1;
    MemBlock* bad = nullptr;
    {
        ClassLock lock(*slot);
        const uint32_t high = record_of(*slot)->high;
        for (uint32_t at = 0;; at = block_at(*slot, at)->next) {
            if (memguardstate(block_at(*slot, at)) == 0) {
                bad = block_at(*slot, at);
                break;
            }
            if (at == high)
                break;
        }
    }
    if (bad == nullptr)
        return 1;
    // Reported only now, after the walk has released the lock.
    if (librarychecks.load() != 0) {
        const char* name = memblockname(data_of(bad));
        const uint8_t* guard = data_of(bad) + bad->size;
        LIBABORT(
            SOURCE,
            "validatemem - SENTINEL CORRUPTED.  BLOCK '%s' ADR 0x%lx, LENGTH %ld\nSentinel ADR 0x%lx, VALUE "
            "'%4.4s'\n",
            name != nullptr ? name : "", static_cast<unsigned long>(report_offset(data_of(bad))),
            static_cast<long>(bad->size), static_cast<unsigned long>(report_offset(guard)),
            reinterpret_cast<const char*>(guard));
    }
    return 0;
}

int32_t validateallmem() {
    for (int32_t n = 0; n < MAX_MEM_CLASSES; ++n)
        if (class_of(n) != nullptr && validatemem(n) == 0)
            return 0;
    return 1;
}

// Takes an address anywhere in a used block's data and gives the start of that data. Addresses in
// a header, trailer or name match nothing, and neither do sentinels or free blocks.
void* findmemblock(const void* address) {
    const auto* p = static_cast<const uint8_t*>(address);
    for (ClassSlot& slot : mem.classes) {
        if (slot.base == nullptr)
            continue;
        const uint32_t high = record_of(slot)->high;
        for (uint32_t at = 0;; at = block_at(slot, at)->next) {
            MemBlock* block = block_at(slot, at);
            uint8_t* data = data_of(block);
            if (p >= data && p < data + block->size) {
                if (block->signature == SIG_MB && (block->flags & MB_SENTINEL) == 0)
                    return data;
                // Blocks do not overlap, so no later one in this class can match, and the search
                // goes on with the next class.
                break;
            }
            if (at == high)
                break;
        }
    }
    return nullptr;
}

// The number is not checked here; if it has no class, memalloc returns null.
void setdefaultmemclass(int32_t n) {
    mem.default_class = n;
}

int32_t getdefaultmemclass() {
    return mem.default_class.load();
}

// Null removes the callback. reservememadr runs it before its own report.
void setoutofmemory(OutOfMemoryCallback callback) {
    mem.out_of_memory = callback;
}

} // namespace orb::cmn
