#include "frontend/screens.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "base/data_set.h"
#include "base/fatal.h"
#include "base/heap.h"
#include "base/program.h"
#include "frontend/error_popup.h"
#include "frontend/flow.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/ilbm.h"
#include "gfx2d/palette.h"
#include "gfx2d/screen.h"
#include "gfx2d/text_blocks.h"
#include "gfx2d/tinted_boxes.h"
#include "host/headless/headless_backend.h"
#include "host/process.h"
#include "hwdisplay/hw_fonts.h"
#include "hwdisplay/render_layer.h"
#include "hwdisplay/screen_effects.h"
#include "hwdisplay/services.h"
#include "hwdisplay/texture_anims.h"
#include "hwdisplay/texture_table.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/pump.h"
#include "platform/random.h"
#include "platform/timer.h"
#include "platform/window.h"

namespace orb::frontend {

using base::quit_flag;

namespace {

constexpr int32_t ALPHA_ROWS = 16;
constexpr uint32_t ALPHA_COLOUR = 0x3F3F3EFF;
constexpr int32_t SECOND_PALETTE_FIRST = 224;
constexpr int32_t SECOND_PALETTE_ENTRIES = 32;
constexpr int32_t CLOSE_FRAMES = 5;
constexpr int32_t HALF_PALETTE = 128;
// The hardware pop-up's box: the blends the software display's five bevel tables make (the interior, then
// the top, bottom, left and right edges: the tint colour's 6-bit channels as each shade takes them, its
// alpha in 256ths), each as one translucent colour. A colour texture has four bits a channel, so each
// channel is taken to the nearest of those levels.
constexpr int32_t BOX_PARTS = 5;
constexpr uint32_t box_shade(int32_t part, uint32_t v) {
    switch (part) {
    case 1:
        return std::min<uint32_t>(v * 2, 255);
    case 2:
        return v >> 1;
    case 3:
        return std::min<uint32_t>(v + (v >> 1), 255);
    case 4:
        return v - (v >> 2);
    default:
        return v;
    }
}
constexpr uint32_t hw_popup_box_colour(int32_t part) {
    const uint32_t word = POPUP_TINT_COLOUR;
    const auto level = [](uint32_t eight_bit) { return (eight_bit + 8) / 17 * 17; };
    uint32_t colour = level((word & 0xFF) * 255 / 256) << 24;
    for (const int shift : {24, 16, 8})
        colour |= level(std::min<uint32_t>(box_shade(part, word >> shift & 0xFF), 63) * 255 / 63)
                  << (shift - 8);
    return colour;
}

// What a pop-up keeps of the screen beneath it, with its own tint request: a pop-up opened from it
// makes its own.
struct Beneath {
    gfx2d::ScreenBackgrounds backgrounds;
    host::Surface* picture_surface = nullptr;
    host::Surface* clean_surface = nullptr;
    uint8_t* alpha_table = nullptr;
    ScreenDef* popup = nullptr;
    PopupTint tint;
};
std::vector<Beneath> beneath_stack;

bool software() {
    return base::switches.hardware_mode == 0;
}

uint32_t screen_width() {
    return gfx2d::screen_info.width;
}
uint32_t screen_height() {
    return gfx2d::screen_info.height;
}

host::Surface* new_screen_surface() {
    host::Surface* surface = nullptr;
    platform::create_surface_kind(&surface, screen_width(), screen_height(), 0);
    return surface;
}

void release_surface(host::Surface*& surface) {
    if (surface != nullptr)
        platform::release_dd_object(surface);
    surface = nullptr;
}

void register_backgrounds() {
    gfx2d::ScreenBackgrounds backgrounds;
    backgrounds.picture_surface = runner.picture_surface;
    backgrounds.clean_surface = runner.clean_surface;
    if (runner.clean_surface != nullptr) {
        backgrounds.clean_pixels = platform::get_surface_pointer(runner.clean_surface);
        backgrounds.clean_pitch = platform::get_surface_width(runner.clean_surface);
    }
    backgrounds.alpha_table = runner.alpha_table;
    gfx2d::set_screen_backgrounds(backgrounds);
}

void show_background_on_both_pages() {
    host::Surface* back = platform::display_state.back_surface;
    platform::blit(runner.picture_surface, back, nullptr, nullptr);
    platform::flip_screen();
    platform::blit(runner.picture_surface, back, nullptr, nullptr);
}

// A picture of exactly the screen's size, decoded into a new tracked block with its rows packed.
uint8_t* load_screen_picture(const char* name, uint8_t* palette) {
    uint32_t size = 0;
    void* file = platform::load_file(name, &size);
    gfx2d::LbmSize picture;
    uint8_t* pixels = gfx2d::decode_lbm(file, size, palette, name, &picture);
    base::free_memory(file);
    if (picture.width != static_cast<int32_t>(screen_width()) ||
        picture.height != static_cast<int32_t>(screen_height()) ||
        gfx2d::lbm_row_width(picture.width) != picture.width) {
        base::free_memory(pixels);
        base::fatal_error_detail(231, 0, name, 0);
    }
    return pixels;
}

const char* name_for_display(const char* const* names) {
    return names[software() ? 0 : 1];
}

// At most `limit` entries from `first`; a larger file would run past the palette.
void apply_palette_file(const char* name, int32_t first, int32_t limit) {
    if (name == nullptr)
        return;
    uint32_t size = 0;
    auto* data = static_cast<uint8_t*>(platform::load_file(name, &size));
    const int32_t entries = std::min<int32_t>(static_cast<int32_t>(size / 3), limit);
    if (entries > 0)
        gfx2d::set_palette_entries(data, first, entries);
    base::free_memory(data);
}

// Rows top..bottom-1, columns left..right-1 of one screen page onto another, cut to the screen.
void copy_rectangle(const uint8_t* from, uint8_t* to, int32_t left, int32_t top, int32_t right,
                    int32_t bottom) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, static_cast<int32_t>(screen_width()));
    bottom = std::min(bottom, static_cast<int32_t>(screen_height()));
    for (int32_t y = top; y < bottom && left < right; ++y) {
        const uint32_t row = gfx2d::screen_info.packed_row_table[y];
        std::memcpy(to + row + left, from + row + left, static_cast<size_t>(right - left));
    }
}

