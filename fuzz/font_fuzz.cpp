// Fonts: the glyph bank, the glyph offsets and the widths of one font as files; what loads is measured,
// printed and drawn glyph by glyph.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gfx2d/blitter.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/fonts.h"

using namespace orb::gfx2d;

namespace {

// On Linux a backslash is an ordinary character in a file name, so the table's names need slashes
// before `write_file` can create their folders.
std::string linux_name(const char* game_name) {
    std::string name = game_name;
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    // Splitting twice gives three files, each of the first two led by its own two-byte length. An
    // input starting 05 00 gives a bank of 5 bytes, and the next two bytes then size the offsets;
    // what remains is the metrics.
    const auto [bank, rest] = orbfuzz::split(data, size);
    const auto [offsets, metrics] =
        orbfuzz::split(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
    const SoftwareFontRow& row = software_font_row(0);
    orbfuzz::write_file(linux_name(row.glyphs), bank);
    orbfuzz::write_file(linux_name(row.offsets), offsets);
    orbfuzz::write_file(linux_name(row.metrics), metrics);

    orbfuzz::refused_or_done([&] {
        load_font(0, 0);
        select_font(0);
        // The zero bytes lie inside the text: a plain strlen would stop right after \x01.
        const char text[] = "Kick\x02\x40\x01 it\r\nlong \x01\x00way\x03\x10\x00!";
        get_string_width(text);
        get_string_height(text);
        print_string(text, 20, 20, 0, 0);
        std::vector<uint8_t> page(96 * 64, 0);
        reset_blitter();
        set_blit_destination(page.data(), 96, 96, 64);
        set_blit_clip(0, 96, 0, 64);
        for (int32_t code = FIRST_GLYPH_CODE; code <= LAST_GLYPH_CODE; ++code)
            if (const uint8_t* glyph = font_glyph(0, code))
                draw_sprite_now(glyph, 30, 30, 0);
        // `page` ends with this body, so the blitter drops its pointer to it first.
        reset_blitter();
    });
    // These resets stand outside the guarded body, so they also run after a refusal and no font
    // carries over to the next input.
    reset_draw_list_state();
    reset_font_state();
    return 0;
}
