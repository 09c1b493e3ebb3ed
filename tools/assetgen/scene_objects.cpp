// The 3D match's small objects: the ball in its day and night colours, the ground markers and arrows the
// presentation places, the boundary pieces, the coin, the screen arrows and the flat screen objects
// (bars and boundary arrows), each with its texture in the default texture folder.
#include <algorithm>
#include <cmath>
#include <utility>

#include "assetgen/assetgen.h"
#include "assetgen/scene.h"

namespace assetgen {
namespace {

using orb::hwdisplay::ModelData;
using orb::hwdisplay::ModelMesh;

constexpr float PI = 3.14159265f;
constexpr int SIDE = 64; // texture size of the markers

struct Builder {
    ModelMesh m;
    explicit Builder(const char* texture) {
        m.texture_name = texture;
        m.second_name = "object";
    }
    uint16_t vertex(float x, float y, float z, float u, float v) {
        m.vertices.insert(m.vertices.end(), {x, y, z});
        m.texcoords.insert(m.texcoords.end(), {u, v});
        return static_cast<uint16_t>(m.vertices.size() / 3 - 1);
    }
    void triangle(uint16_t a, uint16_t b, uint16_t c) { m.faces.insert(m.faces.end(), {a, b, c, 0}); }
    // Seen from either side: the markers lie flat and the camera may pass under nothing, but the
    // arrows turn.
    void two_sided(uint16_t a, uint16_t b, uint16_t c) {
        triangle(a, b, c);
        triangle(a, c, b);
    }
    ModelData model() {
        m.vertex_count = static_cast<int16_t>(m.vertices.size() / 3);
        m.texcoord_count = m.vertex_count;
        m.face_count = static_cast<int16_t>(m.faces.size() / 4);
        ModelData model;
        model.version = 1;
        model.flag_a = 1;
        model.flag_t = 1;
        model.meshes.push_back(m);
        model.mesh_count = 1;
        return model;
    }
};

// The markers, arrows, boundary pieces and coin share one texture of 4 x 4 cells, so that a match binds
// a single texture for them all.
constexpr const char* ATLAS = "MARKERS.TGA";
constexpr int ATLAS_SIDE = 4 * SIDE;
enum Cell {
    AIRBALL,
    PIP,
    CATCH,
    CIR_GREEN,
    CIR_BLUE,
    CIR_PURPLE,
    CIR_RED,
    FEET_BLUE,
    FEET_RED,
    ARROW_WHITE,
    ARROW_YELLOW,
    ARROW_BLUE,
    ARROW_PURPLE,
    ARROW_RED,
    ARROW_GREEN,
    COIN
};

// Texture co-ordinates within a cell: (u, v) in 0..1 of the cell, kept half a texel inside it so that
// filtering does not reach the next one.
struct CellMap {
    int cell;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1; // the part of the cell used
    float u(float t) const {
        const float x = static_cast<float>(cell % 4 * SIDE) + 0.5f + (u0 + (u1 - u0) * t) * (SIDE - 1);
        return x / ATLAS_SIDE;
    }
    float v(float t) const {
        const float y = static_cast<float>(cell / 4 * SIDE) + 0.5f + (v0 + (v1 - v0) * t) * (SIDE - 1);
        return y / ATLAS_SIDE;
    }
};

// A flat quad on the ground (y = 0), `half_x` by `half_z`, its picture's top toward +z.
ModelData ground_quad(const CellMap& map, float half_x, float half_z) {
    Builder b(ATLAS);
    const uint16_t p0 = b.vertex(-half_x, 0, -half_z, map.u(0), map.v(1)),
                   p1 = b.vertex(half_x, 0, -half_z, map.u(1), map.v(1));
    const uint16_t p2 = b.vertex(half_x, 0, half_z, map.u(1), map.v(0)),
                   p3 = b.vertex(-half_x, 0, half_z, map.u(0), map.v(0));
    b.two_sided(p0, p1, p2);
    b.two_sided(p0, p2, p3);
    return b.model();
}

// A flat ring on the ground (y = 0) between two radii, in one colour: every vertex takes the middle of the
// cell, which a solid shape fills, so the ring's outline is its own and the sheet needs no cell for it.
ModelData ground_ring(const CellMap& map, float inner, float outer) {
    Builder b(ATLAS);
    constexpr int SEGMENTS = 32;
    for (int s = 0; s < SEGMENTS; ++s) {
        const float a = 2 * PI * static_cast<float>(s) / SEGMENTS;
        for (const float r : {inner, outer})
            b.vertex(r * std::cos(a), 0, r * std::sin(a), map.u(0.5f), map.v(0.5f));
    }
    for (int s = 0; s < SEGMENTS; ++s) {
        const auto in = [](int k) { return static_cast<uint16_t>(k % SEGMENTS * 2); };
        b.two_sided(in(s), static_cast<uint16_t>(in(s) + 1), static_cast<uint16_t>(in(s + 1) + 1));
        b.two_sided(in(s), static_cast<uint16_t>(in(s + 1) + 1), in(s + 1));
    }
    return b.model();
}

// A quad standing in the x-y plane, for screen objects and the screen arrows (a cell of the shared
// texture, or a texture of its own when `texture` is given).
ModelData upright_quad(const char* texture, const CellMap* map, float x0, float y0, float x1, float y1) {
    Builder b(texture != nullptr ? texture : ATLAS);
    const auto u = [&](float t) { return map != nullptr ? map->u(t) : t; };
    const auto v = [&](float t) { return map != nullptr ? map->v(t) : t; };
    const uint16_t p0 = b.vertex(x0, y0, 0, u(0), v(1)), p1 = b.vertex(x1, y0, 0, u(1), v(1));
    const uint16_t p2 = b.vertex(x1, y1, 0, u(1), v(0)), p3 = b.vertex(x0, y1, 0, u(0), v(0));
    b.triangle(p0, p1, p2);
    b.triangle(p0, p2, p3);
    return b.model();
}

// A screen object's quad (a bar, a boundary arrow). The game lays its own corners over the four vertices
// in this order: bottom left, bottom right, top left, top right on the screen (the model's x runs to the
// screen's left). Both faces turn the way the device draws, so the pair covers the whole rectangle
// whatever the fill stretches it to.
ModelData screen_quad(const char* texture) {
    Builder b(texture);
    const uint16_t foot = b.vertex(0, -1, 0, 0, 1), far_foot = b.vertex(-1, -1, 0, 1, 1);
    const uint16_t head = b.vertex(0, 0, 0, 0, 0), far_head = b.vertex(-1, 0, 0, 1, 0);
    b.triangle(foot, far_head, head);
    b.triangle(foot, far_foot, far_head);
    return b.model();
}

// The ball: a prolate spheroid along x, 28 cm long and 18 cm across, its panels running end to end.
ModelData ball_model(const char* texture) {
    Builder b(texture);
    constexpr int AROUND = 16, ALONG = 10;
    for (int i = 0; i <= ALONG; ++i) {
        const float t = PI * static_cast<float>(i) / ALONG;
        for (int j = 0; j <= AROUND; ++j) {
            const float a = 2 * PI * static_cast<float>(j) / AROUND;
            const float r = 9.0f * std::sin(t);
            b.vertex(-14.0f * std::cos(t), r * std::cos(a), r * std::sin(a), static_cast<float>(j) / AROUND,
                     static_cast<float>(i) / ALONG);
        }
    }
    for (int i = 0; i < ALONG; ++i)
        for (int j = 0; j < AROUND; ++j) {
            const auto at = [](int row, int column) {
                return static_cast<uint16_t>(row * (AROUND + 1) + column);
            };
            b.triangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            b.triangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    return b.model();
}

// The coin: a flat disc facing z, 1000 units across its radius (the scene scales it down).
ModelData coin_model() {
    Builder b(ATLAS);
    const CellMap map{COIN};
    constexpr int SEGMENTS = 20;
    const uint16_t centre = b.vertex(0, 0, 0, map.u(0.5f), map.v(0.5f));
    for (int s = 0; s <= SEGMENTS; ++s) {
        const float a = 2 * PI * static_cast<float>(s) / SEGMENTS;
        b.vertex(1000 * std::cos(a), 1000 * std::sin(a), 0, map.u(0.5f + 0.48f * std::cos(a)),
                 map.v(0.5f - 0.48f * std::sin(a)));
    }
    for (int s = 0; s < SEGMENTS; ++s)
        b.two_sided(centre, static_cast<uint16_t>(centre + 1 + s), static_cast<uint16_t>(centre + 2 + s));
    return b.model();
}

// The arrow over the ball: two crossed upright quads pointing down, 1000 units tall.
ModelData ball_arrow_model() {
    Builder b(ATLAS);
    const CellMap map{ARROW_YELLOW};
    for (int plane = 0; plane < 2; ++plane) {
        const float dx = plane == 0 ? 300.0f : 0.0f, dz = plane == 0 ? 0.0f : 300.0f;
        // The picture's point at the bottom.
        const uint16_t p0 = b.vertex(-dx, 1000, -dz, map.u(0), map.v(1)),
                       p1 = b.vertex(dx, 1000, dz, map.u(1), map.v(1));
        const uint16_t p2 = b.vertex(dx, 0, dz, map.u(1), map.v(0)),
                       p3 = b.vertex(-dx, 0, -dz, map.u(0), map.v(0));
        b.two_sided(p0, p1, p2);
        b.two_sided(p0, p2, p3);
    }
    return b.model();
}

// The test object: a small pyramid.
ModelData test_object() {
    Builder b("PLUME.TGA");
    const uint16_t top = b.vertex(0, 20, 0, 0.5f, 0);
    uint16_t base[4];
    for (int i = 0; i < 4; ++i)
        base[i] =
            b.vertex((i == 0 || i == 3) ? -10.0f : 10.0f, 0, i < 2 ? -10.0f : 10.0f, i & 1 ? 1.0f : 0.0f, 1);
    for (int i = 0; i < 4; ++i)
        b.two_sided(top, base[i], base[(i + 1) % 4]);
    return b.model();
}

// --- textures (0xAARRGGBB, row 0 at the top) ---------------------------------------------------------

using Picture = std::vector<uint32_t>;

uint32_t argb(uint32_t alpha, uint32_t colour) {
    return alpha << 24 | (colour & 0xFFFFFF);
}

// Coverage of a texel by a shape given as a signed distance (negative inside), softened over a texel.
uint32_t cover(float distance) {
    return static_cast<uint32_t>(std::clamp(0.5f - distance, 0.0f, 1.0f) * 255.0f + 0.5f);
}

template <class Shape> Picture draw(int width, int height, uint32_t colour, Shape shape) {
    Picture p(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p[static_cast<size_t>(y) * width + x] =
                argb(cover(shape(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f)), colour);
    return p;
}

float ring(float x, float y, float radius, float thickness) {
    const float c = SIDE / 2.0f;
    return std::fabs(std::hypot(x - c, y - c) - radius) - thickness / 2;
}

// An arrow pointing up the picture: a head over a shaft.
float arrow(float x, float y, int width, int height) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float cx = w / 2, head = h * 0.45f;
    if (y < head) {
        const float half = (y - 1) / head * (w / 2 - 1);
        return std::max(std::fabs(x - cx) - half, 1 - y);
    }
    return std::max(std::fabs(x - cx) - w * 0.18f, y - (h - 1));
}

float footprint(float x, float y) {
    // Two soles side by side, the left one a step ahead.
    const float left = std::hypot((x - 22) / 7, (y - 24) / 14) - 1,
                right = std::hypot((x - 42) / 7, (y - 40) / 14) - 1;
    return std::min(left, right) * 7;
}

Picture ball_picture(uint32_t leather, uint32_t seam) {
    constexpr int W = 128, H = 64;
    Picture p(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Four panels round the ball; darker toward the points; laces across the first seam.
            const float panel = std::fmod(static_cast<float>(x) + 0.5f, W / 4.0f);
            const float along = std::fabs(static_cast<float>(y) + 0.5f - H / 2.0f) / (H / 2.0f);
            uint32_t colour = leather;
            const float shade = 1.0f - 0.35f * along * along;
            auto scaled = [&](uint32_t c) {
                const auto ch = [&](int shift) {
                    return static_cast<uint32_t>(static_cast<float>((c >> shift) & 0xFF) * shade) << shift;
                };
                return ch(16) | ch(8) | ch(0);
            };
            if (panel < 1.0f || panel > W / 4.0f - 1.0f)
                colour = seam;
            const bool laces = x < 6 && along < 0.35f && (y % 4) < 2;
            p[static_cast<size_t>(y) * W + x] = argb(255, laces ? 0xF4F0E0 : scaled(colour));
        }
    return p;
}

// A bar's fill: its colour darkening toward the bottom edge, a light top edge.
// The bars: a lit tube like the menus' rating bars, a highlight a third of the way down shading to the
// dark colour at the foot, with a dark rim. `colours` gives the light and dark colours at a place along
// the bar (0 at the left end, 1 at the right), so a bar can change colour along its length. A bar is
// drawn cut at its value from the left, so the right end stays open.
struct BarShade {
    uint32_t light;
    uint32_t dark;
};
template <typename Colours> Picture tube_bar(Colours colours) {
    constexpr int W = 64, H = 16;
    Picture p(W * H);
    const auto channel = [](uint32_t c, int shift) { return static_cast<float>((c >> shift) & 0xFF); };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const BarShade shade = colours(static_cast<float>(x) / (W - 1));
            const float t = static_cast<float>(y) / (H - 1);
            const float glow = std::exp(-std::pow((t - 0.3f) * 4.0f, 2.0f)) * 0.35f;
            const bool rim = y == 0 || y == H - 1 || x == 0;
            uint32_t colour = 0;
            for (const int shift : {16, 8, 0}) {
                const float light = channel(shade.light, shift), dark = channel(shade.dark, shift);
                float v = light + (dark - light) * t;
                v = rim ? dark * 0.45f : v + (255.0f - v) * glow;
                colour |= static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f) << shift;
            }
            p[static_cast<size_t>(y) * W + x] = argb(255, colour);
        }
    return p;
}

Picture bar_picture(uint32_t light, uint32_t dark) {
    return tube_bar([=](float) { return BarShade{light, dark}; });
}

// The empty track under a bar: sunk into the panel, so the light falls on its lower edge.
Picture track_bar() {
    constexpr int W = 64, H = 16;
    Picture p(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float t = static_cast<float>(y) / (H - 1);
            uint32_t v = static_cast<uint32_t>(18.0f + 34.0f * t * t);
            if (y == 0 || x == 0)
                v = 4;
            else if (y == H - 1)
                v = 96;
            p[static_cast<size_t>(y) * W + x] = argb(255, v << 16 | v << 8 | (v + v / 4));
        }
    return p;
}

// Red through amber to green along the bar, as a rating reads from poor to good.
Picture multi_bar() {
    return tube_bar([](float t) {
        const auto mix = [](uint32_t a, uint32_t b, float f) {
            uint32_t out = 0;
            for (const int shift : {16, 8, 0}) {
                const float x = static_cast<float>((a >> shift) & 0xFF),
                            y = static_cast<float>((b >> shift) & 0xFF);
                out |= static_cast<uint32_t>(x + (y - x) * f + 0.5f) << shift;
            }
            return out;
        };
        constexpr BarShade RED{0xF05A46, 0x961E1E}, AMBER{0xFAC846, 0xBE6E14}, GREEN{0x78DC64, 0x288232};
        const BarShade from = t < 0.5f ? RED : AMBER, to = t < 0.5f ? AMBER : GREEN;
        const float f = t < 0.5f ? t * 2.0f : t * 2.0f - 1.0f;
        return BarShade{mix(from.light, to.light, f), mix(from.dark, to.dark, f)};
    });
}

} // namespace

