// The shared bank of body-part sprites "sw team gfx\orb.spr": its offset tables and sprites, loaded by the
// display's start; a bank it accepts has frames of every set drawn turned and scaled, then it is freed.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/data_set.h"
#include "fuzz_support.h"
#include "gfx2d/screen.h"
#include "matchdisplay/depth_list.h"
#include "matchdisplay/sprite_list.h"

using namespace orb::matchdisplay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    static std::vector<uint8_t> page = [] {
        orb::gfx2d::set_screen_format(0, 0);
        return std::vector<uint8_t>(640 * 480, 0);
    }();
    orbfuzz::write_file("fz/orb.spr", std::string_view(reinterpret_cast<const char*>(data), size));
    orbfuzz::refused_or_done([&] {
        init_sw_display("fz\\orb.spr", 0, orb::data_set::shared_part_sets::BALL);
        for (int32_t set = 0; set < orb::data_set::shared_part_sets::COUNT; ++set) {
            const uint32_t* offsets = shared_set_offsets(set);
            for (int32_t frame = set; frame < PART_FRAMES; frame += 29) {
                const uint8_t* sprite = sw_display.bank + offsets[frame];
                draw_rotated_sprite(sprite, sprite[4], sprite[1], static_cast<int8_t>(sprite[2]),
                                    static_cast<int8_t>(sprite[3]), 70000, 70000, frame * 61, page.data(),
                                    320, 240, (frame & 1) != 0);
            }
        }
    });
    free_sw_display();
    return 0;
}
