/*
 * Lays flat shadows of players and objects on the pitch by projecting points along each light onto
 * the ground and drawing the shapes with the pitch's own textures in grey. create_shadow_lists
 * sets up lights and buffers and clears everything else, so read_pitch_corners and the caster
 * registrations must come after it. During a frame each cast first picks the pitch tile under the
 * shadow, and that tile selects the batch receiving the shape. draw_shadow_batches then draws the
 * batches and empties them. These steps communicate through the global `shadows`, chiefly its
 * current tile and current batch.
 */
#include "hwdisplay/shadows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "hwdisplay/model_instance.h"
#include "hwdisplay/render_layer.h"
#include "hwdisplay/texture_table.h"
#include "players/skeleton.h"

namespace orb::hwdisplay {

ShadowState shadows;

namespace {

using players::BONE_LFEMUR;
using players::BONE_LFOOT;
using players::BONE_LHAND;
using players::BONE_LHUMERUS;
using players::BONE_LRADIUS;
using players::BONE_LTIBIA;
using players::BONE_RFEMUR;
using players::BONE_RFOOT;
using players::BONE_RHAND;
using players::BONE_RHUMERUS;
using players::BONE_RRADIUS;
using players::BONE_RTIBIA;

// The position in this list is the tile number, shared with TILE_RECTS, TILE_FLIPS and the numbers
// choose_shadow_tile picks, so the four must keep one order.
constexpr const char* TILE_NAMES[PITCH_TILES] = {"pitch_corner1", "pitch_corner2",  "pitch_corner3",
                                                 "pitch_corner4", "pitch_middle_L", "pitch_middle_R"};
// Each row is x from, x to, z from, z to, in ground coordinates before put_vertex negates x. Every
// tile is 8544 by 8448, and the two factors in set_shadow_texcoords are the reciprocals of those
// sizes.
constexpr float TILE_RECTS[PITCH_TILES][4] = {{-12816, -4272, 0, 8448}, {4272, 12816, 0, 8448},
                                              {4272, 12816, -8448, 0},  {-12816, -4272, -8448, 0},
                                              {-4272, 4272, -8448, 0},  {-4272, 4272, 0, 8448}};
constexpr uint32_t TILE_FLIPS[PITCH_TILES][2] = {{1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 0}, {0, 1}};
constexpr int32_t TRIANGLES_PER_LIGHT = 1350;
constexpr int32_t VERTICES_PER_LIGHT = 4050;

// A point or direction on the ground plane, with x not yet negated; batch vertices hold -x.
struct Ground {
    float x = 0.0f;
    float z = 0.0f;
};

ShadowBatch* current_batch() {
    return shadows.current >= 0 && shadows.current < SHADOW_BATCHES ? &shadows.batches[shadows.current]
                                                                    : nullptr;
}

// Room for a shape in the current batch; a full batch stops taking casters for the frame.
ShadowBatch* room_for(int32_t vertices, int32_t triangles) {
    ShadowBatch* b = current_batch();
    // Both limits are tested before anything is written, because put_vertex and put_triangle do
    // not check. A caller must therefore pass the exact totals of its shape, which then goes in
    // whole or not at all.
    if (b == nullptr || b->vertex_count + vertices > shadows.vertex_room ||
        b->index_count + 3 * triangles > shadows.index_room)
        return nullptr;
    return b;
}

void put_vertex(ShadowBatch& b, Ground g) {
    b.vertices[static_cast<size_t>(b.vertex_count++)] = {-g.x, SHADOW_HEIGHT, g.z};
}

// The corner numbers count from the shape's first vertex, and `base` turns them into positions in
// the batch.
void put_triangle(ShadowBatch& b, uint32_t base, uint32_t a, uint32_t c1, uint32_t c2) {
    b.indices[static_cast<size_t>(b.index_count++)] = base + a;
    b.indices[static_cast<size_t>(b.index_count++)] = base + c1;
    b.indices[static_cast<size_t>(b.index_count++)] = base + c2;
}

// The distance moved is f times the length of dir. The limb builders pass the horizontal part of a
// unit light direction, so their offsets shrink as the light gets steeper: for the light (-1, 1.5,
// 1) that part is about 0.69 long and an offset of 16 moves about 11 units.
Ground along(Ground p, Ground dir, float f) {
    return {p.x + dir.x * f, p.z + dir.z * f};
}

Ground mid(Ground a, Ground b) {
    return {(a.x + b.x) * 0.5f, (a.z + b.z) * 0.5f};
}

// Half the spread of two points across the light, as the pelvis and shoulders are widened.
float half_spread(Ground a, Ground b, Ground s) {
    // The result is a factor for along(), not a distance, which is why it is divided by the
    // squared length of s. With s = (0.5, 0) and points at x 10 and 0 it is 5 / 0.25 * 0.5 = 10,
    // and 10 times s is 5 units, half the gap.
    const float ss = s.x * s.x + s.z * s.z;
    if (ss <= 0.0f)
        return 0.0f;
    return std::fabs((a.x * s.x + a.z * s.z) - (b.x * s.x + b.z * s.z)) / ss * 0.5f;
}

// The light's direction towards a caster at a point.
void light_direction(const ShadowLight& light, const float at[3], float out[3]) {
    // Bit 0 marks a light with one direction for the whole pitch, already normalised when it was
    // stored. For other lights the direction runs from the light's position to the caster, so it
    // differs from caster to caster.
    if ((light.flags & 1) != 0) {
        std::memcpy(out, light.direction, sizeof light.direction);
        return;
    }
    for (int i = 0; i < 3; ++i)
        out[i] = at[i] - light.position[i];
    const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    if (length > 0.0f)
        for (int i = 0; i < 3; ++i)
            out[i] /= length;
}

const float* bone_point(const ModelInstance& instance, int bone) {
    return instance.positions[bone];
}

// `lower` takes height off the bone before projecting, which pulls the point back towards the
// light. Under the light (-1, 1.5, 1), 10 units less height moves it 10 / 1.5, about 6.7, along
// each axis.
Ground project_bone(const ModelInstance& instance, int bone, const float d[3], float lower = 0.0f) {
    float p[3] = {bone_point(instance, bone)[0], bone_point(instance, bone)[1] - lower,
                  bone_point(instance, bone)[2]};
    float out[3];
    project_to_ground(p, d, out);
    return {out[0], out[2]};
}

// The whole figure goes to the tile under the projected root bone, even where a limb reaches over
// the border, so one shadow never spans two batches. This must run before room_for, which looks at
// the batch chosen here. The x is negated because choose_shadow_tile expects it as vertices store
// it.
void choose_tile_at_root(const ModelInstance& instance, const float d[3]) {
    float out[3];
    project_to_ground(bone_point(instance, players::BONE_ROOT), d, out);
    choose_shadow_tile(-out[0], out[2]);
}

void stick_shadow(const ModelInstance& instance, const float d[3]) {
    choose_tile_at_root(instance, d);
    ShadowBatch* b = room_for(12, 6);
    if (b == nullptr)
        return;
    // The triangles below refer to positions in this list: 0 and 1 are the upper arms, 6 and 9 the
    // thighs, and the trunk is the two triangles between those four.
    static constexpr int bones[12] = {BONE_RHUMERUS, BONE_LHUMERUS, BONE_RRADIUS, BONE_RHAND,
                                      BONE_LRADIUS,  BONE_LHAND,    BONE_RFEMUR,  BONE_RTIBIA,
                                      BONE_RFOOT,    BONE_LFEMUR,   BONE_LTIBIA,  BONE_LFOOT};
    const uint32_t base = static_cast<uint32_t>(b->vertex_count);
    for (int bone : bones)
        put_vertex(*b, project_bone(instance, bone, d));
    static constexpr uint32_t tris[6][3] = {{0, 1, 9}, {0, 2, 3}, {1, 4, 5},
                                            {0, 6, 9}, {6, 7, 8}, {9, 10, 11}};
    for (const auto& t : tris)
        put_triangle(*b, base, t[0], t[1], t[2]);
    // A pose can turn these triangles either way round, so the six just added are put in one
    // winding. The count must match the triangles added, since the fix works back from the end of
    // the batch.
    fix_shadow_winding(6);
    set_shadow_texcoords(static_cast<int32_t>(base));
}

// The head's six vertices and four triangles around the shoulder centre, along the light.
void build_limb_quads_3(ShadowBatch& b, Ground centre, Ground d, Ground s) {
    const uint32_t base = static_cast<uint32_t>(b.vertex_count);
    // The outline widens from 18 at the shoulders to 24 at distance 20 and narrows to 16 at
    // distance 28, all in multiples of s and d. The light direction points away from the light, so
    // the head falls beyond the shoulders.
    put_vertex(b, along(centre, s, -9));
    put_vertex(b, along(centre, s, 9));
    put_vertex(b, along(along(centre, d, 20), s, -12));
    put_vertex(b, along(along(centre, d, 20), s, 12));
    put_vertex(b, along(along(centre, d, 28), s, -8));
    put_vertex(b, along(along(centre, d, 28), s, 8));
    put_triangle(b, base, 0, 4, 2);
    put_triangle(b, base, 1, 3, 5);
    put_triangle(b, base, 5, 4, 0);
    put_triangle(b, base, 5, 0, 1);
}

void simplified_limb_shadow(const ModelInstance& instance, const float d3[3]) {
    choose_tile_at_root(instance, d3);
    ShadowBatch* b = room_for(20, 14);
    if (b == nullptr)
        return;
    static constexpr int bones[12] = {BONE_RHUMERUS, BONE_LHUMERUS, BONE_RRADIUS, BONE_RHAND,
                                      BONE_LRADIUS,  BONE_LHAND,    BONE_RFEMUR,  BONE_RTIBIA,
                                      BONE_RFOOT,    BONE_LFEMUR,   BONE_LTIBIA,  BONE_LFOOT};
    const uint32_t base = static_cast<uint32_t>(b->vertex_count);
    Ground g[12];
    for (int i = 0; i < 12; ++i) {
        g[i] = project_bone(instance, bones[i], d3);
        put_vertex(*b, g[i]);
    }
    // Vertices 12 and 13 lie halfway down each side of the trunk. The last two triangles of the
    // table use them to fill the space between shoulder, elbow and flank.
    put_vertex(*b, mid(g[0], g[6]));
    put_vertex(*b, mid(g[1], g[9]));
    static constexpr uint32_t tris[10][3] = {{0, 1, 9},   {0, 2, 3}, {1, 4, 5},  {0, 6, 9},  {6, 7, 8},
                                             {9, 10, 11}, {6, 9, 7}, {9, 6, 10}, {0, 2, 12}, {1, 4, 13}};
    for (const auto& t : tris)
        put_triangle(*b, base, t[0], t[1], t[2]);
    const Ground d{d3[0], d3[2]};
    // s is d turned by a right angle on the ground and has the same length, so offsets along it
    // give a shape its width across the light.
    const Ground s{-d3[2], d3[0]};
    build_limb_quads_3(*b, mid(g[0], g[1]), d, s);
    fix_shadow_winding(14);
    set_shadow_texcoords(static_cast<int32_t>(base));
}

// Legs and pelvis: 15 vertices from the builder's first, the pelvis's side vertices last (13 and 14).
void build_limb_quads_1(ShadowBatch& b, const Ground g[15], Ground d, Ground s) {
    const uint32_t base = static_cast<uint32_t>(b.vertex_count);
    // Vertices 0 to 3 are the right foot, wide at the lower projection g[6] and narrow at g[2]; 4
    // and 5 widen the shin joint. The left leg repeats this as 6 to 11. The pelvis triangles rely
    // on this numbering.
    put_vertex(b, along(g[6], s, -16));
    put_vertex(b, along(g[6], s, 16));
    put_vertex(b, along(g[2], s, 8));
    put_vertex(b, along(g[2], s, -8));
    put_triangle(b, base, 0, 1, 2);
    put_triangle(b, base, 2, 3, 0);
    put_vertex(b, along(g[1], s, -11));
    put_vertex(b, along(g[1], s, 11));
    put_triangle(b, base, 4, 3, 2);
    put_triangle(b, base, 2, 5, 4);
    put_vertex(b, along(g[7], s, -16));
    put_vertex(b, along(g[7], s, 16));
    put_vertex(b, along(g[5], s, 8));
    put_vertex(b, along(g[5], s, -8));
    put_triangle(b, base, 6, 7, 8);
    put_triangle(b, base, 8, 9, 6);
    put_vertex(b, along(g[4], s, -11));
    put_vertex(b, along(g[4], s, 11));
    put_triangle(b, base, 10, 9, 8);
    put_triangle(b, base, 8, 11, 10);
    const Ground pelvis = mid(g[0], g[3]);
    // hips is already a multiple of s, so 10 more can simply be added to it. Vertex 12 sits 20
    // steps back towards the light, while 13 and 14 are the +s and -s sides.
    const float hips = half_spread(g[0], g[3], s);
    put_vertex(b, along(pelvis, d, -20));
    put_vertex(b, along(pelvis, s, hips + 10));
    put_vertex(b, along(pelvis, s, -(hips + 10)));
    static constexpr uint32_t pelvis_tris[7][3] = {{13, 12, 11}, {13, 12, 5},  {14, 4, 12}, {14, 10, 12},
                                                   {12, 4, 5},   {12, 10, 11}, {13, 14, 12}};
    for (const auto& t : pelvis_tris)
        put_triangle(b, base, t[0], t[1], t[2]);
}

// Trunk and arms, joined to the two pelvis side vertices that the legs' builder put at first + 13 and 14.
void build_limb_quads_2(ShadowBatch& b, const Ground g[15], Ground d, Ground s, uint32_t first) {
    const uint32_t p13 = first + 13, p14 = first + 14;
    const uint32_t base = static_cast<uint32_t>(b.vertex_count);
    const Ground shoulders = mid(g[8], g[11]);
    const float width = half_spread(g[8], g[11], s);
    const Ground v0 = along(shoulders, s, -(width + 13)), v1 = along(shoulders, s, width + 13);
    put_vertex(b, v0);
    put_vertex(b, v1);
    // These two trunk triangles are written out because they mix vertices of two builders:
    // put_triangle adds the same base to each corner, while p13 and p14 are already positions in
    // the batch. The -s shoulder joins p14 and the +s shoulder joins p13.
    b.indices[static_cast<size_t>(b.index_count++)] = base;
    b.indices[static_cast<size_t>(b.index_count++)] = p14;
    b.indices[static_cast<size_t>(b.index_count++)] = p13;
    b.indices[static_cast<size_t>(b.index_count++)] = p13;
    b.indices[static_cast<size_t>(b.index_count++)] = base + 1;
    b.indices[static_cast<size_t>(b.index_count++)] = base;
    // Reads a vertex back as a ground point, undoing the negated x of put_vertex.
    auto stored = [&](uint32_t index) {
        const VECTOR_3D& v = b.vertices[index];
        return Ground{-v.x, v.z};
    };
    const Ground q14 = stored(p14), q13 = stored(p13);
    // Vertices 2 and 3 lie two thirds of the way from the pelvis sides up to the shoulder corners,
    // so x values of 0 and 30 give 20. The upper arms are attached between them and the corners.
    put_vertex(b, {q14.x + 0.6666667f * (v0.x - q14.x), q14.z + 0.6666667f * (v0.z - q14.z)});
    put_vertex(b, {q13.x + 0.6666667f * (v1.x - q13.x), q13.z + 0.6666667f * (v1.z - q13.z)});
    // Gives a unit vector at right angles to the line between two points, so an elbow is 16 ground
    // units wide whatever the light's angle. If the points coincide it is zero and the elbow's two
    // vertices fall together.
    auto across = [](Ground from, Ground to) {
        Ground u{-(to.z - from.z), to.x - from.x};
        const float length = std::sqrt(u.x * u.x + u.z * u.z);
        return length > 0.0f ? Ground{u.x / length, u.z / length} : Ground{};
    };
    const Ground u_right = across(g[10], g[14]), u_left = across(g[13], g[14]);
    put_vertex(b, along(g[9], u_right, 8));
    put_vertex(b, along(g[9], u_right, -8));
    put_triangle(b, base, 5, 2, 0);
    put_triangle(b, base, 5, 4, 2);
    put_vertex(b, along(g[12], u_left, 8));
    put_vertex(b, along(g[12], u_left, -8));
    put_triangle(b, base, 7, 6, 1);
    put_triangle(b, base, 1, 3, 7);
    put_vertex(b, along(g[10], d, 8));
    put_vertex(b, along(g[10], d, -8));
    put_triangle(b, base, 4, 5, 9);
    put_triangle(b, base, 9, 8, 4);
    put_vertex(b, along(g[13], d, 8));
    put_vertex(b, along(g[13], d, -8));
    put_triangle(b, base, 6, 7, 11);
    put_triangle(b, base, 11, 10, 6);
}

void full_limb_shadow(const ModelInstance& instance, const float d3[3]) {
    choose_tile_at_root(instance, d3);
    // The three builders add 15 + 12 + 6 = 33 vertices and 15 + 10 + 4 = 29 triangles. Changing a
    // shape in any of them means changing these totals.
    ShadowBatch* b = room_for(33, 29);
    if (b == nullptr)
        return;
    const Ground d{d3[0], d3[2]};
    const Ground s{-d3[2], d3[0]};
    Ground g[15];
    g[0] = project_bone(instance, BONE_RFEMUR, d3);
    g[1] = project_bone(instance, BONE_RTIBIA, d3);
    // Each foot is projected twice, 5 and 15 units below its bone, and the two points become the
    // ends of the foot's quad.
    g[2] = project_bone(instance, BONE_RFOOT, d3, 5.0f);
    g[3] = project_bone(instance, BONE_LFEMUR, d3);
    g[4] = project_bone(instance, BONE_LTIBIA, d3);
    g[5] = project_bone(instance, BONE_LFOOT, d3, 5.0f);
    g[6] = project_bone(instance, BONE_RFOOT, d3, 15.0f);
    g[7] = project_bone(instance, BONE_LFOOT, d3, 15.0f);
    g[8] = project_bone(instance, BONE_RHUMERUS, d3);
    g[9] = project_bone(instance, BONE_RRADIUS, d3);
    g[10] = project_bone(instance, BONE_RHAND, d3);
    g[11] = project_bone(instance, BONE_LHUMERUS, d3);
    g[12] = project_bone(instance, BONE_LRADIUS, d3);
    g[13] = project_bone(instance, BONE_LHAND, d3);
    {
        float centre[3];
        for (int i = 0; i < 3; ++i)
            centre[i] =
                (bone_point(instance, BONE_RHUMERUS)[i] + bone_point(instance, BONE_LHUMERUS)[i]) * 0.5f;
        // The shoulder centre is lowered by 2 before projecting. The result, g[14], is where the
        // head starts and the point from which the arms' widths are turned.
        centre[1] -= 2.0f;
        float out[3];
        project_to_ground(centre, d3, out);
        g[14] = {out[0], out[2]};
    }
    // Taken before the legs are built, because the trunk builder finds the pelvis sides at first +
    // 13 and first + 14. The legs must therefore be built before the trunk.
    const uint32_t first = static_cast<uint32_t>(b->vertex_count);
    build_limb_quads_1(*b, g, d, s);
    build_limb_quads_2(*b, g, d, s, first);
    build_limb_quads_3(*b, g[14], d, s);
    set_shadow_texcoords(static_cast<int32_t>(first));
}

bool detail_off() {
    return shadows.detail == 0 || !shadows.created;
}

} // namespace

// Moves the point along d until its height is used up. Only the ratio of d's parts matters, not
// its length: from (0, 100, 0) the direction (-1, 1.5, 1) lands at x -66.7, z 66.7. The sign of
// d[1] is ignored, and a level direction leaves x and z unchanged.
void project_to_ground(const float p[3], const float d[3], float out[3]) {
    const float dy = std::fabs(d[1]);
    const float t = dy > 0.0f ? p[1] / dy : 0.0f;
    out[0] = p[0] + d[0] * t;
    out[1] = SHADOW_HEIGHT;
    out[2] = p[2] + d[2] * t;
}

void choose_shadow_tile(float x, float z) {
    int tile;
    // x arrives negated, so a large positive value means the tiles at negative ground x. The
    // limits lie inside the tile edges at 4272, so near a border the outer tile is taken early:
    // ground x -4100 goes to tile 0, and its v comes out at about -0.02 after the flip.
    if (x > 4044.8003f)
        tile = z < 0 ? 3 : 0;
    else if (x <= -4144.8003f)
        tile = z < 0 ? 2 : 1;
    else
        tile = z < 0 ? 4 : 5;
    shadows.current_tile = tile;
    const uint16_t batch = shadows.tiles[tile].batch;
    // A tile the pitch gave no batch casts no shadow.
    shadows.current = batch < SHADOW_BATCHES ? batch : -1;
}

// Maps the vertices from `first` to the end of the batch onto the current tile, so it must run
// before another tile is chosen. u follows z and v follows x. On tile 0, ground x -10680 gives
// 2136 / 8544 = 0.25, flipped to v 0.75, and z 2112 gives u 0.25.
void set_shadow_texcoords(int32_t first) {
    ShadowBatch* b = current_batch();
    if (b == nullptr || shadows.current_tile < 0)
        return;
    const PitchTile& tile = shadows.tiles[shadows.current_tile];
    for (int32_t i = std::max(first, 0); i < b->vertex_count; ++i) {
        const VECTOR_3D& v = b->vertices[static_cast<size_t>(i)];
        float tv = (-v.x - tile.corner1[0]) * 0.00011704119f;
        float tu = (v.z - tile.corner1[2]) * 0.00011837121f;
        if (tile.flip_v != 0)
            tv = 1.0f - tv;
        if (tile.flip_u != 0)
            tu = 1.0f - tu;
        b->texcoords[2 * static_cast<size_t>(i)] = tu;
        b->texcoords[2 * static_cast<size_t>(i) + 1] = tv;
    }
    b->texcoord_count = b->vertex_count;
}

// `point` is already on the ground. The ring has 16 points, at about 22, 45 and 68 degrees within
// each quarter, around a centre vertex. Its triangles are given in the winding that
// fix_shadow_winding would leave alone, so that call is not needed here.
void add_round_shadow_large(const float point[3], float r) {
    choose_shadow_tile(-point[0], point[2]);
    ShadowBatch* b = room_for(17, 16);
    if (b == nullptr)
        return;
    const float a = 0.927f * r, bb = 0.374f * r, c = 0.707f * r;
    const float x = point[0], z = point[2];
    const uint32_t base = static_cast<uint32_t>(b->vertex_count);
    const Ground ring[17] = {
        {x, z},          {x + r, z},     {x + a, z + bb}, {x + c, z + c}, {x + bb, z + a}, {x, z + r},
        {x - bb, z + a}, {x - c, z + c}, {x - a, z + bb}, {x - r, z},     {x - a, z - bb}, {x - c, z - c},
        {x - bb, z - a}, {x, z - r},     {x + bb, z - a}, {x + c, z - c}, {x + a, z - bb}};
    for (const Ground& g : ring)
        put_vertex(*b, g);
    for (uint32_t k = 1; k <= 15; ++k)
        put_triangle(*b, base, 0, k + 1, k);
    put_triangle(*b, base, 0, 1, 16);
    set_shadow_texcoords(static_cast<int32_t>(base));
}

// Unlike the large version this does not choose a tile; the caller must have called
// choose_shadow_tile for the same point. Every vertex gets texture coordinates 0, 0, so the disc
// takes its colour from one spot of the texture.
void add_round_shadow_small(const float point[3], float r) {
    ShadowBatch* b = room_for(9, 8);
    if (b == nullptr)
        return;
    const float c = 0.707f * r, x = point[0], z = point[2];
    const uint32_t base = static_cast<uint32_t>(b->vertex_count);
    const Ground ring[9] = {{x, z},     {x + r, z},     {x + c, z + c}, {x, z + r},    {x - c, z + c},
                            {x - r, z}, {x - c, z - c}, {x, z - r},     {x + c, z - c}};
    for (const Ground& g : ring)
        put_vertex(*b, g);
    for (uint32_t k = 1; k <= 7; ++k)
        put_triangle(*b, base, 0, k + 1, k);
    put_triangle(*b, base, 0, 1, 8);
    for (int32_t i = static_cast<int32_t>(base); i < b->vertex_count; ++i)
        b->texcoords[2 * static_cast<size_t>(i)] = b->texcoords[2 * static_cast<size_t>(i) + 1] = 0.0f;
    b->texcoord_count = b->vertex_count;
}

// Works backwards over the last `count` triangles of the current batch, so it must run before
// anything else is added. In stored x and z, the corners (0,0), (0,1), (1,0) give w = 1 and the
// first and third are swapped; (0,0), (1,0), (0,1) give -1 and stay. Triangles without area are
// left alone.
void fix_shadow_winding(int32_t count) {
    ShadowBatch* b = current_batch();
    if (b == nullptr)
        return;
    for (int32_t t = b->index_count / 3 - 1, n = 0; t >= 0 && n < count; --t, ++n) {
        uint32_t* tri = &b->indices[3 * static_cast<size_t>(t)];
        const VECTOR_3D &a = b->vertices[tri[0]], &bv = b->vertices[tri[1]], &c = b->vertices[tri[2]];
        const float w = (a.z - bv.z) * (bv.x - c.x) - (a.x - bv.x) * (bv.z - c.z);
        if (w > 0.0f)
            std::swap(tri[0], tri[2]);
    }
}

void create_shadow_lists(const ShadowSetup& setup) {
    free_shadow_lists();
    // Set after free_shadow_lists, which carries the old detail level over.
    shadows.detail = setup.detail;
    shadows.casters.clear();
    shadows.light_count = 0;
    if (setup.time_of_day != 0) {
        // A sun that fails these limits adds no light here; the test for light_count 0 below then
        // supplies the standard direction, so there is something to cast with.
        if (setup.sun_flag != 0 && std::fabs(setup.sun[0]) >= 0.25f && std::fabs(setup.sun[2]) >= 0.25f &&
            std::fabs(setup.sun[1]) >= 1.0f)
            add_shadow_light(setup.sun[0], setup.sun[1], setup.sun[2]);
    } else if (setup.detail < 2) {
        add_shadow_light(-1.0f, 1.5f, 1.0f);
    } else {
        // Four lights beyond the pitch corners give each caster four shadows. Their y is negative
        // so that caster minus light has a positive y, the same sign as in the fixed direction
        // (-1, 1.5, 1).
        add_point_light(-10000, -15000, 10000);
        add_point_light(10000, -15000, 10000);
        add_point_light(10000, -15000, -10000);
        add_point_light(-10000, -15000, -10000);
    }
    if (shadows.light_count == 0)
        add_shadow_light(-1.0f, 1.5f, 1.0f);
    uint32_t grey = 190;
    if (setup.time_of_day == 0)
        grey = shadows.light_count > 1 ? 232 : 210;
    else if (setup.time_of_day == 1)
        grey = 180;
    shadows.colour = 0xFF000000u | grey << 16 | grey << 8 | grey;
    // The render layer takes at most 12,000 vertices a draw.
    shadows.vertex_room = std::min(shadows.light_count * VERTICES_PER_LIGHT, 12000);
    // Room is fixed by the number of lights at this moment; lights added later share it. One light
    // gives 4050 indices, and a full figure takes 87, so a batch holds 46 such figures. With four
    // lights the vertices stop at 12,000 instead of 16,200.
    shadows.index_room = 3 * shadows.light_count * TRIANGLES_PER_LIGHT;
    for (ShadowBatch& b : shadows.batches) {
        b = ShadowBatch{};
        b.indices.assign(static_cast<size_t>(shadows.index_room), 0);
        b.vertices.assign(static_cast<size_t>(shadows.vertex_room), VECTOR_3D{});
        b.texcoords.assign(2 * static_cast<size_t>(shadows.vertex_room), 0.0f);
        b.colours.assign(static_cast<size_t>(shadows.vertex_room), shadows.colour);
    }
    shadows.created = true;
}

// Keeps only the detail level. Tiles, passes, lights and casters go too, so entry numbers from
// register_shadow_caster are no longer valid.
void free_shadow_lists() {
    const uint32_t detail = shadows.detail;
    shadows = ShadowState{};
    shadows.detail = detail;
}

// Gives each pitch tile the batch of the texture pass its mesh uses. Tiles with the same pass
// share a batch, because a batch is drawn with one texture. Tiles that are not found keep 0xFFFF,
// which choose_shadow_tile turns into no batch.
void read_pitch_corners(const ModelInstance& pitch) {
    for (int32_t& pass : shadows.passes)
        pass = -1;
    for (PitchTile& tile : shadows.tiles)
        tile.batch = 0xFFFF;
    bool seen[PITCH_TILES] = {};
    int32_t used = 0;
    if (pitch.model != nullptr) {
        const auto& meshes = pitch.model->meshes;
        for (size_t m = 0; m < meshes.size() && m < static_cast<size_t>(MAX_MODEL_MESHES); ++m) {
            const std::string& name = meshes[m].second_name;
            if (name.rfind("pitch", 0) != 0)
                continue;
            int tile = -1;
            for (int t = 0; t < PITCH_TILES; ++t)
                if (name == TILE_NAMES[t])
                    tile = t;
            // An unknown or repeated pitch name ends the walk altogether; the tiles found so far
            // keep their batches.
            if (tile < 0 || seen[tile])
                break;
            const int32_t pass = static_cast<int32_t>(pitch.passes[m]);
            int32_t batch = -1;
            for (int32_t k = 0; k < used; ++k)
                if (shadows.passes[k] == pass)
                    batch = k;
            if (batch < 0) {
                if (used == SHADOW_BATCHES)
                    break;
                batch = used;
                shadows.passes[used++] = pass;
            }
            seen[tile] = true;
            shadows.tiles[tile].batch = static_cast<uint16_t>(batch);
        }
    }
    // The rectangles are fixed whatever the walk found.
    for (int t = 0; t < PITCH_TILES; ++t) {
        PitchTile& tile = shadows.tiles[t];
        tile.corner1[0] = TILE_RECTS[t][0];
        tile.corner2[0] = TILE_RECTS[t][1];
        tile.corner1[2] = TILE_RECTS[t][2];
        tile.corner2[2] = TILE_RECTS[t][3];
        tile.corner1[1] = tile.corner2[1] = 0.0f;
        tile.flip_v = TILE_FLIPS[t][0];
        tile.flip_u = TILE_FLIPS[t][1];
    }
}

// Returns the entry to pass to cast_object_shadow, or -1 when the list is full, which that
// function ignores. The code picks the shape: 1 none, -1 full limbs, -2 simplified limbs, and
// anything else is stored as -3, the stick figure.
int32_t register_shadow_caster(int32_t code) {
    if (static_cast<int32_t>(shadows.casters.size()) >= SHADOW_CASTERS - 1)
        return -1;
    shadows.casters.push_back(code == 1 || code == -1 || code == -2 ? code : -3);
    return static_cast<int32_t>(shadows.casters.size()) - 1;
}

void cast_object_shadow(ModelInstance& instance, int32_t entry, int32_t ball) {
    if (detail_off() || entry < 0 || entry >= static_cast<int32_t>(shadows.casters.size()))
        return;
    // The ball's shadow comes before the code is looked at, so a caster with code 1 can still cast
    // it.
    if (ball != 0)
        add_shadow_polygon(14.0f, 1, bone_point(instance, players::BONE_WEAPON));
    const int32_t code = shadows.casters[static_cast<size_t>(entry)];
    if (code == 1)
        return;
    for (int32_t l = 0; l < shadows.light_count; ++l) {
        float d[3];
        // One direction, taken at the root bone, serves the whole figure, so its limbs stay
        // parallel even under a nearby point light.
        light_direction(shadows.lights[l], bone_point(instance, players::BONE_ROOT), d);
        if (code == -1)
            full_limb_shadow(instance, d);
        else if (code == -2)
            simplified_limb_shadow(instance, d);
        else
            stick_shadow(instance, d);
    }
}

void add_shadow_polygon(float size, int32_t large, const float point[3]) {
    if (detail_off())
        return;
    for (int32_t l = 0; l < shadows.light_count; ++l) {
        float d[3];
        light_direction(shadows.lights[l], point, d);
        float ground[3];
        project_to_ground(point, d, ground);
        if (large != 0) {
            add_round_shadow_large(ground, size);
        } else {
            // The small disc needs its tile chosen here, while the large one chooses its own.
            choose_shadow_tile(-ground[0], ground[2]);
            add_round_shadow_small(ground, size);
        }
    }
}

// Stores the direction at unit length, because the limb builders use its horizontal part to scale
// their widths. Once SHADOW_LIGHTS are set, further lights are dropped.
void add_shadow_light(float x, float y, float z) {
    if (shadows.light_count >= SHADOW_LIGHTS)
        return;
    ShadowLight& light = shadows.lights[shadows.light_count++];
    light = ShadowLight{};
    light.flags = 1;
    light.direction[0] = x;
    light.direction[1] = y;
    light.direction[2] = z;
    {
        const float length = std::sqrt(x * x + y * y + z * z);
        if (length > 0.0f)
            for (float& v : light.direction)
                v /= length;
    }
}

void add_point_light(float x, float y, float z) {
    if (shadows.light_count >= SHADOW_LIGHTS)
        return;
    ShadowLight& light = shadows.lights[shadows.light_count++];
    light = ShadowLight{};
    light.position[0] = x;
    light.position[1] = y;
    light.position[2] = z;
}

void clear_shadow_lights() {
    shadows.light_count = 0;
}

int32_t get_shadow_light_count() {
    return shadows.light_count;
}

// Positions count from 1. Later lights move down one place to keep the list dense: removing 2 of 4
// makes the old 3 and 4 the new 2 and 3.
void remove_shadow_light(int32_t position) {
    if (position < 1 || position > shadows.light_count)
        return;
    for (int32_t i = position; i < shadows.light_count; ++i)
        shadows.lights[i - 1] = shadows.lights[i];
    --shadows.light_count;
}

// The light keeps its kind: the three values replace a direction, which is normalised again, or a
// position, which is stored as given.
void set_shadow_light(int32_t position, float x, float y, float z) {
    if (position < 1 || position > shadows.light_count)
        return;
    ShadowLight& light = shadows.lights[position - 1];
    float* target = (light.flags & 1) != 0 ? light.direction : light.position;
    target[0] = x;
    target[1] = y;
    target[2] = z;
    if ((light.flags & 1) != 0) {
        const float length = std::sqrt(x * x + y * y + z * z);
        if (length > 0.0f)
            for (int i = 0; i < 3; ++i)
                target[i] /= length;
    }
}

void set_shadow_colour_pair(uint32_t first, uint32_t) {
    // draw_shadow_batches takes its grey from here, so a change shows at the next draw.
    // create_shadow_lists sets it again.
    shadows.colour = first;
    for (ShadowBatch& b : shadows.batches)
        std::fill_n(b.colours.begin(), std::min<size_t>(2700, b.colours.size()), first);
}

void draw_shadow_batches() {
    if (detail_off())
        return;
    uint32_t saved_colour = 0;
    // The colour mode is shared with other drawing, so it is saved here and put back after the
    // last batch.
    const uint32_t saved_mode = get_hw_colour_mode(&saved_colour);
    set_hw_colour_mode(1, shadows.colour);
    for (int k = 0; k < SHADOW_BATCHES; ++k) {
        const ShadowBatch& b = shadows.batches[k];
        const int32_t pass = shadows.passes[k];
        // A batch the pitch gave no texture has nothing to lay its shadows on.
        if (pass < 0 || pass >= texture_passes.count || b.index_count == 0)
            continue;
        select_texture(texture_passes.rows[pass].slot);
        set_hw_vertex_array(b.vertex_count, 0, b.vertices.data());
        static const float none[2] = {};
        set_hw_texcoord_array(b.texcoord_count, 0, b.texcoord_count > 0 ? b.texcoords.data() : none);
        draw_hw_triangles(b.index_count, b.indices.data());
    }
    set_hw_colour_mode(saved_mode, saved_colour);
    // Only the counts are reset; the buffers keep their size for the next frame. Batches skipped
    // above are emptied as well, so their shapes do not pile up.
    for (ShadowBatch& b : shadows.batches)
        b.index_count = b.vertex_count = b.texcoord_count = b.colour_count = 0;
}

// Shrinks evenly from `maximum` on the ground to `minimum` at height 2000, since 0.0005 is 1 /
// 2000. With 20 and 10, height 500 gives 10 * 1500 * 0.0005 + 10 = 17.5.
float fading_shadow_size(float maximum, float minimum, float height) {
    if (height >= 2000.0f)
        return minimum;
    return (maximum - minimum) * (2000.0f - height) * 0.0005f + minimum;
}

void add_fading_round_shadow(float maximum, float minimum, int32_t large, const float point[3]) {
    add_shadow_polygon(fading_shadow_size(maximum, minimum, point[1]), large, point);
}

// Makes two triangles of the last four vertices in the current batch, which must already be there.
// With four vertices, order 0 gives 0 1 2, 2 3 0, and any other value gives the opposite winding,
// 2 1 0, 0 3 2.
void add_quad_indices(int32_t order) {
    ShadowBatch* b = current_batch();
    if (b == nullptr || b->vertex_count < 4 || b->index_count + 6 > shadows.index_room)
        return;
    const uint32_t n = static_cast<uint32_t>(b->vertex_count);
    const uint32_t first[2][6] = {{n - 4, n - 3, n - 2, n - 2, n - 1, n - 4},
                                  {n - 2, n - 3, n - 4, n - 4, n - 1, n - 2}};
    for (uint32_t index : first[order != 0 ? 1 : 0])
        b->indices[static_cast<size_t>(b->index_count++)] = index;
}

uint32_t blend_two_thirds(uint32_t from, uint32_t to) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t a = static_cast<int32_t>((from >> shift) & 0xFF),
                      c = static_cast<int32_t>((to >> shift) & 0xFF);
        // Each byte, the top one included, moves two thirds of the way, with the step cut towards
        // zero: 16 to 32 gives 26, and 32 to 16 gives 22. The result stays between the two values,
        // so no byte spills into the next.
        out |= static_cast<uint32_t>(a + (c - a) * 2 / 3) << shift;
    }
    return out;
}

// Unlike free_shadow_lists this also drops the detail level.
void reset_shadows() {
    shadows = ShadowState{};
}

} // namespace orb::hwdisplay
