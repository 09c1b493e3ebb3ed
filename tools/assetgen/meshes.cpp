#include "assetgen/meshes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "assetgen/assetgen.h"
#include "assetgen/canvas.h"
#include "assetgen/palettes.h"
#include "gfx2d/bmp.h"
#include "gfx2d/ilbm.h"
#include "gfx2d/palette_map.h"
#include "matchdisplay/display_meshes.h"

namespace assetgen {
namespace {

using orb::matchdisplay::XMeshMaterialSource;
using orb::matchdisplay::XMeshSource;
using Vec = std::array<double, 3>;
using Uv = std::array<double, 2>;
namespace pal = orb::gfx2d::palette_map;

constexpr double PI = std::numbers::pi;
constexpr const char* MESH_FOLDER = "sw display\\mesh\\";

// The fence runs round the oval on this ellipse (camera units); everything else stands beyond it.
constexpr double FENCE_A = 12150.0;
constexpr double FENCE_B = 7920.0;
constexpr int SEGMENTS = 160;

// Stadium indices: 163..176 concrete from shadow to sun, 177..191 the crowd's colours.
constexpr uint8_t STAND = pal::STADIUM_FIRST;
constexpr uint8_t CROWD = pal::STADIUM_FIRST + 14;
constexpr uint8_t crowd(int i) {
    return static_cast<uint8_t>(CROWD + i);
}
constexpr uint8_t CROWD_RED = crowd(0);
constexpr uint8_t CROWD_BLUE = crowd(1);
constexpr uint8_t CROWD_YELLOW = crowd(2);
constexpr uint8_t CROWD_GREEN = crowd(3);
constexpr uint8_t CROWD_BLACK = crowd(7);
constexpr uint8_t CROWD_MAROON = crowd(11);
constexpr uint8_t SKIN_LIGHT = crowd(9);
constexpr uint8_t OFF_WHITE = crowd(13);
constexpr uint8_t DARK_BROWN = crowd(14);

// A small deterministic generator for the data's variety.
struct Random {
    uint32_t state;
    explicit Random(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    double unit() { return (next() & 0xFFFFFF) / 16777216.0; }
};

uint32_t hash2(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h =
        static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 982451653u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// ---- textures ----

struct Texture {
    int32_t side;
    std::vector<uint8_t> pixels;
    Texture(int32_t s, uint8_t fill) : side(s), pixels(static_cast<size_t>(s * s), fill) {}
    void set(int32_t x, int32_t y, uint8_t value) {
        if (x >= 0 && y >= 0 && x < side && y < side)
            pixels[static_cast<size_t>(y * side + x)] = value;
    }
    void rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value) {
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                set(x, y, value);
    }
    // Stored mirrored left to right: the loader turns it back.
    std::vector<uint8_t> bmp() const {
        std::vector<uint8_t> mirrored(pixels.size());
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
                mirrored[static_cast<size_t>(y * side + x)] =
                    pixels[static_cast<size_t>(y * side + side - 1 - x)];
        return orb::gfx2d::encode_bmp(mirrored.data(), side, side, side, nullptr);
    }
};

// Rows of seated supporters: eight rows of sixteen seats, each row a step of the terrace.
Texture crowd_texture() {
    Texture t(128, STAND + 6);
    Random random(7);
    const uint8_t shirts[] = {CROWD_RED,    CROWD_BLUE, CROWD_YELLOW, CROWD_GREEN, crowd(4),
                              crowd(5),     crowd(6),   CROWD_BLACK,  crowd(8),    crowd(10),
                              CROWD_MAROON, crowd(12),  OFF_WHITE,    CROWD_RED,   CROWD_BLUE};
    // Supporters in the two clubs' colours, from the kit blocks.
    const uint8_t home[] = {pal::HOME_KIT_FIRST, pal::HOME_KIT_FIRST + 1, pal::HOME_KIT_FIRST + 2};
    const uint8_t away[] = {pal::AWAY_KIT_FIRST, pal::AWAY_KIT_FIRST + 1, pal::AWAY_KIT_FIRST + 2};
    for (int32_t row = 0; row < 8; ++row) {
        const int32_t y0 = row * 16;
        // The seat row: plastic seat backs, then the step's edge and riser below.
        t.rect(0, y0, 128, y0 + 12, STAND + 3);
        t.rect(0, y0 + 7, 128, y0 + 11, CROWD_BLUE);
        t.rect(0, y0 + 11, 128, y0 + 12, STAND + 11);
        t.rect(0, y0 + 12, 128, y0 + 16, STAND + 5);
        t.rect(0, y0 + 15, 128, y0 + 16, STAND + 1);
        for (int32_t seat = 0; seat < 16; ++seat) {
            const int32_t x0 = seat * 8 + random.below(3) - 1;
            const int32_t lift = random.below(2);
            if (random.below(100) < 12)
                continue; // an empty seat
            const int kind = random.below(100);
            const uint8_t shirt = kind < 18   ? home[random.below(3)]
                                  : kind < 34 ? away[random.below(3)]
                                              : shirts[random.below(15)];
            const uint8_t skin = random.below(100) < 80 ? SKIN_LIGHT : DARK_BROWN;
            const int hair_kind = random.below(4);
            const uint8_t hair = hair_kind == 0 ? STAND + 12 : hair_kind == 1 ? SKIN_LIGHT : DARK_BROWN;
            const int32_t top = y0 + 1 - lift;
            // Shoulders and body, narrower at the top.
            t.rect(x0 + 1, top + 5, x0 + 7, top + 11, shirt);
            t.rect(x0 + 2, top + 4, x0 + 6, top + 5, shirt);
            t.rect(x0 + 6, top + 5, x0 + 7, top + 11, STAND + 1);
            // Head with hair or a cap.
            t.rect(x0 + 3, top + 1, x0 + 6, top + 4, skin);
            t.rect(x0 + 3, top + 1, x0 + 6, top + 2, random.below(5) == 0 ? shirt : hair);
            // A few stand and cheer, arms up.
            if (random.below(100) < 10) {
                t.rect(x0, top - 1, x0 + 1, top + 6, shirt);
                t.rect(x0 + 7, top - 1, x0 + 8, top + 6, shirt);
            }
        }
    }
    return t;
}

// Weathered concrete with formwork joints.
Texture concrete_texture() {
    Texture t(64, STAND + 8);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const uint32_t h = hash2(x / 2, y / 2, 3) % 100;
            int level = 8 + (h < 20 ? -1 : h > 88 ? 1 : 0);
            // Streaks run down from the top joint.
            if (hash2(x / 3, 0, 9) % 7 == 0 && y < 40 && (hash2(x, y, 4) % 3) != 0)
                level -= 1;
            if (y % 32 == 0 || x % 64 == 0)
                level = 4;
            if (y % 32 == 1)
                level = 10;
            t.set(x, y, static_cast<uint8_t>(STAND + level));
        }
    return t;
}

// Corrugated roof sheeting with a steel purlin across.
Texture roof_texture() {
    Texture t(64, STAND + 9);
    const int ridge[8] = {9, 11, 12, 11, 9, 7, 6, 7};
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            t.set(x, y, static_cast<uint8_t>(STAND + ridge[x % 8]));
    t.rect(0, 28, 64, 33, STAND + 2);
    t.rect(0, 28, 64, 29, STAND + 5);
    return t;
}

// Floodlight bank: twelve lamps in a dark frame.
Texture lights_texture() {
    Texture t(64, STAND + 1);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const double cx = (x % 16) - 7.5;
            const double cy = (y % 21) - 10.0;
            const double r = std::sqrt(cx * cx + cy * cy);
            if (y >= 63)
                continue;
            if (r < 3.5)
                t.set(x, y, OFF_WHITE);
            else if (r < 5.5)
                t.set(x, y, CROWD_YELLOW);
            else if (r < 6.8)
                t.set(x, y, STAND + 10);
        }
    return t;
}

// Text painted through one of the game's faces, in one colour: the large face unless the text is too
// wide for it, or when `small`.
void paint_text(Texture& t, const std::string& text, int32_t centre_x, int32_t top, uint8_t ink,
                uint8_t shade, bool small = false) {
    const Palette palette = match_palette(0);
    int32_t face = 3;
    if (small || text_width(face, text) > t.side - 16)
        face = 1;
    const int32_t width = text_width(face, text);
    Canvas canvas(t.side, t.side, {0, 0, 0});
    draw_text(canvas, face, text, centre_x - width / 2, top, palette);
    for (int32_t y = 0; y < t.side; ++y)
        for (int32_t x = 0; x < t.side; ++x) {
            const Colour c = canvas.at(x, y);
            const float light = c.r + c.g + c.b;
            if (light > 60)
                t.set(x, y, ink);
            else if (light > 2)
                t.set(x, y, shade);
        }
}

// Four fence boards of invented sponsors, one in each quarter.
Texture boards_texture() {
    Texture t(256, STAND);
    struct Board {
        const char* name;
        uint8_t ground, ink, trim;
    } boards[4] = {{"KESTREL AIR", CROWD_BLUE, OFF_WHITE, CROWD_YELLOW},
                   {"BLUEGUM TYRES", CROWD_YELLOW, CROWD_BLACK, CROWD_BLUE},
                   {"SOUTHERLY ALE", CROWD_MAROON, OFF_WHITE, CROWD_YELLOW},
                   {"MARRAWAH BANK", CROWD_GREEN, OFF_WHITE, OFF_WHITE}};
    for (int i = 0; i < 4; ++i) {
        const int32_t y0 = i * 64;
        t.rect(0, y0, 256, y0 + 64, boards[i].ground);
        t.rect(0, y0 + 2, 256, y0 + 6, boards[i].trim);
        t.rect(0, y0 + 58, 256, y0 + 62, boards[i].trim);
        t.rect(0, y0, 256, y0 + 2, STAND + 2);
        t.rect(0, y0 + 62, 256, y0 + 64, STAND + 2);
        Texture text(256, 0);
        paint_text(text, boards[i].name, 128, 20, 1, 2);
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 256; ++x) {
                const uint8_t v = text.pixels[static_cast<size_t>(y * 256 + x)];
                if (v == 1)
                    t.set(x, y0 + y, boards[i].ink);
                else if (v == 2)
                    t.set(x, y0 + y, STAND + 1);
            }
    }
    return t;
}

