// Facts about the processor and memory pages: the identification leaves, a cycle counter and whole pages
// of memory. On the virtual clock the cycle counter runs at a fixed, settable rate so that a
// measurement of the clock against the host clock is exact.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// Fills eax, ebx, ecx, edx of an identification leaf; false where the processor has no such instruction.
bool cpuid(uint32_t leaf, uint32_t registers[4]);

// A free-running cycle count: the processor's own counter (or nanoseconds) on the real clock, and
// clock_ms × rate / 1000 on the virtual clock.
uint64_t cycle_counter();
void set_virtual_cycle_rate(uint64_t cycles_per_second);
uint64_t virtual_cycle_rate();

// Read-write pages, zeroed; *size is rounded up to whole pages. Null when none can be had.
size_t page_size();
void* alloc_pages(size_t* size);
bool free_pages(void* pages);

} // namespace host
