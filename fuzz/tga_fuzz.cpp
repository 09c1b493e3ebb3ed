// TGA pictures: the image class reads whatever bytes a ".tga" file holds, then converts and saves them.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "hwdisplay/tga_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    orb::hwdisplay::TgaImage image;
    if (!image.load(data, size))
        return 0;
    if (image.pixels.size() != size_t(image.width) * size_t(image.height))
        __builtin_trap();
    image.get_pixels(16);
    const auto saved = image.save(24);
    int32_t left, top, right, bottom;
    image.find_opaque_bounds(&left, &top, &right, &bottom);
    image.crop(1, 1, image.width - 2, image.height - 2);
    (void)saved;
    return 0;
}
