#include "frontend/power_bars.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/heap.h"
#include "frontend/flow.h"
#include "gfx2d/bmp.h"
#include "platform/display.h"
#include "platform/files.h"

namespace orb::frontend {
namespace {

#define ORB_BAR_FOLDER "front_en\\front_end_gfx\\Powerbar_gfx\\"
constexpr const char* BAR_FILES[BAR_STYLES][2] = {
    {ORB_BAR_FOLDER "powerbar.bmp", nullptr},
    {ORB_BAR_FOLDER "powerbar.bmp", nullptr},
    {ORB_BAR_FOLDER "pb_red.bmp", nullptr},
    {ORB_BAR_FOLDER "pb_green.bmp", nullptr},
    {ORB_BAR_FOLDER "pb_green.bmp", ORB_BAR_FOLDER "pb_red.bmp"},
    {ORB_BAR_FOLDER "pb_install_empty.bmp", ORB_BAR_FOLDER "pb_install_filled.bmp"},
};
#undef ORB_BAR_FOLDER

BarPicture pictures[BAR_STYLES][2];

bool load_picture(const char* file, BarPicture& picture) {
    if (file == nullptr)
        return true;
    if (platform::file_exists(file) == 0)
        return false;
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    if (gfx2d::load_bmp_sprite(file, &pixels, &width, &height) == 0 || pixels == nullptr || width <= 0 ||
        height <= 0) {
        if (pixels != nullptr)
            app::free_memory(pixels);
        return false;
    }
    platform::create_surface_kind(&picture.surface, static_cast<uint32_t>(width),
                                  static_cast<uint32_t>(height), 0);
    platform::copy_to_surface(pixels, picture.surface, static_cast<uint32_t>(width),
                              static_cast<uint32_t>(height));
    app::free_memory(pixels);
    picture.pixels = platform::get_surface_pointer(picture.surface);
    picture.width = width;
    picture.height = height;
    picture.pitch = static_cast<int32_t>(platform::get_surface_width(picture.surface));
    return true;
}

} // namespace

const char* bar_picture_file(int32_t style, int32_t layer) {
    if (style < 0 || style >= BAR_STYLES || layer < 0 || layer > 1)
        return nullptr;
    return BAR_FILES[style][layer];
}

bool load_bar_style(int32_t style) {
    if (style < 0 || style >= BAR_STYLES)
        return false;
    for (int32_t layer = 0; layer < 2; ++layer) {
        BarPicture& picture = pictures[style][layer];
        if (picture.surface == nullptr && !load_picture(BAR_FILES[style][layer], picture))
            return false;
    }
    return true;
}

void free_bar_styles() {
    for (auto& style : pictures) {
        for (BarPicture& picture : style) {
            if (picture.surface != nullptr)
                platform::release_dd_object(picture.surface);
            picture = BarPicture{};
        }
    }
}

const BarPicture* bar_picture(int32_t style, int32_t layer) {
    if (style < 0 || style >= BAR_STYLES || layer < 0 || layer > 1 ||
        pictures[style][layer].surface == nullptr)
        return nullptr;
    return &pictures[style][layer];
}

void draw_bar_rows(uint8_t* target, int32_t pitch, int32_t target_height, const BarPicture& picture,
                   int32_t x, int32_t y, int32_t width, int32_t height, int32_t percent, bool fill_rest) {
    if (picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0 || width <= 0)
        return;
    const auto filled = std::clamp(static_cast<int32_t>(std::trunc(percent * 0.01 * width)), 0, width);
    for (int32_t row = 0; row < height; ++row) {
        const int32_t ty = y + row;
        if (ty < 0 || ty >= target_height)
            continue;
        uint8_t* out = target + static_cast<size_t>(ty) * static_cast<size_t>(pitch);
        const uint8_t* in =
            picture.pixels + static_cast<size_t>(std::min(row, picture.height - 1)) * picture.pitch;
        for (int32_t column = 0; column < width; ++column) {
            const int32_t tx = x + column;
            if (tx < 0 || tx >= pitch)
                continue;
            if (column < filled) {
                const uint8_t pixel = in[std::min(column, picture.width - 1)];
                if (pixel != 0)
                    out[tx] = pixel;
            } else if (fill_rest) {
                out[tx] = BAR_EMPTY_COLOUR;
            }
        }
    }
}

void draw_power_bar(A_CONTROL* control, int32_t x, int32_t y, int32_t width, int32_t height,
                    int32_t percent) {
    auto* data = control_data<A_SLIDER_CONTROL>(control);
    const int32_t style = data != nullptr ? data->fields.bar_style : 0;
    if (!load_bar_style(style))
        return;
    host::Surface* back = platform::display_state.back_surface;
    int32_t pitch = 0;
    host::SurfaceDesc desc{};
    desc.size = host::SURFACE_DESC_SIZE; // the lock refuses a description of no size
    uint8_t* pixels = platform::lock_any_surface(back, &pitch, &desc);
    if (pixels == nullptr)
        return;
    const auto rows = static_cast<int32_t>(desc.height);
    if (style >= 4) {
        draw_bar_rows(pixels, pitch, rows, pictures[style][0], x, y, width, height, 100, false);
        draw_bar_rows(pixels, pitch, rows, pictures[style][1], x, y, width, height, percent, false);
    } else {
        draw_bar_rows(pixels, pitch, rows, pictures[style][0], x, y, width, height, percent, true);
    }
    platform::unlock_any_surface(back, pixels);
}

} // namespace orb::frontend