// The scoreboard's face in the upper half: the ground's name, the two sides and the clock on a lamp
// matrix.
Texture scoreboard_texture() {
    Texture t(256, STAND);
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 256; ++x)
            t.set(x, y, (x % 4 == 1 && y % 4 == 1) ? static_cast<uint8_t>(STAND + 2) : STAND);
    t.rect(0, 0, 256, 4, OFF_WHITE);
    t.rect(0, 124, 256, 128, OFF_WHITE);
    t.rect(0, 0, 4, 128, OFF_WHITE);
    t.rect(252, 0, 256, 128, OFF_WHITE);
    t.rect(4, 36, 252, 38, STAND + 6);
    const struct {
        const char* text;
        int32_t top;
        uint8_t ink;
    } lines[] = {{"KESTREL OVAL", 8, CROWD_YELLOW},
                 {"HOME  0.0  0", 44, OFF_WHITE},
                 {"AWAY  0.0  0", 72, OFF_WHITE},
                 {"Q1   20:00", 100, CROWD_RED}};
    for (const auto& line : lines) {
        Texture text(256, 0);
        paint_text(text, line.text, 128, 0, 1, 2, line.top > 5);
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 256; ++x)
                if (text.pixels[static_cast<size_t>(y * 256 + x)] == 1)
                    t.set(x, line.top + y, line.ink);
    }
    return t;
}