void capture_beneath(ScreenDef* def) {
    // The picture beneath, without the pointer, on both pages, with the title of the screen beneath.
    ScreenDef* under = beneath_stack.empty() ? runner.current_full_screen : beneath_stack.back().popup;
    ScreenDef* drawn = under != nullptr ? under : def;
    const uint16_t drawn_flags = drawn->flags;
    drawn->flags &= static_cast<uint16_t>(~SCREEN_POINTER);
    for (int i = 0; i < 2; ++i) {
        draw_icons(drawn);
        gfx2d::render_draw_lists();
        platform::flip_screen();
    }
    drawn->flags = drawn_flags;
    freeze_suspended_icons();

    Beneath kept;
    kept.backgrounds = gfx2d::draw_lists.backgrounds;
    kept.picture_surface = runner.picture_surface;
    kept.clean_surface = runner.clean_surface;
    kept.alpha_table = runner.alpha_table;
    kept.popup = def;
    kept.tint = runner.tint;
    runner.tint.requested = false;
    beneath_stack.push_back(kept);

    runner.picture_surface = new_screen_surface();
    runner.clean_surface = new_screen_surface();
    runner.alpha_table = nullptr;
    platform::blit(platform::display_state.front_surface, runner.picture_surface, nullptr, nullptr);
    const PopupTint& tint = kept.tint;
    if (tint.requested) {
        uint8_t* pixels = platform::get_surface_pointer(runner.picture_surface);
        const int32_t width = tint.right - tint.left;
        const int32_t height = tint.bottom - tint.top;
        // Inside the box only the picture beneath shows through the tint: the words of the screen (drawn,
        // or stamped into its clean background) would read through the pop-up's own.
        if (kept.picture_surface != nullptr)
            copy_rectangle(platform::get_surface_pointer(kept.picture_surface), pixels, tint.left, tint.top,
                           tint.right, tint.bottom);
        if (tint.edge_width != 0)
            gfx2d::draw_tinted_box(pixels, tint.tables, tint.left, tint.top, width, height, tint.edge_width);
        else
            gfx2d::remap_rectangle(pixels, tint.tables, tint.left, tint.top, width, height);
        show_background_on_both_pages();
    }
    platform::blit(runner.picture_surface, runner.clean_surface, nullptr, nullptr);
}

