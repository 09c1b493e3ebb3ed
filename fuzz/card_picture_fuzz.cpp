// Card texture pictures: the TGA, PPM and BMP readers take whatever bytes a file holds (the first byte
// picks the reader); a bad TGA ends through the readers' exit routine, which is a fatal error here.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "hwdisplay/card_textures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    if (size < 1)
        return 0;
    orbfuzz::refused_or_done([&] {
        orb::hwdisplay::CardBitmap bitmap;
        const uint8_t* body = data + 1;
        const size_t length = size - 1;
        switch (data[0] % 3) {
        case 0:
            orb::hwdisplay::decode_tga_card_bitmap(body, length, &bitmap);
            break;
        case 1:
            orb::hwdisplay::load_ppm_from_memory(body, length, &bitmap);
            break;
        default:
            orb::hwdisplay::decode_bmp_card_bitmap(body, length, &bitmap);
            break;
        }
        if (bitmap.memory.size() != size_t(bitmap.stride) * size_t(bitmap.height))
            __builtin_trap();
    });
    return 0;
}
