// The software display's projection: points made relative to the camera and turned by its view, the
// perspective onto the page, and rotated, scaled sprites.
#pragma once

#include <cstdint>

#include "gfx2d/trig.h"
#include "match/camera_view.h"
#include "matchdisplay/spans.h"

namespace orb::matchdisplay {

// Subtracts the camera's position and turns the point by the view's yaw, then its pitch. The third
// co-ordinate of the result is the depth.
// Inline, with the projection: both run for every vertex of every model in a frame.
inline void to_camera_space(int32_t x, int32_t y, int32_t z, int32_t out[3]) {
    using namespace match;
    int32_t rx = 0;
    int32_t ry = 0;
    int32_t rz = 0;
    gfx2d::rotate_point_xz(x - camera_x, y - camera_height, z - camera_z, &rx, &ry, &rz, camera_yaw);
    gfx2d::rotate_point_yz(rx, ry, rz, &out[0], &out[1], &out[2], camera_pitch);
}

// Camera space to the page: f = z / 686 + 1, x / f + 320 and the horizon row - y / f, each rounded.
// Returns the screen y.
inline int32_t project_point(int32_t x, int32_t y, int32_t z, int32_t* out_x, int32_t* out_y) {
    const double f = static_cast<double>(z) / FOCAL_LENGTH + 1.0;
    *out_x = gfx2d::round_to_int(x / f) + CENTRE_COLUMN;
    *out_y = gfx2d::round_to_int(-y / f) + horizon_row();
    return *out_y;
}

// Draws a packed sprite turned by `angle` (16384ths of a turn) and scaled (16.16) about its hot spot,
// which lands on (x, y); mirrored left to right on request.
void draw_rotated_sprite(const uint8_t* sprite, int32_t width, int32_t height, int32_t hot_x, int32_t hot_y,
                         int32_t scale_x, int32_t scale_y, int32_t angle, uint8_t* screen, int32_t x,
                         int32_t y, bool mirrored);

} // namespace orb::matchdisplay
