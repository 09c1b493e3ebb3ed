// The language string table: the file is loaded as the game loads it, then every string is taken by its
// id and measured, printed and laid out in a real font, so its text codes are walked where they lie.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "assetgen/font_designs.h"
#include "base/language.h"
#include "frontend/text_format.h"
#include "fuzz_support.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/fonts.h"
#include "gfx2d/screen.h"

using namespace orb::frontend;
using namespace orb::base;

namespace {

constexpr int32_t FONT = 1;

// The font is loaded once and kept.
void set_up_font() {
    static const bool loaded = [] {
        assetgen::write_fonts(orbfuzz::set_up());
        orb::gfx2d::reset_screen_info();
        orb::gfx2d::set_screen_format(0, 0);
        orb::gfx2d::load_font(1, FONT);
        return true;
    }();
    (void)loaded;
    orb::gfx2d::select_font(FONT);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    orbfuzz::write_file("front_en/lang/english.dat",
                        std::string_view(reinterpret_cast<const char*>(data), size));
    orbfuzz::refused_or_done([] {
        set_up_font();
        load_language_file();
        set_language(0);
        std::array<char*, FORMAT_MAX_LINES> lines{};
        // One id past the table's end reads as "".
        const uint32_t count = static_cast<uint32_t>(language_state.sizes[0] / 2 + 1);
        for (uint32_t id = 0; id <= count; ++id) {
            const char* text = get_language_string(id);
            coded_text_length(text);
            orb::gfx2d::get_string_width(text);
            orb::gfx2d::get_string_height(text);
            orb::gfx2d::print_string(text, 10, 10, 1, 0);
            // Emptied as a frame would, keeping the lists' room.
            orb::gfx2d::reset_draw_lists();
            orb::gfx2d::forget_text_sprites();
            int32_t formatted = 0;
            format_text_block(lines.data(), &formatted, text, 200, FONT);
            free_formatted_lines();
        }
    });
    reset_text_format_state();
    reset_language_state();
    orb::gfx2d::reset_draw_list_state();
    return 0;
}
