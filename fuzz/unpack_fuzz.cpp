// Packed blocks: every decoder reads only the block and writes only a destination of the size the
// header asks for.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "cmn/abort.h"
#include "cmn/unpack.h"
#include "fuzz_support.h"

using namespace orb::cmn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    librarychecks = 0;
    const auto packed = std::make_unique<uint8_t[]>(size);
    std::copy(data, data + size, packed.get());
    const size_t wanted =
        size >= 8 ? std::max(unpacksize(packed.get(), size), blocksize18(packed.get(), size)) : 0;
    // Any larger and the run is slow without finding more.
    const size_t capacity = std::min<size_t>(wanted, 1 << 20);
    const auto target = std::make_unique<uint8_t[]>(capacity + 1);
    using Decoder = uint32_t (*)(const void*, size_t, void*, size_t);
    const Decoder decoders[] = {
        unpack,     unpackblocks,
        unpackhuff, unpackpairs,
        unpackruns, [](const void* p, size_t n, void* d, size_t c) { return unpacklz(p, n, d, c); }};
    for (const Decoder decoder : decoders)
        if (decoder(packed.get(), size, target.get(), capacity) > capacity)
            std::abort(); // a result the destination cannot hold
    return 0;
}
