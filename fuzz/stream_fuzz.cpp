// Chunk streams: any block read as a memory request is sorted onto the taps within the ring, every
// chunk handed out lies inside the ring, and once the taps are drained the stream is idle.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "cmn/abort.h"
#include "cmn/stream.h"
#include "fuzz_support.h"

using namespace orb::cmn;

namespace {

int32_t refuse(const char*) {
    return 0; // reports of bad chunks are the designed answer
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    abortfilter = refuse;
    if (size == 0)
        return 0; // length 0 asks the stream to measure the chunks up to a stop chunk the caller vouches for
    const auto input = std::make_unique<uint8_t[]>(size + 1);
    std::copy(data, data + size, input.get());
    const uint32_t total = STREAM_headersize(2, 2, 2) + STREAM_MINIMUM_RING;
    std::vector<uint64_t> buffer(total / 8 + 1);
    StreamTap* stream = STREAM_create(2, 2, 2, buffer.data(), total);
    const auto* ring = reinterpret_cast<const uint8_t*>(buffer.data());
    STREAM_setfilter(stream, 1, 0xFF, 'V', 2);
    StreamTap* taps[2] = {stream, STREAM_taphandle(stream, 2)};
    // A stop tag taken from the input, so that some runs stop early.
    uint32_t stop = 0;
    if (size >= 4)
        std::memcpy(&stop, input.get() + size - 4, 4);
    STREAM_queuemem(stream, input.get(), static_cast<uint32_t>(size), stop);
    for (int turn = 0; turn < 100000; ++turn) {
        bool any = false;
        for (StreamTap* tap : taps)
            while (uint8_t* chunk = STREAM_get(tap)) {
                uint32_t length = 0;
                std::memcpy(&length, chunk + 4, 4);
                if (chunk < ring || chunk + length > ring + total || length < 8)
                    std::abort(); // a chunk outside the ring
                STREAM_release(stream, chunk);
                any = true;
            }
        if (!any)
            break;
    }
    if (STREAM_state(stream) != 0 || STREAM_bufferusage(stream) != 0)
        std::abort(); // drained but not finished
    STREAM_destroy(stream);
    return 0;
}
