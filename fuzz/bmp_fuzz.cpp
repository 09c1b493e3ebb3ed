// Bitmaps: the 8-bit reader takes whatever bytes a ".bmp" file holds.
#include <cstddef>
#include <cstdint>

#include "app/heap.h"
#include "fuzz_support.h"
#include "gfx2d/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    orbfuzz::refused_or_done([&] {
        int32_t width = 0;
        int32_t height = 0;
        uint8_t* pixels = orb::gfx2d::decode_bmp(data, size, &width, &height);
        orb::app::free_memory(pixels);
    });
    return 0;
}
