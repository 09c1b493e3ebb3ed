/*
 * Draws the power bars of six styles, loading a style's pictures or objects when it is first
 * drawn. draw_power_bar takes the style from the control and has load_bar_style ready it. It then
 * writes pixels into the locked back surface or, on the hardware display, queues powerbar_draw
 * with the bar's size and percentage packed into one word. Software pictures stay in `pictures`,
 * while the hardware side remembers which styles hold texture references. free_bar_styles gives
 * back both kinds, and a later draw loads again.
 */
#include "frontend/power_bars.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/data_set.h"
#include "base/heap.h"
#include "base/program.h"
#include "frontend/flow.h"
#include "gfx2d/bmp.h"
#include "gfx2d/draw_lists.h"
#include "hwdisplay/match_scene.h"
#include "platform/display.h"
#include "platform/files.h"

namespace orb::frontend {
namespace {

// A macro because only adjacent string literals join at compile time; the table is its one user.
#define ORB_BAR_FOLDER "front_en\\front_end_gfx\\Powerbar_gfx\\"
// Indexed by style, then layer; nullptr means the style has no second picture. Styles that name
// the same file each load their own copy, since `pictures` is indexed the same way.
constexpr const char* BAR_FILES[BAR_STYLES][2] = {
    {ORB_BAR_FOLDER "powerbar.bmp", nullptr},
    {ORB_BAR_FOLDER "powerbar.bmp", nullptr},
    {ORB_BAR_FOLDER "pb_red.bmp", nullptr},
    {ORB_BAR_FOLDER "pb_green.bmp", nullptr},
    {ORB_BAR_FOLDER "pb_green.bmp", ORB_BAR_FOLDER "pb_red.bmp"},
    {ORB_BAR_FOLDER "pb_install_empty.bmp", ORB_BAR_FOLDER "pb_install_filled.bmp"},
};
#undef ORB_BAR_FOLDER

// A null surface marks a layer as not loaded.
BarPicture pictures[BAR_STYLES][2];

bool hardware() {
    return base::switches.hardware_mode != 0;
}

// The hardware display's bar objects: the four of the scene, the install screen's two, and the green bar
// that only the menus draw, made here while a green style is loaded.
enum HwBar : int32_t { RED, MULTI, BLACK, WHITE, INSTALL_FILLED, INSTALL_EMPTY, GREEN, NONE = -1 };
// Each style on the hardware display: the object drawn whole beneath, and the one drawn at the value.
// The plain styles fill over the black track, as the software bars fill over their empty colour.
constexpr HwBar HW_STYLES[BAR_STYLES][2] = {
    {BLACK, WHITE}, {BLACK, WHITE}, {BLACK, RED},
    {BLACK, GREEN}, {GREEN, RED},   {INSTALL_EMPTY, INSTALL_FILLED},
};
// True while the style holds one texture reference on each of its two objects.
bool hw_loaded[BAR_STYLES] = {};
// Set only when the install bars were loaded here, so powerbar_free leaves alone a pair that was
// already there.
bool install_bars_made = false;
hwdisplay::ScreenObject green_bar;

// RED to WHITE (0 to 3) index the scene's bars, and INSTALL_FILLED and INSTALL_EMPTY (4 and 5)
// become 0 and 1 of install_bars. GREEN is 6 and must be tested first, or it would pass for a
// third install bar.
hwdisplay::ScreenObject& hw_object(HwBar bar) {
    if (bar == GREEN)
        return green_bar;
    return bar >= INSTALL_FILLED ? hwdisplay::scene.install_bars[bar - INSTALL_FILLED]
                                 : hwdisplay::scene.bars[bar];
}

bool powerbar_load(int32_t style) {
    if (hw_loaded[style])
        return true;
    if (style == 5 && hwdisplay::scene.install_bars[0].instance.model == nullptr) {
        hwdisplay::load_install_bars();
        install_bars_made = true;
    }
    if ((style == 3 || style == 4) && green_bar.instance.model == nullptr) {
        // Made with its texture referenced once; each style that uses it adds its own reference below.
        hwdisplay::create_screen_object(green_bar, data_set::HW_GREEN_BAR, 4);
        // A negative handle means the texture could not be made. The style stays unmarked, so the
        // next draw comes through here again.
        if (green_bar.texture < 0) {
            hwdisplay::free_screen_object(green_bar);
            return false;
        }
    }
    // References count per style: with styles 0 and 1 both loaded, the black and white bars hold
    // two each, and powerbar_free returns two.
    for (const HwBar bar : HW_STYLES[style])
        hwdisplay::load_screen_object(hw_object(bar));
    hw_loaded[style] = true;
    return true;
}

void powerbar_free() {
    for (int32_t style = 0; style < BAR_STYLES; ++style) {
        if (!hw_loaded[style])
            continue;
        for (const HwBar bar : HW_STYLES[style])
            hwdisplay::release_screen_object_texture(hw_object(bar));
        hw_loaded[style] = false;
    }
    // The objects go only after the loop above has given back the references on them.
    if (install_bars_made)
        hwdisplay::free_install_bars();
    install_bars_made = false;
    if (green_bar.instance.model != nullptr)
        hwdisplay::free_screen_object(green_bar);
}

// The bar's size and value travel in the entry's value word: width in 12 bits, height in 8, percent above.
constexpr uint32_t pack_bar(int32_t width, int32_t height, int32_t percent) {
    // Clamping keeps one field from spilling into the next. Width 200, height 16 and 50 percent
    // give 0x032100C8: 0xC8, 0x10 above it and 0x32 on top. A width over 4095 is packed as 4095.
    return static_cast<uint32_t>(std::clamp(width, 0, 0xFFF)) |
           static_cast<uint32_t>(std::clamp(height, 0, 0xFF)) << 12 |
           static_cast<uint32_t>(std::clamp(percent, 0, 100)) << 20;
}

// Runs when the lists are drawn, so all it knows of the bar is in these four words. The masks must
// match pack_bar.
void powerbar_draw(uint32_t style, uint32_t x, uint32_t y, uint32_t value) {
    if (style >= static_cast<uint32_t>(BAR_STYLES))
        return;
    const auto width = static_cast<float>(value & 0xFFF);
    const auto height = static_cast<float>(value >> 12 & 0xFF);
    const auto percent = static_cast<float>(value >> 20 & 0x7F);
    // Screen positions are kept in 16 bits by the list.
    const auto sx = static_cast<float>(static_cast<int16_t>(x));
    // The signed cast restores positions off the left or top edge: 0xFFF6 becomes -10.
    const auto sy = static_cast<float>(static_cast<int16_t>(y));
    hwdisplay::draw_screen_object(hw_object(HW_STYLES[style][0]), sx, sy, width, height, 100.0f);
    // At zero only the object beneath is drawn.
    if (percent > 0.0f)
        hwdisplay::draw_screen_object(hw_object(HW_STYLES[style][1]), sx, sy, width, height, percent);
}

// Fills `picture` only on success; a null file counts as success and leaves it empty.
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
        // A block can be present although the size was refused, so it is freed here.
        if (pixels != nullptr)
            base::free_memory(pixels);
        return false;
    }
    platform::create_surface_kind(&picture.surface, static_cast<uint32_t>(width),
                                  static_cast<uint32_t>(height), 0);
    platform::copy_to_surface(pixels, picture.surface, static_cast<uint32_t>(width),
                              static_cast<uint32_t>(height));
    base::free_memory(pixels);
    // Points into the surface, so it is valid only until free_bar_styles releases that surface.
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
    if (hardware())
        return powerbar_load(style);
    for (int32_t layer = 0; layer < 2; ++layer) {
        BarPicture& picture = pictures[style][layer];
        // A layer that loaded stays loaded when the other fails, so a later call retries only the
        // missing one.
        if (picture.surface == nullptr && !load_picture(BAR_FILES[style][layer], picture))
            return false;
    }
    return true;
}

