// A formation file as the file browser loads it; one read also goes out again and must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "competition/lineup.h"
#include "fuzz_support.h"

using namespace orb::competition;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    TeamLineup lineup = lineup_template();
    if (!read_formation(std::span(data, size), &lineup))
        return 0;
    TeamLineup again;
    if (!read_formation(write_formation(lineup), &again))
        std::abort();
    return 0;
}