void load_screen_backgrounds(ScreenDef* def) {
    runner.picture_surface = new_screen_surface();
    runner.clean_surface = new_screen_surface();
    if ((def->flags & SCREEN_BACKGROUND) == 0 || def->background_names == nullptr)
        return;
    const char* name = name_for_display(def->background_names);
    uint8_t* pixels = load_screen_picture(name, gfx2d::palette_state.palette.data());
    platform::copy_to_surface(pixels, runner.picture_surface, screen_width(), screen_height());
    platform::copy_to_surface(pixels, runner.clean_surface, screen_width(), screen_height());
    base::free_memory(pixels);
}

// The picture of the full screen on show, for the inside of a pop-up's box.
struct HwScreenPicture {
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
};
HwScreenPicture hw_screen_picture;

// The background as a full-screen effect that fades in; no picture, no effect (the page stays clear).
void load_hw_background(ScreenDef* def) {
    runner.effect_slot = -1;
    hw_screen_picture = HwScreenPicture{};
    if ((def->flags & SCREEN_BACKGROUND) == 0 || def->background_names == nullptr)
        return;
    // Kept for the inside of a pop-up's box.
    HwScreenPicture& picture = hw_screen_picture;
    picture.pixels = hwdisplay::read_texture_image(name_for_display(def->background_names), &picture.width,
                                                   &picture.height);
    if (picture.pixels.empty())
        return;
    const int32_t width = picture.width, height = picture.height;
    const int32_t choices = hwdisplay::texture_anims_shown() != 0 ? data_set::SCREEN_FADES_WHILE_STOPPING
                                                                  : data_set::SCREEN_FADES;
    const data_set::ScreenFade& fade = data_set::screen_fades[size_t(platform::random_number() % choices)];
    runner.effect_slot =
        hwdisplay::create_texture_anim(picture.pixels.data(), width, height, fade.grid, fade.fade_in, 1);
    runner.effect_grid = fade.grid;
    runner.effect_exit = fade.exit;
    if (runner.effect_slot >= 0)
        hwdisplay::start_texture_anim(runner.effect_slot, 0);
}

// A pop-up on the hardware display: the screen beneath, drawn again each frame under its box.
struct HwBeneath {
    ScreenDef* popup = nullptr;
    PopupTint tint;
    // The box as on the software display: inside it the screen's picture alone under the tint, opaque, so
    // that no word of the screen beneath reads through the pop-up's own; around it the lit and shaded
    // bevel over whatever lies there.
    hwdisplay::TextureHandle interior = -1;
    float interior_u = 1.0f, interior_v = 1.0f;
    hwdisplay::TextureHandle edges[BOX_PARTS - 1] = {-1, -1, -1, -1};
    // What the screen beneath wrote for itself on its last frame (its controllers, its values): it
    // writes nothing while the pop-up runs, so the pop-up writes it again under its box.
    std::vector<hwdisplay::HwKeptText> texts;
};
std::vector<HwBeneath> hw_beneath_stack;
// The strings the screen on top wrote this frame before its icons.
std::vector<hwdisplay::HwKeptText> frame_texts;
uint32_t hw_box_serial = 0;

