/*
 * Paints the ground into the page: grass, markings, decals and rings. Flat polygons are turned
 * into camera space, cut at depth 0 and projected, while curved shapes go through
 * project_ground_conic; both routes leave row ends in the shared span_table, which the fills then
 * read. A ring needs two outlines at once, so the outer one's spans and stairs are copied aside
 * before the inner projection reuses the same tables. Flat fills come first and soft edges over
 * them. scale_ground_polygon must have run before draw_pitch_ground, and the boundary is projected
 * before the arcs because its spans clip them.
 */
#include "matchdisplay/pitch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gfx2d/palette_map.h"
#include "matchdisplay/pitch_conics.h"
#include "matchdisplay/spans.h"
#include "matchdisplay/sprite_list.h"

namespace orb::matchdisplay {

// All zero until scale_ground_polygon fills it; draw_pitch_ground reads it afresh on each call.
GroundPoint ground_polygon[GROUND_POLYGON_POINTS];

namespace {

namespace pal = gfx2d::palette_map;

constexpr int32_t LAST_COLUMN = SCREEN_WIDTH - 1;

// The unit oval the ground polygon is scaled from. Point 5 stands a little above the ground: it lifts
// the polygon's outline only, the mapper maps the ground plane.
constexpr float UNIT_OVAL[GROUND_POLYGON_POINTS][3] = {
    {0, 0, 3279.5f},
    {1884.7118f, 0, 3029.8628f},
    {3482.4934f, 0, 2318.9565f},
    {4550.0967f, 0, 1255.0103f},
    {4924.9893f, 0, 0.000143f},
    {4550.0967f, 75, -1255.0103f},
    {3482.4934f, 0, -2318.9565f},
    {1884.7118f, 0, -3029.8628f},
    {0, 0, -3279.5f},
    {-1884.7118f, 0, -3029.8628f},
    {-3482.4934f, 0, -2318.9565f},
    {-4550.0967f, 0, -1255.0103f},
    {-4924.9893f, 0, -0.000143f},
    {-4550.0967f, 0, 1255.0103f},
    {-3482.4934f, 0, 2318.9565f},
    {-1884.7118f, 0, 3029.8628f},
};

// The goal squares and the centre square, flat in the straight-line colour.
constexpr GroundPoint PITCH_LINES[10][4] = {
    {{-8700, 0, -328}, {-9600, 0, -328}, {-9600, 0, -312}, {-8700, 0, -312}},
    {{-8700, 0, 312}, {-9600, 0, 312}, {-9600, 0, 328}, {-8700, 0, 328}},
    {{-8692, 0, -312}, {-8708, 0, -312}, {-8708, 0, 328}, {-8692, 0, 328}},
    {{9600, 0, -328}, {8700, 0, -328}, {8700, 0, -312}, {9600, 0, -312}},
    {{9600, 0, 312}, {8700, 0, 312}, {8700, 0, 328}, {9600, 0, 328}},
    {{8708, 0, -312}, {8692, 0, -312}, {8692, 0, 328}, {8708, 0, 328}},
    {{-2258, 0, -2242}, {2258, 0, -2242}, {2258, 0, -2258}, {-2258, 0, -2258}},
    {{-2258, 0, 2258}, {2258, 0, 2258}, {2258, 0, 2242}, {-2258, 0, 2242}},
    {{-2258, 0, -2258}, {-2258, 0, 2258}, {-2242, 0, 2258}, {-2242, 0, -2258}},
    {{2242, 0, -2258}, {2242, 0, 2258}, {2258, 0, 2258}, {2258, 0, -2258}},
};

// The ground ellipse: 100 units beyond the boundary line's outer edge.
constexpr double GROUND_HALF_LENGTH = 9700;
constexpr double GROUND_HALF_WIDTH = 6500;

// Widths of the curved markings: the inner outline is this much smaller in each half-axis.
constexpr double BOUNDARY_WIDTH = 13;
constexpr double ARC_WIDTH = 16;
constexpr double CIRCLE_WIDTH = 13;
constexpr double RING_WIDTH = 12;
// The radius is all an arc has to supply: its goal flag makes project_ground_conic place the
// centre at that end of the oval and ignore centre, tilt and turn.
constexpr double ARC_RADIUS = 5000;
constexpr double CIRCLE_RADIUS = 150;

// Camera-space points of a ground polygon clipped at depth 0, and their page positions.
constexpr int32_t MAX_CLIPPED = 2 * GROUND_POLYGON_POINTS;
// Each input edge adds at most its start point and one crossing, so 16 points can never need more
// than the 32 slots. Entry i of camera and entry i of page are the same point.
struct ClippedPolygon {
    int32_t count = 0;
    int32_t camera[MAX_CLIPPED][3];
    PolygonVertex page[MAX_CLIPPED];
};

// The part of the polygon in front of the camera plane, made camera-relative, turned and projected;
// false when no point lies in front.
bool clip_and_project(const GroundPoint* points, int32_t count, ClippedPolygon& out) {
    // Room for 16 points, so count must not exceed GROUND_POLYGON_POINTS; the callers pass 16 or
    // 4.
    int32_t camera[GROUND_POLYGON_POINTS][3];
    int32_t start = -1;
    for (int32_t i = 0; i < count; ++i) {
        to_camera_space(points[i].x, points[i].y, points[i].z, camera[i]);
        // In front means a depth strictly above 0. A point at exactly 0 counts as behind and comes
        // back as the crossing of its edge.
        if (start < 0 && camera[i][2] > 0)
            start = i;
    }
    out.count = 0;
    if (start < 0)
        return false;
    // Going round from a point in front, with the indices wrapping, keeps the corners in their
    // original order, which the edge shading in draw_ground_quad relies on.
    for (int32_t k = 0; k < count; ++k) {
        const int32_t* a = camera[(start + k) % count];
        const int32_t* b = camera[(start + k + 1) % count];
        if (a[2] > 0)
            std::memcpy(out.camera[out.count++], a, sizeof camera[0]);
        // The two depths lie on different sides, so the divisor cannot be 0. From depth 30 to
        // depth -10, t is -30 / -40 = 0.75, and the new point lies three quarters of the way to b.
        if ((a[2] > 0) != (b[2] > 0)) {
            // The edge crosses the camera plane: a point on it at depth 0.
            const double t = (0.0 - a[2]) / static_cast<double>(b[2] - a[2]);
            int32_t* p = out.camera[out.count++];
            p[0] = static_cast<int32_t>(a[0] + t * (b[0] - a[0]));
            p[1] = static_cast<int32_t>(a[1] + t * (b[1] - a[1]));
            // Set outright, not interpolated, so rounding cannot leave it off the plane. The eye
            // is a focal length behind depth 0, so the point still has a finite place on the page.
            p[2] = 0;
        }
    }
    for (int32_t i = 0; i < out.count; ++i)
        project_point(out.camera[i][0], out.camera[i][1], out.camera[i][2], &out.page[i].x, &out.page[i].y);
    // A single point in front already gives three: itself and the crossings on its two edges.
    return out.count >= 3;
}

// ---- curved markings ----

struct Outline {
    // When false, the rows are an empty range and both run counts are 0, so merge_rows and the
    // edge drawing can take the outline as it is.
    bool on = false;
    int32_t first = 0;
    int32_t last = 0;
    // Stairs recorded per side. The counts belong to whichever table holds this outline's stairs:
    // outer_edge_runs for an outer one, edge_runs for an inner one.
    int32_t runs[2] = {0, 0};
};

struct OutlineSpec {
    double a;
    double b;
    double tilt;
    double turn;
    // The centre is read only with CONIC_AT_POINT; without it the shape sits at the origin, or at
    // the goal when a goal flag is set.
    int32_t centre_x;
    int32_t centre_z;
    int32_t flags;
};

// Overwrites span_table and edge_runs, so whatever they held must be used or copied first.
Outline project_outline(const OutlineSpec& spec) {
    Outline outline;
    // These two work both ways: they carry the centre in and bring the first and last row back.
    outline.first = spec.centre_x;
    outline.last = spec.centre_z;
    outline.on = project_ground_conic(0, spec.a, spec.b, spec.tilt, spec.turn, &outline.first, &outline.last,
                                      &outline.runs[0], &outline.runs[1], spec.flags) != 0;
    if (!outline.on) {
        // First below last on the page marks an empty range; in merge_rows an inner outline in
        // this state leaves the outer rows unchanged.
        outline.first = screen_height();
        outline.last = 0;
        outline.runs[0] = outline.runs[1] = 0;
    }
    return outline;
}

// The outer outline's stairs, kept while the inner one is projected.
EdgeRunTable outer_edge_runs;

// The span tables have a fixed number of rows, so a taller screen is handled only that far down.
// project_ground_conic uses the same limit.
int32_t page_rows() {
    return std::min(screen_height(), SPAN_TABLE_ROWS);
}

// The range check lets callers pass the row of an outline that is off, which can lie past the
// table.
bool spans_page(const SpanTable& table, int32_t row) {
    return row >= 0 && row < page_rows() && table.ends[row][0] <= 0 && table.ends[row][1] >= LAST_COLUMN;
}

} // namespace

void draw_edge_runs(uint8_t* screen, const EdgeRunTable& table, int32_t count, int32_t side) {
    const int32_t rows = page_rows();
    for (int32_t k = 0; k < std::min(count, EDGE_RUN_CAPACITY); ++k) {
        const EdgeRun& run = table.runs[k][side];
        const bool along_x = run.run_x != 0;
        // A run with no extent either way still paints one pixel.
        const int32_t length = std::max(std::abs(along_x ? run.run_x : run.run_y), 1);
        const int32_t direction = (along_x ? run.run_x : run.run_y) < 0 ? -1 : 1;
        for (int32_t i = 0; i < length; ++i) {
            const int32_t x = run.x + (along_x ? i * direction : 0);
            const int32_t y = run.row + (along_x ? 0 : i * direction);
            // Skips the pixel but not its step, so a stair partly off the page keeps the shades of
            // its visible part.
            if (x < 0 || x > LAST_COLUMN || y < 0 || y >= rows)
                continue;
            int32_t shade = 0;
            if (length > 1) {
                // Spreads the eight shades over the stair. Three pixels give a step of 3.5, so
                // side 0 takes shades 7, 4, 0 and side 1 takes 0, 4, 7. A one-pixel stair stays at
                // 0 and avoids dividing by zero.
                const double step = 7.0 / (length - 1);
                shade = static_cast<int32_t>(side == 0 ? 7.5 - i * step : 0.5 + i * step);
            }
            page_row(screen, y)[x] = static_cast<uint8_t>(pal::LINE_RAMP_FIRST + std::clamp(shade, 0, 7));
        }
    }
}

namespace {

// The inner stairs are read from the working table, so this has to run before anything else is
// projected.
void draw_ring_edges(uint8_t* screen, const Outline& outer, const Outline& inner) {
    draw_edge_runs(screen, edge_runs, inner.runs[0], 0);
    draw_edge_runs(screen, edge_runs, inner.runs[1], 1);
    draw_edge_runs(screen, outer_edge_runs, outer.runs[0], 0);
    draw_edge_runs(screen, outer_edge_runs, outer.runs[1], 1);
}

// Arc switches on the extra first-row rule in merge_rows.
enum class RingKind { Plain, Arc, Circle };

// Projects both outlines: the outer one's spans go to the outer copy, the inner one's stay in the
// working table.
void project_ring(const OutlineSpec& outer_spec, const OutlineSpec& inner_spec, Outline* outer,
                  Outline* inner) {
    *outer = project_outline(outer_spec);
    // The next projection clears the run lengths and restarts the counts, so the used entries are
    // saved now. The counts never pass EDGE_RUN_CAPACITY, as the recorder stops there.
    if (outer->on)
        for (int32_t side = 0; side < 2; ++side)
            for (int32_t k = 0; k < outer->runs[side]; ++k)
                outer_edge_runs.runs[k][side] = edge_runs.runs[k][side];
    outer_spans = span_table;
    *inner = project_outline(inner_spec);
}

// The plain merge of the two row ranges, and the arcs' extra rule for their first rows.
void merge_rows(Outline& outer, Outline& inner, RingKind kind) {
    const int32_t bottom = page_rows() - 1;
    // The outer range must not start below the inner one. Rows the outline never touched are
    // preset to the full page width, and filling one would streak across the page, so such a row
    // is passed over: with outer.first 50 and inner.first 48 the result is 48, or 49 when outer
    // row 48 spans the page.
    if (outer.first != 0 && outer.first >= inner.first)
        outer.first = inner.first >= 1 && inner.first < bottom && spans_page(outer_spans, inner.first)
                          ? inner.first + 1
                          : inner.first;
    // The same rule at the bottom, stepping up one row instead of down.
    if (outer.last != bottom && outer.last <= inner.last)
        outer.last = inner.last < bottom && spans_page(outer_spans, inner.last) ? inner.last - 1 : inner.last;
    if (kind == RingKind::Arc && outer.first == inner.first && outer.first >= 0 && outer.first <= bottom) {
        const int32_t row = outer.first;
        const int32_t inner_left = std::min(span_table.ends[row][0], span_table.ends[row][1]);
        const int32_t outer_left = std::min(outer_spans.ends[row][0], outer_spans.ends[row][1]);
        // One left end at column 0 and the other in the right half, say 0 and 400, do not bound
        // the same side of the band. Filling between them would paint across the page, so both
        // ranges drop that row.
        if ((inner_left == 0 && outer_left > 320) || (inner_left >= 321 && outer_left == 0)) {
            ++outer.first;
            ++inner.first;
        }
    }
}

// All four rows are plain integers, inner pair first, so a swapped pair would still compile. The
// clipped fill depends on boundary_spans having been set by draw_pitch_markings.
void fill_ring(uint8_t* screen, const Outline& outer, const Outline& inner, uint8_t colour, bool clipped) {
    if (clipped)
        fill_ring_spans_clipped(screen, inner.first, inner.last, outer.first, outer.last, colour);
    else
        fill_ring_spans(screen, inner.first, inner.last, outer.first, outer.last, colour);
}

void draw_ring(uint8_t* screen, const OutlineSpec& outer_spec, const OutlineSpec& inner_spec, uint8_t colour,
               bool soft, RingKind kind, bool clipped) {
    Outline outer;
    Outline inner;
    project_ring(outer_spec, inner_spec, &outer, &inner);
    // One visible outline is enough to go on, since the page may show just one edge of the band.
    if (!outer.on && !inner.on)
        return;
    merge_rows(outer, inner, kind);
    fill_ring(screen, outer, inner, colour, clipped);
    if (soft)
        draw_ring_edges(screen, outer, inner);
}

// The centre circle is small enough to lie wholly on the page or barely at all: its own row rules.
void draw_centre_circle(uint8_t* screen) {
    const OutlineSpec outer_spec{CIRCLE_RADIUS, CIRCLE_RADIUS, 0, 0, 0, 0, CONIC_OUTER};
    const OutlineSpec inner_spec{
        CIRCLE_RADIUS - CIRCLE_WIDTH, CIRCLE_RADIUS - CIRCLE_WIDTH, 0, 0, 0, 0, CONIC_INNER};
    Outline outer;
    Outline inner;
    project_ring(outer_spec, inner_spec, &outer, &inner);
    const uint8_t colour = pal::PITCH_CURVED_LINES;
    if (outer.on && inner.on) {
        // A circle squeezed into two rows or fewer, such as rows 200 to 201, is not drawn.
        if (outer.last - outer.first <= 1)
            return;
        // Drops rows from the bottom while either end lies off the page, stopping once the range
        // is empty.
        while (outer.last >= outer.first &&
               (outer_spans.ends[outer.last][0] < 0 || outer_spans.ends[outer.last][1] > LAST_COLUMN))
            --outer.last;
        if (inner.first <= inner.last && outer.first <= outer.last) {
            fill_ring(screen, outer, inner, colour, false);
        } else {
            inner.first = outer.first;
            inner.last = outer.last = std::min(outer.last, inner.last);
            if (outer.last >= outer.first)
                fill_ring(screen, outer, inner, colour, false);
        }
        draw_ring_edges(screen, outer, inner);
    } else if (outer.on) {
        // An inner range without rows stands for the missing hole, and its zero run counts keep
        // draw_ring_edges from painting inner stairs.
        const Outline none{false, page_rows(), 0, {0, 0}};
        fill_ring(screen, outer, none, colour, false);
        draw_ring_edges(screen, outer, none);
    } else if (inner.on) {
        draw_edge_runs(screen, edge_runs, inner.runs[0], 0);
        draw_edge_runs(screen, edge_runs, inner.runs[1], 1);
    }
}

} // namespace

// The z factor comes first. The height column is left unscaled.
void scale_ground_polygon(double z_factor, double x_factor) {
    for (int32_t i = 0; i < GROUND_POLYGON_POINTS; ++i) {
        const auto truncate = [](double value) {
            // Converting a non-finite or too large double to int32_t is undefined, hence the test
            // and the clamp. The fraction is cut towards zero, so opposite points stay symmetric:
            // at factor 1, 3279.5 and -3279.5 become 3279 and -3279.
            return std::isfinite(value) ? static_cast<int32_t>(std::clamp(value, -1.0e9, 1.0e9)) : 0;
        };
        ground_polygon[i] = {truncate(UNIT_OVAL[i][0] * x_factor), truncate(UNIT_OVAL[i][1]),
                             truncate(UNIT_OVAL[i][2] * z_factor)};
    }
}

void draw_pitch_ground(uint8_t* screen, const uint8_t* pitch_texture, const uint8_t* ground_texture) {
    if (pitch_texture == nullptr || ground_texture == nullptr)
        return;
    ClippedPolygon polygon;
    if (!clip_and_project(ground_polygon, GROUND_POLYGON_POINTS, polygon))
        return;
    if (walk_polygon_edges(polygon.page, polygon.count) == 0)
        return;
    // The conic projection is about to overwrite span_table, so the polygon's row ends move to
    // outer_spans. From here outer_spans is the textured polygon and span_table the pitch ellipse.
    outer_spans = span_table;
    const RowRange polygon_range = polygon_rows(polygon.page, polygon.count);
    int32_t origin[3];
    to_camera_space(0, 0, 0, origin);
    int32_t first = 0;
    int32_t last = 0;
    int32_t runs[2] = {};
    RowRange ellipse_rows;
    if (project_ground_conic(0, GROUND_HALF_LENGTH, GROUND_HALF_WIDTH, 0, 0, &first, &last, &runs[0],
                             &runs[1], CONIC_GROUND | CONIC_OUTER) != 0) {
        ellipse_rows = {first, last};
        // The rows the walk left below a last row across the page lie inside the ellipse too.
        if (span_table.ends[last][0] == 0 && span_table.ends[last][1] == LAST_COLUMN)
            ellipse_rows.last = page_rows() - 1;
    } else if (conic_covers_page()) {
        // Standing on the pitch, every row is grass of the pitch.
        for (int32_t row = 0; row < page_rows(); ++row) {
            // project_ground_conic returns 0 both for an ellipse out of view and for one holding
            // the whole page, and conic_covers_page tells them apart. In the second case
            // span_table still has the polygon's ends, so full rows are written here.
            span_table.ends[row][0] = 0;
            span_table.ends[row][1] = LAST_COLUMN;
        }
        ellipse_rows = {0, page_rows() - 1};
    }
    map_ground(outer_spans, polygon_range, span_table, ellipse_rows, pitch_texture, ground_texture, screen,
               origin);
}

void draw_pitch_markings(uint8_t* screen) {
    const uint8_t colour = pal::PITCH_CURVED_LINES;
    // The boundary line; its outer spans clip the arcs.
    Outline outer;
    Outline inner;
    project_ring(
        {OVAL_HALF_LENGTH, OVAL_HALF_WIDTH, 0, 0, 0, 0, CONIC_OUTER},
        {OVAL_HALF_LENGTH - BOUNDARY_WIDTH, OVAL_HALF_WIDTH - BOUNDARY_WIDTH, 0, 0, 0, 0, CONIC_INNER},
        &outer, &inner);
    // conic_covers_page answers for the latest projection, here the boundary's inner outline, so
    // both answers are kept before the arcs are projected.
    const bool boundary_on = outer.on;
    // With the boundary off the page the page lies wholly inside the oval, where the arcs need no
    // clipping, or wholly outside it, where no part of an arc belongs.
    const bool inside_oval = conic_covers_page();
    if (boundary_on) {
        // Rows the oval does not cover clip the arcs away; below a last row across the page it goes on.
        boundary_spans = outer_spans;
        const bool to_bottom = spans_page(outer_spans, outer.last);
        // Must come before merge_rows, which moves outer.first and outer.last. With an outline on
        // rows 120 to 300 whose last row is not full, rows 0 to 119 and 301 downwards get -1 at
        // both ends. Under a full last row the projection has already widened the rows, so they
        // stay.
        for (int32_t row = 0; row < page_rows(); ++row)
            if (row < outer.first || (row > outer.last && !to_bottom))
                boundary_spans.ends[row][0] = boundary_spans.ends[row][1] = -1;
    }
    if (outer.on || inner.on) {
        merge_rows(outer, inner, RingKind::Plain);
        fill_ring(screen, outer, inner, colour, false);
        draw_ring_edges(screen, outer, inner);
    }
    for (const int32_t goal : {CONIC_PLUS_GOAL, CONIC_MINUS_GOAL})
        if (boundary_on || inside_oval)
            draw_ring(screen, {ARC_RADIUS, ARC_RADIUS, 0, 0, 0, 0, CONIC_OUTER | goal},
                      {ARC_RADIUS - ARC_WIDTH, ARC_RADIUS - ARC_WIDTH, 0, 0, 0, 0, CONIC_INNER | goal},
                      colour, true, RingKind::Arc, boundary_on);
    draw_centre_circle(screen);
    // Painted last, so the straight lines cover the curved ones where they meet.
    for (const auto& line : PITCH_LINES)
        draw_ground_quad(screen, line, 1);
}

void draw_ground_quad(uint8_t* screen, const GroundPoint corners[4], int32_t soft) {
    ClippedPolygon quad;
    if (!clip_and_project(corners, 4, quad))
        return;
    if (walk_polygon_edges_soft(quad.page, quad.count) == 0)
        return;
    fill_polygon_spans_soft(quad.page, pal::PITCH_STRAIGHT_LINES, screen, quad.count);
    if (soft != 1)
        return;
    // The lines' corners run so that, seen from the near side, an edge going right on the page has the
    // quad below it: that edge shades as side 0, one going left as side 1.
    for (int32_t i = 0; i < quad.count; ++i) {
        const PolygonVertex& a = quad.page[i];
        const PolygonVertex& b = quad.page[(i + 1) % quad.count];
        // Taken in 64 bits because the difference of two 32-bit coordinates can overflow.
        const int64_t dx = static_cast<int64_t>(b.x) - a.x;
        const int64_t dy = static_cast<int64_t>(b.y) - a.y;
        // Only edges flatter than 45 degrees are softened: (40, -12) shades as side 0, (-40, 12)
        // as side 1, and (10, 30) is left hard.
        if (std::llabs(dx) > std::llabs(dy))
            draw_soft_edge(a, b, screen, dx > 0 ? 0 : 1);
    }
}

void draw_ground_decal(const GroundPoint corners[4], const uint8_t* pixels, int32_t width, int32_t height,
                       uint8_t* screen, int32_t flags) {
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    // Only these two differences give the size, so the rectangle has to lie along the axes.
    const int64_t along_x = std::llabs(static_cast<int64_t>(corners[1].x) - corners[0].x);
    const int64_t along_z = std::llabs(static_cast<int64_t>(corners[2].z) - corners[1].z);
    if (along_x == 0 || along_z == 0)
        return;
    ClippedPolygon quad;
    if (!clip_and_project(corners, 4, quad))
        return;
    if (walk_polygon_edges(quad.page, quad.count) == 0)
        return;
    DecalMapping mapping{};
    to_camera_space(corners[0].x, corners[0].y, corners[0].z, mapping.origin);
    // Texels per ground unit in 16.16 fixed point: 128 texels over 512 units give 16384, a quarter
    // texel per unit. The product is formed in 64 bits because a width of 32768 would already
    // overflow 32.
    mapping.density_x = static_cast<int32_t>(static_cast<int64_t>(width) * 65536 / along_x);
    mapping.density_z = static_cast<int32_t>(static_cast<int64_t>(height) * 65536 / along_z);
    // Mirroring is carried by the sign of the density alone; origin, width and height stay as they
    // are.
    if ((flags & DECAL_MIRROR_X) != 0)
        mapping.density_x = -mapping.density_x;
    if ((flags & DECAL_MIRROR_Z) != 0)
        mapping.density_z = -mapping.density_z;
    // The mask keeps the mirror bits from the mapper, which gets 2 or 0 here, not 1 or 0.
    map_ground_decal(span_table, pixels, screen, quad.page, quad.count, width, height,
                     flags & DECAL_ZERO_TRANSPARENT, mapping);
}

void draw_pitch_ring(uint8_t* screen, double x, double z, double a, double b, double tilt, double turn,
                     uint8_t colour, int32_t soft) {
    const auto centre = [](double value) {
        return std::isfinite(value) ? static_cast<int32_t>(std::clamp(value, -1.0e9, 1.0e9)) : 0;
    };
    // The centre travels as whole units, so a fraction is dropped: 12.9 becomes 12.
    const int32_t cx = centre(x);
    const int32_t cz = centre(z);
    // With a half-axis of 12 or less the inner one is not above 0, so project_ground_conic refuses
    // it and the ring has no inner outline. The ring is not clipped to the boundary.
    draw_ring(screen, {a, b, tilt, turn, cx, cz, CONIC_AT_POINT | CONIC_OUTER},
              {a - RING_WIDTH, b - RING_WIDTH, tilt, turn, cx, cz, CONIC_AT_POINT | CONIC_INNER}, colour,
              soft == 1, RingKind::Plain, false);
}

} // namespace orb::matchdisplay