// ---- meshes ----

struct Builder {
    XMeshSource mesh;
    // Every quad is written as an exact parallelogram (the fourth corner from the other three after
    // rounding), so both its triangles have the same unit normal and the loader merges them back into
    // one quad: the clipper draws all triangles before all quads, and only quads keep the file's order.
    void quad(const Vec& a, const Vec& b, const Vec& c, const Vec& /*d*/, const Uv& ta, const Uv& tb,
              const Uv& tc, const Uv& td, int32_t material) {
        const auto base = static_cast<int32_t>(mesh.vertices.size());
        const Vec ra = {std::round(a[0]), std::round(a[1]), std::round(a[2])};
        const Vec rb = {std::round(b[0]), std::round(b[1]), std::round(b[2])};
        const Vec rc = {std::round(c[0]), std::round(c[1]), std::round(c[2])};
        const Vec rd = {ra[0] + rc[0] - rb[0], ra[1] + rc[1] - rb[1], ra[2] + rc[2] - rb[2]};
        for (const Vec& p : {ra, rb, rc, rd})
            mesh.vertices.push_back(p);
        for (const Uv& uv : {ta, tb, tc, td})
            mesh.texture_coords.push_back(uv);
        mesh.triangles.push_back({base, base + 1, base + 2});
        mesh.triangles.push_back({base, base + 2, base + 3});
        mesh.face_materials.push_back(material);
        mesh.face_materials.push_back(material);
    }
    void triangle(const Vec& a, const Vec& b, const Vec& c, int32_t material) {
        const auto base = static_cast<int32_t>(mesh.vertices.size());
        for (const Vec& p : {a, b, c}) {
            mesh.vertices.push_back({std::round(p[0]), std::round(p[1]), std::round(p[2])});
            mesh.texture_coords.push_back({0, 0});
        }
        mesh.triangles.push_back({base, base + 1, base + 2});
        mesh.face_materials.push_back(material);
    }
    void quad(const Vec& a, const Vec& b, const Vec& c, const Vec& d, int32_t material) {
        quad(a, b, c, d, {0, 0}, {1, 0}, {1, 1}, {0, 1}, material);
    }
};

