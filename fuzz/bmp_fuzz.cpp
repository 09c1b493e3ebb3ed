// Bitmaps: the 8-bit reader takes whatever bytes a ".bmp" file holds, straight and as a sprite file of
// the data tree, which leaves no block behind whether it reads the picture or refuses it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/heap.h"
#include "fuzz_support.h"
#include "gfx2d/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    orbfuzz::refused_or_done([&] {
        int32_t width = 0;
        int32_t height = 0;
        uint8_t* pixels = orb::gfx2d::decode_bmp(data, size, &width, &height);
        orb::base::free_memory(pixels);
    });
    if (size == 0)
        return 0; // an empty file is the loader's own refusal, before the picture
    orbfuzz::write_file("fz/p.bmp", std::string_view(reinterpret_cast<const char*>(data), size));
    const uint32_t before = orb::base::tracked_block_count();
    orbfuzz::refused_or_done([&] {
        uint8_t* pixels = nullptr;
        int32_t width = 0;
        int32_t height = 0;
        orb::gfx2d::load_bmp_sprite("fz\\p.bmp", &pixels, &width, &height);
        orb::base::free_memory(pixels);
    });
    if (orb::base::tracked_block_count() != before)
        std::abort();
    return 0;
}
