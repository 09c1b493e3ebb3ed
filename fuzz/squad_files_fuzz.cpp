// The two database-change files: the slider records and the name-change masks; what reads goes out
// again and must read back the same, and a player's values read go through the editor's overall value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "competition/squad_sliders.h"
#include "frontend/friendly.h"
#include "fuzz_support.h"

using namespace orb::competition;
using namespace orb::teams;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    const std::span<const uint8_t> bytes(data, size);
    SliderRecord records[2];
    if (read_slider_records(bytes, records)) {
        for (const SliderRecord& record : records)
            for (const auto& group : record.players)
                (void)orb::frontend::overall_value(group);
        const std::vector<uint8_t> again = write_slider_records(records);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data))
            std::abort();
    }
    uint16_t masks[COMPETITION_CLUBS] = {};
    if (read_name_change_masks(bytes, masks)) {
        const std::vector<uint8_t> again = write_name_change_masks(masks);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data))
            std::abort();
    }
    return 0;
}
