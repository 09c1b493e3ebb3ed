// Text layout over arbitrary coded texts, held the way the game holds text: each text in a block of
// its own with its terminator and two zero bytes after it, so that reads past that are findings. The
// first bytes choose the width, the font and the icon's state; the rest splits into the text and a
// substring to align on.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "assetgen/font_designs.h"
#include "frontend/icons.h"
#include "frontend/text_format.h"
#include "fuzz_support.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/fonts.h"
#include "gfx2d/screen.h"

using namespace orb::frontend;
using namespace orb::base;

namespace {

constexpr size_t SETTINGS = 4;

// A copy of `text` in a block of exactly its size, its terminator and two zero bytes.
std::unique_ptr<char[]> held(std::string_view text) {
    auto block = std::make_unique<char[]>(text.size() + 3);
    std::copy(text.begin(), text.end(), block.get());
    block[text.size()] = block[text.size() + 1] = block[text.size() + 2] = 0;
    return block;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& scratch = orbfuzz::set_up();
    if (size < SETTINGS)
        return 0;
    // The fonts are loaded once and kept.
    static const bool loaded = [&] {
        assetgen::write_fonts(scratch);
        orb::gfx2d::reset_screen_info();
        orb::gfx2d::set_screen_format(0, 0);
        for (int32_t slot = 0; slot < 3; ++slot)
            orb::gfx2d::load_font(slot, slot);
        return true;
    }();
    (void)loaded;
    const int32_t max_width = static_cast<int8_t>(data[0]) * 4;
    const int32_t font = data[1] % 3;
    const uint8_t state = data[2];
    const bool fixed_pitch = (data[3] & 1) != 0;
    const auto [text_part, substring_part] = orbfuzz::split(data + SETTINGS, size - SETTINGS);
    const auto text = held(text_part);
    const auto substring = held(substring_part);

    orbfuzz::refused_or_done([&] {
        if (fixed_pitch)
            orb::gfx2d::set_fixed_pitch_text();
        else
            orb::gfx2d::set_proportional_text();

        coded_text_length(text.get());
        std::array<char*, FORMAT_MAX_LINES> lines{};
        int32_t count = 0;
        format_text_block(lines.data(), &count, text.get(), max_width, font);
        for (int32_t line = 0; line < count; ++line) {
            coded_text_length(lines[static_cast<size_t>(line)]);
            orb::gfx2d::print_string(lines[static_cast<size_t>(line)], 0, line * 12, font, 0);
            // Emptied as a frame would, keeping the lists' room.
            orb::gfx2d::reset_draw_lists();
            orb::gfx2d::forget_text_sprites();
        }
        free_formatted_lines();

        std::array<uint8_t, 256> widths;
        for (size_t code = 0; code < widths.size(); ++code)
            widths[code] = static_cast<uint8_t>(code * 7 % 13);
        format_text_block_widths(widths.data(), lines.data(), &count, text.get(), max_width);
        free_formatted_lines();

        Icon icon;
        icon.text = text.get();
        icon.state = state;
        for (int32_t n = 0; n < ICON_STATE_COUNT; ++n)
            icon.states[n].font_slot = n - 1; // -1 and 3 and beyond name no slot
        centre_icon_text(&icon, 320);
        right_align_icon_text(&icon, 600);
        centre_icon_text_on_screen(&icon);
        align_icon_text_on_substring(&icon, 320, substring.get());
    });
    reset_text_format_state();
    orb::gfx2d::reset_draw_list_state();
    return 0;
}
