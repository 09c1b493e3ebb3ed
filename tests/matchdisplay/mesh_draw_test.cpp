/*
 * Checks how a mesh in camera space is cut to the screen and how the resulting polygons become
 * fans of page vertices. `HandMesh` builds a model over its own buffers; most tests pass it to
 * `clip_x_model` and then read the polygons, vertices and counters left in the model. Polygons
 * refer to the clipped vertices by index, which `corner` follows. The last test skips clipping and
 * writes the page vertices itself, so that `make_fan` is tested alone. Several tests clip one
 * model repeatedly and so rely on the counts starting afresh with each call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "matchdisplay/mesh_draw.h"
#include "page_fixture.h"

using namespace orb::matchdisplay;

namespace {

// A mesh made by hand in camera space: its triangles and quads over the given vertices, with buffers
// sized as the load sizes them.
struct HandMesh {
    std::vector<MeshVertex> work;
    std::vector<MeshVertex> clipped;
    std::vector<MeshTriangle> triangles;
    std::vector<MeshQuad> quads;
    std::vector<MeshTriangle> polygons;
    std::vector<MeshMaterial> materials = std::vector<MeshMaterial>(1);
    std::vector<host::TLVertex> tl;
    // Holds raw pointers into the vectors above. They must not be resized after the constructor,
    // and a copied HandMesh would still point at the buffers of its source.
    x_model_data model;

    HandMesh(const std::vector<std::array<int32_t, 3>>& points,
             const std::vector<std::array<int32_t, 3>>& faces,
             const std::vector<std::array<int32_t, 4>>& four = {}) {
        for (const auto& p : points) {
            MeshVertex v;
            v.x = p[0];
            v.y = p[1];
            v.z = p[2];
            work.push_back(v);
        }
        for (const auto& f : faces) {
            MeshTriangle t;
            t.vertex[0] = f[0];
            t.vertex[1] = f[1];
            t.vertex[2] = f[2];
            triangles.push_back(t);
        }
        for (const auto& q : four)
            quads.push_back({0, {q[0], q[1], q[2], q[3]}});
        // Cutting adds corners, and quads may append further vertices, so this buffer is a
        // multiple of the input. The page vertices match it one for one because they share its
        // indices.
        clipped.resize(work.size() * CLIPPED_VERTICES_PER_VERTEX);
        tl.resize(clipped.size());
        // One slot for each face is enough: a cut face stays a single polygon with more corners.
        polygons.resize(triangles.size() + quads.size());
        model.vertex_count = static_cast<int32_t>(work.size());
        model.vertex_work = work.data();
        model.clipped_vertex_capacity = static_cast<int32_t>(clipped.size());
        model.clipped_vertex_data = clipped.data();
        model.triangle_count = static_cast<int32_t>(triangles.size());
        model.triangle_data = triangles.data();
        model.quad_count = static_cast<int32_t>(quads.size());
        model.quad_data = quads.data();
        model.clipped_triangle_capacity = static_cast<int32_t>(polygons.size());
        model.clipped_triangle_data = polygons.data();
        model.material_count = 1;
        model.texture_data = materials.data();
        model.tl_vertices = tl.data();
    }
    const MeshVertex& corner(int polygon, int i) const {
        return clipped[static_cast<size_t>(polygons[polygon].corners[i])];
    }
};

class MeshClip : public PageTest {};

} // namespace

TEST_F(MeshClip, TrianglesOffScreenAreDroppedAndCutOnesGainCorners) {
    // Every corner left of the screen at depth 1000 (x below -320 (1000 / 686 + 1)).
    HandMesh left({{-2000, 0, 1000}, {-1500, 100, 1000}, {-1800, -100, 1200}}, {{0, 1, 2}});
    clip_x_model(&left.model, 1);
    EXPECT_EQ(left.model.clipped_triangle_count, 0);
    // Corners 0 and 1 above and corner 2 left, 0 and 2 both above-left: each pair shares a side.
    HandMesh pairs({{-3000, 5000, 1000}, {0, 5000, 1000}, {-3000, 0, 1000}}, {{0, 1, 2}});
    // No one side of the screen holds all three corners: corner 1 is above but not left, corner 2
    // left but not above. The triangle still has to go.
    clip_x_model(&pairs.model, 1);
    EXPECT_EQ(pairs.model.clipped_triangle_count, 0);

    // One corner left, two inside: four corners, the new two on the left plane.
    HandMesh cut({{-2000, 0, 1000}, {100, 100, 1000}, {100, -100, 1000}}, {{0, 1, 2}});
    clip_x_model(&cut.model, 1);
    // Checked with ASSERT because the corners read below mean nothing if no polygon was written.
    ASSERT_EQ(cut.model.clipped_triangle_count, 1);
    // The corner outside is lost and the two edges that met there each give one on the plane: 3 -
    // 1 + 2 = 4.
    ASSERT_EQ(cut.polygons[0].count, 4);
    int on_plane = 0;
    for (int i = 0; i < 4; ++i) {
        const MeshVertex& v = cut.corner(0, i);
        // At depth 1000 the left plane lies at x = -320 (1000 / 686 + 1), about -786. One unit is
        // allowed for rounding.
        if (std::abs(v.x + 320.0 * (v.z / 686.0 + 1)) <= 1.0)
            ++on_plane;
        EXPECT_GE(v.screen_x, 0);
    }
    EXPECT_EQ(on_plane, 2);
}

TEST_F(MeshClip, NearPlaneAndEveryEdgeKeepCornersOnThePage) {
    // A big quad round the camera, crossing the near plane and all four edges, and a triangle behind.
    HandMesh big({{-20000, -300, -5000},
                  {20000, -300, -5000},
                  {20000, -300, 30000},
                  {-20000, -300, 30000},
                  {0, 0, -100},
                  {10, 0, -100},
                  {0, 10, -200}},
                 {{4, 5, 6}}, {{0, 1, 2, 3}});
    for (const int32_t horizon_pitch : {0, 1}) {
        set_view(0, 0, 0, 0, horizon_pitch);
        clip_x_model(&big.model, 1);
        // The triangle has all its corners at negative depth and disappears, so the one polygon
        // left is the quad.
        ASSERT_EQ(big.model.clipped_triangle_count, 1);
        for (int i = 0; i < big.polygons[0].count; ++i) {
            const MeshVertex& v = big.corner(0, i);
            EXPECT_GE(v.z, 0);
            // Clipping may leave a corner one pixel off the page at the sides; `make_fan` later
            // holds it to 0..639.
            EXPECT_GE(v.screen_x, -1);
            EXPECT_LE(v.screen_x, 640);
            EXPECT_LE(v.screen_y, 480);
        }
        EXPECT_LE(big.model.bottom_row, 480);
        EXPECT_EQ(big.model.dropped_polygons, 0);
    }
}

TEST_F(MeshClip, PolygonsBeyondTheBuffersAreDroppedAndCounted) {
    HandMesh mesh({{-100, 0, 1000}, {100, 0, 1000}, {0, 100, 1000}}, {{0, 1, 2}, {0, 1, 2}});
    // Lowers the stated capacity while the buffer keeps its real size, so the limit is tested
    // without writing past the vector.
    mesh.model.clipped_triangle_capacity = 1;
    clip_x_model(&mesh.model, 1);
    EXPECT_EQ(mesh.model.clipped_triangle_count, 1);
    EXPECT_EQ(mesh.model.dropped_polygons, 1);
    mesh.model.clipped_triangle_capacity = 2;
    // Each triangle writes its own three corners, even though both name the same points. The first
    // leaves one free slot of four, so the second is dropped whole and the vertex count stays at
    // 3.
    mesh.model.clipped_vertex_capacity = 4;
    clip_x_model(&mesh.model, 1);
    EXPECT_EQ(mesh.model.clipped_triangle_count, 1);
    EXPECT_EQ(mesh.model.clipped_vertex_count, 3);
    // Still 1 after a second call with another drop, so the counter belongs to one call and
    // doesn't add up.
    EXPECT_EQ(mesh.model.dropped_polygons, 1);
}

TEST_F(MeshClip, FarCornersOfQuadsWidenTheRowsUnlessTheKindSaysNot) {
    // A quad reaching far away: its far corner is appended, and the slices every 40000 of depth.
    HandMesh deep({{-100, -300, 1000}, {100, -300, 1000}, {100, -300, 130000}, {-100, -300, 130000}}, {},
                  {{0, 1, 2, 3}});
    clip_x_model(&deep.model, 1);
    const int32_t clip_only = 4;
    // The quad lies inside the screen and keeps its 4 corners. The far corner adds 1, and three
    // steps of 40000 fit between depths 1000 and 130000, each adding 2: 4 + 1 + 6 = 11.
    EXPECT_EQ(deep.model.clipped_vertex_count, clip_only + 1 + 3 * 2);
    deep.model.kind = MESH_KIND_NO_SLICES;
    clip_x_model(&deep.model, 1);
    // Without slices the far corner is still appended: 4 + 1 = 5. The two flags act separately,
    // and it takes both to get back to the bare 4.
    EXPECT_EQ(deep.model.clipped_vertex_count, clip_only + 1);
    deep.model.kind = MESH_KIND_NO_SLICES | MESH_KIND_NO_FAR_CORNER;
    clip_x_model(&deep.model, 1);
    EXPECT_EQ(deep.model.clipped_vertex_count, clip_only);
}

TEST_F(MeshClip, FansHoldTheirCornersOnThePageAndCarryFlatColours) {
    HandMesh mesh({{0, 0, 0}}, {});
    mesh.materials[0].red = 1.0f;
    mesh.materials[0].green = 0.5f;
    mesh.materials[0].blue = 0.0f;
    const float xs[] = {645.3f, -3.0f, 320.0f};
    const float ys[] = {10.0f, 500.0f, -1.0f};
    // `make_fan` takes positions from the page vertices, so they are set here directly and
    // `clip_x_model` isn't called. The single point of the mesh just gives the buffers a size.
    for (int i = 0; i < 3; ++i) {
        mesh.tl[i].sx = xs[i];
        mesh.tl[i].sy = ys[i];
    }
    MeshTriangle polygon;
    polygon.material = 0;
    polygon.count = 3;
    polygon.corners[0] = 0;
    polygon.corners[1] = 1;
    polygon.corners[2] = 2;
    host::TLVertex fan[MESH_POLYGON_CORNERS];
    make_fan(&mesh.model, polygon, fan);
    // Each co-ordinate is held to the page by itself: 645.3 becomes 639 and -3 becomes 0 across,
    // 500 becomes 479 and -1 becomes 0 down.
    EXPECT_EQ(fan[0].sx, 639.0f);
    EXPECT_EQ(fan[1].sx, 0.0f);
    EXPECT_EQ(fan[1].sy, 479.0f);
    EXPECT_EQ(fan[2].sy, 0.0f);
    // Red 1.0 gives FF, and green 0.5 gives 127.5, cut down to 7F. The top byte stays 0 for a flat
    // colour.
    EXPECT_EQ(fan[0].colour, 0x00FF7F00u);
    EXPECT_EQ(fan[0].specular, 0u);
    // Channels beyond 0..1 do not spill into their neighbours; a textured material keeps white.
    mesh.materials[0].red = 1.5f;
    mesh.materials[0].green = -0.5f;
    make_fan(&mesh.model, polygon, fan);
    EXPECT_EQ(fan[0].colour, 0x00FF0000u);
    // A name is what makes the material textured. The out-of-range colours stay set, which shows
    // that they no longer count.
    std::strcpy(mesh.materials[0].texture_name, "t.bmp");
    make_fan(&mesh.model, polygon, fan);
    EXPECT_EQ(fan[0].colour, 0xFFFFFFFFu);
}
