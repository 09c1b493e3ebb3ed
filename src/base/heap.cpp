/*
 * Hands out heap blocks and records each one, so that freeing or resizing an address the table
 * does not hold ends in a fatal error. The records sit in allocation order in a chain of
 * fixed-size links, the first of them static. Allocation appends to the chain's last link; freeing
 * finds the address by linear search and closes the gap. Both keep the count, the byte total and
 * the current link in step. The same table holds the settings by which tests make allocations
 * fail.
 */
#include "base/heap.h"

#include <cstdlib>

#include "base/fatal.h"
#include "platform/pump.h"

namespace orb::base {
namespace {

struct TrackedEntry {
    void* address;
    size_t size;
};

// Links after the first come from malloc with their entries unset, so only entries below the
// table's count may be read.
struct TrackedLink {
    TrackedLink* next;
    TrackedEntry entries[TRACKED_ENTRIES_PER_LINK];
};

struct TrackedMemoryTable {
    TrackedLink first_link{};
    uint32_t count = 0;
    size_t total = 0;
    // Must be the link that covers index `count`, even while that link is still empty, because
    // allocation writes to slot count % TRACKED_ENTRIES_PER_LINK of it without walking the chain.
    TrackedLink* current = &first_link;
    int failures_pending = 0;
    int successes_before_failure = 0;
    size_t size_limit = 0; // tests: larger system allocations fail
};
TrackedMemoryTable table;

void* system_allocate(size_t size, bool zeroed = false) {
    if (table.size_limit != 0 && size > table.size_limit)
        return nullptr;
    // With one success and two failures set, the next request goes through, the two after it fail,
    // and later ones are normal again. Requests refused by the size limit above use up neither
    // counter.
    if (table.failures_pending > 0 && table.successes_before_failure > 0) {
        --table.successes_before_failure;
    } else if (table.failures_pending > 0) {
        --table.failures_pending;
        return nullptr;
    }
    // A large zeroed block comes from fresh pages the system has zeroed already: none is touched until used.
    return zeroed ? std::calloc(1, size) : std::malloc(size);
}

// The entry `index` in allocation order, walking the chain.
TrackedEntry& entry_at(uint32_t index) {
    TrackedLink* link = &table.first_link;
    for (uint32_t skip = index / TRACKED_ENTRIES_PER_LINK; skip > 0; --skip)
        link = link->next;
    return link->entries[index % TRACKED_ENTRIES_PER_LINK];
}

// Index of the entry that holds `address`, or count when none does.
uint32_t find_entry(const void* address) {
    TrackedLink* link = &table.first_link;
    for (uint32_t index = 0; index < table.count; ++index) {
        // Steps along with the index instead of calling entry_at, which would walk from the first
        // link for every entry.
        if (index > 0 && index % TRACKED_ENTRIES_PER_LINK == 0)
            link = link->next;
        if (link->entries[index % TRACKED_ENTRIES_PER_LINK].address == address)
            return index;
    }
    return table.count;
}

} // namespace

namespace {

void* allocate_tracked(size_t size, bool zeroed) {
    TrackedEntry& entry = table.current->entries[table.count % TRACKED_ENTRIES_PER_LINK];
    if (size == 0)
        fatal_error(201);
    void* address = system_allocate(size, zeroed);
    // A second try follows at once, so a single failure is absorbed; only two in a row are fatal.
    if (address == nullptr)
        address = system_allocate(size, zeroed);
    if (address == nullptr)
        fatal_error(195);
    entry.size = size;
    entry.address = address;
    table.total += size;
    table.count += 1;
    // The last slot was just filled, so the next link is added now rather than on the next call.
    // It takes its memory from system_allocate too, and so counts against the failures set by
    // tests.
    if (table.count % TRACKED_ENTRIES_PER_LINK == 0) {
        auto* link = static_cast<TrackedLink*>(system_allocate(sizeof(TrackedLink)));
        if (link == nullptr) {
            // The block is recorded; without the link the next allocation would have nowhere to go.
            fatal_error(195);
        }
        link->next = nullptr;
        table.current->next = link;
        table.current = link;
    }
    return address;
}

} // namespace

void* allocate_memory(size_t size, const char* /*tag*/) {
    return allocate_tracked(size, false);
}

void* allocate_zeroed_memory(size_t size, const char* /*tag*/) {
    return allocate_tracked(size, true);
}

// Null is fatal like any unknown address, since no live entry holds null.
void free_memory(void* address) {
    const uint32_t index = find_entry(address);
    if (index == table.count)
        fatal_error(200);
    table.total -= entry_at(index).size;
    std::free(address);
    table.count -= 1;
    // Shifting down keeps allocation order, but changes the index of every later block, so an
    // index must not be kept across a free.
    for (uint32_t move = index; move < table.count; ++move)
        entry_at(move) = entry_at(move + 1);
    entry_at(table.count) = TrackedEntry{nullptr, 0};
    // The count has just dropped below a multiple of the link size, so the current link, which was
    // empty, goes and the full one before it becomes current with one free slot. The static first
    // link is never freed here.
    if (table.count % TRACKED_ENTRIES_PER_LINK == TRACKED_ENTRIES_PER_LINK - 1) {
        TrackedLink* before = &table.first_link;
        while (before->next != table.current)
            before = before->next;
        std::free(table.current);
        before->next = nullptr;
        table.current = before;
    }
}

void* resize_memory(void* address, size_t new_size) {
    const uint32_t index = find_entry(address);
    if (index == table.count)
        fatal_error_detail(236, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)),
                           "Buffer not found", index);
    TrackedEntry& entry = entry_at(index);
    // Size 0 is treated as a failure and never reaches realloc. The entry is updated only after
    // success, so until then it still describes the old block. Test limits do not apply, as
    // system_allocate is bypassed.
    void* moved = new_size == 0 ? nullptr : std::realloc(address, new_size);
    if (moved == nullptr)
        fatal_error_detail(236, static_cast<uint32_t>(new_size), "Can't realloc", index);
    table.total -= entry.size;
    table.total += new_size;
    entry.size = new_size;
    entry.address = moved;
    return moved;
}