Vec ring(double angle, double out, double height) {
    return {(FENCE_A + out) * std::cos(angle), height, (FENCE_B + out) * std::sin(angle)};
}

enum StadiumMaterial : int32_t {
    M_CROWD,
    M_CONCRETE,
    M_ROOF,
    M_BOARDS,
    M_SCORE,
    M_LIGHTS,
    M_STEEL_LIGHT,
    M_STEEL_DARK,
    M_FRAME,
    STADIUM_MATERIALS
};

// A band round the oval between two profile points (out, height), cut into `steps` along the profile;
// the first point lies no further in than the second.
// u runs round the oval, `u_per_segment` a segment; v from v0 at the first point by `v_per_step`.
void band(Builder& b, double out0, double h0, double out1, double h1, int steps, int32_t material,
          double u_per_segment, double v0, double v_per_step, bool (*only)(double angle) = nullptr) {
    for (int s = 0; s < SEGMENTS; ++s) {
        const double a0 = 2 * PI * s / SEGMENTS;
        const double a1 = 2 * PI * (s + 1) / SEGMENTS;
        const double mid = (a0 + a1) / 2;
        if (only != nullptr && !only(mid))
            continue;
        const double u0 = s * u_per_segment;
        const double u1 = u0 + u_per_segment;
        for (int k = 0; k < steps; ++k) {
            const double t0 = static_cast<double>(k) / steps;
            const double t1 = static_cast<double>(k + 1) / steps;
            const double o0 = out0 + (out1 - out0) * t0;
            const double o1 = out0 + (out1 - out0) * t1;
            const double g0 = h0 + (h1 - h0) * t0;
            const double g1 = h0 + (h1 - h0) * t1;
            const double va = v0 + k * v_per_step;
            const double vb = va + v_per_step;
            // Three corners on the rings, shared with the neighbours (so the loader marks them as copies
            // and they are moved once a frame); the fourth, made to close the parallelogram, lies a little
            // into the next segment, which covers it.
            b.quad(ring(a1, o0, g0), ring(a0, o0, g0), ring(a0, o1, g1), ring(a1, o1, g1), {u1, va}, {u0, va},
                   {u0, vb}, {u1, vb}, material);
        }
    }
}

