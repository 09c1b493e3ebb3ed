#include "matchdisplay/ground_shapes.h"

#include <algorithm>
#include <cmath>

#include "gfx2d/trig.h"
#include "match/camera_view.h"
#include "matchdisplay/spans.h"
#include "matchdisplay/sprite_list.h"

namespace orb::matchdisplay {
namespace {

enum class TexelRule { Blend, Opaque, OpaqueBlend };

// Far larger than the page; keeps the ellipse's decision terms well inside 64 bits.
constexpr int32_t MAX_RADIUS = 16384;

// Half widths of the ellipse's rows, by distance from the centre row.
int32_t half_width[MAX_RADIUS + 1];

// Each row's half width is the ellipse's, rounded: the largest i whose midpoint i - 1/2 lies inside,
// (2i - 1)^2 ry^2 <= 4 rx^2 (ry^2 - j^2). Widths only grow towards the centre row, so one walk upwards
// from the top row settles every row with integer terms.
void scan_ellipse(int64_t rx, int64_t ry) {
    const int64_t rx2 = rx * rx;
    const int64_t ry2 = ry * ry;
    int64_t i = 0;
    for (int64_t j = ry; j >= 0; --j) {
        const int64_t limit = 4 * rx2 * (ry2 - j * j);
        while ((2 * i + 1) * (2 * i + 1) * ry2 <= limit)
            ++i;
        half_width[j] = static_cast<int32_t>(i);
    }
}

// One row of an ellipse; the rule is chosen once a row, not once a pixel.
template <TexelRule rule>
void put_texels(uint8_t* out, int32_t count, const uint8_t* texels, int32_t width, int64_t u, int64_t du,
                const uint8_t* blend) {
    for (int32_t i = 0; i < count; ++i, ++out, u += du) {
        const uint8_t texel = texels[std::min<int64_t>(u >> 16, width - 1)];
        if constexpr (rule == TexelRule::Blend)
            *out = blend[texel * 256 + *out];
        else if (texel != 0)
            *out = rule == TexelRule::Opaque ? texel : blend[texel * 256 + *out];
    }
}

void draw_ellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry, uint8_t* screen, const uint8_t* picture,
                  int32_t width, int32_t height, const uint8_t* blend, TexelRule rule) {
    const int32_t page_height = screen_height();
    if (rx <= 0 || ry <= 0 || width <= 0 || height <= 0 || picture == nullptr)
        return;
    if (cx - rx > SCREEN_WIDTH || cx + rx < 0 || cy + ry < 0 || cy - ry > page_height)
        return;
    rx = std::min(rx, MAX_RADIUS);
    ry = std::min(ry, MAX_RADIUS);
    scan_ellipse(rx, ry);
    const int32_t centre_half = std::max(rx, half_width[0]);
    const int32_t top = cy - ry;
    const int32_t first = std::max(top, 0);
    const int32_t last = std::min(cy + ry, std::min(page_height, SPAN_TABLE_ROWS) - 1);
    // Rows off the page are neither stored nor drawn.
    for (int32_t row = first; row <= last; ++row) {
        const int32_t half = row == cy ? centre_half : half_width[std::abs(row - cy)];
        span_table.ends[row][0] = static_cast<int16_t>(std::clamp(cx - half, INT16_MIN + 0, INT16_MAX + 0));
        span_table.ends[row][1] = static_cast<int16_t>(std::clamp(cx + half, INT16_MIN + 0, INT16_MAX + 0));
    }
    const int64_t du = static_cast<int64_t>(width) * 65536 / (2 * rx);
    const int64_t dv = static_cast<int64_t>(height) * 65536 / (2 * ry);
    const int32_t left_edge = cx - rx;
    for (int32_t row = first; row <= last; ++row) {
        const int32_t left = std::max<int32_t>(span_table.ends[row][0], 0);
        const int32_t right = std::min<int32_t>(span_table.ends[row][1], SCREEN_WIDTH - 1);
        if (left > right)
            continue;
        // The bottom row and the right-most pixel would reach one texel past the picture.
        const int64_t texel_row = std::min<int64_t>((row - top) * dv >> 16, height - 1);
        const uint8_t* texels = picture + texel_row * width;
        uint8_t* out = page_row(screen, row) + left;
        const int64_t u = (left - left_edge) * du;
        const int32_t count = right - left + 1;
        switch (rule) {
        case TexelRule::Blend:
            put_texels<TexelRule::Blend>(out, count, texels, width, u, du, blend);
            break;
        case TexelRule::Opaque:
            put_texels<TexelRule::Opaque>(out, count, texels, width, u, du, blend);
            break;
        case TexelRule::OpaqueBlend:
            put_texels<TexelRule::OpaqueBlend>(out, count, texels, width, u, du, blend);
            break;
        }
    }
}

void draw_world_shape(int32_t x, int32_t y, int32_t z, int32_t radius, uint8_t* screen,
                      const uint8_t* picture, int32_t width, int32_t height, const uint8_t* blend,
                      TexelRule rule) {
    int32_t point[3];
    to_camera_space(x, y, z, point);
    if (point[2] < 0)
        return;
    int32_t cx = 0;
    int32_t cy = 0;
    project_point(point[0], point[1], point[2], &cx, &cy);
    const auto scale = static_cast<int64_t>(686.0 / (686.0 + point[2]) * 65536.0);
    const int64_t rx = std::min<int64_t>((scale * radius + 32768) >> 16, MAX_RADIUS);
    // Foreshortened by the angle between the ray to the point and the ground.
    const double across =
        std::sqrt(static_cast<double>(point[0]) * point[0] + static_cast<double>(point[2]) * point[2]);
    const double elevation = std::atan2(static_cast<double>(point[1]), across);
    const double pitch = match::camera_pitch * gfx2d::RADIANS_PER_STEP;
    int32_t ry = gfx2d::round_to_int(static_cast<double>(rx) * std::sin(pitch - elevation));
    if (ry <= 1)
        ry += 1;
    ry = std::max(ry, 1);
    draw_ellipse(cx, cy, static_cast<int32_t>(rx), ry, screen, picture, width, height, blend, rule);
}

} // namespace

void draw_world_shape_a(int32_t x, int32_t y, int32_t z, int32_t radius, uint8_t* screen,
                        const uint8_t* picture, int32_t width, int32_t height, const uint8_t* blend) {
    draw_world_shape(x, y, z, radius, screen, picture, width, height, blend, TexelRule::Blend);
}

void draw_world_shape_b(int32_t x, int32_t y, int32_t z, int32_t radius, uint8_t* screen,
                        const uint8_t* picture, int32_t width, int32_t height, const uint8_t* blend) {
    draw_world_shape(x, y, z, radius, screen, picture, width, height, blend, TexelRule::Opaque);
}

void draw_world_shape_c(int32_t x, int32_t y, int32_t z, int32_t radius, uint8_t* screen,
                        const uint8_t* picture, int32_t width, int32_t height, const uint8_t* blend) {
    draw_world_shape(x, y, z, radius, screen, picture, width, height, blend, TexelRule::OpaqueBlend);
}

void scan_circle_spans(int32_t centre_x, int32_t centre_y, int32_t radius_x, int32_t radius_y,
                       uint8_t* screen, const uint8_t* picture, int32_t width, int32_t height,
                       const uint8_t* blend) {
    draw_ellipse(centre_x, centre_y, radius_x, radius_y, screen, picture, width, height, blend,
                 TexelRule::Blend);
}

} // namespace orb::matchdisplay