// The tinted picture inside the box as a texture of whole powers of two (the device may ask for them),
// the box's part at its top left. The picture is shown at the display's size.
void make_box_interior(HwBeneath& kept) {
    const PopupTint& t = kept.tint;
    const int32_t width = t.right - t.left, height = t.bottom - t.top;
    if (width <= 0 || height <= 0)
        return;
    const auto side = [](int32_t n) { return int32_t(std::bit_ceil(uint32_t(n))); };
    const int32_t tex_w = side(width), tex_h = side(height);
    const int32_t display_w = std::max(int32_t(hwdisplay::hw_display_size.width), 1);
    const int32_t display_h = std::max(int32_t(hwdisplay::hw_display_size.height), 1);
    const HwScreenPicture& picture = hw_screen_picture;
    const uint32_t word = POPUP_TINT_COLOUR;
    const uint32_t alpha = word & 0xFF, keep = 256 - alpha;
    uint32_t tint[3];
    for (int c = 0; c < 3; ++c)
        tint[c] = (word >> (24 - 8 * c) & 0x3F) * 255 / 63 * alpha;
    std::vector<uint32_t> pixels(size_t(tex_w) * size_t(tex_h), 0xFF000000u);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const int32_t sx = int32_t(int64_t(t.left + x) * picture.width / display_w);
            const int32_t sy = int32_t(int64_t(t.top + y) * picture.height / display_h);
            uint32_t beneath = 0;
            if (sx >= 0 && sy >= 0 && sx < picture.width && sy < picture.height)
                beneath = picture.pixels[size_t(sy) * size_t(picture.width) + size_t(sx)];
            uint32_t out = 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * c;
                out |= ((tint[c] + (beneath >> shift & 0xFF) * keep) >> 8) << shift;
            }
            pixels[size_t(y) * size_t(tex_w) + size_t(x)] = out;
        }
    char name[40];
    std::snprintf(name, sizeof name, "popupbox_%u", hw_box_serial++);
    kept.interior = hwdisplay::load_texture_from_image(name, pixels.data(), tex_w, tex_h);
    kept.interior_u = float(width) / float(tex_w);
    kept.interior_v = float(height) / float(tex_h);
}

void make_popup_box(HwBeneath& kept) {
    if (!kept.tint.requested)
        return;
    make_box_interior(kept);
    if (kept.tint.edge_width > 0)
        for (int32_t part = 1; part < BOX_PARTS; ++part)
            kept.edges[part - 1] = hwdisplay::make_colour_texture(hw_popup_box_colour(part));
}

void release_popup_box(HwBeneath& kept) {
    if (kept.interior >= 0)
        hwdisplay::release_texture(kept.interior, 1);
    kept.interior = -1;
    for (hwdisplay::TextureHandle& edge : kept.edges) {
        if (edge >= 0)
            hwdisplay::release_texture(edge, 1);
        edge = -1;
    }
}

void draw_box_quad(hwdisplay::TextureHandle texture, const float (&corners)[4][2], float u, float v) {
    if (texture < 0)
        return;
    const float half_width = float(hwdisplay::hw_display_size.width / 2);
    const float half_height = float(hwdisplay::hw_display_size.height / 2);
    hwdisplay::VECTOR_3D points[4];
    for (int k = 0; k < 4; ++k)
        points[k] = {corners[k][0] - half_width, corners[k][1] - half_height, 0.0f};
    const float uv[8] = {0.0f, 0.0f, u, 0.0f, u, v, 0.0f, v};
    const uint32_t colours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    const uint32_t quad[6] = {0, 1, 3, 1, 2, 3};
    hwdisplay::select_texture(texture);
    hwdisplay::set_hw_vertex_array(4, 1, points);
    hwdisplay::set_hw_texcoord_array(4, 1, uv);
    hwdisplay::set_hw_colour_array(4, 1, colours);
    hwdisplay::draw_hw_triangles(6, quad);
}

// The pop-up's box: its interior over the words beneath, then the four bevels, lit at the top and left.
void draw_popup_box(const HwBeneath& kept) {
    if (!kept.tint.requested)
        return;
    const PopupTint& t = kept.tint;
    const float l = float(t.left), r = float(t.right), top = float(t.top), b = float(t.bottom);
    const float e = float(std::max(t.edge_width, 0));
    const int saved_alpha_blend = hwdisplay::get_alpha_blend();
    const int saved_z_buffer = hwdisplay::get_z_buffer();
    hwdisplay::push_hw_camera();
    hwdisplay::set_z_buffer(0);
    hwdisplay::set_alpha_blend(0);
    draw_box_quad(kept.interior, {{l, top}, {r, top}, {r, b}, {l, b}}, kept.interior_u, kept.interior_v);
    hwdisplay::set_alpha_blend(1);
    if (e > 0) {
        draw_box_quad(kept.edges[0], {{l - e, top - e}, {r + e, top - e}, {r, top}, {l, top}}, 1, 1);
        draw_box_quad(kept.edges[1], {{l, b}, {r, b}, {r + e, b + e}, {l - e, b + e}}, 1, 1);
        draw_box_quad(kept.edges[2], {{l - e, top - e}, {l, top}, {l, b}, {l - e, b + e}}, 1, 1);
        draw_box_quad(kept.edges[3], {{r, top}, {r + e, top - e}, {r + e, b + e}, {r, b}}, 1, 1);
    }
    hwdisplay::set_z_buffer(saved_z_buffer);
    hwdisplay::set_alpha_blend(saved_alpha_blend);
    hwdisplay::pop_hw_camera();
}