void free_bar_styles() {
    powerbar_free();
    for (auto& style : pictures) {
        for (BarPicture& picture : style) {
            if (picture.surface != nullptr)
                platform::release_dd_object(picture.surface);
            // Resetting the entry also drops the pixel pointer into the released surface and lets
            // the style load again.
            picture = BarPicture{};
        }
    }
}

// Software pictures only: load_bar_style leaves these entries empty on the hardware display.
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
    // Rounds down: 50 percent of 75 columns is 37.5, so 37 are filled. The clamp holds percentages
    // outside 0 to 100 to an empty or a full bar.
    const auto filled = std::clamp(static_cast<int32_t>(std::trunc(percent * 0.01 * width)), 0, width);
    for (int32_t row = 0; row < height; ++row) {
        const int32_t ty = y + row;
        if (ty < 0 || ty >= target_height)
            continue;
        uint8_t* out = target + static_cast<size_t>(ty) * static_cast<size_t>(pitch);
        // Rows below the picture's last one repeat it, as a bar may be taller than its picture.
        const uint8_t* in =
            picture.pixels + static_cast<size_t>(std::min(row, picture.height - 1)) * picture.pitch;
        for (int32_t column = 0; column < width; ++column) {
            const int32_t tx = x + column;
            // No target width is passed, so columns are cut against the pitch.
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
    // A style that is out of range or cannot be loaded draws nothing.
    if (!load_bar_style(style))
        return;
    if (hardware()) {
        // Drawn with the frame's lists, inside its scene and over the screen's effect, beneath the icons.
        gfx2d::queue_draw_callback(powerbar_draw, static_cast<uint32_t>(style), x, y, 32, HW_BAR_DEPTH,
                                   pack_bar(width, height, percent));
        // The queued callback looks up the style's objects later, so the style must stay loaded
        // until the lists are drawn.
        return;
    }
    host::Surface* back = platform::display_state.back_surface;
    int32_t pitch = 0;
    host::SurfaceDesc desc{};
    desc.size = host::SURFACE_DESC_SIZE; // the lock refuses a description of no size
    uint8_t* pixels = platform::lock_any_surface(back, &pitch, &desc);
    if (pixels == nullptr)
        return;
    const auto rows = static_cast<int32_t>(desc.height);
    // Styles 4 and 5 lay two pictures: at 50 percent and width 100, style 4 is green across all
    // 100 columns, then red over the first 50. The others draw one picture and fill the rest with
    // the empty colour.
    if (style >= 4) {
        draw_bar_rows(pixels, pitch, rows, pictures[style][0], x, y, width, height, 100, false);
        draw_bar_rows(pixels, pitch, rows, pictures[style][1], x, y, width, height, percent, false);
    } else {
        draw_bar_rows(pixels, pitch, rows, pictures[style][0], x, y, width, height, percent, true);
    }
    // Every path after a successful lock ends here, so the back surface is not left locked.
    platform::unlock_any_surface(back, pixels);
}

} // namespace orb::frontend
