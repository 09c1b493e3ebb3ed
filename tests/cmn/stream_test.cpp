/*
 * Checks the chunk streamer, which reads requests from files or memory into a ring buffer and
 * hands their chunks to taps. A test queues requests, takes chunks with STREAM_get and must
 * release each one to give its room in the ring back; a full ring stalls the reading until then.
 * The stream handle also serves as the first tap. Errors arrive as texts through the abort filter
 * and are collected in a shared list, so a test can require exact reports or none. Chunks are
 * compared by short summaries of their bytes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "assetgen/chunk_writer.h"
#include "cmn/abort.h"
#include "cmn/cpu.h"
#include "cmn/file.h"
#include "cmn/stream.h"
#include "host/paths.h"
#include "support/support.h"
#include "win/threads.h"
#include "win/win_support.h"

namespace {

using namespace orb::cmn;
using assetgen::Chunk;
using assetgen::chunk_tag;
using wintest::wait_until;

// Guards the list, since a report may come from a thread other than the test's own.
std::mutex reports_lock;
std::vector<std::string> reports;
int32_t capture(const char* text) {
    std::lock_guard<std::mutex> guard(reports_lock);
    reports.emplace_back(text);
    return 0;
}
std::vector<std::string> taken_reports() {
    std::lock_guard<std::mutex> guard(reports_lock);
    std::vector<std::string> out;
    // The swap hands over the texts and leaves the list empty, so each check sees just what was
    // reported since the one before.
    out.swap(reports);
    return out;
}

// A chunk as its tag, size word and a hash of its bytes: short enough to show when a test fails.
std::string summary(const uint8_t* bytes, size_t size) {
    uint64_t hash = 1469598103934665603ull;
    // Each byte is mixed in by xor and then multiplied, so swapped bytes change the hash as well
    // as wrong ones.
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    uint32_t word = 0;
    std::memcpy(&word, bytes + 4, 4);
    return std::string(reinterpret_cast<const char*>(bytes), 4) + " " + std::to_string(word) + " " +
           std::to_string(hash);
}
std::string chunk_text(const uint8_t* chunk) {
    uint32_t size = 0;
    // The size word counts the whole chunk with its 8 bytes of tag and size, so a chunk of 10 data
    // bytes says 18.
    std::memcpy(&size, chunk + 4, 4);
    return summary(chunk, size);
}
std::string chunk_text(const Chunk& chunk) {
    std::vector<uint8_t> bytes;
    assetgen::append_chunk(bytes, chunk);
    return summary(bytes.data(), bytes.size());
}

Chunk make_chunk(const std::string& tag, size_t size, uint32_t seed) {
    Chunk chunk{tag, std::vector<uint8_t>(size)};
    for (size_t i = 0; i < size; ++i)
        chunk.data[i] = static_cast<uint8_t>(seed * 31 + i * 7);
    return chunk;
}

class Streams : public testing::Test {
protected:
    void SetUp() override {
        // Drops reports left over from an earlier test.
        taken_reports();
        abortfilter = capture;
        host::set_install_dir(dir.path());
        orb::win::registermainthread();
        FILE_init(16, 0, 64);
    }
    void TearDown() override {
        // The stream ends before the file system it reads through is shut down. Its memory is a
        // fixture member and is still there.
        if (stream != nullptr)
            STREAM_destroy(stream);
        FILE_shutdown();
        clearlibexit();
        host::reset_paths();
        resetabort();
    }
    // A stream with the smallest ring that `extra` allows.
    StreamTap* create(int32_t requests, int32_t filters, int32_t taps, uint32_t ring = STREAM_MINIMUM_RING) {
        const uint32_t size = STREAM_headersize(requests, filters, taps) + ring;
        // Words of 64 bits keep the memory aligned to 8 bytes, and the size is rounded up to whole
        // words: 17 bytes would take 3.
        buffer.assign((size + 7) / 8, 0);
        stream = STREAM_create(requests, filters, taps, buffer.data(), size);
        return stream;
    }
    // Takes every chunk of `tap` until `count` arrived, releasing each.
    std::vector<std::string> drain(StreamTap* tap, size_t count) {
        std::vector<std::string> got;
        // Chunks beyond the count are kept when they are already there, so a surplus shows in the
        // comparison. When the wait gives up, what arrived so far is returned.
        wait_until([&] {
            while (uint8_t* chunk = STREAM_get(tap)) {
                got.push_back(chunk_text(chunk));
                STREAM_release(stream, chunk);
            }
            return got.size() >= count;
        });
        return got;
    }
    orbtest::TempDir dir;
    std::vector<uint64_t> buffer;
    StreamTap* stream = nullptr;
};

TEST_F(Streams, ChunksFlowThroughTheSmallestRingToTheirTaps) {
    // The fixed seed gives the same chunks in each run.
    std::mt19937 random(5);
    std::vector<Chunk> chunks;
    std::vector<std::string> expected[2];
    size_t total = 0;
    // About 3 MiB pass through the smallest ring, so it wraps many times. One size in five can
    // reach 8999 bytes and the others stay below 1500, which varies where the wraps fall.
    for (uint32_t i = 0; total < 3 * 1024 * 1024; ++i) {
        const bool video = random() % 3 == 0;
        const size_t size = random() % 5 == 0 ? random() % 9000 : random() % 1500;
        chunks.push_back(make_chunk(video ? (i % 2 != 0 ? "VIDa" : "VIDb") : "SND ", size, i));
        expected[video ? 1 : 0].push_back(chunk_text(chunks.back()));
        total += size + 8;
    }
    const std::vector<uint8_t> file = assetgen::write_chunks(chunks);
    dir.write("movie.dat", std::string(file.begin(), file.end()));

    ASSERT_NE(create(2, 2, 2), nullptr);
    EXPECT_EQ(STREAM_buffersize(stream), STREAM_MINIMUM_RING);
    // The mask leaves out the fourth character, the top byte of the tag, so both VIDa and VIDb go
    // to tap 2. SND matches no filter and stays on tap 1.
    ASSERT_EQ(STREAM_setfilter(stream, 1, 0x00FFFFFF, chunk_tag("VID ") & 0x00FFFFFF, 2), 1);
    StreamTap* taps[2] = {STREAM_taphandle(stream, 1), STREAM_taphandle(stream, 2)};
    EXPECT_EQ(STREAM_tapnum(taps[1]), 2);
    ASSERT_NE(STREAM_queuefile(stream, "movie.dat", 0, 0), 0u);

    // Each consumer holds a few chunks and gives them back at its own pace.
    std::atomic<bool> stop{false};
    std::vector<std::string> received[2];
    const auto consume = [&](int which) {
        std::mt19937 pace(static_cast<uint32_t>(which));
        std::deque<uint8_t*> held;
        // The stop flag ends the loop even when chunks are missing, so a failed run can still join
        // its threads.
        while (!stop && received[which].size() < expected[which].size()) {
            uint8_t* chunk = STREAM_get(taps[which]);
            if (chunk != nullptr) {
                received[which].push_back(chunk_text(chunk));
                held.push_back(chunk);
            }
            // Up to three chunks are held from one pass to the next, the oldest leaving first.
            // When nothing is ready one is released in any case, since the stream may be waiting
            // for just that room.
            if (!held.empty() && (chunk == nullptr || held.size() > pace() % 4)) {
                STREAM_release(stream, held.front());
                held.pop_front();
            }
            if (chunk == nullptr)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        for (uint8_t* chunk : held)
            STREAM_release(stream, chunk);
    };
    std::thread sound(consume, 0), video(consume, 1);
    // A tap is at its end only once it has been emptied. A consumer records a chunk in the same
    // pass that took it, so setting the stop flag after this loses none.
    const bool finished =
        wait_until([&] { return STREAM_isendofstream(taps[0]) && STREAM_isendofstream(taps[1]); });
    stop = true;
    sound.join();
    video.join();
    // Asserted after the joins, because returning with a thread still joinable would end the
    // program.
    ASSERT_TRUE(finished);
    EXPECT_EQ(received[0], expected[0]);
    EXPECT_EQ(received[1], expected[1]);
    // With each chunk given back, no byte of the ring may still be counted as used.
    EXPECT_EQ(STREAM_bufferusage(stream), 0u);
    EXPECT_TRUE(taken_reports().empty());
}

TEST_F(Streams, StopTagsAndRequestsInTurn) {
    const std::vector<Chunk> on_disk = {make_chunk("AAAA", 10, 1), make_chunk("BBBB", 3000, 2),
                                        make_chunk("STOP", 0, 3), make_chunk("CCCC", 5, 4)};
    const std::vector<uint8_t> file = assetgen::write_chunks(on_disk);
    dir.write("chunks.dat", std::string(file.begin(), file.end()));
    const std::vector<Chunk> in_memory = {make_chunk("DDDD", 20000, 5), make_chunk("EEEE", 1, 6)};
    const std::vector<uint8_t> memory = assetgen::write_chunks(in_memory);

    ASSERT_NE(create(4, 1, 1), nullptr);
    const uint32_t first = STREAM_queuefile(stream, "chunks.dat", 0, chunk_tag("STOP"));
    // The size is 0, so the stop tag has to mark where the memory ends.
    const uint32_t second = STREAM_queuemem(stream, memory.data(), 0, chunk_tag("EEEE")); // measured
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first & ~0xFFu, 0u);
    const std::vector<std::string> got = drain(stream, 5);
    // The stop chunk itself is delivered and CCCC after it is not. The second request follows in
    // the order of queuing.
    EXPECT_EQ(
        got, (std::vector<std::string>{chunk_text(on_disk[0]), chunk_text(on_disk[1]), chunk_text(on_disk[2]),
                                       chunk_text(in_memory[0]), chunk_text(in_memory[1])}));
    ASSERT_TRUE(wait_until([&] { return STREAM_isendofstream(stream) != 0; }));
    // State 3 is a request read to its end; an id that was never given out has state 0.
    EXPECT_EQ(STREAM_requeststate(stream, second), 3);
    EXPECT_EQ(STREAM_requeststate(stream, second + 256), 0);
    // A name that would have to be cut is refused.
    EXPECT_EQ(STREAM_queuefile(stream, std::string(300, 'n').c_str(), 0, 0), 0u);
    EXPECT_TRUE(taken_reports().empty());
}

TEST_F(Streams, CancelKillAndEndOfStream) {
    std::vector<Chunk> chunks;
    for (uint32_t i = 0; i < 40; ++i)
        chunks.push_back(make_chunk("DATA", 1000, i));
    const std::vector<uint8_t> memory = assetgen::write_chunks(chunks);
    ASSERT_NE(create(4, 1, 1), nullptr);

    // Nobody takes anything: the ring fills and the stream stalls. Cancelling drops what waits.
    const uint32_t id = STREAM_queuemem(stream, memory.data(), static_cast<uint32_t>(memory.size()), 0);
    // Checked with no wait, so a memory request has to be worked through as far as room allows
    // before the call returns. State 2 is a stream waiting for room.
    EXPECT_EQ(STREAM_state(stream), 2);
    EXPECT_GT(STREAM_gettable(stream), 0u);
    EXPECT_EQ(STREAM_taprequestid(stream), id);
    // A chunk already taken is not dropped by the cancel. It keeps its place in the ring until the
    // release below, and only then is the usage 0.
    uint8_t* held = STREAM_get(stream);
    STREAM_cancelrequest(stream, id);
    EXPECT_EQ(STREAM_gettable(stream), 0u);
    // State 4 marks the cancelled request, and the stream goes back to state 0 with nothing left
    // to read.
    EXPECT_EQ(STREAM_requeststate(stream, id), 4);
    EXPECT_EQ(STREAM_state(stream), 0);
    STREAM_release(stream, held);
    EXPECT_EQ(STREAM_bufferusage(stream), 0u);
    EXPECT_EQ(STREAM_isendofstream(stream), 1);

    // Kill empties the ring.
    STREAM_queuemem(stream, memory.data(), static_cast<uint32_t>(memory.size()), 0);
    EXPECT_EQ(STREAM_state(stream), 2);
    STREAM_kill(stream);
    EXPECT_EQ(STREAM_gettable(stream), 0u);
    EXPECT_EQ(STREAM_bufferusage(stream), 0u);
    EXPECT_EQ(STREAM_state(stream), 0);

    // The end of the stream waits for the tap to empty.
    const std::vector<uint8_t> small = assetgen::write_chunks({make_chunk("LAST", 4, 9)});
    STREAM_queuemem(stream, small.data(), static_cast<uint32_t>(small.size()), 0);
    // Everything has been read, yet the stream is not at its end while LAST is still in the tap.
    EXPECT_EQ(STREAM_state(stream), 0);
    EXPECT_EQ(STREAM_isendofstream(stream), 0);
    uint8_t* last = STREAM_get(stream);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(chunk_text(last), chunk_text(make_chunk("LAST", 4, 9)));
    // Taking the last chunk is enough for the end; it need not be released first.
    EXPECT_EQ(STREAM_isendofstream(stream), 1);
    STREAM_release(stream, last);
    // The second release is on purpose: it must be reported and do no more.
    STREAM_release(stream, last);
    EXPECT_EQ(taken_reports(),
              std::vector<std::string>{"STREAM_release - chunk has already been released\n"});
}

TEST_F(Streams, CancellingAFinishedRequestFreesRoomForAStalledOne) {
    std::vector<Chunk> first, second;
    for (uint32_t i = 0; i < 7; ++i)
        first.push_back(make_chunk("AAAA", 3000, i));
    first.push_back(make_chunk("STOP", 0, 7));
    for (uint32_t i = 0; i < 6; ++i)
        second.push_back(make_chunk("BBBB", 3000, 10 + i));
    const std::vector<uint8_t> a = assetgen::write_chunks(first), b = assetgen::write_chunks(second);
    ASSERT_NE(create(4, 1, 1), nullptr);

    // Nobody takes A's chunks: A ends at its stop chunk, and B finds too little room and waits.
    const uint32_t done = STREAM_queuemem(stream, a.data(), 0, chunk_tag("STOP"));
    STREAM_queuemem(stream, b.data(), static_cast<uint32_t>(b.size()), 0);
    // A is already finished when it is cancelled, so the cancel has no reading to stop, just
    // waiting chunks to drop.
    EXPECT_EQ(STREAM_requeststate(stream, done), 3);
    ASSERT_EQ(STREAM_state(stream), 2);

    // Dropping A's chunks makes room as releasing them would: B reads on to its end.
    STREAM_cancelrequest(stream, done);
    std::vector<std::string> expected;
    for (const Chunk& chunk : second)
        expected.push_back(chunk_text(chunk));
    EXPECT_EQ(drain(stream, second.size()), expected);
    EXPECT_TRUE(wait_until([&] { return STREAM_isendofstream(stream) != 0; }));
    EXPECT_TRUE(taken_reports().empty());
}

TEST_F(Streams, ChunkSizeLimits) {
    // The largest chunk passes through a ring just large enough for it.
    const Chunk largest = make_chunk("HUGE", STREAM_MAXIMUM_CHUNK - 8, 1);
    std::vector<uint8_t> file = assetgen::write_chunks({largest, make_chunk("TAIL", 3, 2)});
    dir.write("huge.dat", std::string(file.begin(), file.end()));
    file.clear();
    ASSERT_NE(create(2, 1, 1, STREAM_MAXIMUM_CHUNK + 8200), nullptr);
    ASSERT_NE(STREAM_queuefile(stream, "huge.dat", 0, 0), 0u);
    const std::vector<std::string> got = drain(stream, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], chunk_text(largest));
    EXPECT_TRUE(taken_reports().empty());
    STREAM_destroy(stream);
    // Cleared so that TearDown does not destroy it again. It had to be destroyed first, because
    // create() reuses the buffer it lay in.
    stream = nullptr;

    // Sizes beyond the limit or below a header are reported, and a chunk the ring can never hold
    // is reported instead of stalling for ever.
    ASSERT_NE(create(4, 1, 1), nullptr);
    std::vector<uint8_t> bad = assetgen::write_chunks({make_chunk("OKAY", 4, 3), make_chunk("BIG!", 4, 4)});
    // OKAY takes 12 bytes, so the second chunk starts at 12 and its size word at 16. The value is
    // 16777216, beyond the limit.
    putlittleendian(bad.data() + 12 + 4, 0x1000000, 4);
    STREAM_queuemem(stream, bad.data(), static_cast<uint32_t>(bad.size()), 0);
    std::vector<uint8_t> tiny = assetgen::write_chunks({make_chunk("TINY", 4, 5)});
    // A size of 7 would not even cover the 8 bytes of tag and size.
    putlittleendian(tiny.data() + 4, 7, 4);
    STREAM_queuemem(stream, tiny.data(), static_cast<uint32_t>(tiny.size()), 0);
    const std::vector<uint8_t> wide = assetgen::write_chunks({make_chunk("WIDE", 30000, 6)});
    STREAM_queuemem(stream, wide.data(), static_cast<uint32_t>(wide.size()), 0);
    EXPECT_EQ(drain(stream, 1), std::vector<std::string>{chunk_text(make_chunk("OKAY", 4, 3))});
    EXPECT_TRUE(wait_until([&] { return STREAM_isendofstream(stream) != 0; }));
    // One report for each faulty request, in the order of queuing: an error ends its own request
    // and the next is still read. OKAY, ahead of the first error, is delivered.
    EXPECT_EQ(taken_reports(), (std::vector<std::string>{"STREAM - invalid chunk file (chunk too large)\n",
                                                         "STREAM - invalid chunk file (chunk too small)\n",
                                                         "STREAM - chunk too large for buffer\n"}));
    EXPECT_EQ(STREAM_get(nullptr), nullptr);
    EXPECT_EQ(taken_reports(), std::vector<std::string>{"STREAM_get - invalid stream handle\n"});
}

TEST_F(Streams, MarkerTagsInTheDataAreDropped) {
    // The ring's own tags for a wrap and a released chunk never come from a file: such chunks go nowhere.
    const std::vector<Chunk> chunks = {make_chunk("AAAA", 5, 1), make_chunk("\xFE\xFF\xFF\xFF", 9, 2),
                                       make_chunk("\xFF\xFF\xFF\xFF", 0, 3), make_chunk("BBBB", 7, 4)};
    const std::vector<uint8_t> memory = assetgen::write_chunks(chunks);
    ASSERT_NE(create(2, 1, 1), nullptr);
    STREAM_queuemem(stream, memory.data(), static_cast<uint32_t>(memory.size()), 0);
    EXPECT_EQ(drain(stream, 2), (std::vector<std::string>{chunk_text(chunks[0]), chunk_text(chunks[3])}));
    // The dropped chunks must not leave room taken in the ring either, though no tap could release
    // them.
    EXPECT_EQ(STREAM_bufferusage(stream), 0u);
    EXPECT_EQ(STREAM_isendofstream(stream), 1);
    EXPECT_TRUE(taken_reports().empty());
}

} // namespace
