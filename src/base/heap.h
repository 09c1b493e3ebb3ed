// The tracked heap: every buffer of the game comes from here, and the table of live blocks gives their
// count and total size. Freeing a block the table does not hold, allocating zero bytes or running out
// of memory is fatal.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orb::base {

inline constexpr uint32_t TRACKED_ENTRIES_PER_LINK = 256;

// `tag` names the variable for the reader of the call; the heap does not keep it.
void* allocate_memory(size_t size, const char* tag);
// As allocate_memory, the block's bytes all zero.
void* allocate_zeroed_memory(size_t size, const char* tag);
void free_memory(void* address);
void* resize_memory(void* address, size_t new_size);
int memory_available(size_t size);
size_t largest_free_block(size_t base, size_t extra);
void pump_messages_per_block(int unused);
void release_tracked_table();

uint32_t tracked_block_count();
size_t tracked_total_size();
// Number of links in the table's chain, the static first one included.
uint32_t tracked_link_count();
// The address held in entry `index` (allocation order), or null past the live entries.
void* tracked_block_at(uint32_t index);

// Tests: make `count` system allocations fail after `after` more succeed; empty the table, freeing the
// blocks it can still reach unless told not to.
void fail_system_allocations(int count, int after = 0);
// Tests: system allocations larger than `bytes` fail (0: no limit), as on a machine with little memory.
void limit_system_allocations(size_t bytes);
void reset_tracked_heap(bool free_blocks = true);

// The largest size largest_free_block reports: on a system that overcommits memory the search would
// otherwise run on until the address space ends.
inline constexpr size_t LARGEST_FREE_BLOCK_CAP = size_t{256} << 20;

} // namespace orb::base
