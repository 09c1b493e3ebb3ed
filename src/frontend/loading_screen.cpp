#include "frontend/loading_screen.h"

#include <algorithm>
#include <cstring>

#include "app/heap.h"
#include "gfx2d/ilbm.h"
#include "gfx2d/palette.h"
#include "host/display.h"
#include "host/process.h"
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
    app::free_memory(file);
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
    app::free_memory(pixels);
}

} // namespace orb::frontend