bool roofed(double angle) {
    return std::abs(std::sin(angle)) > 0.45;
}

// A box on the ground plane: centre (x, z), `right` and `forward` unit vectors on the ground, half
// sizes, from height `bottom` to `top`. The forward face takes `front`, the others `side`.
void box(Builder& b, double x, double z, std::array<double, 2> right, double half_width, double half_depth,
         double bottom, double top, int32_t front, int32_t side, Uv front_uv = {1, 1}) {
    const std::array<double, 2> forward = {-right[1], right[0]};
    auto corner = [&](double sx, double sf, double h) -> Vec {
        return {x + right[0] * sx * half_width + forward[0] * sf * half_depth, h,
                z + right[1] * sx * half_width + forward[1] * sf * half_depth};
    };
    // Seen from the oval: the far faces first, the front last, as nothing sorts them.
    b.quad(corner(1, -1, top), corner(-1, -1, top), corner(-1, -1, bottom), corner(1, -1, bottom), side);
    b.quad(corner(1, 1, top), corner(1, -1, top), corner(1, -1, bottom), corner(1, 1, bottom), side);
    b.quad(corner(-1, -1, top), corner(-1, 1, top), corner(-1, 1, bottom), corner(-1, -1, bottom), side);
    b.quad(corner(-1, -1, top), corner(1, -1, top), corner(1, 1, top), corner(-1, 1, top), side);
    // The front reads left to right from the oval: u runs from the right-hand corner.
    b.quad(corner(-1, 1, top), corner(1, 1, top), corner(1, 1, bottom), corner(-1, 1, bottom),
           {front_uv[0], 0}, {0, 0}, {0, front_uv[1]}, {front_uv[0], front_uv[1]}, front);
}

void light_tower(Builder& b, double angle) {
    const Vec base = ring(angle, 5600, 0);
    const double length = std::hypot(base[0], base[2]);
    // The lamps face the centre of the oval.
    const std::array<double, 2> inward = {-base[0] / length, -base[2] / length};
    const std::array<double, 2> right = {inward[1], -inward[0]};
    for (int k = 0; k < 4; ++k)
        box(b, base[0], base[2], right, 70, 70, k * 1550.0, (k + 1) * 1550.0, M_STEEL_LIGHT, M_STEEL_LIGHT);
    box(b, base[0] + inward[0] * 60, base[2] + inward[1] * 60, right, 560, 110, 6100, 6800, M_LIGHTS,
        M_STEEL_DARK, {2, 1});
}

void scoreboard(Builder& b) {
    const double x = FENCE_A + 5200;
    const std::array<double, 2> right = {0, 1};
    // Facing the oval (-x): forward is (-right.z, right.x) = (-1, 0).
    box(b, x, -1300, right, 90, 90, 0, 3600, M_STEEL_DARK, M_STEEL_DARK);
    box(b, x, 1300, right, 90, 90, 0, 3600, M_STEEL_DARK, M_STEEL_DARK);
    box(b, x, 0, right, 1900, 120, 3500, 5400, M_SCORE, M_FRAME, {1, 0.5});
}

