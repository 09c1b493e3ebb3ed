// Sprite sets: a bank (software) or frame records (hardware) with its offset table, as files. Every
// handle the load gives is then drawn.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/startup.h"
#include "fuzz_support.h"
#include "gfx2d/blitter.h"
#include "gfx2d/sprite_sets.h"

using namespace orb::gfx2d;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    if (size == 0)
        return 0;
    // The low bit of the first byte picks the mode, so 0x03 means hardware and 0x02 software; the
    // remaining bytes are split into the two files.
    const bool hardware = (data[0] & 1) != 0;
    const auto [contents, table_file] = orbfuzz::split(data + 1, size - 1);
    orb::base::switches.hardware_sprite_mode = hardware ? 1 : 0;
    const char* name = hardware ? "fz\\set.sph" : "fz\\set.spr";
    orbfuzz::write_file(hardware ? "fz/set.sph" : "fz/set.spr", contents);
    orbfuzz::write_file(hardware ? "fz/set.dwh" : "fz/set.DWD", table_file);

    // Entries start at zero, so those the load leaves untouched are skipped when drawing.
    std::vector<SpriteHandle> table(64, 0);
    orbfuzz::refused_or_done([&] {
        const int32_t slot = load_sprite_set(name, table.data(), table.size());
        if (slot < 0)
            return;
        if (!hardware) {
            std::vector<uint8_t> page(64 * 64, 0);
            reset_blitter();
            set_blit_destination(page.data(), 64, 64, 64);
            set_blit_clip(0, 64, 0, 64);
            // The handles are used as pointers to sprite bytes, so drawing comes before
            // free_sprite_set.
            for (const SpriteHandle handle : table)
                if (handle != 0)
                    draw_sprite_now(reinterpret_cast<const uint8_t*>(handle), 10, 10, 0);
            // The blitter has to let go of the page before the vector is destroyed at the end of
            // this block.
            reset_blitter();
        }
        free_sprite_set(slot);
    });
    reset_sprite_set_state();
    orb::base::switches.hardware_sprite_mode = 0;
    return 0;
}