ModelData match_ball_model() {
    return ball_model("BALLRED.TGA");
}

bool write_scene_objects(const std::string& root) {
    const std::string tcas = "3d display\\tcas\\", textures = "3d display\\textures\\";
    const auto model = [&](const char* name, const ModelData& data) {
        return write_game_file(root, tcas + name, orb::hwdisplay::write_model_file(data));
    };
    const auto texture = [&](const char* name, const Picture& p, int width, int height) {
        return write_scene_texture(root, textures, name, p, width, height);
    };
    constexpr uint32_t GREEN = 0x30D040, BLUE = 0x3060F0, PURPLE = 0xA040D0, RED = 0xE03030, WHITE = 0xFFFFFF,
                       YELLOW = 0xF0D020;
    const auto circle = [](uint32_t colour) {
        return draw(SIDE, SIDE, colour, [](float x, float y) { return ring(x, y, 26, 5); });
    };
    const auto arrow_picture = [](uint32_t colour) {
        return draw(SIDE, SIDE, colour, [](float x, float y) { return arrow(x, y, SIDE, SIDE); });
    };
    const Picture cells[16] = {
        draw(SIDE, SIDE, WHITE,
             [](float x, float y) {
                 const float c = SIDE / 2.0f;
                 const float cross = std::min(std::fabs(x - c), std::fabs(y - c)) - 1.5f;
                 return std::min(ring(x, y, 27, 4), std::max(cross, std::hypot(x - c, y - c) - 18));
             }),
        draw(SIDE, SIDE, YELLOW,
             [](float x, float y) { return std::hypot(x - SIDE / 2.0f, y - SIDE / 2.0f) - 24; }),
        draw(SIDE, SIDE, WHITE,
             [](float x, float y) { return std::min(ring(x, y, 27, 4), ring(x, y, 14, 4)); }),
        circle(GREEN),
        circle(BLUE),
        circle(PURPLE),
        circle(RED),
        draw(SIDE, SIDE, BLUE, footprint),
        draw(SIDE, SIDE, RED, footprint),
        arrow_picture(WHITE),
        arrow_picture(YELLOW),
        arrow_picture(BLUE),
        arrow_picture(PURPLE),
        arrow_picture(RED),
        arrow_picture(GREEN),
        draw(SIDE, SIDE, 0xD8B040,
             [](float x, float y) { return std::hypot(x - SIDE / 2.0f, y - SIDE / 2.0f) - 31; }),
    };
    Picture atlas(static_cast<size_t>(ATLAS_SIDE) * ATLAS_SIDE);
    for (int cell = 0; cell < 16; ++cell)
        for (int y = 0; y < SIDE; ++y)
            for (int x = 0; x < SIDE; ++x)
                atlas[static_cast<size_t>(cell / 4 * SIDE + y) * ATLAS_SIDE + cell % 4 * SIDE + x] =
                    cells[cell][static_cast<size_t>(y) * SIDE + x];
    bool ok = texture("MARKERS", atlas, ATLAS_SIDE, ATLAS_SIDE);

    struct Marker {
        const char* file;
        Cell cell;
        float half;
    };
    static constexpr Marker MARKERS[] = {
        {"airball.tfk", AIRBALL, 60},   {"pip.tfk", PIP, 25},
        {"catch.tfk", CATCH, 60},       {"cir_green.tfk", CIR_GREEN, 50},
        {"cir_blue.tfk", CIR_BLUE, 50}, {"cir_purp.tfk", CIR_PURPLE, 50},
        {"cir_red.tfk", CIR_RED, 50},   {"feet_blue.tfk", FEET_BLUE, 45},
        {"feet_red.tfk", FEET_RED, 45},
    };
    for (const Marker& m : MARKERS)
        ok = ok && model(m.file, ground_quad(CellMap{m.cell}, m.half, m.half));
    // The yellow ring under a man about to take a mark: the pip's yellow, inside a controller's ring.
    ok = ok && model("markring.tfk", ground_ring(CellMap{PIP}, 27, 34));
    // Arrows on the ground; the boundary pieces take the middle of an arrow's shaft.
    ok = ok && model("arrow1.tfk", ground_quad(CellMap{ARROW_WHITE}, 60, 100)) &&
         model("arrow2.tfk", ground_quad(CellMap{ARROW_YELLOW}, 50, 80)) &&
         model("boundry.tfk", ground_quad(CellMap{ARROW_WHITE, 0.45f, 0.7f, 0.55f, 0.9f}, 100, 8)) &&
         model("boundry2.tfk", ground_quad(CellMap{ARROW_YELLOW, 0.45f, 0.7f, 0.55f, 0.9f}, 100, 8));
    // The screen arrows of the four colours, 100 units long (the scene draws them at a fifth).
    static constexpr std::pair<const char*, Cell> SCREEN_ARROWS[] = {{"ar_blue.tfk", ARROW_BLUE},
                                                                     {"ar_purp.tfk", ARROW_PURPLE},
                                                                     {"ar_red.tfk", ARROW_RED},
                                                                     {"ar_green.tfk", ARROW_GREEN}};
    for (const auto& [file, cell] : SCREEN_ARROWS) {
        const CellMap map{cell};
        ok = ok && model(file, upright_quad(nullptr, &map, -40, -50, 40, 50));
    }

    // The ball, red by day and yellow under the lights; the arrow over it; the coin; the test object.
    ok = ok && model("REDBALLHIGH.tfk", ball_model("BALLRED.TGA")) &&
         model("YELLOWBALLHIGH.tfk", ball_model("BALLYEL.TGA")) &&
         texture("BALLRED", ball_picture(0xB01818, 0x5A0A0A), 128, 64) &&
         texture("BALLYEL", ball_picture(0xF0C818, 0x806008), 128, 64);
    ok = ok && model("arrow_o.tfk", ball_arrow_model()) &&
         texture("ARROWO",
                 draw(SIDE, SIDE, YELLOW, [](float x, float y) { return arrow(x, SIDE - y, SIDE, SIDE); }),
                 SIDE, SIDE);
    ok = ok && model("coin.tfk", coin_model()) && model("plumetest.tfk", test_object());

    // Screen objects: one quad of four corners, two faces and four texture pairs each.
    struct Flat {
        const char* file;
        const char* texture;
        Picture picture;
    };
    const Flat flats[] = {
        // The colours of the menus' rating bars of the same names.
        {"barred.tfk", "BARRED.TGA", bar_picture(0xF05A46, 0x961E1E)},
        {"bargreen.tfk", "BARGREEN.TGA", bar_picture(0x78DC64, 0x288232)},
        {"barmulti.tfk", "BARMULTI.TGA", multi_bar()},
        {"barblack.tfk", "BARBLACK.TGA", track_bar()},
        {"barwhite.tfk", "BARWHITE.TGA", bar_picture(0xFFFFFF, 0xA8AEB8)},
        // The install screen's: filled, and the empty bar beneath it.
        {"install1.tfk", "INSTALL1.TGA", bar_picture(0x6EB4FA, 0x285AAA)},
        {"install2.tfk", "INSTALL2.TGA", bar_picture(0x505A6E, 0x282E3C)},
    };
    for (const Flat& f : flats) {
        std::string name = f.texture;
        ok = ok && model(f.file, screen_quad(f.texture)) &&
             texture(name.substr(0, name.size() - 4).c_str(), f.picture, 64, 16);
    }
    const auto side_arrow = [&](bool to_right) {
        return draw(SIDE, SIDE, WHITE, [to_right](float x, float y) {
            // The arrow turned a quarter to point along the boundary.
            return arrow(to_right ? SIDE - y : y, x, SIDE, SIDE);
        });
    };
    ok = ok && model("L2R1.tfk", screen_quad("L2R1.TGA")) && model("R2L1.tfk", screen_quad("R2L1.TGA")) &&
         texture("L2R1", side_arrow(true), SIDE, SIDE) && texture("R2L1", side_arrow(false), SIDE, SIDE);
    return ok;
}

} // namespace assetgen