// The screen beneath the pop-up on top (the full screen, or the pop-up it was opened from), with its
// icons as they were and without the pointer, then the pop-up's box.
void draw_beneath_hw() {
    if (hw_beneath_stack.empty())
        return;
    const HwBeneath& kept = hw_beneath_stack.back();
    ScreenDef* under = hw_beneath_stack.size() >= 2 ? hw_beneath_stack[hw_beneath_stack.size() - 2].popup
                                                    : runner.current_full_screen;
    draw_frozen_icons(under);
    hwdisplay::queue_hw_texts(kept.texts);
    gfx2d::render_draw_lists();
    draw_popup_box(kept);
}

// One frame of the screen: its icons queued and drawn; on the hardware display the effects, then what
// lies beneath a pop-up, then the draw lists, in one scene.
void present_frame(ScreenDef* def) {
    if (software()) {
        draw_icons(def);
        gfx2d::render_draw_lists();
        platform::flip_screen();
        return;
    }
    // This frame's own strings go over what lies beneath a pop-up, not under its box.
    frame_texts = hwdisplay::take_hw_text_queue();
    hwdisplay::hw_begin_scene();
    hwdisplay::draw_texture_anims();
    if ((def->flags & SCREEN_POPUP) != 0)
        draw_beneath_hw();
    hwdisplay::queue_hw_texts(frame_texts);
    draw_icons(def);
    gfx2d::render_draw_lists();
    hwdisplay::hw_end_scene();
    platform::flip_screen();
}

// The screen's own frame while it fades in or out reads no key: a key latched before (the Return that
// opened it) or during the fade would act on a screen still dark or half gone, and a pop-up it opened
// would stay dark. The latches wait for the running screen.
void frame_callback_without_input(ScreenDef* def) {
    if (def->on_frame == nullptr)
        return;
    uint8_t latched[sizeof platform::key_state_table];
    std::memcpy(latched, platform::key_state_table, sizeof latched);
    std::memset(platform::key_state_table, 0, sizeof latched);
    runner.fading = true;
    def->on_frame(def);
    runner.fading = false;
    for (size_t i = 0; i < sizeof latched; ++i)
        platform::key_state_table[i] |= latched[i];
}

// Frames of the screen on top, without input, until its effect reports its end (a few seconds at most,
// so a lost effect cannot hold the menus).
void run_hw_effect(ScreenDef* def, bool exiting) {
    constexpr int32_t MOST_FRAMES = 300;
    for (int32_t frame = 0; frame < MOST_FRAMES && hwdisplay::get_texture_anim_flag() == 0; ++frame) {
        if (exiting)
            step_screen_exit(def);
        runner.steps = platform::get_frame_steps();
        frame_callback_without_input(def);
        present_frame(def);
    }
}

void build_alpha_table() {
    runner.alpha_table = static_cast<uint8_t*>(
        base::allocate_memory(ALPHA_ROWS * gfx2d::TINT_TABLE_SIZE, "Alpha lookup table"));
    for (int32_t i = 0; i < ALPHA_ROWS; ++i)
        gfx2d::make_tint_table(gfx2d::palette_state.palette.data(),
                               runner.alpha_table + i * gfx2d::TINT_TABLE_SIZE,
                               ALPHA_COLOUR + 16u * static_cast<uint32_t>(i));
}

void frame_without_input(ScreenDef* def, uint8_t level) {
    runner.steps = platform::get_frame_steps();
    frame_callback_without_input(def);
    draw_icons(def);
    gfx2d::render_draw_lists();
    gfx2d::fade_palette_step(0, gfx2d::PALETTE_SIZE, nullptr, level);
    platform::flip_screen();
}

