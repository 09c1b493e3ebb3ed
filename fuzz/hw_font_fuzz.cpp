// Hardware fonts: a description file of any bytes is loaded (or refused), measured, drawn with the
// inline codes, queued and flushed, then freed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "hwdisplay/hw_display.h"
#include "hwdisplay/hw_fonts.h"

using namespace orb::hwdisplay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = orbfuzz::set_up();
    const std::string name =
        orbfuzz::write_file("font.tff", std::string_view(reinterpret_cast<const char*>(data), size));
    (void)root;
    hw_display_size = {640, 480};
    orbfuzz::refused_or_done([&] {
        const int32_t capacities[HW_FONT_PAGES] = {1, 2, 3, 1, 1, 1, 1, 1};
        const int32_t font = add_hw_font(name.c_str(), size % 2 == 0 ? capacities : nullptr);
        // The codes keep their operands; the padding keeps every walk inside the buffer.
        const char text[] = "Kick\x02\x40\x01 it\r\nlong \x01\x00way\x03\x10\x00!\xc8\x7f\0\0\0";
        get_hw_string_width(text, font);
        get_hw_string_height(text, font);
        for (int c = 0; c < 256; c += 7)
            get_hw_glyph_width(c, font);
        float xy[2] = {100, 50};
        draw_hw_string_at(text, xy, 1, font);
        set_hw_text_queue_mode(1);
        for (int i = 0; i < HW_TEXT_QUEUE + 3; ++i)
            draw_hw_string_at(text, xy, font);
        draw_hw_fonts();
        set_hw_text_queue_mode(0);
        draw_hw_fonts();
        free_hw_font(font);
    });
    reset_hw_fonts();
    return 0;
}
