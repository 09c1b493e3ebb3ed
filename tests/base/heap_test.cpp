/*
 * Exercises the tracked heap, which records its live blocks in a table made of chained links of
 * 256 entries. The tests allocate and free through the heap's own functions, then read back the
 * count, total size, order and number of links. Failures are provoked by making the next system
 * allocations fail, and fatal errors are caught as exceptions. The table is global, so the fixture
 * resets it before and after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "base/fatal.h"
#include "base/heap.h"

using namespace orb::base;

namespace {

class TrackedHeap : public testing::Test {
protected:
    void SetUp() override { reset_tracked_heap(); }
    void TearDown() override { reset_tracked_heap(); }
};

// Returns the code of the fatal error the action raises, or -1 if it returns normally. It takes a
// plain function pointer, so the lambdas passed in cannot capture anything.
int fatal_code_of(void (*action)()) {
    try {
        action();
    } catch (const FatalError& error) {
        return error.code;
    }
    return -1;
}

TEST_F(TrackedHeap, FreeingKeepsEntriesContiguousAndTotalsRight) {
    void* first = allocate_memory(10, "first");
    void* second = allocate_memory(20, "second");
    EXPECT_EQ(tracked_total_size(), 30u);
    free_memory(first);
    EXPECT_EQ(tracked_block_count(), 1u);
    EXPECT_EQ(tracked_total_size(), 20u);
    // The second block has moved down into entry 0, so an index is not a lasting handle to a
    // block.
    EXPECT_EQ(tracked_block_at(0), second);
    free_memory(second);
    EXPECT_EQ(tracked_total_size(), 0u);
}

TEST_F(TrackedHeap, SecondLinkChainedAtTwoHundredFiftySixBlocksAndReleased) {
    std::vector<void*> blocks;
    for (int i = 0; i < 255; ++i)
        blocks.push_back(allocate_memory(8, "block"));
    EXPECT_EQ(tracked_link_count(), 1u);
    blocks.push_back(allocate_memory(8, "block"));
    // The new link comes with the 256th block, not the 257th: the table always keeps a free entry
    // ready for the next one.
    EXPECT_EQ(tracked_link_count(), 2u);
    blocks.push_back(allocate_memory(16, "block 257"));
    EXPECT_EQ(tracked_block_at(256), blocks[256]);

    // Freeing from the first link moves the later entries down across the link boundary.
    free_memory(blocks[3]);
    EXPECT_EQ(tracked_block_count(), 256u);
    EXPECT_EQ(tracked_block_at(255), blocks[256]);
    EXPECT_EQ(tracked_link_count(), 2u);
    // With 255 blocks left the first link again has a free entry, so the second is given up. The
    // last block, first at 256 and then 255, now sits at 254.
    free_memory(blocks[0]);
    EXPECT_EQ(tracked_block_count(), 255u);
    EXPECT_EQ(tracked_link_count(), 1u);
    EXPECT_EQ(tracked_block_at(254), blocks[256]);
    EXPECT_EQ(tracked_total_size(), 254u * 8 + 16);
}

TEST_F(TrackedHeap, ReleaseTableFreesTheExtraLinksOnly) {
    std::vector<void*> blocks;
    for (int i = 0; i < 600; ++i)
        blocks.push_back(allocate_memory(4, "block"));
    // 600 blocks fill two links of 256 and leave 88 in a third.
    EXPECT_EQ(tracked_link_count(), 3u);
    release_tracked_table();
    EXPECT_EQ(tracked_link_count(), 1u);
    // The blocks outlive the table, as they do at shutdown.
    for (void* block : blocks)
        std::free(block);
    // The blocks have already gone back through std::free, so a reset that freed them again would
    // be a double free.
    reset_tracked_heap(false);
}

TEST_F(TrackedHeap, MisuseIsFatal) {
    EXPECT_EQ(fatal_code_of([] { allocate_memory(0, "nothing"); }), 201);
    EXPECT_EQ(fatal_code_of([] { free_memory(nullptr); }), 200);
    // The first free removes the block's entry, so the second finds none and ends with the same
    // code as a null pointer.
    EXPECT_EQ(fatal_code_of([] {
                  void* block = allocate_memory(4, "twice");
                  free_memory(block);
                  free_memory(block);
              }),
              200);
    // One failure is retried; two are fatal.
    fail_system_allocations(1);
    void* retried = allocate_memory(4, "retried");
    EXPECT_NE(retried, nullptr);
    free_memory(retried);
    EXPECT_EQ(fatal_code_of([] {
                  fail_system_allocations(2);
                  allocate_memory(4, "lost");
              }),
              195);
    // An allocation that fails for good must leave no entry behind.
    EXPECT_EQ(tracked_block_count(), 0u);
}

// A zeroed block is tracked, freed and refused as any other, and every byte of it, large or small, is 0
// even where the heap held other bytes before.
TEST_F(TrackedHeap, ZeroedBlocksAreZeroAndTrackedAsAnyOther) {
    for (const size_t size : {size_t{24}, size_t{4} << 20}) {
        void* used = allocate_memory(size, "used");
        // Dirties the memory before it is freed, so a zeroed block that reuses it without clearing
        // would be caught.
        std::memset(used, 0xA5, size);
        free_memory(used);
        auto* block = static_cast<unsigned char*>(allocate_zeroed_memory(size, "zeroed"));
        EXPECT_EQ(tracked_total_size(), size);
        EXPECT_EQ(std::count(block, block + size, 0), static_cast<std::ptrdiff_t>(size));
        free_memory(block);
    }
    EXPECT_EQ(fatal_code_of([] { allocate_zeroed_memory(0, "nothing"); }), 201);
    EXPECT_EQ(fatal_code_of([] {
                  fail_system_allocations(2);
                  allocate_zeroed_memory(4, "lost");
              }),
              195);
    EXPECT_EQ(tracked_block_count(), 0u);
}

TEST_F(TrackedHeap, NewLinkFailureIsFatal) {
    for (int i = 0; i < 255; ++i)
        allocate_memory(8, "block");
    // The 256th block itself is granted; the link that would hold the next one is not.
    EXPECT_EQ(fatal_code_of([] {
                  // The second argument lets one system allocation through before the failure, so
                  // it strikes the link and not the block.
                  fail_system_allocations(1, 1);
                  allocate_memory(8, "block");
              }),
              195);
}

TEST_F(TrackedHeap, ResizeKeepsContentsAndUnknownBlockIsFatal) {
    auto* block = static_cast<char*>(allocate_memory(4, "grow"));
    block[0] = 'x';
    // The old pointer must not be used after this; the table follows the block to its new size,
    // and the total is 4096, not 4100.
    auto* grown = static_cast<char*>(resize_memory(block, 4096));
    EXPECT_EQ(grown[0], 'x');
    EXPECT_EQ(tracked_total_size(), 4096u);
    free_memory(grown);
    try {
        // The address of a local variable can never be in the table, so the lookup is bound to
        // fail.
        int local = 0;
        resize_memory(&local, 8);
        FAIL();
    } catch (const FatalError& error) {
        EXPECT_EQ(error.code, 236);
        EXPECT_EQ(error.tag, "Buffer not found");
    }
}

TEST_F(TrackedHeap, LargestFreeBlockAndAvailability) {
    const size_t largest = largest_free_block(0x100000, 1024);
    EXPECT_GE(largest, size_t{0x100000} + 1024);
    EXPECT_LE(largest, LARGEST_FREE_BLOCK_CAP);
    EXPECT_EQ(memory_available(4096), 1);
    // One failure is enough to give 0 here, whereas allocate_memory tries a second time.
    fail_system_allocations(1);
    EXPECT_EQ(memory_available(4096), 0);
}

} // namespace