void play_transition(ScreenDef* def) {
    if (runner.next_picture == nullptr)
        return;
    const size_t pixels = static_cast<size_t>(screen_width()) * screen_height();
    uint8_t upper[gfx2d::PALETTE_BYTES] = {};
    std::memcpy(upper + HALF_PALETTE * 3, runner.next_palette, HALF_PALETTE * 3);
    gfx2d::set_palette_range_6bit(upper, HALF_PALETTE, HALF_PALETTE);
    for (size_t i = 0; i < pixels; ++i)
        runner.next_picture[i] = static_cast<uint8_t>(runner.next_picture[i] + HALF_PALETTE);

    // The effect starts from the page on show.
    auto* current = static_cast<uint8_t*>(base::allocate_memory(pixels, "current screen"));
    int32_t pitch = 0;
    host::Surface* front = platform::display_state.front_surface;
    const uint8_t* shown = platform::lock_any_surface(front, &pitch, nullptr);
    for (uint32_t row = 0; row < screen_height(); ++row)
        std::memcpy(current + static_cast<size_t>(row) * screen_width(),
                    shown + static_cast<size_t>(row) * pitch, screen_width());
    platform::unlock_any_surface(front, const_cast<uint8_t*>(shown));
    hwdisplay::run_screen_effect(def->transition, current, runner.next_picture);
    base::free_memory(current);

    for (size_t i = 0; i < pixels; ++i)
        runner.next_picture[i] = static_cast<uint8_t>(runner.next_picture[i] - HALF_PALETTE);
    gfx2d::set_palette_range_6bit(runner.next_palette, 0, HALF_PALETTE);
    clear_next_picture();
}

} // namespace

RunnerState runner;

void reset_runner_state() {
    beneath_stack.clear();
    hw_beneath_stack.clear();
    hw_screen_picture = HwScreenPicture{};
    frame_texts.clear();
    runner = RunnerState{};
}

void open_screen(ScreenDef* def) {
    platform::pump_state.screen_dirty = 0;
    if (!software())
        hwdisplay::push_hw_camera();
    const bool popup = (def->flags & SCREEN_POPUP) != 0;
    host::trace((std::string("screen ") + (def->name != nullptr ? def->name : "")).c_str());
    if (popup) {
        suspend_screen_icons();
        if (software()) {
            capture_beneath(def);
        } else {
            HwBeneath kept;
            kept.popup = def;
            kept.tint = runner.tint;
            runner.tint.requested = false;
            make_popup_box(kept);
            kept.texts = frame_texts;
            hw_beneath_stack.push_back(kept);
            // Drawn apart from the pop-up's own icons, under its box.
            freeze_suspended_icons();
        }
        ++runner.popup_depth;
    } else {
        runner.current_full_screen = def;
    }
    set_exit_is_popup(popup);
    def->title_font_now = def->title_font_in;
    def->title_counter = 0;

    for (int32_t i = 0; i < def->item_count; ++i) {
        ScreenItem& item = def->items[i];
        void* block = base::allocate_memory(sizeof(Icon), "Transient icon copy");
        Icon* icon = new (block) Icon(*item.icon_template);
        item.live = icon;
        int32_t x = item.x;
        int32_t y = item.y;
        if ((icon->flags & ICON_SCREEN_PIXELS) == 0) {
            x = gfx2d::scale_x_to_screen(x);
            y = gfx2d::scale_y_to_screen(y);
        }
        place_icon(icon, x, y, item.key);
    }
    if (def->focus_item != nullptr && def->focus_item->live != nullptr) {
        Icon* focus = def->focus_item->live;
        icon_table.focus = focus;
        icon_table.focus_group = def->focus_item->key;
        platform::set_mouse_position((focus->x1 + focus->x2) / 2, (focus->y1 + focus->y2) / 2);
    }

    if (!popup && software())
        load_screen_backgrounds(def);
    else if (!popup)
        load_hw_background(def);
    // The software screen effects run on 8-bit pictures only.
    if (software() && def->transition != 0 && def->next_picture_names != nullptr) {
        clear_next_picture();
        runner.next_palette =
            static_cast<uint8_t*>(base::allocate_memory(gfx2d::PALETTE_BYTES, "Next screen palette"));
        runner.next_picture =
            load_screen_picture(name_for_display(def->next_picture_names), runner.next_palette);
    }
    apply_palette_file(runner.palette_file, 0, gfx2d::PALETTE_SIZE);
    apply_palette_file(runner.palette_file_32, SECOND_PALETTE_FIRST, SECOND_PALETTE_ENTRIES);
    if (software()) {
        register_backgrounds();
        show_background_on_both_pages();
    }
    if (def->on_enter != nullptr)
        def->on_enter(def);
    platform::reset_frame_steps();
    icon_table.icons_changed = 0;
    if (!popup && software() && (def->flags & SCREEN_BACKGROUND) != 0) {
        build_alpha_table();
        register_backgrounds();
    }
}

