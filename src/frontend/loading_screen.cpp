#include "frontend/loading_screen.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/data_set.h"
#include "base/heap.h"
#include "gfx2d/ilbm.h"
#include "gfx2d/palette.h"
#include "host/display.h"
#include "host/process.h"
#include "hwdisplay/hw_fonts.h"
#include "hwdisplay/texture_anims.h"
#include "hwdisplay/texture_table.h"
#include "platform/display.h"
#include "platform/files.h"

namespace orb::frontend {
namespace {
constexpr int32_t PAGE_WIDTH = 640;
constexpr int32_t PAGE_HEIGHT = 480;
} // namespace

void show_sw_loading_screen(const char* name) {
    host::trace("show_sw_loading_screen");
    uint32_t size = 0;
    void* file = platform::load_file(name, &size);
    uint8_t palette[768] = {};
    gfx2d::LbmSize picture;
    uint8_t* pixels = gfx2d::decode_lbm(file, size, palette, name, &picture);
    base::free_memory(file);
    const int32_t rows = std::min(picture.height, PAGE_HEIGHT);
    const auto columns = static_cast<size_t>(std::min(picture.width, PAGE_WIDTH));
    const auto row_width = static_cast<size_t>(gfx2d::lbm_row_width(picture.width));
    for (int page = 0; page < 2; ++page) {
        host::Surface* surface = platform::display_state.back_surface;
        int32_t pitch = 0;
        uint8_t* out = platform::lock_any_surface(surface, &pitch, nullptr);
        for (int32_t row = 0; row < PAGE_HEIGHT; ++row) {
            uint8_t* line = out + static_cast<ptrdiff_t>(row) * pitch;
            std::memset(line, 0, PAGE_WIDTH);
            if (row < rows)
                std::memcpy(line, pixels + static_cast<size_t>(row) * row_width, columns);
        }
        platform::unlock_any_surface(surface, out);
        if (page == 0)
            gfx2d::set_palette_range_6bit(palette, 0, gfx2d::PALETTE_SIZE);
        platform::flip_screen();
    }
    base::free_memory(pixels);
}

void show_hw_loading_screen(const char* home, const char* away) {
    host::trace("show_hw_loading_screen");
    // An effect still on its way out ends first (a few seconds at most, so a lost one cannot hold the
    // launch).
    constexpr int32_t MOST_FRAMES = 300;
    for (int32_t frame = 0; frame < MOST_FRAMES && hwdisplay::texture_anims_shown() != 0 &&
                            hwdisplay::get_texture_anim_flag() == 0;
         ++frame) {
        hwdisplay::hw_begin_scene();
        hwdisplay::draw_texture_anims();
        hwdisplay::hw_end_scene();
        platform::flip_screen();
    }
    hwdisplay::destroy_all_texture_anims();
    if (hwdisplay::texture_anim_textures_loaded() == 0)
        hwdisplay::load_texture_anim_textures();

    int32_t width = 0, height = 0;
    const std::vector<uint32_t> pixels =
        hwdisplay::read_texture_image(data_set::HW_LOADING_SCREEN, &width, &height);
    if (!pixels.empty()) {
        const int32_t slot = hwdisplay::create_texture_anim(pixels.data(), width, height, 1, 0, 1);
        if (slot >= 0)
            hwdisplay::start_texture_anim(slot, 0);
    }

    // The names straight onto the frame, whatever the menus left the queue at.
    const uint32_t queued = hwdisplay::get_hw_text_queue_mode();
    hwdisplay::set_hw_text_queue_mode(0);
    const int32_t font = hwdisplay::add_hw_font(platform::resolve_data_path(data_set::LOADING_NAMES_FONT));
    hwdisplay::set_hw_font_colour(font, data_set::LOADING_NAMES_COLOUR);
    hwdisplay::hw_begin_scene();
    hwdisplay::draw_texture_anims();
    const char* names[2] = {home != nullptr ? home : "", away != nullptr ? away : ""};
    for (int side = 0; side < 2; ++side) {
        float xy[2] = {static_cast<float>(data_set::LOADING_NAMES_X[side] -
                                          hwdisplay::get_hw_string_width(names[side], font) / 2),
                       static_cast<float>(data_set::LOADING_NAMES_Y)};
        hwdisplay::draw_hw_string_at(names[side], xy, font);
    }
    hwdisplay::draw_hw_fonts();
    hwdisplay::hw_end_scene();
    platform::flip_screen();
    if (font >= 0)
        hwdisplay::free_hw_font(font);
    hwdisplay::set_hw_text_queue_mode(queued);
}

void present_hw_loading_frames(int32_t frames) {
    for (int32_t frame = 0; frame < frames; ++frame) {
        hwdisplay::hw_begin_scene();
        hwdisplay::draw_texture_anims();
        hwdisplay::hw_end_scene();
        platform::flip_screen();
    }
}

} // namespace orb::frontend
