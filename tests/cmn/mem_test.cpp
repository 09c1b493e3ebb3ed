/*
 * Exercises the memory classes on a buffer of 1,024 bytes, small enough for block positions to be
 * worked out by hand and asserted as offsets. Each test gets a fresh class over that buffer and
 * reserves, resizes or purges blocks in it; several then ask validatemem whether headers and
 * guards still hold. Reports and printed text are diverted into shared variables that are emptied
 * before each test. Two tests add a second class over a buffer of their own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cmn/abort.h"
#include "cmn/mem.h"

namespace {

using namespace orb::cmn;

std::vector<std::string> reports;
std::string printed;
int32_t capture(const char* text) {
    reports.emplace_back(text);
    return 0;
}
void capture_print(const char* text) {
    printed += text;
}

constexpr int32_t N = 2;

class MemClasses : public testing::Test {
protected:
    void SetUp() override {
        reports.clear();
        printed.clear();
        abortfilter = capture;
        setprinthook(capture_print);
        abortcontext() = AbortContext{};
        // The 64-byte alignment fixes how the first block is rounded, so the asserted offsets hold
        // at whatever address the buffer gets.
        base = static_cast<uint8_t*>(std::aligned_alloc(64, 1024));
        first_free = creatememclass(N, "T", base, 1024, 8, 32, 16, 1, 1, 1, 1, nullptr);
    }
    void TearDown() override {
        clearmemclasses();
        std::free(base);
        setprinthook(nullptr);
        resetabort();
    }
    uint32_t at(const void* data) const {
        return static_cast<uint32_t>(static_cast<const uint8_t*>(data) - base);
    }
    uint32_t next_header(const void* data) const {
        // A header takes the 16 bytes before its data, and next is an offset from the start of the
        // buffer, so it compares directly with at().
        return reinterpret_cast<const MemBlock*>(static_cast<const uint8_t*>(data) - 16)->next;
    }
    uint8_t* base = nullptr;
    uint32_t first_free = 0;
};

TEST_F(MemClasses, ReservesSplitsPlacesAndMerges) {
    // LOW holds the record; the first free block's data is aligned to 32; HIGH sits 48 bytes below the end.
    EXPECT_EQ(first_free, 848u);
    void* a = reservememadr("a", 100, N);
    EXPECT_EQ(at(a), 128u);
    EXPECT_EQ(next_header(a), 248u); // 16 + 100 + 18 rounded to 8: the rest is split off
    // 40 + 18 = 58 bytes below the HIGH header at 976 gives 918, rounded down to 912.
    void* b = reservememadr("b", 40, N | MB_TOP);
    EXPECT_EQ(at(b), 912u); // at the top, the remainder below rounded down
    EXPECT_EQ(next_header(b), 976u);
    // A zero request gets room as if for 8 bytes: 8 + 18 rounded up to 32, and 264 + 32 = 296.
    void* z = reservememadr("z", 0, N);
    EXPECT_EQ(at(z), 264u);
    EXPECT_EQ(memblocksize(z), 0);
    EXPECT_EQ(next_header(z), 296u); // room of 8
    // 584 bytes are left: a block that would leave 64 bytes or fewer takes them all.
    void* c = reservememadr("c", 502, N);
    EXPECT_EQ(at(c), 312u);
    EXPECT_EQ(next_header(c), 896u);
    EXPECT_EQ(largestfreememclass(N), 0);

    EXPECT_EQ(purgememadr(a), 1);
    EXPECT_EQ(purgememadr(c), 1);
    EXPECT_EQ(largestfreememclass(N), 584);
    // 120 + 32 + 584 bytes of room, plus the two 16-byte headers that vanish, make 768.
    EXPECT_EQ(purgememadr(z), 1); // between two free blocks: one block spans all three
    EXPECT_EQ(largestfreememclass(N), 768);

    // The largest free block is taken with 0x20, the first one otherwise.
    void* x = reservememadr("x", 100, N);
    void* y = reservememadr("y", 40, N);
    purgememadr(x);
    // Free are 120 bytes at 128, where x was, and 552 at 344, behind y; the flag picks the second.
    void* largest = reservememadr("l", 16, N | MB_LARGEST);
    EXPECT_GT(at(largest), at(y));
    void* first = reservememadr("f", 16, N);
    EXPECT_EQ(first, x);
    EXPECT_EQ(validatemem(N), 1);
    EXPECT_TRUE(reports.empty());
}

TEST_F(MemClasses, ABlockMergedIntoItsNeighbourCannotBeFreedAgain) {
    // Freed in either order, b's header ends up inside a's free block and then inside e.
    for (const bool b_last : {true, false}) {
        void* a = reservememadr("a", 100, N);
        void* b = reservememadr("b", 100, N);
        // Parts the freed pair from the free space behind, so they merge to just 120 + 16 + 120 =
        // 256 bytes. e needs 224 and takes them all, as only 32 would be left.
        void* guard = reservememadr("g", 16, N);
        EXPECT_EQ(purgememadr(b_last ? a : b), 1);
        EXPECT_EQ(purgememadr(b_last ? b : a), 1);
        void* e = reservememadr("e", 200, N);
        ASSERT_EQ(e, a);
        reports.clear();
        // b's old header at 248 now lies within e's 200 bytes from 128, so purging by it would cut
        // up a block in use.
        EXPECT_EQ(purgememadr(b), 0) << b_last;
        ASSERT_EQ(reports.size(), 1u) << b_last;
        EXPECT_EQ(reports[0].rfind("purgememadr - NOT A MEMBLOCK.", 0), 0u) << reports[0];
        EXPECT_EQ(memblocksize(e), 200);
        EXPECT_EQ(validatemem(N), 1);
        purgememadr(e);
        purgememadr(guard);
    }
}

TEST_F(MemClasses, ResizeGrowsShrinksAndTakesAll) {
    void* r = reservememadr("r", 16, N);
    std::memset(r, 0x5A, 16);
    // The guard sits right behind the data, so a resize has to write it again at the new end;
    // validatemem would return 0 without it.
    EXPECT_EQ(resize(r, 200), r);
    EXPECT_EQ(memblocksize(r), 200);
    EXPECT_STREQ(memblockname(r), "r");
    EXPECT_EQ(validatemem(N), 1);
    EXPECT_EQ(resize(r, 16), r);
    // The new free block starts 16 bytes past the room: 16 + 18 rounded down within granularity is 40.
    EXPECT_EQ(next_header(r), at(r) + 40 + 16);
    EXPECT_EQ(static_cast<uint8_t*>(r)[15], 0x5A);
    // -1 asks for all the room there is: 848 less the 18 bytes kept behind the data, or 830. The
    // -5 below is reported as bad, yet still returns the block.
    EXPECT_EQ(resize(r, -1), r);
    EXPECT_EQ(memblocksize(r), static_cast<int32_t>(first_free) - 18);
    EXPECT_STREQ(memblockname(r), "r");
    EXPECT_EQ(validatemem(N), 1);
    EXPECT_EQ(resize(r, -5), r);
    EXPECT_EQ(reports, std::vector<std::string>{"resize - BAD RESIZE VALUE -5\n"});
}

TEST_F(MemClasses, NamedBlocksCarryGuardLocationAndName) {
    setabortlocation("t\\file", "fn", 42);
    void* a = reservememadr("alpha", 10, N);
    // This location wins over the one set earlier by setabortlocation.
    setcalledfrom("t\\caller", "outer", 7);
    void* b = reservememadr(nullptr, 10, N);
    EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(a) + 10, "BEND", 4), 0);
    EXPECT_EQ(memblockflags(a), 0x0702u | N);
    EXPECT_STREQ(memblockname(a), "alpha");
    EXPECT_EQ(memblockflags(b) & MB_NAMED, 0u);
    EXPECT_EQ(memblockname(b), nullptr);
    int32_t line = 0;
    EXPECT_STREQ(memblockfile(a, &line), "t\\file");
    EXPECT_EQ(line, 42);
    EXPECT_STREQ(memblockfile(b, &line), "t\\caller");
    EXPECT_EQ(line, 7);
}

TEST_F(MemClasses, CorruptedGuardIsReported) {
    void* a = reservememadr("a", 100, N);
    EXPECT_EQ(memguardstate(static_cast<const MemBlock*>(a) - 1), 1);
    // Index 100 is the first byte past the request and so the first of BEND, which then reads
    // XEND; 0x80 + 100 is the 0xe4 in the report.
    static_cast<uint8_t*>(a)[100] = 'X';
    EXPECT_EQ(memguardstate(static_cast<const MemBlock*>(a) - 1), 0);
    EXPECT_EQ(validatemem(N), 0);
    EXPECT_EQ(reports,
              std::vector<std::string>{"validatemem - SENTINEL CORRUPTED.  BLOCK 'a' ADR 0x80, LENGTH 100\n"
                                       "Sentinel ADR 0xe4, VALUE 'XEND'\n"});
    // With the checks off it fails silently.
    reports.clear();
    librarychecks = 0;
    EXPECT_EQ(validatemem(N), 0);
    EXPECT_EQ(reservememadr("big", 5000, N), nullptr);
    EXPECT_TRUE(reports.empty());
}

TEST_F(MemClasses, ReportListsEveryBlock) {
    void* a = reservememadr("a", 100, N);
    std::memset(a, 7, 100);
    memreport(N);
    char crc[8];
    std::snprintf(crc, sizeof crc, "%04x", memcrc(a, 100));
    const std::string rule = "\n================================================================\n";
    // Addresses are hex offsets, followed by the requested size and the room: a has 100 and 120.
    // The CRC column is filled for a alone.
    const std::string expected = rule + rule + std::string(64, '-') + "\n" +
                                 "T LOW        00000010          64          96 8702 0000   -\n"
                                 "a            00000080         100         120 0702 " +
                                 crc +
                                 "  ok\n"
                                 "   SPACE     00000108         712         712 4002 0000   -\n"
                                 "T HIGH       000003e0           0           0 8712 0000   -\n"
                                 "\nTOTAL FREE MEMORY: 712 ($000002c8)\n" +
                                 rule;
    EXPECT_EQ(printed, expected);
}

TEST_F(MemClasses, HugeRequestsAndPurgingTheClass) {
    // 2147483640 + 18 is beyond the int32_t range, so the request has to be refused without
    // relying on a sum that overflows.
    EXPECT_EQ(reservememadr("huge", 0x7FFFFFF8, N), nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(
        reports[0].rfind("reservememadr - OUT OF MEMORY\nrequested 'huge': 2147483640\navailable: 848.", 0),
        0u);
    EXPECT_EQ(reservememadr("neg", -1, N), nullptr);
    EXPECT_EQ(reports.size(), 2u);

    reservememadr("a", 10, N);
    reservememadr("b", 300, N);
    purgememclass(N);
    // The class stays, empty and usable.
    EXPECT_EQ(largestfreememclass(N), 848);
    EXPECT_EQ(validatemem(N), 1);
    EXPECT_NE(reservememadr("again", 10, N), nullptr);

    uint8_t not_a_block[32] = {};
    // The offset of 16 keeps the header lookup inside the array, where it finds only zeros. Null,
    // by contrast, counts as success.
    EXPECT_EQ(purgememadr(not_a_block + 16), 0);
    EXPECT_EQ(purgememadr(nullptr), 1);
}

TEST_F(MemClasses, FindsBlocksAcrossClassesAndChecksums) {
    std::vector<uint8_t> other_buffer(2048 + 64);
    auto* other =
        reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(other_buffer.data()) + 63) & ~uintptr_t{63});
    creatememclass(5, "O", other, 2048, 8, 32, 16, 1, 1, 1, 0, nullptr);
    auto* a = static_cast<uint8_t*>(reservememadr("a", 50, N));
    auto* b = static_cast<uint8_t*>(reservememadr("b", 50, 5));
    EXPECT_EQ(findmemblock(a + 49), a);
    EXPECT_EQ(findmemblock(b + 10), b);
    // b has 72 bytes of room and a 16-byte header follows, so offset 90 is in the free data that
    // starts at 88.
    EXPECT_EQ(findmemblock(b + 50 + 40), nullptr); // free space
    EXPECT_EQ(findmemblock(&other_buffer), nullptr);

    EXPECT_EQ(memcrc("abc", 3), 0x535A);
    EXPECT_EQ(memcrc(nullptr, 0), 0xFBEA);

    // Classes 2 and 5 are taken and the answer is 1, so number 0 is not offered. After
    // createmempool 0 and 1 are both in use, hence 2.
    EXPECT_EQ(getfreememclass(), 1);
    clearmemclasses();
    createmempool(base, 1024);
    EXPECT_EQ(getfreememclass(), 2); // class 1 is class 0 again
}

TEST_F(MemClasses, ThreadsReserveAndFreeAtOnce) {
    std::vector<uint8_t> buffer(1 << 16);
    creatememclass(6, "MT", buffer.data(), 1 << 16, 8, 32, 16, 1, 1, 1, 1, nullptr);
    const int32_t initial = largestfreememclass(6);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            std::mt19937 random(static_cast<uint32_t>(t));
            std::vector<void*> held;
            for (int i = 0; i < 300; ++i) {
                // A thread holds at most 8 blocks, 32 in all, and one of 299 bytes takes about 336
                // with its header, far below the 65,536 bytes available.
                if (held.size() < 8 && random() % 3 != 0) {
                    if (void* p = reservememadr("w", static_cast<int32_t>(random() % 300), 6))
                        held.push_back(p);
                } else if (!held.empty()) {
                    purgememadr(held.back());
                    held.pop_back();
                }
            }
            for (void* p : held)
                purgememadr(p);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(validatemem(6), 1);
    // The largest free block is back at its first size only if the purges merged everything,
    // however the threads interleaved.
    EXPECT_EQ(largestfreememclass(6), initial);
    EXPECT_TRUE(reports.empty());
}

} // namespace
