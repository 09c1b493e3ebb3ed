// Controller records as files hold them: read into a record in play, which then counts match ticks.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "platform/binary_io.h"
#include "platform/controllers.h"

using namespace orb::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    reset_controllers();
    build_controller_records();
    ByteReader in(data, size);
    if (!read_controller_record(in, 2, &controllers.records[2]))
        return 0;
    controllers.records[2].side = 1;
    for (int tick = 0; tick < 3; ++tick) {
        update_match_controller_edges(2);
        update_controller_hold_counts();
    }
    return 0;
}
