// The ground-conic projector: an ellipse lying on the ground becomes the conic the current view makes of
// it on the page, traced pixel by pixel with a midpoint conic tracer; every row it covers gets its left
// and right x in the working span table, and the stair steps of the outline are kept as edge runs for
// the soft edges of the markings. One static set of tables: not re-entrant.
#pragma once

#include <cstdint>

#include "matchdisplay/spans.h"

namespace orb::matchdisplay {

// Flags of project_ground_conic.
inline constexpr int32_t CONIC_CLOSED = 0x01; // the walker's own: trace the whole closed conic
inline constexpr int32_t CONIC_INNER = 0x02;  // inner outline of a ring
inline constexpr int32_t CONIC_OUTER = 0x04;  // outer outline of a ring (coefficients are kept)
// A circle about the +x goal: its spans are the whole circle's, its stairs only those inside the oval.
inline constexpr int32_t CONIC_PLUS_GOAL = 0x08;
inline constexpr int32_t CONIC_MINUS_GOAL = 0x10; // the same about the -x goal
inline constexpr int32_t CONIC_GROUND = 0x20;     // the ground's ellipse
inline constexpr int32_t CONIC_AT_POINT = 0x80;   // centred on the world point given in first, last

// The oval the goal-end arcs are cut to, and the goals' distance from the centre.
inline constexpr double OVAL_HALF_LENGTH = 9600.0;
inline constexpr double OVAL_HALF_WIDTH = 6400.0;

// One stair of the traced outline: where it starts and its length along x or y (signed).
struct EdgeRun {
    int32_t x;
    int32_t row;
    int32_t run_x;
    int32_t run_y;
};
inline constexpr int32_t EDGE_RUN_CAPACITY = 1024;
struct EdgeRunTable {
    EdgeRun runs[EDGE_RUN_CAPACITY][2]; // [entry][side]
};
extern EdgeRunTable edge_runs;

// Per row: bit 0 when this call wrote the row's x min, bit 1 its x max.
extern int32_t span_row_state[SPAN_TABLE_ROWS];

// A*u^2 + B*u*v + C*v^2 + D*u + E*v + F with u = x - 320 and v = y - horizon; negative inside.
struct Conic {
    double a, b, c, d, e, f;
    double at(double x, double y) const;
};
// The coefficients of the last call with CONIC_OUTER.
extern Conic saved_conic;

struct EdgeCrossing {
    double root1;
    double root2;
    int32_t edge;
    uint8_t toggle;
    uint8_t roots;
    uint8_t outside1;
    uint8_t outside2;
};

// Non-zero when rows were written: *first < *last then hold the rows, *runs0 and *runs1 the edge runs
// of each side. With CONIC_AT_POINT, *first and *last bring the centre's world x and z.
int32_t project_ground_conic(int32_t selector, double a, double b, double tilt, double turn, int32_t* first,
                             int32_t* last, int32_t* runs0, int32_t* runs1, int32_t flags);

// True when the last call found the whole page inside its ellipse (it then writes no row).
bool conic_covers_page();

// The roots of the conic along a row (x values) or a column (rows), in page co-ordinates.
int32_t solve_conic_row(EdgeCrossing& crossing, int32_t row, int32_t index, const Conic& conic);
int32_t solve_conic_column(EdgeCrossing& crossing, int32_t column, int32_t index, const Conic& conic);
// 1 when the ground under the page point lies in front of the eye, or the ray runs level with it.
int32_t ground_point_in_front(double x, double y);
// 1..8 by the gradient's direction, 0 for no gradient.
int32_t gradient_octant(double gx, double gy);

} // namespace orb::matchdisplay
