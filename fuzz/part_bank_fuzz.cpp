// The shared bank of body-part sprites "sw team gfx\orb.spr": its offset tables and sprites, loaded by the
// display's start and freed again.
#include <cstddef>
#include <cstdint>

#include "app/data_set.h"
#include "fuzz_support.h"
#include "matchdisplay/depth_list.h"

using namespace orb::matchdisplay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    orbfuzz::write_file("fz/orb.spr", std::string_view(reinterpret_cast<const char*>(data), size));
    orbfuzz::refused_or_done([&] {
        init_sw_display("fz\\orb.spr", 0, orb::data_set::shared_part_sets::BALL);
        // Every offset is inside the bank with a whole sprite there: read each sprite's last byte.
        uint32_t sum = 0;
        for (int32_t set = 0; set < orb::data_set::shared_part_sets::COUNT; ++set) {
            const uint32_t* offsets = shared_set_offsets(set);
            for (int32_t frame = 0; frame < PART_FRAMES; ++frame)
                sum += sw_display.bank[offsets[frame]];
        }
        static volatile uint32_t sink = 0;
        sink = sum;
    });
    free_sw_display();
    return 0;
}
