/*
 * Answers processor identification queries, counts cycles and hands out whole pages of memory. The
 * cycle count comes from the host clock or from a running counter, depending on which clock is in
 * use, and cycle_rate matters only for the first. alloc_pages records the size of each mapping so
 * that free_pages needs just the address.
 */
#include "host/processor.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

#include "host/clock.h"

namespace host {
namespace {

std::atomic<uint64_t> cycle_rate{200000000};

struct PageState {
    std::mutex mutex;
    std::map<void*, size_t> mapped;
};
PageState& pages() {
    static auto* state = new PageState;
    return *state;
}

} // namespace

bool cpuid(uint32_t leaf, uint32_t registers[4]) {
#if defined(__x86_64__) || defined(__i386__)
    // Basic and extended leaves each have their own highest number, and the top bit selects the
    // range to ask about. A leaf beyond it gives zeros and still true.
    const uint32_t highest = __get_cpuid_max(leaf & 0x80000000u, nullptr);
    if (highest == 0 || leaf > highest) {
        registers[0] = registers[1] = registers[2] = registers[3] = 0;
        return true;
    }
    __cpuid_count(leaf, 0, registers[0], registers[1], registers[2], registers[3]);
    return true;
#else
    (void)leaf;
    registers[0] = registers[1] = registers[2] = registers[3] = 0;
    return false;
#endif
}

uint64_t cycle_counter() {
    // Widened to 64 bits before multiplying: 1500 ms at the initial rate gives 300000000 cycles.
    if (clock_is_virtual())
        return static_cast<uint64_t>(clock_ms()) * cycle_rate.load() / 1000;
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
#endif
}

void set_virtual_cycle_rate(uint64_t cycles_per_second) {
    cycle_rate.store(cycles_per_second);
}

uint64_t virtual_cycle_rate() {
    return cycle_rate.load();
}

size_t page_size() {
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

void* alloc_pages(size_t* size) {
    const size_t page = page_size();
    // With pages of 4096 bytes, 5000 becomes 8192. A request of 0 stays 0 and gives null, leaving
    // *size alone.
    const size_t rounded = (*size + page - 1) / page * page;
    if (rounded == 0)
        return nullptr;
    void* memory = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    *size = rounded;
    std::lock_guard lock(pages().mutex);
    pages().mapped[memory] = rounded;
    return memory;
}

bool free_pages(void* memory) {
    size_t size = 0;
    {
        std::lock_guard lock(pages().mutex);
        auto found = pages().mapped.find(memory);
        if (found == pages().mapped.end())
            return false;
        size = found->second;
        // The record must go before the memory does: once unmapped, the same address may be handed
        // to another thread, whose new record would then be the one erased.
        pages().mapped.erase(found);
    }
    return munmap(memory, size) == 0;
}

} // namespace host