void close_screen(ScreenDef* def) {
    const bool popup = (def->flags & SCREEN_POPUP) != 0;
    for (int32_t i = 0; i < def->item_count; ++i) {
        ScreenItem& item = def->items[i];
        if (item.live == nullptr)
            continue;
        remove_icon(item.live);
        base::free_memory(item.live);
        item.live = nullptr;
    }
    if (def->on_leave != nullptr)
        def->on_leave(def);
    if (software()) {
        for (int32_t frame = 0; frame < CLOSE_FRAMES; ++frame) {
            draw_icons(def);
            gfx2d::render_draw_lists();
            platform::flip_screen();
        }
    }
    if (!popup) {
        if (!software() && runner.effect_slot >= 0) {
            hwdisplay::destroy_texture_anim(runner.effect_slot, 0);
            runner.effect_slot = -1;
        }
        hw_screen_picture = HwScreenPicture{};
        if (software()) {
            gfx2d::clear_text_blocks();
            gfx2d::release_screen_backgrounds();
            release_surface(runner.picture_surface);
            release_surface(runner.clean_surface);
            if (runner.alpha_table != nullptr)
                base::free_memory(runner.alpha_table);
            runner.alpha_table = nullptr;
        }
        gfx2d::forget_text_sprites();
        return;
    }
    if (software()) {
        release_surface(runner.picture_surface);
        release_surface(runner.clean_surface);
    }
    restore_screen_icons();
    --runner.popup_depth;
    set_exit_is_popup(runner.popup_depth > 0);
    if (!software() && !hw_beneath_stack.empty()) {
        release_popup_box(hw_beneath_stack.back());
        hw_beneath_stack.pop_back();
    }
    if (!software() || beneath_stack.empty())
        return;
    const Beneath kept = beneath_stack.back();
    beneath_stack.pop_back();
    runner.picture_surface = kept.picture_surface;
    runner.clean_surface = kept.clean_surface;
    runner.alpha_table = kept.alpha_table;
    gfx2d::set_screen_backgrounds(kept.backgrounds);
    if (kept.tint.requested) {
        ScreenDef* full = runner.current_full_screen;
        const uint16_t saved_flags = full != nullptr ? full->flags : 0;
        if (full != nullptr)
            full->flags &= static_cast<uint16_t>(~SCREEN_POINTER);
        for (int i = 0; i < 2; ++i) {
            platform::blit(runner.picture_surface, platform::display_state.back_surface, nullptr, nullptr);
            if (full != nullptr)
                draw_icons(full);
            gfx2d::render_draw_lists();
            platform::flip_screen();
        }
        if (full != nullptr)
            full->flags = saved_flags;
    }
}

