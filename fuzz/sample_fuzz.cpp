// Sample records as the game's data holds them (PCM or IMA ADPCM): installed, then played.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "platform/sound.h"

using namespace orb::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    orbfuzz::start_sound();
    orbfuzz::refused_or_done([&] {
        const int slot = install_sample(data, size, -1, 0);
        play_sample(slot, -1, 0, 100, 0, 0);
        play_sample(slot, 1, 11025, 50, 20, 1);
    });
    orbfuzz::stop_sound();
    return 0;
}
