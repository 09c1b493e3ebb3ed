// The 3D ground: models in centimetres with y up and the oval's long axis on x, and their textures.
#include "assetgen/scene.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "assetgen/assetgen.h"
#include "base/data_set.h"
#include "base/lzss.h"

namespace assetgen {
namespace {

using orb::hwdisplay::ModelData;
using orb::hwdisplay::ModelMesh;

// Builds the sky, pitch and stadium meshes in code, paints their textures texel by texel, and
// writes both out as game files. write_scene drives it: it serialises the three models once, then
// loops over the look tables and sends pictures through write_texture, which keeps packed results
// in packed_cache for the length of the run. Models and pictures meet only through texture names
// and texture coordinates, so the tile tables, the u strips on the posts and the column split in
// plain_texture must change together. Noise comes from a fixed hash rather than a random
// generator, so the same tables give the same pictures again.
constexpr float PI = 3.14159265f;
// The pitch's tiles and the rectangles the shadows map them by: x from, x to, z from, z to, and
// whether v and u run backwards.
constexpr const char* TILE_NAMES[6] = {"pitch_corner1", "pitch_corner2",  "pitch_corner3",
                                       "pitch_corner4", "pitch_middle_L", "pitch_middle_R"};
// The six rectangles join without gaps into a sheet from -12816 to 12816 on x and -8448 to 8448 on
// z. make_pitch lays vertices by them and pitch_texture samples by them, so an edit here moves
// both.
constexpr float TILE_RECTS[6][4] = {{-12816, -4272, 0, 8448}, {4272, 12816, 0, 8448},
                                    {4272, 12816, -8448, 0},  {-12816, -4272, -8448, 0},
                                    {-4272, 4272, -8448, 0},  {-4272, 4272, 0, 8448}};
// The flips turn tiles that share a texture into half-turns of each other. Texture 0 has v = 1 at
// x = -12816 on tile 0 and at x = 12816 on tile 2, and u = 0 at z = 0 on both. This works only
// while field_colour gives the same colour at (x, z) and (-x, -z).
constexpr int TILE_FLIPS[6][2] = {{1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 0}, {0, 1}};
// Corners 1 and 3 share a texture, 2 and 4 its mirror, the middles a third.
constexpr const char* TILE_TEXTURES[3] = {"PITCH1.TGA", "PITCH2.TGA", "PITCH3.TGA"};
// Index into TILE_TEXTURES for each tile. pitch_texture picks tiles 0, 1 and 5 to stand for
// textures 0, 1 and 2, so it has to agree with this row.
constexpr int TILE_TEXTURE[6] = {0, 1, 0, 1, 2, 2};

// The playing oval's boundary line and the stadium's rings.
constexpr float OVAL_A = 12300.0f, OVAL_B = 8100.0f;
// The goal line's distance from the centre, equal to OVAL_A so that it touches the boundary at the
// oval's tips. The markings and the stadium's posts both use it, which keeps the posts on the
// painted line.
constexpr float GOAL_X = 12300.0f;

// Collects one mesh as flat arrays: three floats a vertex, two a texture coordinate, four indices
// a face. The counts in the header fields are stale until done() fills them.
struct Mesh {
    ModelMesh m;
    Mesh(const char* texture, const char* name) {
        m.texture_name = texture;
        m.second_name = name;
    }
    // Adds position and texture coordinate together, so one index serves both arrays. The returned
    // index is what triangle() and quad() expect; a corner that needs a second u or v must be
    // added as another vertex.
    uint16_t vertex(float x, float y, float z, float u, float v) {
        m.vertices.insert(m.vertices.end(), {x, y, z});
        m.texcoords.insert(m.texcoords.end(), {u, v});
        return static_cast<uint16_t>(m.vertices.size() / 3 - 1);
    }
    void triangle(uint16_t a, uint16_t b, uint16_t c) { m.faces.insert(m.faces.end(), {a, b, c, 0}); }
    // Splits along the a-c diagonal and keeps the winding of the four corners, so they must be
    // given in order round the edge. Reversing them turns the face to the other side.
    void quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
        triangle(a, b, c);
        triangle(a, c, d);
    }
    // Derives the counts from the array lengths and returns a copy of the mesh. The counts are
    // 16-bit signed, so a mesh must stay within 32767 vertices and as many faces.
    ModelMesh done() {
        m.vertex_count = static_cast<int16_t>(m.vertices.size() / 3);
        m.texcoord_count = m.vertex_count;
        m.face_count = static_cast<int16_t>(m.faces.size() / 4);
        return m;
    }
};

ModelData new_model() {
    ModelData model;
    model.version = 1;
    model.flag_a = 1; // meshes
    model.flag_t = 1; // texture pairs
    return model;
}

// Call after the last mesh is pushed, since the count is taken from the list as it stands.
void finish(ModelData& model) {
    model.mesh_count = static_cast<int16_t>(model.meshes.size());
}

// --- colours -----------------------------------------------------------------------------------------

uint32_t rgb(float r, float g, float b) {
    // Clamping before the cast keeps a channel from spilling into its neighbour, and adding 0.5
    // makes the truncating cast round. 255 becomes 255.5 and still casts to 255.
    auto c = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f); };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}