XMeshSource stadium() {
    Builder b;
    b.mesh.materials.resize(STADIUM_MATERIALS);
    b.mesh.materials[M_CROWD].texture = "crowd.bmp";
    b.mesh.materials[M_CONCRETE].texture = "concrete.bmp";
    b.mesh.materials[M_ROOF].texture = "roof.bmp";
    b.mesh.materials[M_BOARDS].texture = "boards.bmp";
    b.mesh.materials[M_SCORE].texture = "score.bmp";
    b.mesh.materials[M_LIGHTS].texture = "lights.bmp";
    b.mesh.materials[M_STEEL_LIGHT] = {0.70f, 0.71f, 0.74f, ""};
    b.mesh.materials[M_STEEL_DARK] = {0.38f, 0.39f, 0.42f, ""};
    b.mesh.materials[M_FRAME] = {0.12f, 0.12f, 0.14f, ""};
    // Painted from the outside in: the mesh has no depth order of its own, and from the oval the nearer
    // parts lie further in.
    for (const double angle : {0.62, PI - 0.62, PI + 0.62, 2 * PI - 0.62})
        light_tower(b, angle);
    scoreboard(b);
    band(b, 4550, 2950, 4550, 3350, 1, M_CONCRETE, 1.0, 0, 0.5);          // back wall
    band(b, 4550, 2950, 2550, 1500, 4, M_CROWD, 0.5, 0, 0.5);             // upper tier
    band(b, 4550, 3350, 1700, 3650, 3, M_ROOF, 1.0, 0, 1.0, roofed);      // roof
    band(b, 1700, 3650, 1700, 3420, 1, M_CONCRETE, 1.0, 0, 0.25, roofed); // roof fascia
    band(b, 2550, 1500, 2550, 1250, 1, M_CONCRETE, 1.0, 0, 0.3);          // concourse wall
    band(b, 2550, 1250, 2350, 1250, 1, M_CONCRETE, 1.0, 0, 0.3);          // concourse
    band(b, 2350, 1250, 350, 250, 5, M_CROWD, 0.5, 0, 0.5);               // lower tier
    band(b, 350, 250, 350, 0, 1, M_CONCRETE, 1.0, 0.5, 0.3);              // front wall
    band(b, 350, 0, 0, 0, 1, M_CONCRETE, 1.0, 0, 0.5);                    // apron
    // The fence: one sponsor's board a segment, from the texture's four.
    for (int s = 0; s < SEGMENTS; ++s) {
        const double a0 = 2 * PI * s / SEGMENTS;
        const double a1 = 2 * PI * (s + 1) / SEGMENTS;
        const int board = static_cast<int>((s / 3) % 4);
        const double top = board * 0.25 + 1.0 / 256;
        const double bottom = (board + 1) * 0.25 - 1.0 / 256;
        // u runs against the segment's turn so the names read left to right from the oval.
        b.quad(ring(a0, 0, 110), ring(a1, 0, 110), ring(a1, 0, 0), ring(a0, 0, 0), {1, top}, {0, top},
               {0, bottom}, {1, bottom}, M_BOARDS);
    }
    return b.mesh;
}

XMeshSource post(bool goal) {
    Builder b;
    enum { WHITE, PAD };
    b.mesh.materials = {{1.0f, 1.0f, 1.0f, ""}, {0.80f, 0.16f, 0.12f, ""}};
    const double radius = goal ? 22 : 16;
    const double height = goal ? 1300 : 700;
    const double pad_radius = goal ? 44 : 36;
    const double pad_height = goal ? 220 : 190;
    const int sides = 8;
    // One colour a part: nothing sorts a solid's faces, so shaded faces would show the far side's shade.
    auto prism = [&](double r, double bottom, double top, int material, bool cap) {
        for (int i = 0; i < sides; ++i) {
            const double a0 = 2 * PI * i / sides;
            const double a1 = 2 * PI * (i + 1) / sides;
            const Vec p0 = {r * std::cos(a0), top, r * std::sin(a0)};
            const Vec p1 = {r * std::cos(a1), top, r * std::sin(a1)};
            b.quad(p0, p1, {p1[0], bottom, p1[2]}, {p0[0], bottom, p0[2]}, material);
            if (cap)
                b.triangle({0, top, 0}, p1, p0, material);
        }
    };
    prism(radius, pad_height, height, WHITE, true);
    prism(pad_radius, 0, pad_height, PAD, true);
    return b.mesh;
}

