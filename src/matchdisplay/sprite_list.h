// The software display's projection: points made relative to the camera and turned by its view, the
// perspective onto the page, and rotated, scaled sprites.
#pragma once

#include <cstdint>

namespace orb::matchdisplay {

// Subtracts the camera's position and turns the point by the view's yaw, then its pitch. The third
// co-ordinate of the result is the depth.
void to_camera_space(int32_t x, int32_t y, int32_t z, int32_t out[3]);

// Camera space to the page: f = z / 686 + 1, x / f + 320 and the horizon row - y / f, each rounded.
// Returns the screen y.
int32_t project_point(int32_t x, int32_t y, int32_t z, int32_t* out_x, int32_t* out_y);

// Draws a packed sprite turned by `angle` (16384ths of a turn) and scaled (16.16) about its hot spot,
// which lands on (x, y); mirrored left to right on request.
void draw_rotated_sprite(const uint8_t* sprite, int32_t width, int32_t height, int32_t hot_x, int32_t hot_y,
                         int32_t scale_x, int32_t scale_y, int32_t angle, uint8_t* screen, int32_t x,
                         int32_t y, bool mirrored);

} // namespace orb::matchdisplay
