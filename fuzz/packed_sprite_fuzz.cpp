// Packed sprites: whatever the measure accepts is drawn, mirrored, restored, read and scaled within its
// bytes, and a scaled copy measures as what was written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "gfx2d/blitter.h"
#include "gfx2d/packed_sprite.h"
#include "gfx2d/scaler.h"

using namespace orb::gfx2d;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    if (size == 0)
        return 0;
    // An exact-size heap copy: a read past its end is seen.
    const auto sprite = std::make_unique<uint8_t[]>(size);
    std::copy(data, data + size, sprite.get());
    if (packed_sprite_size(sprite.get(), size) == 0)
        return 0;

    constexpr int32_t WIDTH = 96;
    constexpr int32_t HEIGHT = 64;
    std::vector<uint8_t> page(WIDTH * HEIGHT, 0);
    std::vector<uint8_t> background(WIDTH * HEIGHT, 7);
    reset_blitter();
    set_blit_destination(page.data(), WIDTH, WIDTH, HEIGHT);
    set_blit_background(background.data(), WIDTH, WIDTH, HEIGHT);
    set_blit_clip(0, WIDTH, 0, HEIGHT);

    const PackedSpriteHeader header = read_packed_header(sprite.get());
    for (const int32_t x : {-40, 8, 90})
        for (const uint8_t kind : {uint8_t{0}, KIND_MIRROR, KIND_COLOUR_OFFSET}) {
            draw_sprite_now(sprite.get(), x + header.x_offset, 20 + header.y_offset, kind);
            restore_sprite_background(sprite.get(), x + header.x_offset, 20 + header.y_offset);
        }
    draw_sprite_to_buffer(sprite.get(), 0, 0, page.data(), WIDTH, WIDTH, HEIGHT);
    for (int32_t row = 0; row < std::min(header.rows, 8); ++row)
        for (int32_t column = 0; column < std::min(header.groups * 8, 64); ++column)
            packed_sprite_pixel(sprite.get(), column, row);

    std::vector<uint8_t> scaled(1 << 16);
    for (const int32_t scale : {100, 384}) {
        const size_t written = scale < 256
                                   ? enlarge_packed_sprite(sprite.get(), scaled.data(), scaled.size(), scale)
                                   : shrink_packed_sprite(sprite.get(), scaled.data(), scaled.size(), scale);
        if (written != 0 && packed_sprite_size(scaled.data(), written) != written)
            std::abort(); // the scaler wrote a sprite that does not hold together
    }
    reset_blitter();
    return 0;
}