float channel(uint32_t colour, int shift) {
    return static_cast<float>((colour >> shift) & 0xFF);
}
// Blends the three colour channels and sets the top byte to 0xFF whatever the inputs held. t is
// clamped, so callers may pass an unbounded ramp such as (oval - 1) * 25.
uint32_t mix(uint32_t a, uint32_t b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return rgb(channel(a, 16) + (channel(b, 16) - channel(a, 16)) * t,
               channel(a, 8) + (channel(b, 8) - channel(a, 8)) * t,
               channel(a, 0) + (channel(b, 0) - channel(a, 0)) * t);
}
uint32_t scale(uint32_t a, float s) {
    return rgb(channel(a, 16) * s, channel(a, 8) * s, channel(a, 0) * s);
}

// Unsigned arithmetic makes overflow wrap in a defined way, and negative coordinates convert
// cleanly. The two xor-shifts carry high bits down, because callers read only the low bits.
uint32_t hash(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h =
        static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
float lattice(int32_t x, int32_t y, uint32_t seed, int32_t period) {
    if (period > 0) {
        // The second remainder is for negative x, where % gives a negative result: -1 with period
        // 8 becomes -1, then 7, then 7.
        x = ((x % period) + period) % period;
    }
    return static_cast<float>(hash(x, y, seed) & 0xFFFF) / 65535.0f;
}
// Smooth value noise in 0..1 with cells of `cell` units; `period` cells wrap on x when above 0.
float noise(float x, float y, float cell, uint32_t seed, int32_t period = 0) {
    x /= cell;
    y /= cell;
    // floor rather than a plain cast keeps the cells even across zero: -0.3 belongs to cell -1
    // with an offset of 0.7.
    const float fx = std::floor(x), fy = std::floor(y);
    const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    float tx = x - fx, ty = y - fy;
    // The cubic weight has zero slope at 0 and 1, so neighbouring cells meet without a visible
    // crease. The four lattice corners are then blended along x and afterwards along y.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const float a = lattice(ix, iy, seed, period), b = lattice(ix + 1, iy, seed, period);
    const float c = lattice(ix, iy + 1, seed, period), d = lattice(ix + 1, iy + 1, seed, period);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// How much of a line `half` wide at distance `d` covers a texel `texel` wide.
float line(float d, float half, float texel) {
    // Gives partial cover instead of a hard edge. With half 8 and texel 34, a texel centred on the
    // line gets (8 + 17) / 34 = 0.74, and cover reaches zero 25 away. A line thinner than a texel
    // thus appears faint instead of broken.
    return std::clamp((half + texel * 0.5f - std::fabs(d)) / texel, 0.0f, 1.0f);
}

// One pitch surface. stripes is the brightness swing of the mowing bands, 0 for none, wear scales
// the bare earth, and light multiplies the finished colour, markings included.
struct PitchLook {
    const char* folder;
    uint32_t grass;
    float stripes;
    float wear; // bare earth down the centre and in the goal squares
    float light;
};
constexpr PitchLook PITCH_LOOKS[] = {
    {"circle\\", 0xFF3E8A2E, 0.07f, 0.15f, 1.0f},
    {"dirty_lawn\\", 0xFF4B8434, 0.05f, 0.45f, 1.0f},
    {"field\\", 0xFF458F33, 0.0f, 0.2f, 1.0f},
    {"lawn\\", 0xFF3A9132, 0.09f, 0.05f, 1.0f},
    {"muddy\\", 0xFF4F7E34, 0.04f, 0.8f, 1.0f},
    {"circle_dull\\", 0xFF3E8A2E, 0.07f, 0.15f, 0.78f},
    {"dirty_lawn_dull\\", 0xFF4B8434, 0.05f, 0.45f, 0.78f},
    {"field_dull\\", 0xFF458F33, 0.0f, 0.2f, 0.78f},
    {"lawn_dull\\", 0xFF3A9132, 0.09f, 0.05f, 0.78f},
    {"muddy_dull\\", 0xFF4F7E34, 0.04f, 0.8f, 0.78f},
    {"muddy_night\\", 0xFF468A34, 0.06f, 0.55f, 0.85f},
    {"Grand_Final\\", 0xFF35962F, 0.1f, 0.0f, 1.0f},
    {"moon\\", 0xFF8A8A90, 0.0f, 0.0f, 1.0f},
};
// Position of the moon row in PITCH_LOOKS; inserting a row above it means changing this too.
constexpr int32_t MOON_LOOK = 12;

} // namespace

// Colour of one point of the ground, in centimetres from the centre. The order matters: turf,
// wear, apron, markings, then light, each laid over the last. Position enters only through
// absolute values and squares, so the four quarters mirror one another, as the shared tile
// textures require. look_index is not range checked and must be a row of PITCH_LOOKS.
uint32_t field_colour(float x, float z, int32_t look_index) {
    const PitchLook& look = PITCH_LOOKS[look_index];
    const bool moon = look_index == MOON_LOOK;
    const float ax = std::fabs(x), az = std::fabs(z);
    // Size of a texel on the ground, rounded up: a corner tile covers 8544 by 8448 with 256 texels
    // a side, about 33 each way.
    const float texel = 34.0f;
    const float grain = noise(ax, az, 700.0f, 7) * 0.6f + noise(ax, az, 170.0f, 8) * 0.4f;
    // 1 on the boundary, below 1 inside and above 1 outside, whatever the direction from the
    // centre.
    const float oval = std::sqrt((x / OVAL_A) * (x / OVAL_A) + (z / OVAL_B) * (z / OVAL_B));
    uint32_t colour;
    if (moon) {
        colour = scale(look.grass, 0.8f + 0.35f * grain);
        // Craters.
        const float crater = noise(ax, az, 1400.0f, 21);
        if (crater > 0.72f)
            colour = scale(colour, 0.8f);
    } else {
        // Rounding centres band 0 on the halfway line: it covers x from -550 to 550 and band 1
        // starts beyond, so the mirrored halves meet in one band of full width. Odd bands are
        // brighter, even ones darker; lawn's 0.09 gives factors of 1.09 and 0.91.
        const int32_t stripe = static_cast<int32_t>(std::lround(ax / 1100.0f));
        colour = scale(look.grass,
                       (1.0f + ((stripe & 1) != 0 ? look.stripes : -look.stripes)) * (0.88f + 0.24f * grain));
        // Wear: a strip down the centre, the goal squares' mouths.
        const float centre =
            std::exp(-(z * z) / (2200.0f * 2200.0f)) * std::exp(-(x * x) / (9000.0f * 9000.0f));
        // Using ax puts the same patch at both ends.
        const float mouths = std::exp(-((ax - GOAL_X) * (ax - GOAL_X) + z * z) / (1300.0f * 1300.0f));
        // Subtracting 0.25 leaves lightly trodden turf fully green. On the muddy look at the
        // centre spot with grain 0.5, this is 0.8 * (1 * 1.0 - 0.25) = 0.6, so earth makes up 60
        // percent of the colour.
        const float bare =
            look.wear * std::clamp((centre + mouths) * (0.6f + 0.8f * grain) - 0.25f, 0.0f, 1.0f);
        colour = mix(colour, rgb(112, 86, 52), bare);
    }
    if (oval > 1.0f) {
        // The apron outside the boundary: worn turf going to gravel.
        const uint32_t apron = moon ? rgb(96, 96, 102) : rgb(92, 104, 62);
        // The ramp is complete at oval 1.04, about 490 cm past the boundary on the long axis,
        // which is still on the pitch tiles. The apron colour and grain range match kind 0 in
        // plain_texture, so the ground runs on into the stadium's apron mesh.
        colour = mix(scale(colour, 0.85f), scale(apron, 0.85f + 0.25f * grain), (oval - 1.0f) * 25.0f);
    }
    // The markings: boundary, centre square, centre circles and line, goal squares, the arcs.
    float paint = line((oval - 1.0f) * 9500.0f, 10.0f, texel);
    // The larger of the two distances is constant along the sides of a square, so one line test
    // draws all four. The limit of 2510 trims the soft outer fringe, which would otherwise reach
    // 2525.
    const float square = std::max(ax, az);
    paint =
        std::max(paint, line(square - 2500.0f, 8.0f, texel) * (ax <= 2510.0f && az <= 2510.0f ? 1.0f : 0.0f));
    // Markings are combined with max, not added, so crossings are no brighter than a single line.
    const float r = std::sqrt(x * x + z * z);
    paint = std::max({paint, line(r - 150.0f, 8.0f, texel), line(r - 500.0f, 8.0f, texel)});
    if (ax <= 500.0f)
        paint = std::max(paint, line(z, 8.0f, texel));
    // The box limits each goal square to its own end. Inside it, one line closes the front at
    // 11660 and the other draws the two sides at z = 320 and -320.
    if (ax <= GOAL_X + 10.0f && ax >= GOAL_X - 650.0f && az <= 330.0f)
        paint = std::max({paint, line(ax - (GOAL_X - 640.0f), 8.0f, texel), line(az - 320.0f, 8.0f, texel)});
    if (az <= 960.0f)
        paint = std::max(paint, line(ax - GOAL_X, 8.0f, texel));
    // Measured from the nearer goal, because ax folds both ends together. The arc is painted only
    // inside the oval.
    const float arc = std::sqrt((ax - GOAL_X) * (ax - GOAL_X) + z * z);
    if (oval <= 1.0f)
        paint = std::max(paint, line(arc - 5000.0f, 8.0f, texel));
    // At most 92 percent paint, so some turf shows through the lines.
    colour = mix(colour, moon ? rgb(230, 230, 240) : rgb(244, 244, 236), paint * 0.92f);
    return scale(colour, look.light);
}

namespace {

// --- models ------------------------------------------------------------------------------------------

ModelData make_sky() {
    // A dome of six rings closed by one crown vertex, with faces turned inwards because it is
    // viewed from inside.
    ModelData model = new_model();
    Mesh sky("SKY.TGA", "sky");
    constexpr int SEGMENTS = 32;
    // Rings from below the horizon to the crown: (radius, height, v).
    constexpr float RINGS[][3] = {{24000, -2000, 1.0f}, {24000, 0, 0.97f},     {24000, 3500, 0.72f},
                                  {22000, 7500, 0.48f}, {17000, 11000, 0.28f}, {9000, 13500, 0.1f}};
    constexpr int RING_COUNT = sizeof RINGS / sizeof RINGS[0];
    // The loop runs to s = SEGMENTS inclusive, so the first column of vertices is repeated with u
    // = 1. Without it the last segment would squeeze the whole picture backwards from u = 31/32 to
    // 0. Each ring therefore takes 33 indices, the stride used below.
    for (int ring = 0; ring < RING_COUNT; ++ring)
        for (int s = 0; s <= SEGMENTS; ++s) {
            const float a = 2 * PI * s / SEGMENTS;
            sky.vertex(RINGS[ring][0] * std::cos(a), RINGS[ring][1], RINGS[ring][0] * std::sin(a),
                       static_cast<float>(s) / SEGMENTS, RINGS[ring][2]);
        }
    for (int ring = 0; ring + 1 < RING_COUNT; ++ring)
        for (int s = 0; s < SEGMENTS; ++s) {
            const uint16_t a = static_cast<uint16_t>(ring * (SEGMENTS + 1) + s);
            const uint16_t b = static_cast<uint16_t>(a + SEGMENTS + 1);
            sky.quad(a, b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(a + 1));
        }
    const uint16_t crown = sky.vertex(0, 14000, 0, 0.5f, 0.0f);
    // Index of the highest ring's first vertex, 5 * 33 = 165. The fan below joins that ring to the
    // crown and winds so that its faces look down.
    const uint16_t top = static_cast<uint16_t>((RING_COUNT - 1) * (SEGMENTS + 1));
    for (int s = 0; s < SEGMENTS; ++s)
        sky.triangle(static_cast<uint16_t>(top + s + 1), static_cast<uint16_t>(top + s), crown);
    model.meshes.push_back(sky.done());
    finish(model);
    return model;
}

// Six flat tiles of 9 by 9 vertices. Each tile is its own mesh, since each carries its own name
// and texture.
ModelData make_pitch() {
    ModelData model = new_model();
    constexpr int GRID = 8;
    for (int t = 0; t < 6; ++t) {
        Mesh tile(TILE_TEXTURES[TILE_TEXTURE[t]], TILE_NAMES[t]);
        const float* rect = TILE_RECTS[t];
        for (int i = 0; i <= GRID; ++i)
            for (int j = 0; j <= GRID; ++j) {
                const float fx = static_cast<float>(i) / GRID, fz = static_cast<float>(j) / GRID;
                const float x = rect[0] + (rect[1] - rect[0]) * fx;
                const float z = rect[2] + (rect[3] - rect[2]) * fz;
                // u follows z and v follows x, which is the reverse of the usual pairing.
                // pitch_texture undoes exactly this mapping, flips included.
                tile.vertex(x, 0.0f, z, TILE_FLIPS[t][1] != 0 ? 1.0f - fz : fz,
                            TILE_FLIPS[t][0] != 0 ? 1.0f - fx : fx);
            }
        for (int i = 0; i < GRID; ++i)
            for (int j = 0; j < GRID; ++j) {
                // Vertices were added with z as the inner loop, so a + 1 is the next step along z
                // and a + 9 the next along x.
                const uint16_t a = static_cast<uint16_t>(i * (GRID + 1) + j);
                tile.quad(a, static_cast<uint16_t>(a + GRID + 1), static_cast<uint16_t>(a + GRID + 2),
                          static_cast<uint16_t>(a + 1));
            }
        model.meshes.push_back(tile.done());
    }
    finish(model);
    return model;
}

// A ring round the oval between two ellipses (semi-axes on x and z), at two heights, facing the middle
// of the ground (or up, when `up`): triangles are drawn one way round only.
void ring(Mesh& mesh, float a0, float b0, float y0, float a1, float b1, float y1, int segments, float repeats,
          bool up = false) {
    // Remembering where this ring starts lets several rings share one mesh, as the walls and the
    // roof do.
    const uint16_t first = static_cast<uint16_t>(mesh.m.vertices.size() / 3);
    for (int s = 0; s <= segments; ++s) {
        const float angle = 2 * PI * s / segments;
        const float u = repeats * s / segments;
        // Vertices go in pairs, the first edge at an even offset with v = 1 and the second at an
        // odd one with v = 0. The closing pair at s = segments repeats the first position with u =
        // repeats, so the texture runs on across the seam.
        mesh.vertex(a0 * std::cos(angle), y0, b0 * std::sin(angle), u, 1.0f);
        mesh.vertex(a1 * std::cos(angle), y1, b1 * std::sin(angle), u, 0.0f);
    }
    for (int s = 0; s < segments; ++s) {
        const uint16_t a = static_cast<uint16_t>(first + 2 * s);
        // The default winding shows the upper side of a flat ring that runs outwards, as the apron
        // does, and the inner side of an upright one. A ring that runs inwards as it rises, like
        // the roof, shows its underside instead and needs `up` for the top.
        if (up)
            mesh.quad(a, static_cast<uint16_t>(a + 2), static_cast<uint16_t>(a + 3),
                      static_cast<uint16_t>(a + 1));
        else
            mesh.quad(a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 3),
                      static_cast<uint16_t>(a + 2));
    }
}

// An upright box from (x0, 0, z0) to (x1, height, z1) with the texture's strip from u0 to u1.
void post(Mesh& mesh, float x0, float z0, float x1, float z1, float height, float u0, float u1) {
    // Corners in order round the base, which makes the sides face outwards as long as x0 < x1 and
    // z0 < z1. Each side gets four vertices of its own so the strip restarts at every corner;
    // there is no top or bottom face.
    const float xs[4] = {x0, x1, x1, x0}, zs[4] = {z0, z0, z1, z1};
    for (int side = 0; side < 4; ++side) {
        const int next = (side + 1) % 4;
        const uint16_t a = mesh.vertex(xs[side], 0, zs[side], u0, 1);
        const uint16_t b = mesh.vertex(xs[next], 0, zs[next], u1, 1);
        const uint16_t c = mesh.vertex(xs[next], height, zs[next], u1, 0);
        const uint16_t d = mesh.vertex(xs[side], height, zs[side], u0, 0);
        mesh.quad(a, b, c, d);
    }
}

// Rings share their edges so that no gap shows: the front wall ends at height 180 where the seats
// begin, the seats end at 3400 where the back wall begins, and that wall ends at 4600 where the
// roof starts. Changing one radius or height means changing its neighbour.
ModelData make_stadium() {
    ModelData model = new_model();
    constexpr int SEG = 72;
    Mesh apron("APRON.TGA", "apron");
    ring(apron, OVAL_A + 150, OVAL_B + 150, 0, 14400, 10200, 0, SEG, 12);
    model.meshes.push_back(apron.done());
    Mesh fence("FENCE.TGA", "fence");
    ring(fence, 13600, 9400, 0, 13600, 9400, 110, SEG, 18);
    model.meshes.push_back(fence.done());
    Mesh seats("SEATS.TGA", "stands");
    ring(seats, 14400, 10200, 180, 19600, 15000, 3400, SEG, 18);
    model.meshes.push_back(seats.done());
    Mesh walls("WALL.TGA", "walls");
    ring(walls, 14400, 10200, 0, 14400, 10200, 180, SEG, 18);
    ring(walls, 19600, 15000, 3400, 19600, 15000, 4600, SEG, 18);
    model.meshes.push_back(walls.done());
    Mesh roof("ROOF.TGA", "roof");
    ring(roof, 19600, 15000, 4600, 16800, 12400, 5200, SEG, 18);
    ring(roof, 19600, 15000, 4600, 16800, 12400, 5200, SEG, 18, true); // seen from above as well
    model.meshes.push_back(roof.done());
    // This texture is split by u: posts take 0 to 0.25, masts 0.25 to 0.5, and the lamp banks 0.5
    // to 1, which is where plain_texture paints the lamps.
    Mesh steel("TOWER.TGA", "posts_towers");
    for (const float side : {-1.0f, 1.0f}) {
        const float x = side * GOAL_X;
        for (const float z : {-320.0f, 320.0f})
            post(steel, x - 15, z - 15, x + 15, z + 15, 1500, 0.0f, 0.25f);
        for (const float z : {-960.0f, 960.0f})
            post(steel, x - 12, z - 12, x + 12, z + 12, 900, 0.0f, 0.25f);
    }
    // Four floodlight towers behind the stands, each a mast with a bank of lamps facing the centre.
    for (const float sx : {-1.0f, 1.0f})
        for (const float sz : {-1.0f, 1.0f}) {
            const float x = sx * 15800, z = sz * 11600;
            post(steel, x - 90, z - 90, x + 90, z + 90, 7200, 0.25f, 0.5f);
            const float len = std::sqrt(x * x + z * z);
            // The direction to the centre turned by a quarter, so the bank stands square to the
            // line of sight from the middle of the ground.
            const float nx = -z / len, nz = x / len; // along the bank
            // Moves the bank 150 towards the centre, clear of the mast, whose corners lie about
            // 127 from its axis.
            const float cx = x - x / len * 150, cz = z - z / len * 150;
            const uint16_t a = steel.vertex(cx - nx * 700, 6800, cz - nz * 700, 0.5f, 1);
            const uint16_t b = steel.vertex(cx + nx * 700, 6800, cz + nz * 700, 1.0f, 1);
            const uint16_t c = steel.vertex(cx + nx * 700, 7700, cz + nz * 700, 1.0f, 0);
            const uint16_t d = steel.vertex(cx - nx * 700, 7700, cz - nz * 700, 0.5f, 0);
            steel.quad(a, b, c, d);
            // The same four corners in reverse order, so the bank is visible from behind too.
            steel.quad(a, d, c, b);
        }
    model.meshes.push_back(steel.done());
    finish(model);
    return model;
}

// --- textures ----------------------------------------------------------------------------------------

// Many folders hold the same picture: each is packed once a run.
std::map<std::vector<uint32_t>, std::vector<uint8_t>> packed_cache;

// Packs a picture on first sight and reuses the bytes afterwards. The cache key is the pixels
// alone, so equal pixels must come with equal width and height. Returns whatever write_game_file
// reports.
bool write_texture(const std::string& root, const std::string& folder, const std::string& name,
                   const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
    auto found = packed_cache.find(pixels);
    if (found == packed_cache.end()) {
        std::vector<uint8_t> bytes;
        bytes.reserve(pixels.size() * 4);
        // Lowest byte first, which puts the channels in the order blue, green, red, top byte:
        // 0xFF3E8A2E becomes 2E 8A 3E FF.
        for (const uint32_t pixel : pixels)
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(static_cast<uint8_t>(pixel >> shift));
        found = packed_cache
                    .emplace(pixels, orb::base::encode_caz_image(static_cast<uint32_t>(width),
                                                                 static_cast<uint32_t>(height), bytes))
                    .first;
    }
    return write_game_file(root, folder + name + ".tfz", found->second);
}

// Paints one of the three shared pitch textures by turning each texel back into a ground position
// and asking field_colour.
std::vector<uint32_t> pitch_texture(int texture, int look) {
    constexpr int SIDE = 256;
    const int t = texture == 0 ? 0 : texture == 1 ? 1 : 5; // a tile that uses it
    std::vector<uint32_t> pixels(SIDE * SIDE);
    const float* rect = TILE_RECTS[t];
    for (int row = 0; row < SIDE; ++row)
        for (int column = 0; column < SIDE; ++column) {
            // Samples texel centres. For texture 0 the first texel has u and v of about 0.002,
            // which the flip on x turns into x = -4289 and z = 16.5, just inside the tile's inner
            // corner.
            const float u = (column + 0.5f) / SIDE, v = (row + 0.5f) / SIDE;
            const float fx = TILE_FLIPS[t][0] != 0 ? 1.0f - v : v;
            const float fz = TILE_FLIPS[t][1] != 0 ? 1.0f - u : u;
            pixels[row * SIDE + column] =
                field_colour(rect[0] + (rect[1] - rect[0]) * fx, rect[2] + (rect[3] - rect[2]) * fz, look);
        }
    return pixels;
}

// Colours of one sky. cover sets how much of the noise becomes cloud, from 0 for none to nearly 1
// for overcast.
struct SkyLook {
    const char* folder;
    uint32_t crown, horizon, cloud;
    float cover;
};
constexpr SkyLook SKY_LOOKS[] = {
    {"sunny\\", 0xFF2F6CC8, 0xFFA9CBEA, 0xFFFFFFFF, 0.15f},
    {"sunny2\\", 0xFF3A78D0, 0xFFB8D4EE, 0xFFF8F8F8, 0.3f},
    {"sunny3\\", 0xFF2760BE, 0xFF9EC4E8, 0xFFFFFFFF, 0.05f},
    {"eve\\", 0xFF33407A, 0xFFF0A060, 0xFFE8A890, 0.3f},
    {"morning\\", 0xFF5A88C8, 0xFFF4D2A8, 0xFFFFF0E0, 0.2f},
    {"cloud\\", 0xFF6A7E98, 0xFFB4BCC6, 0xFFE0E2E6, 0.6f},
    {"dull\\", 0xFF7A8088, 0xFFA6AAB0, 0xFFC4C6CA, 0.8f},
    {"gloom\\", 0xFF4E545C, 0xFF7C8088, 0xFF9A9EA4, 0.85f},
    {"storm\\", 0xFF30343E, 0xFF5C6068, 0xFF787C86, 0.9f},
    {"night_1\\", 0xFF04060E, 0xFF1A2034, 0xFF262C40, 0.2f},
};
constexpr SkyLook MOON_SKY = {"", 0xFF000000, 0xFF060812, 0xFF000000, 0.0f};

// Row 0 is the crown and the last row the horizon, matching the v values in make_sky.
std::vector<uint32_t> sky_texture(const SkyLook& look, bool stars) {
    constexpr int W = 256, H = 128;
    std::vector<uint32_t> pixels(W * H);
    for (int row = 0; row < H; ++row)
        for (int column = 0; column < W; ++column) {
            const float v = (row + 0.5f) / H;
            uint32_t colour = mix(look.crown, look.horizon, std::pow(v, 1.6f));
            // Clouds: wrapping noise, flattened towards the horizon.
            const float n = noise(static_cast<float>(column), row * 2.2f, 32.0f, 3, W / 32) * 0.65f +
                            noise(static_cast<float>(column), row * 2.2f, 8.0f, 4, W / 8) * 0.35f;
            // cover moves the threshold: at 0.15 cloud begins where the noise passes 0.85, at 0.9
            // already above 0.1. With cover 0 the threshold is 1 and nothing shows. The last
            // factor thins the clouds over the top third, where the dome's columns draw together
            // at the crown.
            const float cloud =
                std::clamp((n - (1.0f - look.cover)) * 3.0f, 0.0f, 1.0f) * std::min(1.0f, v * 3);
            colour = mix(colour, scale(look.cloud, 0.85f + 0.15f * (1 - v)), cloud);
            // About 3 texels in 1024 become stars, some 86 on the whole picture, and none in the
            // lowest tenth near the horizon. They are set after the clouds, so they are not hidden
            // by them.
            if (stars && v < 0.9f && (hash(column, row, 11) & 0x3FF) < 3)
                colour = rgb(230, 232, 255);
            pixels[row * W + column] = colour;
        }
    // Compares addresses, not contents, so the caller must pass MOON_SKY itself; a copy would get
    // no earth.
    if (&look == &MOON_SKY) {
        // The earth low in the sky.
        for (int row = 0; row < H; ++row)
            for (int column = 0; column < W; ++column) {
                // Doubling the row distance makes the disc 28 columns wide but only 14 rows high
                // in the picture. It is painted last and covers any stars behind it.
                const float dx = column - 60.0f, dy = (row - 70.0f) * 2.0f;
                const float d = std::sqrt(dx * dx + dy * dy);
                if (d < 14.0f) {
                    const float land = noise(column * 1.0f, row * 2.0f, 5.0f, 31);
                    pixels[row * W + column] =
                        scale(land > 0.55f ? rgb(70, 140, 60) : rgb(40, 80, 190), 1.1f - d / 28.0f);
                }
            }
    }
    return pixels;
}

struct StadiumLook {
    uint32_t seat_a, seat_b, roof;
};
// Rows follow the order of stadium_folders, and the moon stadium borrows row 6. If GROUND_COUNT
// grows without a new row here, the added ground compiles with all its colours zero.
constexpr StadiumLook GROUND_LOOKS[orb::data_set::GROUND_COUNT] = {
    {0xFF1E4C8C, 0xFFD8D8D8, 0xFFB0B8C0}, {0xFF7A2A22, 0xFFC8A050, 0xFF98886E},
    {0xFF1E6E4A, 0xFFE0E0E0, 0xFF8C9898}, {0xFF8C2E24, 0xFF3A3A3A, 0xFFA05A40},
    {0xFF2A6C9E, 0xFF6EB0D6, 0xFFD0D4D8}, {0xFF4A4A5A, 0xFFE0B020, 0xFF6A6E78},
    {0xFF5A3A8A, 0xFFE6E6E6, 0xFFB8B0C8},
};

// Conditions: 0 normal, 1 dull, 2 night, 3 grand final, 4 moon.
float condition_light(int condition) {
    constexpr float LIGHT[5] = {1.0f, 0.78f, 0.62f, 1.0f, 0.7f};
    return LIGHT[condition];
}

// Row 0 is the top of the stand, since ring() gives the upper edge v = 0. That is why heads are
// painted in the first row of a tier and clothes in the two rows below.
std::vector<uint32_t> seats_texture(const StadiumLook& look, int condition, int ground) {
    constexpr int W = 128, H = 128;
    std::vector<uint32_t> pixels(W * H);
    const float light = condition_light(condition);
    for (int row = 0; row < H; ++row)
        for (int column = 0; column < W; ++column) {
            // Rows of seats, every fourth texel a step; bands of the club colours; spectators in blocks.
            const int tier = row / 4;
            // Tiers are four rows high, so this alternates the colours in blocks of 32 by 32
            // texels.
            uint32_t colour = ((column / 32 + tier / 8) & 1) != 0 ? look.seat_a : look.seat_b;
            if (row % 4 == 3)
                colour = rgb(70, 70, 74);
            // Halving the column makes a spectator two texels wide. The seed differs for each
            // ground and condition, as condition stays below 7, so crowds are not repeated between
            // stadiums.
            const uint32_t h = hash(column / 2, tier, static_cast<uint32_t>(ground * 7 + condition));
            // Seats taken out of 256: about 78 percent at the grand final, none on the moon, 55
            // percent otherwise. The low byte decides this, and the bits above it choose the
            // clothes, so the two do not depend on each other.
            const uint32_t full = condition == 3 ? 200u : condition == 4 ? 0u : 140u;
            if (row % 4 != 3 && (h & 0xFF) < full) {
                constexpr uint32_t WEAR[6] = {0xFFC02020, 0xFF2040B0, 0xFFE0C040,
                                              0xFFF0F0F0, 0xFF202020, 0xFF30A040};
                colour = (row % 4 == 0) ? rgb(200, 160, 130) : WEAR[(h >> 8) % 6];
            }
            pixels[row * W + column] = scale(colour, light);
        }
    return pixels;
}

// kind follows the order of NAMES in write_stadium_textures; anything not listed falls to the
// steel and lamp picture.
std::vector<uint32_t> plain_texture(int kind, const StadiumLook& look, int condition, int ground) {
    constexpr int W = 128, H = 64;
    std::vector<uint32_t> pixels(W * H);
    const float light = condition_light(condition);
    for (int row = 0; row < H; ++row)
        for (int column = 0; column < W; ++column) {
            const float grain =
                noise(static_cast<float>(column), static_cast<float>(row), 6.0f, 40 + kind, W / 6);
            uint32_t colour = 0;
            switch (kind) {
            case 0: // apron: gravel
                colour = scale(condition == 4 ? rgb(96, 96, 102) : rgb(92, 104, 62), 0.85f + 0.25f * grain);
                break;
            case 1: { // fence: boards in the ground's colours with a bold band
                const int board = column / 32;
                // Boards cycle through the two seat colours and light grey, shifted by the ground
                // number: ground 0 shows a, b, grey, a across the four boards.
                const uint32_t ground_colour = (board + ground) % 3 == 0   ? look.seat_a
                                               : (board + ground) % 3 == 1 ? look.seat_b
                                                                           : rgb(230, 230, 230);
                colour = ground_colour;
                // Odd boards get a whitened band here. For even boards the mix factor is 0 and the
                // next test paints their band in a club colour that differs from the board.
                if (row > 24 && row < 40 && column % 32 > 4 && column % 32 < 28)
                    colour = mix(ground_colour, rgb(250, 250, 250), (board & 1) != 0 ? 0.8f : 0.0f);
                if (row > 24 && row < 40 && (board & 1) == 0 && column % 32 > 4 && column % 32 < 28)
                    colour = look.seat_a == ground_colour ? look.seat_b : look.seat_a;
                // The dark frame comes last so that it overrides the board and the band.
                if (column % 32 == 0 || row < 3 || row > H - 4)
                    colour = rgb(40, 40, 40);
                break;
            }
            case 2: // wall: concrete with panel joints
                colour = scale(rgb(170, 166, 158), 0.85f + 0.2f * grain);
                if (column % 16 == 0 || row % 32 == 0)
                    colour = scale(colour, 0.7f);
                break;
            case 3: // roof: ribbed sheeting
                colour = scale(look.roof, (column % 8 < 2 ? 0.8f : 1.0f) * (0.92f + 0.1f * grain));
                break;
            default: // steel for posts and masts, then the lamps
                if (column < 64)
                    colour = scale(rgb(236, 236, 232), 0.92f + 0.08f * grain);
                else {
                    // Leaves a two-texel gap in every eight, giving 8 by 8 lamps of 6 by 6 texels
                    // on the right half.
                    const bool lamp = (column % 8 > 1) && (row % 8 > 1);
                    colour =
                        lamp ? (condition == 2 ? rgb(255, 252, 230) : rgb(200, 205, 210)) : rgb(60, 60, 64);
                }
                break;
            }
            // The test covers the whole right half, so the housing between the lamps is left
            // undimmed as well.
            if (kind == 4 && column >= 64 && condition == 2)
                pixels[row * W + column] = colour; // lit lamps keep their glare at night
            else
                pixels[row * W + column] = scale(colour, light);
        }
    return pixels;
}

// Writes the six pictures that make_stadium's meshes name, stopping at the first failure.
bool write_stadium_textures(const std::string& root, const std::string& folder, int ground, int condition) {
    const StadiumLook& look = GROUND_LOOKS[ground];
    static constexpr const char* NAMES[5] = {"APRON", "FENCE", "WALL", "ROOF", "TOWER"};
    if (!write_texture(root, folder, "SEATS", seats_texture(look, condition, ground), 128, 128))
        return false;
    for (int kind = 0; kind < 5; ++kind)
        if (!write_texture(root, folder, NAMES[kind], plain_texture(kind, look, condition, ground), 128, 64))
            return false;
    return true;
}

// The floodlights' pools on the ground: rows run along x, columns along z.
std::vector<uint32_t> light_map_picture() {
    constexpr int W = 512, H = 256;
    std::vector<uint32_t> pixels(W * H);
    for (int row = 0; row < H; ++row)
        for (int column = 0; column < W; ++column) {
            // 256 rows of 100.125 and 512 columns of 33 span 25632 by 16896, exactly the sheet of
            // pitch tiles. Row 0 is the end at positive x, column 0 the side at negative z.
            const float x = (128.0f - (row + 0.5f)) * 100.125f;
            const float z = ((column + 0.5f) - 256.0f) * 33.0f;
            float level = 40.0f;
            for (const float sx : {-1.0f, 1.0f})
                for (const float sz : {-1.0f, 1.0f}) {
                    const float dx = (x - sx * 8200.0f) / 7000.0f, dz = (z - sz * 5400.0f) / 5200.0f;
                    // Four soft pools are added to a base of 40. The level is about 190 in the
                    // middle of a pool and about 59 at the centre of the ground; the cap below
                    // guards the byte if these numbers are raised.
                    level += 150.0f * std::exp(-(dx * dx + dz * dz) * 1.4f);
                }
            const uint32_t v = static_cast<uint32_t>(std::min(level, 255.0f));
            pixels[row * W + column] = 0xFF000000u | v << 16 | v << 8 | v;
        }
    return pixels;
}

} // namespace

