// Video chunk bitstreams: decoded to the end of the frame at a few frame sizes, as key frames or as delta
// frames over a reference frame (or over none), with nothing read or written outside the buffers.
// Input: a byte of size (bits 0-1), delta (bit 2) and no reference (bit 3), the quantiser scale, then the
// bitstream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "fuzz_support.h"
#include "win/video_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    if (size < 2)
        return 0;
    static constexpr int32_t SIZES[4][2] = {{16, 16}, {48, 32}, {96, 64}, {320, 240}};
    const int32_t width = SIZES[data[0] & 3][0];
    const int32_t height = SIZES[data[0] & 3][1];
    const int32_t delta = (data[0] >> 2) & 1;
    const bool no_reference = (data[0] & 8) != 0;
    const int32_t q = static_cast<int8_t>(data[1]);

    // Exact-size heap buffers: a read or write past their ends is seen.
    const size_t length = size - 2;
    const auto bitstream = std::make_unique<uint8_t[]>(std::max<size_t>(length, 1));
    std::copy(data + 2, data + size, bitstream.get());
    const size_t words = static_cast<size_t>(width) * height / 2;
    std::vector<uint32_t> reference(words);
    for (size_t i = 0; i < words; ++i)
        reference[i] = static_cast<uint32_t>(i * 0x01030507u) & 0x7F7F7F7Fu;
    std::vector<uint32_t> output(words, 0xFFFFFFFFu);

    if (!orb::win::decode_video_frame(std::span<const uint8_t>(bitstream.get(), length), delta, q,
                                      no_reference ? nullptr : reference.data(), output.data(), width,
                                      height))
        std::abort();
    for (const uint32_t word : output)
        if ((word & 0x80808080u) != 0)
            std::abort(); // a word left unwritten or a sample out of 7 bits
    return 0;
}
