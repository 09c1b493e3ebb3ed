/*
 * Keeps the shared screen_info record that describes the screen. set_screen_format has to run
 * first: it fills in the pixel layout, the fixed 640x480 geometry, both row tables and the
 * full-screen clip, and resets the draw lists. set_row_pitch then rewrites only the pitch and its
 * table, and a later format change overwrites both again.
 */
#include "gfx2d/screen.h"

#include "base/fatal.h"
#include "gfx2d/draw_lists.h"

namespace orb::gfx2d {
namespace {

constexpr uint32_t FORMAT_RGB = 0x40;
constexpr uint32_t FORMAT_PALETTE_INDEXED_8 = 0x20;

struct FormatLayout {
    uint32_t flags;
    uint32_t bit_count;
    uint32_t red_mask;
    uint32_t green_mask;
    uint32_t blue_mask;
};

// Indexed by the format code, so the order of the entries matters.
constexpr FormatLayout layouts[] = {
    {FORMAT_RGB | FORMAT_PALETTE_INDEXED_8, 8, 0, 0, 0},
    {FORMAT_RGB, 16, 0x7C00, 0x3E0, 0x1F},
    {FORMAT_RGB, 16, 0xF800, 0x7E0, 0x1F},
    {FORMAT_RGB, 16, 0x7C00, 0x3E0, 0x1F},
    {FORMAT_RGB, 24, 0xFF0000, 0xFF00, 0xFF},
    {FORMAT_RGB, 32, 0xFF0000, 0xFF00, 0xFF},
};

// The clip index is the caller's to keep in range; one outside it reads and writes nothing.
ClipRect* clip_entry(uint32_t n) {
    return n < CLIP_RECT_COUNT ? &screen_info.clip_rects[n] : nullptr;
}

} // namespace

ScreenInfo screen_info;

void reset_screen_info() {
    screen_info = ScreenInfo{};
}

int set_screen_format(uint32_t code, uint32_t /*unused*/) {
    ScreenInfo& screen = screen_info;
    screen.display_mode_index = 0;
    screen.pixel_format.size = 32;
    if (code > 5)
        base::fatal_error_detail(237, code, "Unknown screen format", 0);
    const FormatLayout& layout = layouts[code];
    screen.pixel_format.flags = layout.flags;
    screen.pixel_format.bit_count = layout.bit_count;
    // The palettised format leaves the masks as they were.
    if (code != 0) {
        screen.pixel_format.red_mask = layout.red_mask;
        screen.pixel_format.green_mask = layout.green_mask;
        screen.pixel_format.blue_mask = layout.blue_mask;
    }
    screen.height = 480;
    screen.width = 640;
    screen.row_pitch = 640;
    screen.pixel_count = 640 * 480;
    screen.centre_row = 240;
    screen.height_fixed = 480u << 16;
    screen.page_number = 2;
    screen.current_clip = {0, 640, 0, 480};
    const uint32_t bytes = layout.bit_count / 8;
    // With 16-bit pixels row 10 starts at 10 * 2 * 640 = 12800. The two tables agree until
    // set_row_pitch changes the second.
    for (uint32_t y = 0; y < screen.height; ++y) {
        screen.packed_row_table[y] = y * bytes * 640;
        screen.pitch_row_table[y] = y * bytes * 640;
    }
    reset_draw_lists();
    // Only entry 0 is set to the full screen; the other clip rectangles keep what they held.
    screen.clip_rects[0] = {0, static_cast<uint16_t>(screen.width), 0, static_cast<uint16_t>(screen.height)};
    return 1;
}

void set_row_pitch(uint32_t pitch) {
    screen_info.row_pitch = pitch;
    // The height is 0 until a format is set, so an earlier call fills no rows.
    for (uint32_t y = 0; y < screen_info.height && y < ROW_TABLE_SIZE; ++y)
        screen_info.pitch_row_table[y] = y * pitch;
}

// The product is made signed again before dividing, so negative positions survive: -10 at width
// 640 wraps, turns back into -6400 and gives -10. At width 1280, 100 becomes 200.
int32_t scale_x_to_screen(int32_t x) {
    // A 32-bit product that wraps, then a division that truncates toward zero.
    return static_cast<int32_t>(static_cast<uint32_t>(x) * screen_info.width) / 640;
}

int32_t scale_y_to_screen(int32_t y) {
    return static_cast<int32_t>(static_cast<uint32_t>(y) * screen_info.height) / 480;
}

// Each edge is cut to its low 16 bits when stored.
void set_clip_rect(uint32_t n, uint32_t top, uint32_t left, uint32_t bottom, uint32_t right) {
    if (ClipRect* clip = clip_entry(n))
        *clip = {static_cast<uint16_t>(left), static_cast<uint16_t>(right), static_cast<uint16_t>(top),
                 static_cast<uint16_t>(bottom)};
}

// With an index out of range the four outputs are left untouched, so callers should set them
// beforehand.
void get_clip_rect(uint32_t n, uint32_t* top, uint32_t* left, uint32_t* bottom, uint32_t* right) {
    const ClipRect* clip = clip_entry(n);
    if (clip == nullptr)
        return;
    *top = clip->top;
    *left = clip->left;
    *bottom = clip->bottom;
    *right = clip->right;
}

} // namespace orb::gfx2d
