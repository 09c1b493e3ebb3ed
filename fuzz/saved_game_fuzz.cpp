// A saved game as the file browser loads it; one that reads also goes out again and must read back to
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "frontend/saved_game.h"
#include "fuzz_support.h"

using namespace orb::frontend;
using namespace orb::base;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    SavedGame game;
    if (!read_saved_game(std::span(data, size), &game))
        return 0;
    const std::vector<uint8_t> once = write_saved_game(game);
    SavedGame again;
    if (!read_saved_game(once, &again) || write_saved_game(again) != once)
        std::abort();
    return 0;
}
