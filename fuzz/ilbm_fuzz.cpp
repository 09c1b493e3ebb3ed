// Pictures: the decoder reads whatever bytes a ".lbm" file holds.
#include <cstddef>
#include <cstdint>

#include "base/heap.h"
#include "fuzz_support.h"
#include "gfx2d/ilbm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    orbfuzz::refused_or_done([&] {
        uint8_t palette[orb::gfx2d::LBM_PALETTE_BYTES];
        orb::gfx2d::LbmSize picture;
        uint8_t* pixels = orb::gfx2d::decode_lbm(data, size, palette, "fuzz.lbm", &picture);
        orb::base::free_memory(pixels);
    });
    return 0;
}