// The probe is freed again at once, so a yes reserves nothing. It does use up a failure or success
// set by tests.
int memory_available(size_t size) {
    void* probe = system_allocate(size);
    if (probe == nullptr)
        return 0;
    std::free(probe);
    return 1;
}

void limit_system_allocations(size_t bytes) {
    table.size_limit = bytes;
}

size_t largest_free_block(size_t base, size_t extra) {
    size_t size = base + extra;
    size_t step = 0x100000;
    // After a first success, size - step is the largest size that worked. Success doubles the
    // step, failure goes back and halves it. If 5 MiB is the most to be had, a start at 1 MiB
    // probes 3 (works), 7 (fails), 5 (works), then fails above that until the step reaches 0 and 5
    // MiB is returned.
    for (;;) {
        void* probe = size <= LARGEST_FREE_BLOCK_CAP ? system_allocate(size) : nullptr;
        if (probe != nullptr) {
            std::free(probe);
            step *= 2;
            size += step;
            continue;
        }
        size -= step;
        step >>= 1;
        if (step == 0)
            return size;
        size += step;
    }
}

void pump_messages_per_block(int /*unused*/) {
    for (uint32_t block = 0; block < table.count; ++block)
        platform::process_messages();
}

// Frees only the added links; the blocks, the count and the total are left as they are.
void release_tracked_table() {
    TrackedLink* link = table.first_link.next;
    while (link != nullptr) {
        TrackedLink* next = link->next;
        std::free(link);
        link = next;
    }
    table.first_link.next = nullptr;
    table.current = &table.first_link;
}

uint32_t tracked_block_count() {
    return table.count;
}

size_t tracked_total_size() {
    return table.total;
}

uint32_t tracked_link_count() {
    // Starts at 1 for the static link, which is there even with no blocks.
    uint32_t links = 1;
    for (const TrackedLink* link = table.first_link.next; link != nullptr; link = link->next)
        ++links;
    return links;
}

void* tracked_block_at(uint32_t index) {
    return index < table.count ? entry_at(index).address : nullptr;
}

void fail_system_allocations(int count, int after) {
    table.failures_pending = count;
    table.successes_before_failure = after;
}

void reset_tracked_heap(bool free_blocks) {
    TrackedLink* link = &table.first_link;
    // Blocks must be freed before the links, which hold their only recorded addresses. Without
    // free_blocks they are just forgotten and stay allocated.
    for (uint32_t index = 0; free_blocks && link != nullptr && index < table.count; ++index) {
        std::free(link->entries[index % TRACKED_ENTRIES_PER_LINK].address);
        if (index % TRACKED_ENTRIES_PER_LINK == TRACKED_ENTRIES_PER_LINK - 1)
            link = link->next;
    }
    release_tracked_table();
    table.first_link = TrackedLink{};
    table.current = &table.first_link;
    table.count = 0;
    table.total = 0;
    table.failures_pending = 0;
    table.successes_before_failure = 0;
}

} // namespace orb::base
