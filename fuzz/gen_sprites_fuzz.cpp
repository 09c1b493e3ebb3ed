// The general sprite bank: the file is loaded whole and its entry count checked against it; a bank
// that does not hold together is refused.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "presentation/panels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    orbfuzz::write_file("game_gfx/software/gen_spr.wth",
                        std::string_view(reinterpret_cast<const char*>(data), size));
    orbfuzz::refused_or_done([] {
        orb::presentation::load_gen_sprites();
        const orb::presentation::GenSpriteBank& bank = orb::presentation::gen_sprites;
        if (orb::presentation::read_gen_sprite_count(bank.data, bank.size) != bank.count)
            __builtin_trap();
    });
    orb::presentation::free_gen_sprites();
    return 0;
}