XMeshSource sky() {
    Builder b;
    b.mesh.materials = {{0.5f, 0.6f, 0.8f, ""}};
    const int segments = 48;
    // A dome over the ground whose rim is the stands' skyline, the top of the back wall; it rises to a
    // small opening over the middle, so the sky is drawn whichever way the camera looks up.
    const double scales[] = {1.0, 0.92, 0.75, 0.5, 0.25, 0.06};
    const double heights[] = {3350, 9000, 16000, 21000, 23500, 24200};
    for (int ring_index = 0; ring_index + 1 < 6; ++ring_index)
        for (int s = 0; s < segments; ++s) {
            const double a0 = 2 * PI * s / segments;
            const double a1 = 2 * PI * (s + 1) / segments;
            const auto at = [&](double angle, int k) -> Vec {
                const Vec rim = ring(angle, 4550, 0);
                return {rim[0] * scales[k], heights[k], rim[2] * scales[k]};
            };
            // The lower edge's corners come first: they are written exactly.
            b.quad(at(a1, ring_index), at(a0, ring_index), at(a0, ring_index + 1), at(a1, ring_index + 1), 0);
        }
    return b.mesh;
}

XMeshSource pitch() {
    XMeshSource mesh;
    mesh.materials = {{0.2f, 0.5f, 0.2f, ""}};
    const int rim = 32;
    mesh.vertices.push_back({0, 0, 0});
    for (int i = 0; i < rim; ++i) {
        const double a = 2 * PI * i / rim;
        mesh.vertices.push_back({9600 * std::cos(a), 0, 6400 * std::sin(a)});
    }
    // The extents along both axes are exact.
    mesh.vertices[1 + rim / 4] = {0, 0, 6400};
    for (int i = 0; i < rim; ++i)
        mesh.triangles.push_back({0, 1 + i, 1 + (i + 1) % rim});
    mesh.face_materials = {0};
    for (size_t i = 0; i < mesh.vertices.size(); ++i)
        mesh.texture_coords.push_back({0, 0});
    return mesh;
}

// ---- sky pictures ----

// Value noise on a lattice that wraps across the picture, so every layer tiles.
double lattice_noise(double x, double y, int32_t cell_x, int32_t cell_y, uint32_t seed) {
    const int32_t nx = orb::matchdisplay::SKY_WIDTH / cell_x;
    const int32_t ny = orb::matchdisplay::SKY_HEIGHT / cell_y;
    const double fx = x / cell_x;
    const double fy = y / cell_y;
    const auto ix = static_cast<int32_t>(std::floor(fx));
    const auto iy = static_cast<int32_t>(std::floor(fy));
    const double tx = fx - ix;
    const double ty = fy - iy;
    auto at = [&](int32_t i, int32_t j) {
        return (hash2(((i % nx) + nx) % nx, ((j % ny) + ny) % ny, seed) & 0xFFFF) / 65535.0;
    };
    const double sx = tx * tx * (3 - 2 * tx);
    const double sy = ty * ty * (3 - 2 * ty);
    const double top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * sx;
    const double bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * sx;
    return top + (bottom - top) * sy;
}

double fbm(double x, double y, int32_t cell_x, int32_t cell_y, int octaves, uint32_t seed) {
    double sum = 0;
    double weight = 0.5;
    double total = 0;
    for (int o = 0; o < octaves && cell_x >= 1 && cell_y >= 1; ++o) {
        sum += weight * lattice_noise(x, y, cell_x, cell_y, seed + o * 101);
        total += weight;
        weight *= 0.5;
        cell_x /= 2;
        cell_y /= 2;
    }
    return sum / total;
}

double smooth(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

} // namespace

XMeshSource stadium_mesh() {
    return stadium();
}
XMeshSource goal_post_mesh(bool goal) {
    return post(goal);
}
XMeshSource sky_mesh() {
    return sky();
}
XMeshSource pitch_mesh() {
    return pitch();
}

