#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gfx2d/packed_sprite.h"
#include "matchdisplay/spans.h"
#include "matchdisplay/sprite_list.h"
#include "page_fixture.h"

using namespace orb;
using namespace orb::matchdisplay;

namespace {

using SpansTest = PageTest;

void set_span(SpanTable& table, int32_t row, int32_t a, int32_t b) {
    table.ends[row][0] = static_cast<int16_t>(a);
    table.ends[row][1] = static_cast<int16_t>(b);
    table.side[row] = 1;
}

TEST_F(SpansTest, PolygonWalkAndFill) {
    // Wholly left of the page: nothing at all.
    const PolygonVertex left_of[3] = {{-30, 10}, {-1, 20}, {-20, 40}};
    EXPECT_EQ(walk_polygon_edges(left_of, 3), 0);
    fill_polygon_spans(left_of, 9, screen(), 3);
    EXPECT_EQ(count(9), 0u);

    // A diamond: every row's ends are those of its edges, the vertex rows written once.
    const PolygonVertex diamond[4] = {{100, 0}, {200, 100}, {100, 200}, {0, 100}};
    ASSERT_NE(walk_polygon_edges(diamond, 4), 0);
    for (int32_t row = 0; row <= 200; ++row) {
        const int32_t half = row <= 100 ? row : 200 - row;
        EXPECT_EQ(std::min(span_table.ends[row][0], span_table.ends[row][1]), 100 - half) << row;
        EXPECT_EQ(std::max(span_table.ends[row][0], span_table.ends[row][1]), 100 + half) << row;
    }
    fill_polygon_spans(diamond, 9, screen(), 4);
    EXPECT_EQ(run(50, 9), std::make_pair(50, 150));
    EXPECT_EQ(run(199, 9), std::make_pair(99, 101));
    EXPECT_EQ(run(200, 9).first, -1); // the bottom row is the next shape's top

    // Horizontal top and bottom edges and vertical sides: every row whole, the top row too.
    const PolygonVertex box[4] = {{10, 300}, {50, 300}, {50, 310}, {10, 310}};
    ASSERT_NE(walk_polygon_edges(box, 4), 0);
    fill_polygon_spans(box, 7, screen(), 4);
    for (int32_t row = 300; row < 310; ++row)
        EXPECT_EQ(run(row, 7), std::make_pair(10, 50)) << row;
    EXPECT_EQ(run(310, 7).first, -1);
}

TEST_F(SpansTest, PolygonRowsAndColumnsStayOnThePage) {
    // Far beyond every edge, and wider than the table's 16-bit ends: rows and columns are cut, not wrapped.
    const PolygonVertex huge[4] = {{-100000, -5000}, {100000, -5000}, {100000, 90000}, {-100000, 90000}};
    ASSERT_NE(walk_polygon_edges(huge, 4), 0);
    fill_polygon_spans(huge, 5, screen(), 4);
    EXPECT_EQ(count(5), page.size());

    clear(0);
    const PolygonVertex slanted[3] = {{-70000, 0}, {70000, 0}, {0, 400}};
    ASSERT_NE(walk_polygon_edges(slanted, 3), 0);
    fill_polygon_spans(slanted, 5, screen(), 3);
    EXPECT_EQ(run(0, 5), std::make_pair(0, 639));
    EXPECT_EQ(run(300, 5), std::make_pair(0, 639));
}

TEST_F(SpansTest, FillerOrdersAndClampsEachPair) {
    const PolygonVertex rows[2] = {{0, 10}, {0, 13}};
    struct Case {
        int32_t a, b;
        std::pair<int32_t, int32_t> filled;
    } cases[] = {{20, 50, {20, 50}}, {50, 20, {20, 50}},   {600, 700, {600, 639}},
                 {-40, 3, {0, 3}},   {640, 700, {-1, -1}}, {-9, -1, {-1, -1}}};
    for (const Case& c : cases) {
        clear(0);
        for (int32_t row = 10; row < 13; ++row)
            set_span(span_table, row, c.a, c.b);
        fill_polygon_spans(rows, 4, screen(), 2);
        EXPECT_EQ(run(11, 4), c.filled) << c.a << ".." << c.b;
        EXPECT_EQ(run(13, 4).first, -1);
    }
}

TEST_F(SpansTest, RingFill) {
    for (int32_t row = 0; row < 480; ++row) {
        set_span(outer_spans, row, 200, 100);
        set_span(span_table, row, 170, 130);
        set_span(boundary_spans, row, 150, 400);
    }
    set_span(outer_spans, 30, -50, -10); // off the left edge
    set_span(outer_spans, 31, 700, 800); // off the right edge
    fill_ring_spans(screen(), 12, 18, 10, 31, 3);
    EXPECT_EQ(run(9, 3).first, -1);
    EXPECT_EQ(run(10, 3), std::make_pair(100, 200));
    EXPECT_EQ(run(12, 3), std::make_pair(100, 200));
    EXPECT_EQ(at(131, 12), 0);
    EXPECT_EQ(at(130, 12), 3);
    EXPECT_EQ(at(169, 12), 0);
    EXPECT_EQ(at(170, 12), 3);
    EXPECT_EQ(run(19, 3), std::make_pair(100, 200));
    EXPECT_EQ(at(150, 19), 3);
    EXPECT_EQ(run(30, 3).first, -1);
    EXPECT_EQ(run(31, 3).first, -1);

    clear(0);
    fill_ring_spans_clipped(screen(), 12, 18, 10, 20, 3);
    EXPECT_EQ(run(10, 3), std::make_pair(150, 200));
    EXPECT_EQ(run(12, 3), std::make_pair(170, 200));

    // Rows beyond the page are not touched, and an empty range fills nothing.
    clear(0);
    fill_ring_spans(screen(), -40, 900, -30, 900, 3);
    EXPECT_EQ(run(0, 3), std::make_pair(100, 200));
    EXPECT_EQ(at(150, 0), 0);
    EXPECT_EQ(run(479, 3), std::make_pair(100, 200));
    EXPECT_EQ(at(150, 479), 0);
    clear(0);
    fill_ring_spans(screen(), 0, -1, 50, 49, 3);
    EXPECT_EQ(count(3), 0u);
}

TEST_F(SpansTest, SoftEdges) {
    // Ten pixels, rising three rows: colours by the half row the line passes through.
    draw_soft_edge({20, 8}, {10, 5}, screen(), 0);
    EXPECT_EQ(at(10, 5), 136);
    EXPECT_EQ(at(11, 5), 136);
    EXPECT_EQ(at(11, 6), 129); // the step back onto the new row
    EXPECT_EQ(at(12, 6), 129);
    EXPECT_EQ(at(19, 8), 129);
    EXPECT_EQ(at(20, 8), 0);
    EXPECT_EQ(count(129) + count(136), 13u);

    clear(0);
    draw_soft_edge({10, 5}, {20, 8}, screen(), 1);
    EXPECT_EQ(at(10, 5), 129);
    EXPECT_EQ(at(11, 6), 0);
    EXPECT_EQ(at(12, 6), 136);
    EXPECT_EQ(count(129) + count(136), 10u);

    // Steeper than wide: nothing; flat: one row from the smaller x, the larger left out.
    clear(0);
    draw_soft_edge({10, 5}, {14, 9}, screen(), 0);
    EXPECT_EQ(count(0), page.size());
    draw_soft_edge({630, 7}, {700, 7}, screen(), 0);
    EXPECT_EQ(run(7, 129), std::make_pair(630, 639));

    // Cut at the page's top, its sides and its bottom; a start far off the page still reaches its end.
    clear(0);
    draw_soft_edge({-60, -40}, {700, 200}, screen(), 0);
    EXPECT_EQ(at(0, 0), 0); // row 0 is reached further right
    EXPECT_NE(run(0, 129).first + run(0, 136).first, -2);
    EXPECT_EQ(run(200, 129).first + run(200, 136).first, -2);
    clear(0);
    draw_soft_edge({-100, 300}, {700, 600}, screen(), 0);
    EXPECT_NE(run(479, 129).first + run(479, 136).first, -2);
    clear(0);
    draw_soft_edge({100000, 40}, {600, 100}, screen(), 0);
    EXPECT_NE(at(601, 100), 0);
    EXPECT_NE(at(639, 100), 0);
    EXPECT_EQ(at(600, 100), 0);
}

TEST(Spans, RotationMatrixTurnsZThenYThenX) {
    const auto turned = [](void (*turn)(int32_t, gfx2d::Matrix3&), int32_t angle) {
        gfx2d::Matrix3 m = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        turn(angle, m);
        return m;
    };
    gfx2d::Matrix3 expected = turned(gfx2d::rotate_matrix_z, 3000);
    gfx2d::matrix_multiply(turned(gfx2d::rotate_matrix_y, 1000), expected);
    gfx2d::matrix_multiply(turned(gfx2d::rotate_matrix_x, 500), expected);
    gfx2d::Matrix3 made;
    make_rotation_matrix(500, 1000, 3000, made);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(made[i], expected[i], 1e-12) << i;
    make_rotation_matrix(3000, 1000, 500, made);
    EXPECT_GT(std::abs(made[1] - expected[1]) + std::abs(made[5] - expected[5]), 1e-3);
}

// A 24 x 16 picture: every texel its own colour (1..), with a transparent hole and a transparent corner.
struct TestSprite {
    static constexpr int32_t WIDTH = 24;
    static constexpr int32_t HEIGHT = 16;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(WIDTH * HEIGHT);
    std::vector<uint8_t> packed;
    TestSprite() {
        for (int32_t y = 0; y < HEIGHT; ++y)
            for (int32_t x = 0; x < WIDTH; ++x) {
                const bool hole = (x >= 8 && x < 12 && y >= 6 && y < 10) || (x < 3 && y < 3);
                pixels[y * WIDTH + x] = hole ? 0 : static_cast<uint8_t>(1 + (x * 7 + y * 3) % 250);
            }
        packed = gfx2d::encode_packed_sprite(pixels.data(), WIDTH, HEIGHT, WIDTH, 0, 5, 4);
    }
};

TEST_F(SpansTest, RotatedSpritesMatchTheMappingInDoubles) {
    const TestSprite sprite;
    struct Case {
        int32_t angle, scale_x, scale_y, x, y;
        bool mirrored;
    } cases[] = {
        {0, 65536, 65536, 300, 200, false},
        {1500, 3 * 65536, 2 * 65536, 320, 240, false},
        {6000, 2 * 65536 + 20000, 4 * 65536, 200, 300, true},
        {11000, 5 * 65536, 5 * 65536, 10, 20, false},  // across the top-left corner
        {15000, 4 * 65536, 3 * 65536, 630, 470, true}, // across the bottom-right corner
        {4096, 65536 / 2, 65536 * 6, 400, 100, false}, // a quarter turn, the tangent out of range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle);
        clear(255);
        draw_rotated_sprite(sprite.packed.data(), TestSprite::WIDTH, TestSprite::HEIGHT, 5, 4, c.scale_x,
                            c.scale_y, c.angle, screen(), c.x, c.y, c.mirrored);
        const double radians = c.angle * gfx2d::RADIANS_PER_STEP;
        const double cs = std::cos(radians);
        const double sn = std::sin(radians);
        const double sx = c.scale_x / 65536.0;
        const double sy = c.scale_y / 65536.0;
        // Where the picture's top-left corner lands.
        const double corner_x = c.x + 4 * sy * sn - 5 * sx * cs;
        const double corner_y = c.y - 4 * sy * cs - 5 * sx * sn;
        int32_t drawn = 0;
        int32_t off = 0;
        for (int32_t y = 0; y < 480; ++y)
            for (int32_t x = 0; x < 640; ++x) {
                const double dx = x - corner_x;
                const double dy = y - corner_y;
                const double u = (dx * cs + dy * sn) / sx;
                const double v = (dy * cs - dx * sn) / sy;
                int32_t expected = 255;
                if (u >= 0 && v >= 0 && u < TestSprite::WIDTH && v < TestSprite::HEIGHT) {
                    int32_t column = static_cast<int32_t>(u);
                    if (c.mirrored)
                        column = TestSprite::WIDTH - 1 - column;
                    const uint8_t texel = sprite.pixels[static_cast<int32_t>(v) * TestSprite::WIDTH + column];
                    if (texel != 0)
                        expected = texel;
                }
                if (expected != 255)
                    ++drawn;
                if (at(x, y) == expected)
                    continue;
                // Only pixels whose centre lies on a texel's edge may differ.
                const auto on_edge = [](double t) { return std::abs(t - std::round(t)) < 0.05; };
                if (!on_edge(u) && !on_edge(v)) {
                    ++off;
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(at(x, y)) << ", not "
                                  << expected;
                    if (off > 5)
                        return;
                }
            }
        EXPECT_GT(drawn, 50);
    }
}

// Texels encode their column and row, each modulo 16.
std::vector<uint8_t> coded_texture(uint8_t high_bit) {
    std::vector<uint8_t> texture(128 * 128);
    for (int32_t v = 0; v < 128; ++v)
        for (int32_t u = 0; u < 128; ++u)
            texture[v * 128 + u] = static_cast<uint8_t>((u & 15) | ((v & 7) << 4) | high_bit);
    return texture;
}

int32_t wrap_distance(int32_t a, int32_t b, int32_t period) {
    const int32_t d = ((a - b) % period + period) % period;
    return std::min(d, period - d);
}

// The ground point a pixel's ray hits, traced in world space from the eye 686 units behind the camera.
bool ray_hit(int32_t x, int32_t row, double* ground_x, double* ground_z) {
    using namespace presentation;
    const double yaw = camera_yaw * gfx2d::RADIANS_PER_STEP;
    const double pitch = camera_pitch * gfx2d::RADIANS_PER_STEP;
    // Camera space to world: undo the pitch (about x), then the yaw (about the vertical).
    const auto to_world = [&](double cx, double cy, double cz, double out[3]) {
        const double y1 = cy * std::cos(pitch) - cz * std::sin(pitch);
        const double z1 = cz * std::cos(pitch) + cy * std::sin(pitch);
        out[0] = cx * std::cos(yaw) + z1 * std::sin(yaw);
        out[1] = y1;
        out[2] = z1 * std::cos(yaw) - cx * std::sin(yaw);
    };
    double eye[3];
    double dir[3];
    to_world(0, 0, -686, eye);
    to_world(x - 320, 240 - row, 686, dir);
    eye[0] += camera_x;
    eye[1] += camera_height;
    eye[2] += camera_z;
    if (dir[1] >= 0)
        return false;
    const double t = -eye[1] / dir[1];
    *ground_x = eye[0] + t * dir[0];
    *ground_z = eye[2] + t * dir[2];
    return true;
}

TEST_F(SpansTest, GroundPixelsShowTheTexelTheirRayHits) {
    const std::vector<uint8_t> pitch_texture = coded_texture(0x80);
    const std::vector<uint8_t> ground_texture = coded_texture(0);
    struct View {
        int32_t x, height, z, yaw, pitch;
    } views[] = {{0, 300, -2000, 0, 1200},
                 {500, 800, 300, 3000, 2000},
                 {-3000, 1500, 1000, 9000, 600},
                 {100, 400, 100, 15000, 4096}};
    for (const View& view : views) {
        for (uint8_t quality : {uint8_t{1}, uint8_t{0}}) {
            SCOPED_TRACE(testing::Message()
                         << "yaw " << view.yaw << " pitch " << view.pitch << " detail " << int(quality));
            set_view(view.x, view.height, view.z, view.yaw, view.pitch);
            pitch_render_quality = quality;
            clear(0);
            // The whole page below row 100, with an ellipse about the middle.
            const PolygonVertex all[4] = {{-10, 100}, {650, 100}, {650, 480}, {-10, 480}};
            ASSERT_NE(walk_polygon_edges(all, 4), 0);
            outer_spans = span_table;
            for (int32_t row = 200; row <= 300; ++row)
                set_span(span_table, row, 250, 390);
            int32_t origin[3];
            to_camera_space(0, 0, 0, origin);
            map_ground(outer_spans, polygon_rows(all, 4), span_table, {200, 300}, pitch_texture.data(),
                       ground_texture.data(), screen(), origin);
            int32_t checked = 0;
            int32_t grouped = 0;
            for (int32_t row = 104; row < 480; row += 25)
                for (int32_t x = 0; x < 640; x += 37) {
                    // At low detail a whole group of four pixels inside one texture's piece of the row takes
                    // the texels after its first one's (before it, when u falls along the row) on that
                    // texel's row; the pixels left over at a piece's ends take their own.
                    const bool in_rows = row >= 200 && row <= 300;
                    const int32_t piece_from = !in_rows ? 0 : x < 250 ? 0 : x <= 390 ? 250 : 391;
                    const int32_t piece_to = !in_rows ? 639 : x < 250 ? 249 : x <= 390 ? 390 : 639;
                    const int32_t group_x = x - x % 4;
                    const bool in_group = quality == 0 && group_x >= piece_from && group_x + 3 <= piece_to;
                    const int32_t from_x = in_group ? group_x : x;
                    double gx = 0;
                    double gz = 0;
                    double next_x = 0;
                    double next_z = 0;
                    if (!ray_hit(from_x, row, &gx, &gz) || !ray_hit(from_x + 3, row, &next_x, &next_z))
                        continue;
                    const int32_t direction = next_x < gx ? -1 : 1;
                    const int32_t first_u =
                        static_cast<int32_t>(std::floor(gx * GROUND_TEXTURE_SCALE / 65536));
                    const int32_t u = first_u + (in_group ? direction * (x - group_x) : 0);
                    // A group running off its texel row's end goes on along the next row (the previous one
                    // going backwards), as one word read across the row's end does.
                    const int32_t column = (first_u & 127) + (u - first_u);
                    const int32_t v = static_cast<int32_t>(std::floor(gz * GROUND_TEXTURE_SCALE / 65536)) +
                                      (column > 127 ? 1
                                       : column < 0 ? -1
                                                    : 0);
                    const uint8_t pixel = at(x, row);
                    EXPECT_LE(wrap_distance(pixel & 15, u, 16), 1) << x << "," << row;
                    // Within a texel of the row's end, whether this pixel's texel is past it rests on
                    // rounding.
                    const bool at_row_end = in_group && (column >= 127 || column <= 0);
                    EXPECT_LE(wrap_distance((pixel >> 4) & 7, v, 8), at_row_end ? 2 : 1) << x << "," << row;
                    const bool in_ellipse = in_rows && x >= 250 && x <= 390;
                    EXPECT_EQ((pixel & 0x80) != 0, in_ellipse) << x << "," << row;
                    ++checked;
                    grouped += in_group && x % 4 != 0 ? 1 : 0;
                }
            if (quality == 0) {
                EXPECT_GT(grouped, 50);
            }
            EXPECT_GT(checked, 100);
            EXPECT_EQ(run(99, 0), std::make_pair(0, 639)); // above the polygon: untouched
        }
    }
}

TEST_F(SpansTest, DecalCornersLieOnThePolygonsCorners) {
    // Looking straight down on a 400 x 200 rectangle: texels 1 + column + 8 x row of an 8 x 4 picture.
    set_view(0, 1000, 0, 0, 4096);
    std::vector<uint8_t> picture(8 * 4);
    for (int32_t i = 0; i < 32; ++i)
        picture[i] = static_cast<uint8_t>(1 + i);
    picture[8 * 2 + 5] = 0;
    const int32_t world[4][2] = {{-200, -100}, {200, -100}, {200, 100}, {-200, 100}};
    PolygonVertex polygon[4];
    int32_t camera[4][3];
    for (int i = 0; i < 4; ++i) {
        to_camera_space(world[i][0], 0, world[i][1], camera[i]);
        project_point(camera[i][0], camera[i][1], camera[i][2], &polygon[i].x, &polygon[i].y);
    }
    ASSERT_NE(walk_polygon_edges(polygon, 4), 0);
    const int32_t density_x = 8 * 65536 / 400;
    const int32_t density_z = 4 * 65536 / 200;
    // A pixel a little inside a corner, towards the middle.
    const auto inside = [&](int corner, int32_t* x, int32_t* y) {
        *x = polygon[corner].x + (polygon[(corner + 2) % 4].x > polygon[corner].x ? 3 : -3);
        *y = polygon[corner].y + (polygon[(corner + 2) % 4].y > polygon[corner].y ? 3 : -3);
    };
    struct Case {
        bool mirror_x, mirror_z;
        int32_t flags;
    } cases[] = {
        {false, false, 0}, {true, false, 0}, {false, true, 0}, {false, false, DECAL_TRANSPARENT_ZERO}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mirror_x << c.mirror_z << c.flags);
        clear(200);
        DecalMapping mapping{{camera[0][0], camera[0][1], camera[0][2]},
                             c.mirror_x ? -density_x : density_x,
                             c.mirror_z ? -density_z : density_z};
        map_ground_decal(span_table, picture.data(), screen(), polygon, 4, 8, 4, c.flags, mapping);
        // Corner i of the rectangle shows texel (column, row) of the picture, mirrored as asked.
        const int32_t corner_texel[4][2] = {{0, 0}, {7, 0}, {7, 3}, {0, 3}};
        for (int corner = 0; corner < 4; ++corner) {
            int32_t x = 0;
            int32_t y = 0;
            inside(corner, &x, &y);
            int32_t column = corner_texel[corner][0];
            int32_t row = corner_texel[corner][1];
            if (c.mirror_x)
                column = 7 - column;
            if (c.mirror_z)
                row = 3 - row;
            EXPECT_EQ(at(x, y), 1 + column + 8 * row) << "corner " << corner;
        }
        // Texel 0 is written, or with flag 2 leaves the page as it was.
        EXPECT_EQ(count(0) > 0, c.flags == 0);
        int32_t hole[3];
        int32_t hole_x = 0;
        int32_t hole_y = 0;
        to_camera_space(c.mirror_x ? -75 : 75, 0, c.mirror_z ? -25 : 25, hole);
        project_point(hole[0], hole[1], hole[2], &hole_x, &hole_y);
        EXPECT_EQ(at(hole_x, hole_y), c.flags == 0 ? 0 : 200);
    }
}

} // namespace
