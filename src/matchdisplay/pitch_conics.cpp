#include "matchdisplay/pitch_conics.h"

#include <algorithm>
#include <cmath>

#include "gfx2d/trig.h"
#include "match/camera_view.h"

namespace orb::matchdisplay {

EdgeRunTable edge_runs;
int32_t span_row_state[SPAN_TABLE_ROWS];
Conic saved_conic;

namespace {

constexpr int32_t LAST_COLUMN = SCREEN_WIDTH - 1;
constexpr uint8_t MIN_INSIDE = 4; // the row's x min came from a pixel inside the conic
constexpr uint8_t MAX_INSIDE = 8;

struct Step {
    int32_t dx;
    int32_t dy;
};
// Per octant 1..8: the step taken along the outline, and the diagonal one.
constexpr Step STRAIGHT_STEP[9] = {{0, 0},  {1, 0},  {0, 1},  {0, 1}, {-1, 0},
                                   {-1, 0}, {0, -1}, {0, -1}, {1, 0}};
constexpr Step DIAGONAL_STEP[9] = {{0, 0},   {1, 1},   {1, 1},  {-1, 1}, {-1, 1},
                                   {-1, -1}, {-1, -1}, {1, -1}, {1, -1}};

bool runs_along_x(int32_t octant) {
    return octant == 1 || octant == 4 || octant == 5 || octant == 8;
}

// The view the call projects through, and what the walk keeps.
struct ConicCall {
    double sy, cy, sp, cp; // yaw sine and cosine; sine of the negated pitch, cosine of the pitch
    double camera[3];      // x, height, z
    double focal;
    double horizon;
    int32_t height; // rows of the page (and of the tables)
    int32_t row_limit;
    int32_t first;
    int32_t last;
    int32_t runs[2];
    int32_t flags;
    bool arc;
    double arc_end_x; // world x where the arc meets the oval; the arc lies on the ground's side of it
    bool covers_page;
    Conic conic;
};
ConicCall call;
uint8_t inside_bits[SPAN_TABLE_ROWS];

// Everything that turns into an integer is held well inside the 32-bit range first.
int32_t to_int(double value) {
    if (!std::isfinite(value))
        return value > 0 ? 1 << 20 : -(1 << 20);
    return gfx2d::round_to_int(std::clamp(value, -1048576.0, 1048576.0));
}

void to_camera(double x, double height, double z, double out[3]) {
    const double dx = x - call.camera[0];
    const double dh = height - call.camera[1];
    const double dz = z - call.camera[2];
    const double x1 = call.cy * dx - call.sy * dz;
    const double z1 = call.sy * dx + call.cy * dz;
    out[0] = x1;
    out[1] = call.cp * dh - call.sp * z1;
    out[2] = call.cp * z1 + call.sp * dh;
}

// The world x and z of the ground under a page point; false when the ray misses the ground in front.
bool ground_under(double x, double y, double* wx, double* wz) {
    const double d[3] = {x - CENTRE_COLUMN, call.horizon - y, call.focal};
    const double along = call.cp * d[1] + call.sp * d[2];
    if (along == 0)
        return false;
    const double t = (call.focal * call.sp - call.camera[1]) / along;
    if (!(t > 0) || !std::isfinite(t))
        return false;
    const double p[3] = {t * d[0], t * d[1], t * d[2] - call.focal};
    const double z1 = -call.sp * p[1] + call.cp * p[2];
    *wx = call.camera[0] + call.cy * p[0] + call.sy * z1;
    *wz = call.camera[2] - call.sy * p[0] + call.cy * z1;
    return true;
}

// Whether a page point of a goal-end circle lies on its arc: between the two points where the circle
// meets the oval, on the ground's side.
bool on_goal_arc(double x, double y) {
    double wx = 0;
    double wz = 0;
    if (!ground_under(x, y, &wx, &wz))
        return false;
    return (call.flags & CONIC_PLUS_GOAL) != 0 ? wx <= call.arc_end_x : wx >= call.arc_end_x;
}

// The world x where a circle of radius r about the -x goal meets the oval (the +x goal's is its negation);
// false when they do not meet.
bool goal_arc_end(double r, double* x) {
    *x = (2 * std::sqrt(1677721600000000.0 + 51200000.0 * r * r) - 184320000.0) * 9600.0 / 102400000.0;
    const double z_squared = 1 - *x * *x / 92160000.0;
    return std::isfinite(*x) && z_squared >= 0;
}

void gradient(const Conic& c, double x, double y, double* gx, double* gy) {
    const double u = x - CENTRE_COLUMN;
    const double v = y - call.horizon;
    *gx = 2 * c.a * u + c.b * v + c.d;
    *gy = c.b * u + 2 * c.c * v + c.e;
}

void reach_row(int32_t row) {
    call.first = std::min(call.first, row);
    call.last = std::max(call.last, row);
}

// A row end from the tracer: of the pixels a row's side is given, the one furthest out that still lies
// inside the conic is kept, so that a long stair still gives the row's own end.
void write_end(int32_t x, int32_t row, int32_t side, bool inside) {
    if (row < 0 || row >= call.height)
        return;
    reach_row(row);
    const int32_t bit = 1 << side;
    const uint8_t inside_bit = side == 0 ? MIN_INSIDE : MAX_INSIDE;
    const auto end = static_cast<int16_t>(std::clamp(x, 0, LAST_COLUMN));
    int16_t& slot = span_table.ends[row][side];
    const bool further = side == 0 ? end < slot : end > slot;
    const bool nearer = side == 0 ? end > slot : end < slot;
    if (inside) {
        if ((inside_bits[row] & inside_bit) == 0 || further)
            slot = end;
        inside_bits[row] |= inside_bit;
    } else if ((span_row_state[row] & bit) == 0 || ((inside_bits[row] & inside_bit) == 0 && nearer)) {
        slot = end;
    }
    span_row_state[row] |= bit;
    span_table.side[row] = 1;
}

void record_edge_run(int32_t x1, int32_t y1, int32_t side, int32_t x2, int32_t y2, int32_t dx, int32_t dy) {
    const int32_t bottom = std::min(call.height, 480) - 1;
    x1 = std::clamp(x1, 0, LAST_COLUMN);
    x2 = std::clamp(x2, 0, LAST_COLUMN);
    y1 = std::clamp(y1, 0, bottom);
    y2 = std::clamp(y2, 0, bottom);
    int32_t& count = call.runs[side];
    if (count >= EDGE_RUN_CAPACITY)
        return;
    edge_runs.runs[count][side] = {x2, y2, x1 - x2 + dx, y1 - y2 + dy};
    ++count;
}

int32_t run_side(int32_t octant) {
    const bool odd = (octant & 1) != 0;
    if ((call.flags & CONIC_OUTER) != 0 && odd)
        return 1;
    if ((call.flags & CONIC_INNER) != 0 && !odd)
        return 1;
    return 0;
}

bool in_window(int32_t x, int32_t y) {
    return x >= 0 && x <= LAST_COLUMN && y >= 0 && y <= call.row_limit;
}

// Writes one outline pixel's row end. A goal-end arc keeps its whole circle in the spans (the fill cuts
// them to the oval's) but its stairs only inside the oval: false when the pixel's stair is left out.
bool put_pixel(int32_t x, int32_t y, int32_t octant, double value) {
    write_end(x, y, octant <= 4 ? 1 : 0, value <= 0);
    return !call.arc || on_goal_arc(x, y);
}

// The stair from (run_x, run_y) to (x, y) inclusive, recorded where it ends without a diagonal step:
// at a change of octant or at the window's edge.
void flush_run(int32_t x, int32_t y, int32_t run_x, int32_t run_y, int32_t octant, bool open) {
    if (!open || octant < 1 || octant > 8)
        return;
    const Step straight = STRAIGHT_STEP[octant];
    const bool along_x = runs_along_x(octant);
    record_edge_run(x, y, run_side(octant), run_x, run_y, along_x ? straight.dx : 0,
                    along_x ? 0 : straight.dy);
}

// Follows the outline from (x, y) in the direction that keeps the outside on the left of the page,
// one pixel a step, choosing between each octant's two steps by the conic's sign at their midpoint.
// Stops where it would leave the window, after a closed lap, or after a few page perimeters.
void trace_conic_arc(int32_t x, int32_t y, bool closed) {
    const Conic& c = call.conic;
    const int32_t cap = 4 * 2 * (SCREEN_WIDTH + call.height);
    const int32_t start_x = x;
    const int32_t start_y = y;
    double gx = 0;
    double gy = 0;
    gradient(c, x, y, &gx, &gy);
    int32_t octant = gradient_octant(gx, gy);
    bool run_open = put_pixel(x, y, octant, c.at(x, y));
    int32_t run_x = x;
    int32_t run_y = y;
    int32_t run_octant = octant;
    bool left_half = false;
    for (int32_t steps = 0; steps < cap; ++steps) {
        gradient(c, x, y, &gx, &gy);
        octant = gradient_octant(gx, gy);
        if (octant == 0)
            break;
        if (closed) {
            if (octant >= 5 && octant <= 7)
                left_half = true;
            else if (left_half && octant <= 4) {
                // Round to the top again. The turn of the pixels' gradient can come a row early on a
                // tilted outline: climb on to the start's row first, then the last stair ends.
                if (y <= start_y || x > start_x + 1) {
                    flush_run(x, y, run_x, run_y, run_octant, run_open);
                    break;
                }
                octant = 8;
            }
        }
        if (octant != run_octant) {
            flush_run(x, y, run_x, run_y, run_octant, run_open);
            run_x = x;
            run_y = y;
            run_octant = octant;
        }
        const Step straight = STRAIGHT_STEP[octant];
        const Step diagonal = DIAGONAL_STEP[octant];
        const double f1 = c.at(x + straight.dx, y + straight.dy);
        const double f2 = c.at(x + diagonal.dx, y + diagonal.dy);
        const double mid = c.at(x + (straight.dx + diagonal.dx) * 0.5, y + (straight.dy + diagonal.dy) * 0.5);
        // The outline passes between the midpoint and the candidate on the other side of it.
        const bool take_diagonal = mid > 0 ? f2 < f1 : f2 >= f1;
        const Step step = take_diagonal ? diagonal : straight;
        const int32_t nx = x + step.dx;
        const int32_t ny = y + step.dy;
        if (!in_window(nx, ny)) {
            flush_run(x, y, run_x, run_y, octant, run_open);
            break;
        }
        if (take_diagonal && run_open) {
            const bool along_x = runs_along_x(octant);
            record_edge_run(x, y, run_side(octant), run_x, run_y, along_x ? step.dx : 0,
                            along_x ? 0 : step.dy);
        }
        x = nx;
        y = ny;
        if (take_diagonal || !run_open) {
            run_x = x;
            run_y = y;
        }
        run_open = put_pixel(x, y, octant, take_diagonal ? f2 : f1);
        if (closed && x == start_x && y == start_y) {
            flush_run(x, y, run_x, run_y, octant, run_open);
            break;
        }
    }
}

// The crossing's pixel on its edge.
void crossing_pixel(int32_t record, double root, const EdgeCrossing& crossing, int32_t* x, int32_t* y) {
    if (record == 0 || record == 2) {
        *x = std::clamp(to_int(root), 0, LAST_COLUMN);
        *y = crossing.edge;
    } else {
        *x = crossing.edge;
        *y = std::clamp(to_int(root), 0, call.row_limit);
    }
}

// Whether the outline, followed in the tracer's direction (-gy, gx), comes into the window here.
bool enters_window(int32_t record, double x, double y) {
    double gx = 0;
    double gy = 0;
    gradient(call.conic, x, y, &gx, &gy);
    switch (record) {
    case 0:
        return gx > 0; // moving down from the top edge
    case 1:
        return gy > 0; // moving left from the right edge
    case 2:
        return gx < 0; // moving up from the bottom edge
    default:
        return gy < 0; // moving right from the left edge
    }
}

// Rows where the page's left or right column lies inside the ellipse take that edge as their end.
void fill_edge_column(int32_t column, int32_t side) {
    for (int32_t row = 0; row <= call.row_limit; ++row) {
        if (call.conic.at(column, row) > 0 || ground_point_in_front(column, row) == 0)
            continue;
        if ((span_row_state[row] & (1 << side)) == 0)
            span_table.ends[row][side] = static_cast<int16_t>(column);
        span_row_state[row] |= 1 << side;
        span_table.side[row] = 1;
        reach_row(row);
    }
}

// Where the outline comes into the window at this crossing, traces it from there.
void take_edge_crossing(int32_t record, double root, const EdgeCrossing& crossing) {
    const double x = (record == 0 || record == 2) ? root : crossing.edge;
    const double y = (record == 0 || record == 2) ? crossing.edge : root;
    if (!enters_window(record, x, y))
        return;
    int32_t px = 0;
    int32_t py = 0;
    crossing_pixel(record, root, crossing, &px, &py);
    trace_conic_arc(px, py, false);
}

// 1 when rows were written.
int32_t walk_conic_on_screen(double top_x, double top_y) {
    const Conic& c = call.conic;
    EdgeCrossing crossings[4] = {};
    crossings[0].edge = 0;
    crossings[1].edge = LAST_COLUMN;
    crossings[2].edge = call.row_limit;
    crossings[3].edge = 0;
    solve_conic_row(crossings[0], 0, 0, c);
    solve_conic_column(crossings[1], LAST_COLUMN, 0, c);
    solve_conic_row(crossings[2], call.row_limit, 0, c);
    solve_conic_column(crossings[3], 0, 1, c);
    int32_t usable = 0;
    for (int32_t r = 0; r < 4; ++r) {
        EdgeCrossing& crossing = crossings[r];
        if (crossing.roots == 0) {
            crossing.outside1 = crossing.outside2 = 1;
            continue;
        }
        double* roots[2] = {&crossing.root1, &crossing.root2};
        uint8_t* outside[2] = {&crossing.outside1, &crossing.outside2};
        for (int32_t k = 0; k < 2; ++k) {
            if (*outside[k] != 0)
                continue;
            const double x = (r == 0 || r == 2) ? *roots[k] : crossing.edge;
            const double y = (r == 0 || r == 2) ? crossing.edge : *roots[k];
            if (ground_point_in_front(x, y) == 0)
                *outside[k] = 1;
            else
                ++usable;
        }
        if (crossing.roots == 1 && crossing.outside1 == 0)
            usable -= crossing.outside2 == 0 ? 1 : 0; // a double root counts once
    }
    if (usable == 0) {
        // Nothing crosses the window's edges: the page lies wholly inside, or the conic wholly on it.
        if (c.at(0, call.row_limit) < 0 && ground_point_in_front(0, call.row_limit) != 0) {
            call.covers_page = true;
            return (call.flags & CONIC_GROUND) != 0 ? 1 : 0;
        }
        const int32_t sx = to_int(top_x);
        const int32_t sy = to_int(top_y);
        if (sx > 0 && sx < LAST_COLUMN && sy > 0 && sy < call.row_limit &&
            ground_point_in_front(sx, sy) != 0) {
            for (int32_t row = 0; row < call.height; ++row) {
                span_table.ends[row][0] = 0;
                span_table.ends[row][1] = LAST_COLUMN;
                span_table.side[row] = 1;
            }
            trace_conic_arc(sx, sy, true);
            return 1;
        }
        return 0;
    }
    // Rows the outline leaves alone run to the page's edges.
    for (int32_t row = 0; row < call.height; ++row) {
        span_table.ends[row][0] = 0;
        span_table.ends[row][1] = LAST_COLUMN;
        span_table.side[row] = 1;
    }
    fill_edge_column(0, 0);
    fill_edge_column(LAST_COLUMN, 1);
    for (int32_t r = 0; r < 4; ++r) {
        const EdgeCrossing& crossing = crossings[r];
        const double roots[2] = {crossing.root1, crossing.root2};
        const uint8_t outside[2] = {crossing.outside1, crossing.outside2};
        for (int32_t k = 0; k < (crossing.roots == 1 ? 1 : 2); ++k)
            if (outside[k] == 0)
                take_edge_crossing(r, roots[k], crossing);
    }
    return 1;
}

// The conic of a ground ellipse (semi-axes a along its x, b along its z) about camera-space centre k
// with axes ux and uz, seen from the eye at depth -f.
Conic build_conic(const double k[3], const double ux[3], const double uz[3], double a, double b) {
    const double f = call.focal;
    const double kk[3] = {k[0], k[1], k[2] + f};
    const auto cross = [](const double p[3], const double q[3], double out[3]) {
        out[0] = p[1] * q[2] - p[2] * q[1];
        out[1] = p[2] * q[0] - p[0] * q[2];
        out[2] = p[0] * q[1] - p[1] * q[0];
    };
    double p[3];
    double q[3];
    double n[3];
    cross(uz, kk, p);
    cross(kk, ux, q);
    cross(ux, uz, n);
    const double wp = b * b;
    const double wq = a * a;
    const double wn = -a * a * b * b;
    const auto sum = [&](int i, int j) { return wp * p[i] * p[j] + wq * q[i] * q[j] + wn * n[i] * n[j]; };
    Conic c{sum(0, 0), -2 * sum(0, 1), sum(1, 1), 2 * f * sum(0, 2), -2 * f * sum(1, 2), f * f * sum(2, 2)};
    // Only the conic's shape matters: keep the coefficients near 1.
    const double largest = std::max(
        {std::fabs(c.a), std::fabs(c.b), std::fabs(c.c), std::fabs(c.d), std::fabs(c.e), std::fabs(c.f)});
    if (largest > 0 && std::isfinite(largest)) {
        c.a /= largest;
        c.b /= largest;
        c.c /= largest;
        c.d /= largest;
        c.e /= largest;
        c.f /= largest;
    }
    return c;
}

// Settles the ends of the covered rows: a top row traced on one side only takes the other end of the
// row above it; rows at the bottom traced on one side only are left out.
void mend_ends() {
    while (call.first < call.height - 1 && span_row_state[call.first] != 3) {
        const int32_t row = call.first;
        if (row > 0) {
            const int32_t state = span_row_state[row];
            const int32_t above = span_row_state[row - 1];
            if (state == 1 && above == 2) {
                span_table.ends[row][1] = span_table.ends[row - 1][1];
                span_row_state[row] = 3;
                break;
            }
            if (state != 1 && above == 1) {
                span_table.ends[row][0] = span_table.ends[row - 1][0];
                span_row_state[row] |= 1;
                break;
            }
        }
        ++call.first;
    }
    while (call.last > 0 && span_row_state[call.last] != 3)
        --call.last;
}

} // namespace

double Conic::at(double x, double y) const {
    const double u = x - CENTRE_COLUMN;
    const double v = y - call.horizon;
    return a * u * u + b * u * v + c * v * v + d * u + e * v + f;
}

bool conic_covers_page() {
    return call.covers_page;
}

int32_t gradient_octant(double gx, double gy) {
    if (gx > 0) {
        if (gy < 0)
            return gx < -gy ? 1 : 2;
        if (gy == 0)
            return 2;
        return gy < gx ? 3 : 4;
    }
    if (gx < 0) {
        if (gy > -gx)
            return 5;
        if (gy >= 0)
            return 6;
        return gy > gx ? 7 : 8;
    }
    if (gy > 0)
        return 4;
    if (gy < 0)
        return 8;
    return 0;
}

int32_t solve_conic_row(EdgeCrossing& crossing, int32_t row, int32_t index, const Conic& c) {
    crossing.toggle = index == 0 ? 0 : 1;
    crossing.outside1 = crossing.outside2 = 0;
    const double v = row - call.horizon;
    const double p = c.b * v + c.d;
    const double q = c.c * v * v + c.e * v + c.f;
    const double disc = p * p - 4 * c.a * q;
    crossing.roots = 0;
    if (!(disc >= 0) || c.a == 0)
        return 0;
    const double root = std::sqrt(disc);
    crossing.root1 = (root - p) / (2 * c.a) + CENTRE_COLUMN;
    crossing.root2 = (-p - root) / (2 * c.a) + CENTRE_COLUMN;
    if (!std::isfinite(crossing.root1) || !std::isfinite(crossing.root2))
        return 0;
    crossing.roots = disc == 0 ? 1 : 2;
    crossing.outside1 = crossing.root1 < 0 || crossing.root1 > LAST_COLUMN ? 1 : 0;
    crossing.outside2 = crossing.root2 < 0 || crossing.root2 > LAST_COLUMN ? 1 : 0;
    return crossing.roots;
}

int32_t solve_conic_column(EdgeCrossing& crossing, int32_t column, int32_t index, const Conic& c) {
    crossing.toggle = index == 1 ? 0 : 1;
    crossing.outside1 = crossing.outside2 = 0;
    const double u = column - CENTRE_COLUMN;
    const double p = c.b * u + c.e;
    const double q = c.a * u * u + c.d * u + c.f;
    const double disc = p * p - 4 * c.c * q;
    crossing.roots = 0;
    if (!(disc >= 0) || c.c == 0)
        return 0;
    const double root = std::sqrt(disc);
    crossing.root1 = (root - p) / (2 * c.c) + call.horizon;
    crossing.root2 = (-p - root) / (2 * c.c) + call.horizon;
    if (!std::isfinite(crossing.root1) || !std::isfinite(crossing.root2))
        return 0;
    crossing.roots = disc == 0 ? 1 : 2;
    crossing.outside1 = crossing.root1 < 0 || crossing.root1 > call.row_limit ? 1 : 0;
    crossing.outside2 = crossing.root2 < 0 || crossing.root2 > call.row_limit ? 1 : 0;
    return crossing.roots;
}

int32_t ground_point_in_front(double /*x*/, double y) {
    const double d1 = call.horizon - y;
    const double along = call.cp * d1 + call.sp * call.focal;
    if (along == 0)
        return 1;
    const double t = (call.focal * call.sp - call.camera[1]) / along;
    return t > 0 ? 1 : 0;
}

int32_t project_ground_conic(int32_t /*selector*/, double a, double b, double tilt, double turn,
                             int32_t* first, int32_t* last, int32_t* runs0, int32_t* runs1, int32_t flags) {
    using namespace match;
    call.height = std::min(screen_height(), SPAN_TABLE_ROWS);
    std::fill_n(span_row_state, SPAN_TABLE_ROWS, 0);
    std::fill_n(inside_bits, SPAN_TABLE_ROWS, 0);
    // Only the entries the last call wrote can hold runs.
    for (int32_t side = 0; side < 2; ++side)
        for (int32_t k = 0; k < call.runs[side]; ++k)
            edge_runs.runs[k][side].run_x = edge_runs.runs[k][side].run_y = 0;
    call.runs[0] = call.runs[1] = 0;
    *runs0 = *runs1 = 0;
    call.flags = flags;
    call.covers_page = false;
    call.row_limit = call.height - 1;
    call.first = call.height;
    call.last = 0;

    const double yaw = camera_yaw * gfx2d::RADIANS_PER_STEP;
    const double pitch = camera_pitch * gfx2d::RADIANS_PER_STEP;
    call.sy = gfx2d::sin_cos(yaw, &call.cy);
    double cos_unused = 0;
    call.sp = gfx2d::sin_cos(-pitch, &cos_unused);
    call.cp = std::cos(pitch);
    call.camera[0] = camera_x;
    call.camera[1] = camera_height;
    call.camera[2] = camera_z;
    call.focal = FOCAL_LENGTH;
    call.horizon = horizon_row();
    const double tangent = std::tan(-pitch);

    double centre_x = 0;
    double centre_z = 0;
    if ((flags & CONIC_AT_POINT) != 0) {
        centre_x = *first;
        centre_z = *last;
    }
    call.arc = (flags & (CONIC_PLUS_GOAL | CONIC_MINUS_GOAL)) != 0;
    if (call.arc) {
        b = a; // a circle about the goal
        centre_x = (flags & CONIC_PLUS_GOAL) != 0 ? OVAL_HALF_LENGTH : -OVAL_HALF_LENGTH;
        centre_z = 0;
        turn = 0;
        tilt = 0;
    }
    *first = call.height;
    *last = 0;
    if (!(a > 0) || !(b > 0) || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(tilt) ||
        !std::isfinite(turn))
        return 0;
    if (call.arc) {
        if (!goal_arc_end(a, &call.arc_end_x))
            return 0;
        if ((flags & CONIC_PLUS_GOAL) != 0)
            call.arc_end_x = -call.arc_end_x;
    }

    double k[3];
    to_camera(centre_x, 0, centre_z, k);
    const double psi = yaw + turn;
    const double omega = -pitch - tilt;
    const double ux[3] = {std::cos(psi), -std::sin(psi) * std::sin(omega), std::sin(psi) * std::cos(omega)};
    const double uz[3] = {-std::sin(psi), -std::cos(psi) * std::sin(omega), std::cos(psi) * std::cos(omega)};
    call.conic = build_conic(k, ux, uz, a, b);
    const Conic& c = call.conic;
    if ((flags & CONIC_OUTER) != 0)
        saved_conic = c;

    // Rows where the conic runs level: its topmost and bottommost points.
    const double m = c.b * c.b - 4 * c.a * c.c;
    const double g = c.b * c.d - 2 * c.a * c.e;
    const double under = g * g - m * (c.d * c.d - 4 * c.a * c.f);
    if (m == 0 || c.a == 0 || !(under >= 0) || !std::isfinite(m) || !std::isfinite(under))
        return 0;
    const double h = std::sqrt(under);
    const double v_bottom = -(h + g) / m;
    const double v_top = -(g - h) / m;
    if (!std::isfinite(v_bottom) || !std::isfinite(v_top) || std::fabs(v_bottom - v_top) < 0.5)
        return 0;
    const double top_y = v_top + call.horizon;
    const double top_x = (-c.d - c.b * v_top) / (2 * c.a) + CENTRE_COLUMN;
    double bottom_y = v_bottom + call.horizon;

    const double limit = camera_height - std::fabs(static_cast<double>(camera_z)) * tangent + call.horizon;
    if (limit < call.height - 1)
        call.row_limit = std::clamp(to_int(limit), 0, call.height - 1);

    // An ellipse on the page is wholly in front of the eye or wholly behind it; the two branches of a
    // hyperbola are left to the walk, which keeps only what lies in front.
    const bool ellipse = m < 0;
    EdgeCrossing bottom_edge{};
    if (solve_conic_row(bottom_edge, call.height - 1, 0, c) > 0)
        bottom_y = call.row_limit;
    else if (ellipse && k[2] < 0)
        return 0;
    if (ellipse && !(top_y < call.row_limit && bottom_y > 0))
        return 0;

    const int32_t walked = walk_conic_on_screen(top_x, top_y);
    if (walked == 0 || call.first >= call.last)
        return 0;
    call.last = std::min(call.last, call.height - 1);
    call.first = std::max(call.first, 0);
    mend_ends();
    if (call.first >= call.last)
        return 0;
    // A last row running right across the page carries on to the page's bottom.
    if (span_table.ends[call.last][1] - span_table.ends[call.last][0] == LAST_COLUMN)
        for (int32_t row = call.last + 1; row < call.height; ++row) {
            span_table.ends[row][0] = 0;
            span_table.ends[row][1] = LAST_COLUMN;
            span_table.side[row] = 1;
        }
    *first = call.first;
    *last = call.last;
    *runs0 = call.runs[0];
    *runs1 = call.runs[1];
    return walked;
}

} // namespace orb::matchdisplay