ModelData sky_model() {
    return make_sky();
}
ModelData pitch_model() {
    return make_pitch();
}
ModelData stadium_model() {
    return make_stadium();
}

// Returns false at the first write that fails and leaves later files unwritten; nothing here
// removes those already written.
bool write_scene(const std::string& root) {
    packed_cache.clear();
    // Empties the cache on every way out, early failures included. The destructor runs after the
    // return expression, so write_scene_objects still finds the cache filled.
    struct Release {
        ~Release() { packed_cache.clear(); }
    } release;
    namespace ds = orb::data_set;
    const std::string stadia = "3d display\\stadia\\";
    const std::vector<uint8_t> sky = orb::hwdisplay::write_model_file(make_sky());
    const std::vector<uint8_t> pitch = orb::hwdisplay::write_model_file(make_pitch());
    // The stadium's bytes are used for each ground and for the moon; grounds differ only in the
    // textures in their folders.
    const std::vector<uint8_t> stadium = orb::hwdisplay::write_model_file(make_stadium());
    if (!write_game_file(root, stadia + "sky\\sky.tfk", sky) ||
        !write_game_file(root, stadia + "pitch\\pitch.tfk", pitch))
        return false;
    // Must iterate by reference, since the star test compares addresses. Entry 9 is the night sky,
    // so inserting a row before it means changing that index.
    for (const SkyLook& look : SKY_LOOKS)
        if (!write_texture(root, stadia + "sky\\" + look.folder, "SKY",
                           sky_texture(look, &look == &SKY_LOOKS[9]), 256, 128))
            return false;
    for (int look = 0; look < static_cast<int>(std::size(PITCH_LOOKS)); ++look)
        for (int texture = 0; texture < 3; ++texture)
            if (!write_texture(root, stadia + "pitch\\" + PITCH_LOOKS[look].folder,
                               std::string(TILE_TEXTURES[texture]).substr(0, 6), pitch_texture(texture, look),
                               256, 256))
                return false;
    // The position in this list is the condition number passed on, so the order must match
    // condition_light. The moon, condition 4, is written separately below.
    static constexpr const char* CONDITIONS[4] = {"normal\\", "dull\\", "night\\", "GrandFinal\\"};
    for (int ground = 0; ground < ds::GROUND_COUNT; ++ground) {
        const std::string folder = stadia + ds::stadium_folders[ground];
        if (!write_game_file(root, folder + ds::STADIUM_MODEL, stadium))
            return false;
        for (int condition = 0; condition < 4; ++condition)
            if (!write_stadium_textures(root, folder + CONDITIONS[condition], ground, condition))
                return false;
    }
    const std::string moon = stadia + "stad_moon\\";
    if (!write_game_file(root, moon + "moon.tfk", stadium) ||
        !write_game_file(root, moon + "moonsky.tfk", sky) ||
        !write_stadium_textures(root, moon + "normal\\", 6, 4) ||
        !write_texture(root, moon + "normal\\", "SKY", sky_texture(MOON_SKY, true), 256, 128))
        return false;
    return write_texture(root, stadia + "lighting\\", "floodlit", light_map_picture(), 512, 256) &&
           write_scene_objects(root);
}

// Lets code outside this file write pictures through the same cache. A call made outside
// write_scene leaves its picture in memory until write_scene next runs.
bool write_scene_texture(const std::string& root, const std::string& folder, const std::string& name,
                         const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
    return write_texture(root, folder, name, pixels, width, height);
}

} // namespace assetgen
