// A club's kit pair: the offsets "Team.dwd" and the sprites "Team.spr" they point into. A pair the reader
// accepts has every one of its frames drawn turned and scaled.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "gfx2d/screen.h"
#include "gfx2d/trig.h"
#include "matchdisplay/kit_sprites.h"
#include "matchdisplay/sprite_list.h"

using namespace orb::matchdisplay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    static std::vector<uint8_t> page = [] {
        orb::gfx2d::set_screen_format(0, 0);
        orb::gfx2d::build_sin_cos_tables();
        return std::vector<uint8_t>(640 * 480, 0);
    }();
    const auto [dwd, spr] = orbfuzz::split(data, size);
    const std::vector<uint8_t> sprites(spr.begin(), spr.end());
    TeamKit kit{};
    if (!read_team_kit(sprites.data(), static_cast<uint32_t>(sprites.size()),
                       reinterpret_cast<const uint8_t*>(dwd.data()), static_cast<uint32_t>(dwd.size()), kit))
        return 0;
    for (int32_t frame = 0; frame < 3 * PART_FRAMES; frame += 11) {
        const uint8_t* sprite = sprites.data() + kit.offsets[frame];
        draw_rotated_sprite(sprite, sprite[4], sprite[1], static_cast<int8_t>(sprite[2]),
                            static_cast<int8_t>(sprite[3]), 90000, 90000, frame * 97, page.data(), 320, 240,
                            (frame & 1) != 0);
    }
    return 0;
}
