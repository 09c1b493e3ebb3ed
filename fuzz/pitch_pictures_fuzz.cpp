// The ground's pictures: the first part of the input is read as both grass textures, the second as
// every pitch logo. A picture too small for its texture is refused; a logo of any size is copied
// within both itself and its row.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/heap.h"
#include "fuzz_support.h"
#include "matchdisplay/pitch_textures.h"

namespace md = orb::matchdisplay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    const auto [grass, logo] = orbfuzz::split(data, size);
    orbfuzz::write_file("sw display/gfx/grassy.lbm", grass);
    orbfuzz::write_file("sw display/gfx/grss_p.lbm", grass);
    for (const char* name : {"VQorb", "tforb", "50_30_1", "50_30_2", "50_90"})
        orbfuzz::write_file(std::string("game_gfx/software/") + name + ".lbm", logo);
    orbfuzz::refused_or_done([] {
        md::load_grass_textures();
        for (int32_t which = 0; which < 2; ++which) {
            const auto* buffer = static_cast<const uint8_t*>(md::grass_texture_buffers[which]);
            const uint8_t* texels = md::grass_texels(which);
            if (std::memcmp(buffer, texels + md::GRASS_TEXELS - 4, 4) != 0 ||
                std::memcmp(texels + md::GRASS_TEXELS, texels, 4) != 0)
                __builtin_trap();
        }
    });
    md::do_pitch_logos = 1;
    orbfuzz::refused_or_done([] { md::load_pitch_logos(); });
    md::free_pitch_logos();
    for (void*& buffer : md::grass_texture_buffers)
        if (buffer != nullptr) {
            orb::base::free_memory(buffer);
            buffer = nullptr;
        }
    return 0;
}
