/*
 * Draws a rotated, scaled sprite by finding its four corners on the screen and filling the spans
 * between its edges. The corners are 16.16 screen positions shared by the later steps: they feed
 * the off-screen test, then the edge walk, which must come before the fill because it returns the
 * rows to fill. The corners' columns then choose between the plain and the clipped fill.
 */
#include "matchdisplay/sprite_list.h"

#include "gfx2d/trig.h"
#include "match/camera_view.h"
#include "matchdisplay/spans.h"

namespace orb::matchdisplay {
namespace {

int32_t wrap_angle(int32_t angle) {
    return angle & gfx2d::ANGLE_MASK;
}

// Shifting rounds towards minus infinity, so a corner half a pixel left of the screen gives -1 and
// counts as outside.
int32_t outcode(const ScreenVertex& corner) {
    const int32_t x = corner.x >> 16;
    const int32_t y = corner.y >> 16;
    int32_t code = 0;
    if (x > SCREEN_WIDTH)
        code |= 1;
    if (x < 0)
        code |= 2;
    if (y > screen_height())
        code |= 4;
    if (y < 0)
        code |= 8;
    return code;
}

int32_t tangent(int32_t angle) {
    return gfx2d::FineTangentTable[wrap_angle(angle)];
}

} // namespace

void draw_rotated_sprite(const uint8_t* sprite, int32_t width, int32_t height, int32_t hot_x, int32_t hot_y,
                         int32_t scale_x, int32_t scale_y, int32_t angle, uint8_t* screen, int32_t x,
                         int32_t y, bool mirrored) {
    angle = wrap_angle(angle);
    const int32_t s = gfx2d::FineSineTable[angle];
    const int32_t c = gfx2d::FineCosineTable[angle];
    const int32_t a = scale_x * hot_x;
    const int32_t b = scale_y * hot_y;
    const int32_t w = scale_x * width;
    const int32_t h = scale_y * height;
    using gfx2d::fixed_mul;
    ScreenVertex corners[4];
    corners[0] = {(x << 16) + fixed_mul(b, s) - fixed_mul(a, c),
                  (y << 16) - fixed_mul(b, c) - fixed_mul(a, s)};
    corners[1] = {corners[0].x + fixed_mul(w, c), corners[0].y + fixed_mul(w, s)};
    corners[2] = {corners[0].x + fixed_mul(w, c) - fixed_mul(h, s),
                  corners[0].y + fixed_mul(w, s) + fixed_mul(h, c)};
    corners[3] = {corners[0].x - fixed_mul(h, s), corners[0].y + fixed_mul(h, c)};
    // A side's bit survives only if all four corners lie beyond that side: codes 2, 2, 10, 2 leave
    // 2 and draw nothing.
    int32_t shared = 0xF;
    for (const ScreenVertex& corner : corners)
        shared &= outcode(corner);
    if (shared != 0)
        return;

    const int32_t within = angle & 4095;
    int32_t slope_small = tangent(within);
    int32_t slope_large = tangent(4096 - within);
    // The unsigned compare also sends a negative tangent to the large side.
    if (static_cast<uint32_t>(slope_small) > 65536u)
        std::swap(slope_small, slope_large);
    const RowRange rows = walk_sprite_quad_edges(corners, slope_small, slope_large);
    const SpriteMapping mapping{sprite, corners[0], scale_x, scale_y, s, c, mirrored};
    bool inside = true;
    for (const ScreenVertex& corner : corners) {
        const int32_t column = corner.x >> 16;
        if (column <= 1 || column >= 638)
            inside = false;
    }
    if (inside)
        fill_sprite_spans(mapping, screen, rows);
    else
        fill_sprite_spans_clipped(mapping, screen, rows);
}

} // namespace orb::matchdisplay
