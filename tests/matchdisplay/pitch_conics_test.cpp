#include "matchdisplay/pitch_conics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "page_fixture.h"

namespace {

using namespace orb::matchdisplay;

struct View {
    const char* name;
    int32_t x, height, z, yaw, pitch;
};

// Cameras round the ground: behind a goal, high above, from the wing, inside the oval looking at a
// goal and at the fence, looking away from the pitch, straight down.
const View VIEWS[] = {
    {"behind_centre", 0, 2000, -11000, 0, 600}, {"overview", 0, 14000, -3000, 0, 3600},
    {"wing", -9000, 1500, -4000, 2000, 500},    {"inside_to_goal", 6000, 400, 0, 4096, 300},
    {"inside_to_fence", 0, 300, 5000, 0, 200},  {"looking_away", 0, 1000, -9000, 8192, 300},
    {"straight_down", 0, 20000, 0, 0, 4096},    {"low_turned", 3000, 900, -7000, -1500, 250},
    {"goal_square", -8000, 600, 0, -4096, 700},
};

struct Shape {
    const char* name;
    double a, b, turn;
    int32_t centre_x, centre_z;
    int32_t flags;
};

const Shape SHAPES[] = {
    {"boundary", 9600, 6400, 0, 0, 0, CONIC_OUTER},
    {"boundary_inner", 9587, 6387, 0, 0, 0, CONIC_INNER},
    {"centre_circle", 150, 150, 0, 0, 0, CONIC_OUTER},
    {"ground", 9700, 6500, 0, 0, 0, CONIC_OUTER | CONIC_GROUND},
    {"turned_ring", 600, 400, 0.7, 1000, -2000, CONIC_OUTER | CONIC_AT_POINT},
};

// The reference, in doubles and apart from the projector: the ground a page row sees is a line; where
// that line lies inside the ellipse gives the row's ends.
struct GroundLine {
    double x0, z0, dx, dz; // world x, z at column 320 and per column
};

std::optional<GroundLine> ground_line(double row) {
    using namespace orb::presentation;
    const double k = 0.0003834951969714103;
    const double yaw = camera_yaw * k;
    const double pitch = camera_pitch * k;
    // Camera axes in world terms (right, up, forward), from the view's turn.
    const double right[3] = {std::cos(yaw), 0, -std::sin(yaw)};
    const double up[3] = {std::sin(pitch) * std::sin(yaw), std::cos(pitch), std::sin(pitch) * std::cos(yaw)};
    const double forward[3] = {std::cos(pitch) * std::sin(yaw), -std::sin(pitch),
                               std::cos(pitch) * std::cos(yaw)};
    const double eye[3] = {camera_x - 686 * forward[0], static_cast<double>(camera_height) - 686 * forward[1],
                           camera_z - 686 * forward[2]};
    auto hit = [&](double column, double* wx, double* wz) {
        double d[3];
        for (int i = 0; i < 3; ++i)
            d[i] = (column - 320) * right[i] + (240 - row) * up[i] + 686 * forward[i];
        if (d[1] >= 0)
            return false;
        const double t = -eye[1] / d[1];
        *wx = eye[0] + t * d[0];
        *wz = eye[2] + t * d[2];
        return true;
    };
    GroundLine line{};
    double x1 = 0;
    double z1 = 0;
    if (!hit(320, &line.x0, &line.z0) || !hit(321, &x1, &z1))
        return std::nullopt;
    line.dx = x1 - line.x0;
    line.dz = z1 - line.z0;
    return line;
}

// Columns of the row inside the ellipse, within the page; nullopt when none.
std::optional<std::pair<double, double>> reference_span(const Shape& shape, int32_t row) {
    const auto line = ground_line(row);
    if (!line)
        return std::nullopt;
    // The ellipse's own axes are the world's turned by `turn` (x towards z); its co-ordinates along the
    // line are linear in (column - 320), so the row's ends solve a quadratic.
    const double c = std::cos(shape.turn);
    const double s = std::sin(shape.turn);
    const double px = line->x0 - shape.centre_x;
    const double pz = line->z0 - shape.centre_z;
    const double s0 = (px * c + pz * s) / shape.a;
    const double s1 = (line->dx * c + line->dz * s) / shape.a;
    const double t0 = (pz * c - px * s) / shape.b;
    const double t1 = (line->dz * c - line->dx * s) / shape.b;
    const double qa = s1 * s1 + t1 * t1;
    const double qb = 2 * (s0 * s1 + t0 * t1);
    const double qc = s0 * s0 + t0 * t0 - 1;
    const double disc = qb * qb - 4 * qa * qc;
    if (disc < 0 || qa == 0)
        return std::nullopt;
    const double left = (-qb - std::sqrt(disc)) / (2 * qa) + 320;
    const double right = (-qb + std::sqrt(disc)) / (2 * qa) + 320;
    if (right < 0 || left > 639)
        return std::nullopt;
    // The pixels whose centres lie inside.
    return std::make_pair(std::max(std::ceil(left), 0.0), std::min(std::floor(right), 639.0));
}

class ConicTest : public PageTest {
protected:
    int32_t project(const Shape& shape, int32_t* first, int32_t* last, int32_t runs[2]) {
        *first = shape.centre_x;
        *last = shape.centre_z;
        return project_ground_conic(0, shape.a, shape.b, 0.0, shape.turn, first, last, &runs[0], &runs[1],
                                    shape.flags);
    }
};

TEST_F(ConicTest, SpansFollowTheGroundEllipseInEveryView) {
    int32_t drawn = 0;
    for (const View& view : VIEWS)
        for (const Shape& shape : SHAPES) {
            SCOPED_TRACE(std::string(view.name) + " / " + shape.name);
            set_view(view.x, view.height, view.z, view.yaw, view.pitch);
            int32_t first = 0;
            int32_t last = 0;
            int32_t runs[2] = {};
            if (project(shape, &first, &last, runs) == 0) {
                EXPECT_EQ(first, 480);
                EXPECT_EQ(last, 0);
                continue;
            }
            ++drawn;
            ASSERT_LE(0, first);
            ASSERT_LT(first, last);
            ASSERT_LE(last, 479);
            for (int32_t row = 0; row < 480; ++row) {
                ASSERT_GE(span_table.ends[row][0], 0);
                ASSERT_LE(span_table.ends[row][1], 639);
            }
            for (int32_t side = 0; side < 2; ++side)
                for (int32_t i = 0; i < runs[side]; ++i) {
                    const EdgeRun& run = edge_runs.runs[i][side];
                    ASSERT_TRUE(run.x >= 0 && run.x <= 639 && run.row >= 0 && run.row <= 479);
                }
            // Every row strictly inside the covered range matches the reference within a pixel.
            int32_t mismatches = 0;
            for (int32_t row = first + 1; row < last; ++row) {
                const auto ref = reference_span(shape, row);
                if (!ref) {
                    ++mismatches;
                    ADD_FAILURE() << "row " << row << " written where the ellipse has no span";
                    continue;
                }
                const int32_t left = span_table.ends[row][0];
                const int32_t right = span_table.ends[row][1];
                if (std::fabs(left - ref->first) > 1.0 || std::fabs(right - ref->second) > 1.0) {
                    ++mismatches;
                    ADD_FAILURE() << "row " << row << ": " << left << ".." << right << " against "
                                  << ref->first << ".." << ref->second;
                }
                if (mismatches > 5)
                    break;
            }
        }
    EXPECT_GT(drawn, 20); // the table is not mostly views that see nothing
}

TEST_F(ConicTest, NothingBehindTheCameraOrTooFlat) {
    int32_t first = 0;
    int32_t last = 0;
    int32_t runs[2] = {};
    // The centre circle behind a camera that looks away from it.
    set_view(0, 1000, 3000, 0, 300);
    EXPECT_EQ(project(SHAPES[2], &first, &last, runs), 0);
    EXPECT_EQ(first, 480);
    EXPECT_EQ(last, 0);
    // Seen level from its own height, a ground circle is a line less than half a row high.
    set_view(0, 0, -5000, 0, 0);
    EXPECT_EQ(project(SHAPES[2], &first, &last, runs), 0);
    EXPECT_EQ(last, 0);
}

TEST_F(ConicTest, APageWhollyInsideWritesNoRow) {
    // Low over the centre, looking down: the ground ellipse covers the page.
    set_view(0, 800, 0, 0, 1500);
    for (const int32_t flags : {CONIC_OUTER, CONIC_OUTER | CONIC_GROUND}) {
        int32_t first = 0;
        int32_t last = 0;
        int32_t runs[2] = {};
        EXPECT_EQ(project_ground_conic(0, 9700, 6500, 0, 0, &first, &last, &runs[0], &runs[1], flags), 0);
        EXPECT_EQ(first, 480);
        EXPECT_EQ(last, 0);
        EXPECT_TRUE(conic_covers_page());
    }
}

TEST_F(ConicTest, RowsBelowALastRowAcrossThePageAreFilled) {
    // Inside the oval looking a little up: the walk stops at the row limit (camera height - |z| tan,
    // below the horizon), and the page below a last row that spans it is inside as well.
    set_view(0, 300, -5000, 0, -100);
    int32_t first = 0;
    int32_t last = 0;
    int32_t runs[2] = {};
    ASSERT_NE(project(SHAPES[3], &first, &last, runs), 0);
    const double limit = 300 - 5000 * std::tan(100 * 0.0003834951969714103) + 240;
    EXPECT_EQ(last, std::lround(limit));
    ASSERT_EQ(span_table.ends[last][0], 0);
    ASSERT_EQ(span_table.ends[last][1], 639);
    for (int32_t row = last + 1; row < 480; ++row) {
        EXPECT_EQ(span_table.ends[row][0], 0);
        EXPECT_EQ(span_table.ends[row][1], 639);
    }
}

TEST_F(ConicTest, AClosedEllipseIsTracedOnceFromItsTop) {
    set_view(0, 3000, -6000, 0, 1500);
    int32_t first = 0;
    int32_t last = 0;
    int32_t runs[2] = {};
    ASSERT_NE(project(SHAPES[4], &first, &last, runs), 0);
    // Wholly on the page: the covered rows are the reference's, each traced on both sides.
    const auto above = reference_span(SHAPES[4], first - 1);
    const auto below = reference_span(SHAPES[4], last + 1);
    EXPECT_FALSE(above && above->second - above->first > 2);
    EXPECT_FALSE(below && below->second - below->first > 2);
    for (int32_t row = first; row <= last; ++row)
        EXPECT_EQ(span_row_state[row], 3) << row;
    // Once round: the stairs of both sides together are no more than the outline's pixels.
    EXPECT_LT(runs[0] + runs[1], 2 * (last - first + 1) + 64);
}

TEST_F(ConicTest, GoalEndArcsMeetTheOval) {
    // Straight down over each goal end, page columns follow world x and rows world z (+z up the page).
    // The arc is the circle of 5000 about the goal: its spans are the circle's, its stairs stop where
    // it meets the oval, at x = +-7083, z = +-4320.
    const double scale = 686.0 / (686.0 + 12000);
    for (const int32_t goal : {1, -1}) {
        SCOPED_TRACE(goal);
        set_view(7000 * goal, 12000, 0, 0, 4096);
        int32_t first = 0;
        int32_t last = 0;
        int32_t runs[2] = {};
        ASSERT_NE(project_ground_conic(0, 5000, 5000, 0, 0, &first, &last, &runs[0], &runs[1],
                                       CONIC_OUTER | (goal > 0 ? CONIC_PLUS_GOAL : CONIC_MINUS_GOAL)),
                  0);
        const Shape circle{"arc", 5000, 5000, 0, 9600 * goal, 0, 0};
        for (int32_t row = first + 1; row < last; ++row) {
            const auto ref = reference_span(circle, row);
            ASSERT_TRUE(ref);
            ASSERT_NEAR(span_table.ends[row][0], ref->first, 1.0) << row;
            ASSERT_NEAR(span_table.ends[row][1], ref->second, 1.0) << row;
        }
        int32_t top = 480;
        int32_t bottom = -1;
        for (int32_t side = 0; side < 2; ++side)
            for (int32_t i = 0; i < runs[side]; ++i) {
                const EdgeRun& run = edge_runs.runs[i][side];
                // Every stair lies on the goal's side of the centre and inside the oval.
                const double x = 7000 * goal + (run.x - 320) / scale;
                const double z = (240 - run.row) / scale;
                ASSERT_LT(x * x / (9600.0 * 9600) + z * z / (6400.0 * 6400), 1.01) << run.x << "," << run.row;
                top = std::min(top, run.row);
                bottom = std::max(bottom, run.row);
            }
        EXPECT_NEAR(top, 240 - 4320 * scale, 2.0);
        EXPECT_NEAR(bottom, 240 + 4320 * scale, 2.0);
        // A circle about the goal that holds the whole oval meets it nowhere: there is no arc to draw.
        set_view(0, 30000, 0, 0, 4096);
        EXPECT_EQ(project_ground_conic(0, 20000, 20000, 0, 0, &first, &last, &runs[0], &runs[1],
                                       CONIC_OUTER | (goal > 0 ? CONIC_PLUS_GOAL : CONIC_MINUS_GOAL)),
                  0);
    }
}

TEST_F(ConicTest, DegenerateInputsDrawOnlyWhatIsDefined) {
    int32_t first = 0;
    int32_t last = 0;
    int32_t runs[2] = {};
    set_view(0, 2000, -11000, 0, 600);
    const double nan = std::nan("");
    const double cases[][2] = {{0, 0}, {-12, 100}, {100, 0}, {nan, 100}, {INFINITY, 100}};
    for (const auto& c : cases) {
        first = 0;
        last = 0;
        EXPECT_EQ(project_ground_conic(0, c[0], c[1], 0, 0, &first, &last, &runs[0], &runs[1], CONIC_INNER),
                  0);
        EXPECT_EQ(first, 480);
        EXPECT_EQ(last, 0);
    }
    // A camera so high the pitch's tangent is huge, and views that miss their end points by rounding:
    // every call ends, with its writes on the page.
    for (const int32_t pitch : {4095, 4096, 4097, 12288, -4096}) {
        set_view(137, 60000, -31, 77, pitch);
        project(SHAPES[0], &first, &last, runs);
        for (int32_t side = 0; side < 2; ++side)
            for (int32_t i = 0; i < runs[side]; ++i)
                ASSERT_TRUE(edge_runs.runs[i][side].row >= 0 && edge_runs.runs[i][side].row <= 479);
    }
}

TEST_F(ConicTest, OctantsFollowTheGradient) {
    const struct {
        double gx, gy;
        int32_t octant;
    } cases[] = {{1, -3, 1}, {3, -1, 2}, {1, 0, 2},   {3, 1, 3},   {1, 3, 4},  {0, 1, 4}, {-1, 3, 5},
                 {-3, 1, 6}, {-1, 0, 6}, {-3, -1, 7}, {-1, -3, 8}, {0, -1, 8}, {0, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(gradient_octant(c.gx, c.gy), c.octant) << c.gx << "," << c.gy;
}

} // namespace