void run_screen(ScreenDef* def) {
    const uint16_t saved_flags = def->flags;
    const bool popup = (def->flags & SCREEN_POPUP) != 0;
    open_screen(def);
    runner.steps = 0;
    platform::reset_frame_steps();
    runner.screen_result = 0;

    platform::poll_mouse();
    update_menu_focus(def);
    if (!popup && !software()) {
        update_icon_states(def);
        present_frame(def);
        run_hw_effect(def, false);
        icon_table.menu_bits = 0;
    } else if (!popup) {
        update_icon_states(def);
        draw_icons(def);
        gfx2d::render_draw_lists();
        platform::flip_screen();

        gfx2d::palette_state.saved_palette = gfx2d::palette_state.palette;
        for (int32_t i = 0; i < FADE_IN_LEVELS; ++i)
            frame_without_input(def, static_cast<uint8_t>(FADE_IN_FIRST + FADE_IN_STEP * i));
        gfx2d::set_palette_range_6bit(gfx2d::palette_state.palette.data(), 0, gfx2d::PALETTE_SIZE);
        // Keys pressed during the fade act once the screen runs; the first frame's bits start afresh.
        icon_table.menu_bits = 0;
    }
    if (!popup)
        host::write_screen_shot(def->name);
    // A pop-up's text and buttons are drawn by its first frame: its picture waits for that frame.
    bool shot_pending = popup;

    while (runner.screen_result == 0) {
        runner.steps = platform::get_frame_steps();
        if (def->on_frame != nullptr)
            def->on_frame(def);
        platform::poll_mouse();
        update_menu_focus(def);
        update_icon_states(def);
        if (software()) {
            draw_icons(def);
            gfx2d::render_draw_lists();
            if (platform::pump_state.screen_dirty != 0) {
                show_background_on_both_pages();
                platform::pump_state.screen_dirty = 0;
            }
            platform::flip_screen();
        } else {
            present_frame(def);
            if ((platform::key_state_table[DRIVER_KEY] & 0x80) != 0) {
                platform::key_state_table[DRIVER_KEY] = 0;
                host::trace("change_hw_driver");
                hwdisplay::change_hw_driver();
            }
        }
        if (shot_pending) {
            host::write_screen_shot(def->name);
            shot_pending = false;
        }
        if ((platform::key_state_table[ESCAPE_KEY] & 0x80) != 0) {
            platform::key_state_table[ESCAPE_KEY] = 0;
            runner.screen_result = RESULT_BACK;
            if (runner.escape_handler != nullptr)
                runner.escape_handler(def);
        }
        // The window was closed: the screen ends as if backed out of.
        if (quit_flag != 0 && runner.screen_result == 0)
            runner.screen_result = RESULT_BACK;
    }

    if (!popup && !software()) {
        start_screen_exit(def);
        def->flags &= static_cast<uint16_t>(~SCREEN_POINTER);
        // The exit fade of the background, or one plain frame.
        if (runner.effect_slot >= 0 && runner.effect_exit >= 23 && runner.effect_exit <= 25) {
            hwdisplay::restart_texture_anim(runner.effect_slot, 0, runner.effect_grid, runner.effect_exit);
            hwdisplay::start_texture_anim(runner.effect_slot, 0);
            run_hw_effect(def, true);
        } else {
            step_screen_exit(def);
            present_frame(def);
        }
    } else if (!popup) {
        start_screen_exit(def);
        def->flags &= static_cast<uint16_t>(~SCREEN_POINTER);
        gfx2d::get_palette_range_6bit(0, gfx2d::PALETTE_SIZE, gfx2d::palette_state.saved_palette.data());
        for (int32_t i = 0; i < FADE_OUT_LEVELS; ++i) {
            step_screen_exit(def);
            frame_without_input(def, static_cast<uint8_t>(FADE_OUT_FIRST - FADE_IN_STEP * i));
        }
        gfx2d::fade_palette_step(0, gfx2d::PALETTE_SIZE, nullptr, 0);
        play_transition(def);
    }
    close_screen(def);
    def->flags = saved_flags;
}

void set_popup_tint(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t edge_width,
                    const uint8_t* bevel_tables) {
    PopupTint& tint = runner.tint;
    tint.requested = true;
    tint.left = left;
    tint.top = top;
    tint.right = right;
    tint.bottom = bottom;
    tint.edge_width = edge_width;
    if (bevel_tables != nullptr)
        std::memcpy(tint.tables, bevel_tables, sizeof tint.tables);
}

void clear_next_picture() {
    if (runner.next_picture != nullptr)
        base::free_memory(runner.next_picture);
    if (runner.next_palette != nullptr)
        base::free_memory(runner.next_palette);
    runner.next_picture = nullptr;
    runner.next_palette = nullptr;
}

void set_title_text(const char* text) {
    std::snprintf(runner.title_buffer, sizeof runner.title_buffer, "%s", text != nullptr ? text : "");
}

} // namespace orb::frontend
