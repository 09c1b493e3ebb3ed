/*
 * Keeps one shared perspective view and maps eye-space points to screen pixels with it. The
 * setters derive the centre and focal lengths from the rectangle and view angles; project3d then
 * scales by focal length over depth and adds the centre. Focal lengths start at 0, so setview3d
 * must succeed before projections spread out from the centre.
 */
#include "win/view3d.h"

#include "cmn/cpu.h"

namespace orb::win {
namespace {

View3D view;

} // namespace

View3D& view3d() {
    return view;
}

void resetview3d() {
    view = View3D{};
}

void setview3dorigin(int32_t x, int32_t y) {
    view.originx = x;
    view.originy = y;
    view.centrex = x + view.halfwidth;
    view.centrey = y + view.halfheight;
}

void setview3d(int32_t anglex, int32_t angley, int32_t width, int32_t height) {
    const int32_t sinx = cmn::fixsin(anglex);
    const int32_t siny = cmn::fixsin(angley);
    // A view angle of nothing or of half a turn has no focal length.
    if (sinx == 0 || (angley != 0 && siny == 0))
        return;
    view.anglex = anglex;
    view.angley = angley;
    view.halfwidth = width >> 1;
    view.halfheight = height >> 1;
    view.centrex = view.originx + view.halfwidth;
    view.centrey = view.originy + view.halfheight;
    // The angle runs from the centre line to the edge, half the field of view: 128 (45 degrees)
    // with half width 160 gives about 160.
    view.focalx = static_cast<int32_t>(int64_t{cmn::fixcos(anglex)} * view.halfwidth / sinx);
    if (angley != 0) {
        view.focaly = -static_cast<int32_t>(int64_t{cmn::fixcos(angley)} * view.halfheight / siny);
    } else {
        const int64_t scaled = int64_t{view.focalx} * view.aspect;
        view.focaly = -static_cast<int32_t>((scaled + (scaled >= 0 ? 32768 : -32768)) / 65536);
        view.angley = cmn::fixatan2(view.focaly, view.halfheight);
    }
}

void setview3dangles(int32_t degreesx, int32_t degreesy, int32_t width, int32_t height) {
    setview3d(degreesx * 1024 / 360, degreesy * 1024 / 360, width, height);
}

void project3d(int32_t x, int32_t y, int32_t z, int32_t* screenx, int32_t* screeny) {
    if (z > 0) {
        *screenx = static_cast<int32_t>(int64_t{x} * view.focalx / z + view.centrex);
        *screeny = static_cast<int32_t>(int64_t{y} * view.focaly / z + view.centrey);
        return;
    }
    *screenx = *screeny = VIEW_OFF_SCREEN;
    // Later projections leave the bit set, so one test covers a batch.
    view.behind |= 1;
}

} // namespace orb::win