std::vector<uint8_t> sky_picture(int32_t weather) {
    using orb::matchdisplay::SKY_HEIGHT;
    using orb::matchdisplay::SKY_WIDTH;
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::vector<uint8_t> pixels(static_cast<size_t>(SKY_WIDTH * SKY_HEIGHT));
    for (int32_t y = 0; y < SKY_HEIGHT; ++y)
        for (int32_t x = 0; x < SKY_WIDTH; ++x) {
            // A slow swell of the blue so the open sky is not flat; it tiles with the picture.
            const double swell =
                std::sin(2 * PI * y / SKY_HEIGHT) * 0.5 + std::sin(2 * PI * x / SKY_WIDTH) * 0.3;
            double level = 0;
            switch (weather & 3) {
            case 0: { // fair-weather cumulus
                const double n = fbm(x, y, 80, 80, 5, 11);
                const double cloud = smooth(0.52, 0.70, n);
                const double under = smooth(0.52, 0.70, fbm(x, y + 5, 80, 80, 5, 11));
                level = 4.0 + swell + cloud * (10.5 - 3.0 * (under - cloud > 0 ? 0 : cloud - under));
                level = std::max(level, 4.0 + swell + cloud * 7.5);
                break;
            }
            case 1: { // overcast in long layers
                const double n = fbm(x, y, 160, 40, 5, 23);
                const double streak = fbm(x, y, 80, 10, 3, 29);
                level = 5.5 + 7.5 * n + 2.0 * (streak - 0.5) + swell * 0.5;
                break;
            }
            case 2: { // heavy storm cloud with a few lighter rifts
                const double n = fbm(x, y, 80, 60, 5, 37);
                const double ridge = 1.0 - std::abs(2 * fbm(x, y, 160, 40, 4, 41) - 1);
                level = 1.0 + 7.0 * n * n * 1.6 + 4.5 * smooth(0.86, 0.97, ridge);
                break;
            }
            default: { // clear with thin high whisps
                const double ridge = 1.0 - std::abs(2 * fbm(x, y, 160, 20, 4, 53) - 1);
                const double wisp = smooth(0.80, 0.97, ridge) * smooth(0.35, 0.6, fbm(x, y, 80, 80, 3, 59));
                level = 2.5 + swell + 9.5 * wisp;
                break;
            }
            }
            const double dithered = level + (bayer[y & 3][x & 3] + 0.5) / 16.0 - 0.5;
            const int step = std::clamp(static_cast<int>(std::lround(dithered)), 0, 15);
            pixels[static_cast<size_t>(y * SKY_WIDTH + x)] = static_cast<uint8_t>(pal::SKY_FIRST + step);
        }
    return pixels;
}

bool write_meshes(const std::string& root) {
    using orb::matchdisplay::encode_x_mesh;
    const auto text = [](const XMeshSource& mesh) {
        const std::string written = encode_x_mesh(mesh);
        return std::vector<uint8_t>(written.begin(), written.end());
    };
    const struct {
        const char* name;
        XMeshSource mesh;
    } meshes[] = {{"stadium.x", stadium()},
                  {"post01.x", post(true)},
                  {"post02.x", post(false)},
                  {"sky.x", sky()},
                  {"pitch.x", pitch()}};
    for (const auto& mesh : meshes) {
        const std::vector<uint8_t> bytes = text(mesh.mesh);
        if (bytes.empty() || !write_game_file(root, std::string(MESH_FOLDER) + mesh.name, bytes)) {
            std::fprintf(stderr, "assetgen: cannot write mesh %s\n", mesh.name);
            return false;
        }
    }
    const struct {
        const char* name;
        Texture texture;
    } textures[] = {{"crowd.bmp", crowd_texture()},      {"concrete.bmp", concrete_texture()},
                    {"roof.bmp", roof_texture()},        {"boards.bmp", boards_texture()},
                    {"score.bmp", scoreboard_texture()}, {"lights.bmp", lights_texture()}};
    for (const auto& texture : textures)
        if (!write_game_file(root, std::string(MESH_FOLDER) + texture.name, texture.texture.bmp()))
            return false;
    for (int32_t weather = 0; weather < WEATHER_COUNT; ++weather) {
        const std::vector<uint8_t> pixels = sky_picture(weather);
        using orb::matchdisplay::SKY_HEIGHT;
        using orb::matchdisplay::SKY_WIDTH;
        const std::vector<uint8_t> file =
            orb::gfx2d::encode_lbm(pixels.data(), SKY_WIDTH, SKY_HEIGHT, SKY_WIDTH, 8, nullptr, 0);
        if (file.empty() || !write_game_file(root, orb::matchdisplay::SKY_PICTURES[weather], file))
            return false;
    }
    return true;
}

} // namespace assetgen
