// The library's small perspective view: a rectangle on the screen, horizontal and vertical view angles
// and the projection of eye-space points onto it.
#pragma once

#include <cstdint>

namespace orb::win {

struct View3D {
    int32_t originx = 0;
    int32_t originy = 0;
    int32_t halfwidth = 160;
    int32_t halfheight = 100;
    int32_t centrex = 160;
    int32_t centrey = 100;
    int32_t focalx = 0;
    int32_t focaly = 0;
    int32_t anglex = 0; // 1024ths of a turn
    int32_t angley = 0;
    int32_t aspect = 65536; // vertical to horizontal focal length, 16.16, when no vertical angle is given
    uint32_t behind = 0;    // bit 0: a point at or behind the eye was projected
};
inline constexpr int32_t VIEW_OFF_SCREEN = INT32_MIN;

View3D& view3d();
void resetview3d();
void setview3dorigin(int32_t x, int32_t y);
// Angles in 1024ths of a turn; an angle whose sine is 0 leaves the view as it was.
void setview3d(int32_t anglex, int32_t angley, int32_t width, int32_t height);
void setview3dangles(int32_t degreesx, int32_t degreesy, int32_t width, int32_t height);
void project3d(int32_t x, int32_t y, int32_t z, int32_t* screenx, int32_t* screeny);

} // namespace orb::win
