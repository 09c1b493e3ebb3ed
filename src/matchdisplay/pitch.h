// The ground in software: the textured grass inside and around the oval, the white markings with soft
// edges (boundary, goal-end arcs, centre circle, goal and centre squares), pictures laid on the ground
// and the set-play rings. Everything lies on the ground plane in display units, is seen through the
// view globals and is painted straight into the locked 640-wide page.
#pragma once

#include <cstdint>

#include "matchdisplay/pitch_conics.h"

namespace orb::matchdisplay {

// A point on the ground (y is the height, 0 for the ground).
struct GroundPoint {
    int32_t x;
    int32_t y;
    int32_t z;
};

inline constexpr int32_t GROUND_POLYGON_POINTS = 16;
// The oval the textured ground covers, made by scale_ground_polygon.
extern GroundPoint ground_polygon[GROUND_POLYGON_POINTS];

// Builds the ground polygon from the unit oval, x scaled by one factor and z by the other.
void scale_ground_polygon(double z_factor, double x_factor);

// Pitch texture inside the ground ellipse, ground texture beyond it; 128 x 128 texels each.
void draw_pitch_ground(uint8_t* screen, const uint8_t* pitch_texture, const uint8_t* ground_texture);
void draw_pitch_markings(uint8_t* screen);
// A flat quad in the straight-line colour, with soft edges when `soft` is 1.
void draw_ground_quad(uint8_t* screen, const GroundPoint corners[4], int32_t soft);

// Flags of draw_ground_decal.
inline constexpr int32_t DECAL_ZERO_TRANSPARENT = 2;
inline constexpr int32_t DECAL_MIRROR_X = 4;
inline constexpr int32_t DECAL_MIRROR_Z = 8;
// A picture on a ground rectangle: corner 0 to corner 1 runs along x, corner 1 to corner 2 along z.
void draw_ground_decal(const GroundPoint corners[4], const uint8_t* pixels, int32_t width, int32_t height,
                       uint8_t* screen, int32_t flags);

// The soft edge of a curved marking: each stair of the table's side steps through the line-to-grass
// ramp, from the grass end on side 0 and from the line end on side 1; a one-pixel stair takes the
// shade next to the line.
void draw_edge_runs(uint8_t* screen, const EdgeRunTable& table, int32_t count, int32_t side);

// A ring 12 units wide on the ground about (x, z): half-axes a and b, tilt and turn (radians).
void draw_pitch_ring(uint8_t* screen, double x, double z, double a, double b, double tilt, double turn,
                     uint8_t colour, int32_t soft);

} // namespace orb::matchdisplay
