// The 3D display's men: shaped bodies on the figure's bones (tubes of elliptic rings for the limbs and
// trunk, a head with its hair, boots, the ball in hand) at three levels of detail, knees and elbows
// joined by skin bands, and the textures they wear: one shared picture for skin, hair, boots, the ball
// and the umpires' kit, and for every club a guernsey picture with its shorts, socks and numbers.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "assetgen/assetgen.h"
#include "assetgen/figure_body.h"
#include "assetgen/scene.h"
#include "base/data_set.h"
#include "hwdisplay/model_file.h"
#include "hwdisplay/model_instance.h"
#include "players/skeleton.h"

namespace assetgen {
namespace {

using orb::hwdisplay::ModelData;
using orb::hwdisplay::ModelMesh;
using orb::hwdisplay::SkinPart;
using orb::hwdisplay::TexCoordVariant;

constexpr float PI = 3.14159265f;

// --- texture layout ------------------------------------------------------------------------------------
// The shared picture (512 x 256): heads on the left (a 32 x 64 cell for each hair, skin and facial hair),
// on the right skin columns, boots, the balls and the umpires' kit.
constexpr int SHARED_W = 512, SHARED_H = 256;
// The club's picture (256 x 256): the guernsey above, leg strips (shorts over skin, skin over sock) for
// fair and dark skin, the digits below.
constexpr int CLUB_W = 256, CLUB_H = 256;

struct Rect {
    float u0, v0, u1, v1; // texels
};
Rect head_cell(int hair, int skin, int facial) {
    const int index = hair + 4 * skin + 8 * facial;
    const float x = static_cast<float>(index % 8 * 32), y = static_cast<float>(index / 8 * 64);
    return {x + 1, y + 1, x + 31, y + 63};
}
// Umpires' heads: a crew cut, clean or stubbled.
Rect umpire_head_cell(bool stubble) {
    return {stubble ? 449.0f : 417.0f, 129, stubble ? 479.0f : 447.0f, 191};
}
Rect skin_column(int skin) {
    return {260.0f + 24 * skin, 2, 280.0f + 24 * skin, 126};
}
constexpr Rect BOOT = {310, 2, 350, 62};
constexpr Rect BALL_RED = {356, 2, 400, 62};
constexpr Rect BALL_YELLOW = {356, 66, 400, 126};
// The umpires' shirts (white by day, yellow at night), shorts and leg strips.
constexpr Rect UMPIRE_SHIRT = {260, 130, 330, 190};
constexpr Rect UMPIRE_SHIRT_YELLOW = {260, 194, 330, 254};
constexpr Rect UMPIRE_SHORTS = {336, 130, 376, 190};
constexpr Rect UMPIRE_THIGH = {380, 130, 396, 254};
constexpr Rect UMPIRE_SHIN = {398, 130, 414, 254};

constexpr Rect GUERNSEY = {0, 0, 256, 120};
constexpr Rect SHORTS = {2, 124, 70, 186};
Rect thigh_strip(int skin) {
    return {76.0f + 48 * skin, 124, 96.0f + 48 * skin, 252};
}
Rect shin_strip(int skin) {
    return {100.0f + 48 * skin, 124, 120.0f + 48 * skin, 252};
}
// Digits 0 to 9 in cells 24 wide along the bottom, and beside them a plain cell for a plate without one.
Rect digit_cell(int digit) {
    return {static_cast<float>(digit * 24 + 3), 194, static_cast<float>(digit * 24 + 21), 252};
}
constexpr Rect BLANK_NUMBER = {243, 196, 253, 250};

// The options a model's variant tables choose by: a name, then its choices (the names the set-up passes).
const std::string HAIR = "HAIR BROWN BLACK BLONDE GINGER";
const std::string SKIN = "SKIN FAIR DARK";
const std::string FACE = "FACE NONE GOTEE MOUSTACHE BEARD";
const std::string NUMBER = "NUMBER 0 1 2 3 4 5 6 7 8 9";
const std::string TENS = "TENS L1 L2 L3 L4";
const std::string UNITS = "UNITS R0 R1 R2 R3 R4 R5 R6 R7 R8 R9";
const std::string BALL = "BALL YELLOW";
const std::string CREW_CUT = "HAIR CREWCUT";
const std::string STUBBLE = "FACE STUBBLE";
const std::string SHIRT = "SHIRT YELLOW";

// --- mesh building -------------------------------------------------------------------------------------

struct Builder {
    ModelMesh m;
    float width = SHARED_W, height = SHARED_H; // of the texture, to turn texels into co-ordinates
    uint16_t vertex(float x, float y, float z, float u, float v) {
        m.vertices.insert(m.vertices.end(), {x, y, z});
        m.texcoords.insert(m.texcoords.end(), {u / width, v / height});
        return static_cast<uint16_t>(m.vertices.size() / 3 - 1);
    }
    // A triangle facing away from `inside`.
    void triangle(uint16_t a, uint16_t b, uint16_t c, const float inside[3]) {
        const float* p = m.vertices.data();
        float e1[3], e2[3], n[3], out[3];
        for (int i = 0; i < 3; ++i) {
            e1[i] = p[3 * b + i] - p[3 * a + i];
            e2[i] = p[3 * c + i] - p[3 * a + i];
            out[i] = (p[3 * a + i] + p[3 * b + i] + p[3 * c + i]) / 3 - inside[i];
        }
        n[0] = e1[1] * e2[2] - e1[2] * e2[1];
        n[1] = e1[2] * e2[0] - e1[0] * e2[2];
        n[2] = e1[0] * e2[1] - e1[1] * e2[0];
        if (n[0] * out[0] + n[1] * out[1] + n[2] * out[2] < 0)
            std::swap(b, c);
        m.faces.insert(m.faces.end(), {a, b, c, 0});
    }
};

// One ring of a tube: its place on the tube's axis, its half widths and its centre's offset.
struct Ring {
    float t;
    float ra, rb;
    float ca = 0, cb = 0;
    float v = -1; // 0..1 down the texture rectangle; -1: by the ring's order
};

// A tube along y (axis 0: rings in x and z) or along z (axis 1: rings in x and y), its texture wrapped
// once round. Returns the first vertex of each ring.
std::vector<uint16_t> tube(Builder& b, const std::vector<Ring>& rings, int sides, int axis, const Rect& r,
                           bool cap_first, bool cap_last, float (*bump)(float, float) = nullptr) {
    std::vector<uint16_t> firsts;
    const size_t n = rings.size();
    for (size_t k = 0; k < n; ++k) {
        const Ring& ring = rings[k];
        const float vf = ring.v >= 0 ? ring.v : static_cast<float>(k) / static_cast<float>(n - 1);
        const float v = r.v0 + (r.v1 - r.v0) * vf;
        firsts.push_back(static_cast<uint16_t>(b.m.vertices.size() / 3));
        for (int s = 0; s <= sides; ++s) {
            const float a = 2 * PI * static_cast<float>(s) / static_cast<float>(sides);
            const float grow = bump != nullptr ? bump(a, vf) : 1.0f;
            const float sa = ring.ca + ring.ra * grow * std::sin(a);
            const float sb = ring.cb + ring.rb * grow * std::cos(a);
            const float u = r.u0 + (r.u1 - r.u0) * static_cast<float>(s) / static_cast<float>(sides);
            if (axis == 0)
                b.vertex(sa, ring.t, sb, u, v);
            else
                b.vertex(sa, sb, ring.t, u, v);
        }
    }
    auto centre = [&](size_t k, float extra) {
        const Ring& ring = rings[k];
        static float p[3];
        if (axis == 0) {
            p[0] = ring.ca;
            p[1] = ring.t + extra;
            p[2] = ring.cb;
        } else {
            p[0] = ring.ca;
            p[1] = ring.cb;
            p[2] = ring.t + extra;
        }
        return p;
    };
    for (size_t k = 0; k + 1 < n; ++k) {
        const float* inside = centre(k, 0);
        float mid[3];
        const float* next = centre(k + 1, 0);
        for (int i = 0; i < 3; ++i)
            mid[i] = 0;
        for (int i = 0; i < 3; ++i)
            mid[i] = (inside[i] + next[i]) / 2;
        // `centre` hands back one buffer: take the midpoint before the next call.
        for (int s = 0; s < sides; ++s) {
            const uint16_t a = static_cast<uint16_t>(firsts[k] + s),
                           c = static_cast<uint16_t>(firsts[k + 1] + s);
            b.triangle(a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(c + 1), mid);
            b.triangle(a, static_cast<uint16_t>(c + 1), c, mid);
        }
    }
    for (int end = 0; end < 2; ++end) {
        if ((end == 0 && !cap_first) || (end == 1 && !cap_last))
            continue;
        const size_t k = end == 0 ? 0 : n - 1;
        const float dir = (end == 0 ? -1.0f : 1.0f) * (rings[n - 1].t > rings[0].t ? 1.0f : -1.0f);
        float inside[3];
        const float* c = centre(k, -dir * 5.0f);
        std::copy(c, c + 3, inside);
        const float* at = centre(k, 0);
        const float vc = rings[k].v >= 0 ? rings[k].v : static_cast<float>(k) / static_cast<float>(n - 1);
        const uint16_t hub = b.vertex(at[0], at[1], at[2], (r.u0 + r.u1) / 2, r.v0 + (r.v1 - r.v0) * vc);
        for (int s = 0; s < sides; ++s)
            b.triangle(hub, static_cast<uint16_t>(firsts[k] + s), static_cast<uint16_t>(firsts[k] + s + 1),
                       inside);
    }
    return firsts;
}

ModelMesh finish(Builder& b) {
    b.m.vertex_count = static_cast<int16_t>(b.m.vertices.size() / 3);
    b.m.texcoord_count = b.m.vertex_count;
    b.m.face_count = static_cast<int16_t>(b.m.faces.size() / 4);
    return b.m;
}

// The detail of a level: sides round a limb, rings along it. About 800, 400 and 150 triangles a man;
// ends hidden inside a neighbour (the shoulder in the trunk, the ankle in the boot) get no cap.
struct Detail {
    int sides;
    int limb_rings;
    int trunk_sides;
    int head_rings;
    int head_sides;
};
constexpr Detail DETAILS[3] = {{7, 3, 9, 5, 8}, {5, 2, 6, 3, 6}, {3, 1, 4, 2, 4}};

enum HeadStyle { SHORT_HAIR, LONG_HAIR, CURLY_HAIR, BALD };

struct Kind {
    bool umpire;
    int head_style;
    int level;
};

// The texture rectangle and picture of each bone's mesh.
const char* const CLUB_TEXTURE = "GUERNSEY.TGA";
const char* const SHARED_TEXTURE = "PLAYER.TGA";

float curls(float a, float v) {
    // Curls only in the hair above the brow.
    return v < 0.45f ? 1.0f + 0.06f * std::sin(a * 7.0f) * (0.45f - v) / 0.45f + 0.05f : 1.0f;
}

// Rings of a limb from its joint (t = 0) down to `length`, tapering from `r0` to `r1` (half widths in x
// and z), with `rings` rings.
std::vector<Ring> limb(float top, float length, float r0x, float r0z, float r1x, float r1z, int rings,
                       float cz = 0) {
    std::vector<Ring> out;
    for (int k = 0; k < rings; ++k) {
        const float f = static_cast<float>(k) / static_cast<float>(rings - 1);
        // A little swell in the upper third, as muscles do.
        const float swell = 1.0f + 0.12f * std::sin(f * PI) * (1.0f - f);
        out.push_back(
            {top - length * f, (r0x + (r1x - r0x) * f) * swell, (r0z + (r1z - r0z) * f) * swell, 0, cz});
    }
    return out;
}

struct Body {
    ModelData model;
    // First vertex of the last ring of a limb and of the first ring of the next, for the skin bands.
    uint16_t lower_ring[16] = {};
    uint16_t upper_ring[16] = {};
    int sides = 0;
};

void skin_variant(ModelData& model, uint8_t kind, uint16_t target, const std::vector<float>& fair,
                  const std::vector<float>& dark) {
    TexCoordVariant table;
    table.target_index = target;
    table.target_kind = kind;
    table.option_names = {SKIN};
    table.strides = {1, 2};
    for (size_t i = 0; i < fair.size() / 2; ++i)
        table.coord_indices.push_back(static_cast<uint16_t>(i));
    table.coord_sets = fair;
    table.coord_sets.insert(table.coord_sets.end(), dark.begin(), dark.end());
    model.variants.push_back(table);
}

// The same mesh's co-ordinates with rectangle `from` moved onto rectangle `to` (in texels of a picture).
std::vector<float> moved(const std::vector<float>& coords, const Rect& from, const Rect& to, float w,
                         float h) {
    std::vector<float> out = coords;
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
        const float fu = (out[i] * w - from.u0) / (from.u1 - from.u0);
        const float fv = (out[i + 1] * h - from.v0) / (from.v1 - from.v0);
        out[i] = (to.u0 + fu * (to.u1 - to.u0)) / w;
        out[i + 1] = (to.v0 + fv * (to.v1 - to.v0)) / h;
    }
    return out;
}

ModelData build_body(const Kind& kind) {
    const Detail& d = DETAILS[kind.level];
    Body body;
    ModelData& model = body.model;
    model.version = 2;
    model.flag_a = 1;
    model.flag_t = 1;
    const float sw = SHARED_W, sh = SHARED_H, cw = CLUB_W, ch = CLUB_H;
    const char* kit_texture = kind.umpire ? SHARED_TEXTURE : CLUB_TEXTURE;
    const float kw = kind.umpire ? sw : cw, kh = kind.umpire ? sh : ch;
    const int skin = 0; // the designs are drawn fair; the variant tables give the dark
    std::vector<uint16_t> knee_top[2], knee_bottom[2], elbow_top[2], elbow_bottom[2];
    for (int bone = 0; bone < orb::players::BONE_COUNT; ++bone) {
        const BodyBone& part = body_bones[bone];
        Builder b;
        b.m.second_name = part.part;
        b.m.bone_name = orb::players::bone_names[bone];
        for (int i = 0; i < 3; ++i)
            b.m.pivot()[i] = part.offset[i];
        const bool left = bone == orb::players::BONE_LFEMUR || bone == orb::players::BONE_LTIBIA ||
                          bone == orb::players::BONE_LFOOT || bone == orb::players::BONE_LHUMERUS ||
                          bone == orb::players::BONE_LRADIUS || bone == orb::players::BONE_LHAND;
        const int side = left ? 0 : 1;
        const int n = d.sides;
        const int rings = d.limb_rings;
        Rect rect{};
        const char* texture = SHARED_TEXTURE;
        float w = sw, h = sh;
        bool skin_table = false;
        // The part's texture is the club's (or the umpire's) kit, with its size.
        const auto wear_kit = [&] {
            texture = kit_texture;
            w = kw;
            h = kh;
            b.width = w;
            b.height = h;
        };
        switch (bone) {
        case orb::players::BONE_ROOT: { // shorts
            wear_kit();
            rect = kind.umpire ? UMPIRE_SHORTS : SHORTS;
            const std::vector<Ring> r = {{9, 14.5f, 9.5f, 0, 0.5f},
                                         {2, 16.0f, 10.5f, 0, 0.5f},
                                         {-6, 16.5f, 10.5f, 0, 0},
                                         {-11, 15.0f, 9.0f, 0, 0}};
            std::vector<Ring> use = r;
            if (kind.level == 2)
                use = {r[0], r[3]};
            else if (kind.level == 1)
                use = {r[0], r[2], r[3]};
            // Open below: only a camera under the ground would see between the legs.
            tube(b, use, d.trunk_sides, 0, rect, false, false);
            break;
        }
        case orb::players::BONE_LFEMUR:
        case orb::players::BONE_RFEMUR: {
            wear_kit();
            rect = kind.umpire ? UMPIRE_THIGH : thigh_strip(skin);
            const auto firsts =
                tube(b, limb(2, 44, 8.5f, 8.5f, 5.6f, 5.8f, rings + 1), n, 0, rect, false, false);
            knee_top[side] = {firsts.back()};
            skin_table = !kind.umpire;
            break;
        }
        case orb::players::BONE_LTIBIA:
        case orb::players::BONE_RTIBIA: {
            wear_kit();
            rect = kind.umpire ? UMPIRE_SHIN : shin_strip(skin);
            const auto firsts =
                tube(b, limb(-2, 42, 5.4f, 5.8f, 3.6f, 4.2f, rings + 1, 0.5f), n, 0, rect, false, false);
            knee_bottom[side] = {firsts.front()};
            skin_table = !kind.umpire;
            break;
        }
        case orb::players::BONE_LFOOT:
        case orb::players::BONE_RFOOT: {
            rect = BOOT;
            // A boot along z from the heel to the toe, its sole at y = -2.
            std::vector<Ring> r = {{-8, 4.0f, 4.0f, 0, 2.5f},
                                   {-3, 5.0f, 5.0f, 0, 2.0f},
                                   {6, 5.2f, 4.0f, 0, 1.0f},
                                   {14, 4.6f, 2.8f, 0, 0.6f},
                                   {19, 2.6f, 1.8f, 0, 0.4f}};
            if (kind.level == 2)
                r = {r[0], r[4]};
            else if (kind.level == 1)
                r = {r[0], r[2], r[4]};
            else
                r = {r[0], r[1], r[3], r[4]};
            tube(b, r, std::max(n - 2, 3), 1, rect, kind.level < 2, kind.level < 2);
            break;
        }
        case orb::players::BONE_THORAX: {
            wear_kit();
            rect = kind.umpire ? UMPIRE_SHIRT : GUERNSEY;
            std::vector<Ring> r = {{-2, 15.5f, 10.0f, 0, 0, 1.0f},     {10, 15.0f, 9.5f, 0, 0, 0.75f},
                                   {24, 17.0f, 11.0f, 0, 0.5f, 0.45f}, {38, 19.0f, 11.5f, 0, 0.5f, 0.2f},
                                   {46, 17.0f, 10.0f, 0, 0, 0.06f},    {50, 8.0f, 6.0f, 0, 0, 0.0f}};
            if (kind.level == 2)
                r = {r[0], r[3]};
            else if (kind.level == 1)
                r = {r[0], r[1], r[2], r[3], r[5]};
            // The trunk wraps the picture once, its back in the middle of it.
            Rect wrap = rect;
            tube(b, r, d.trunk_sides, 0, wrap, false, true);
            if (!kind.umpire && kind.level < 2) {
                // The numbers on the back: a middle one for one digit, a left and a right for two.
                const float z = -12.2f;
                auto quad = [&](float x0, float x1, const Rect& cell) {
                    const float inside[3] = {(x0 + x1) / 2, 30, 0};
                    const uint16_t a = b.vertex(x0, 38, z, cell.u1, cell.v0);
                    const uint16_t c = b.vertex(x1, 38, z, cell.u0, cell.v0);
                    const uint16_t e = b.vertex(x1, 22, z, cell.u0, cell.v1);
                    const uint16_t f = b.vertex(x0, 22, z, cell.u1, cell.v1);
                    b.triangle(a, c, e, inside);
                    b.triangle(a, e, f, inside);
                    return a;
                };
                const uint16_t middle = quad(-5, 5, BLANK_NUMBER);
                const uint16_t tens = quad(-10.5f, -0.5f, BLANK_NUMBER);
                const uint16_t units = quad(0.5f, 10.5f, BLANK_NUMBER);
                const uint16_t starts[3] = {middle, tens, units};
                const std::string* const options[3] = {&NUMBER, &TENS, &UNITS};
                const int first_digit[3] = {0, 1, 0};
                const int digits[3] = {10, 4, 10};
                for (int q = 0; q < 3; ++q) {
                    TexCoordVariant table;
                    table.target_index = static_cast<uint16_t>(bone);
                    table.option_names = {*options[q]};
                    table.strides = {1, static_cast<uint16_t>(digits[q])};
                    for (uint16_t i = 0; i < 4; ++i)
                        table.coord_indices.push_back(static_cast<uint16_t>(starts[q] + i));
                    for (int digit = 0; digit < digits[q]; ++digit) {
                        const Rect cell = digit_cell(first_digit[q] + digit);
                        table.coord_sets.insert(table.coord_sets.end(),
                                                {cell.u1 / w, cell.v0 / h, cell.u0 / w, cell.v0 / h,
                                                 cell.u0 / w, cell.v1 / h, cell.u1 / w, cell.v1 / h});
                    }
                    model.variants.push_back(table);
                }
            }
            if (kind.umpire) {
                const std::vector<float> coords(b.m.texcoords);
                TexCoordVariant table;
                table.target_index = static_cast<uint16_t>(bone);
                table.option_names = {SHIRT};
                table.strides = {1, 1};
                for (size_t i = 0; i < coords.size() / 2; ++i)
                    table.coord_indices.push_back(static_cast<uint16_t>(i));
                table.coord_sets = moved(coords, UMPIRE_SHIRT, UMPIRE_SHIRT_YELLOW, sw, sh);
                model.variants.push_back(table);
            }
            break;
        }
        case orb::players::BONE_HEAD: {
            rect = kind.umpire ? umpire_head_cell(false) : head_cell(0, 0, 0);
            // From the neck up over the crown; v runs from the crown (0) to the neck (1).
            std::vector<Ring> r;
            const int k = d.head_rings;
            const bool long_hair = !kind.umpire && kind.head_style == LONG_HAIR;
            r.push_back({-5, 5.5f, 5.5f, 0, 0, 1.0f});
            if (kind.level == 0)
                r.push_back({2, 6.0f, 6.0f, 0, 0, 0.85f});
            for (int i = 0; i < k; ++i) {
                // Rings over a slightly long sphere from the jaw to the crown.
                // Two rings make a rounded block: the cheeks and a flat crown.
                const float a0 = k > 2 ? 0.15f : 0.45f, a1 = k > 2 ? 1.0f : 0.85f;
                const float a = PI * (a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(k - 1));
                const float y = 13.0f - 11.0f * std::cos(a);
                const float radius = std::max(9.0f * std::sin(a), 1.2f);
                float v = 0.8f - 0.8f * static_cast<float>(i) / static_cast<float>(k - 1);
                const float hair = long_hair ? 1.06f : 1.0f;
                r.push_back({y, radius * 0.9f * (y > 12 ? hair : 1.0f), radius * (y > 12 ? hair : 1.0f), 0,
                             1.0f + (y > 14 ? -0.5f : 0.5f), v});
            }
            tube(b, r, d.head_sides, 0, rect, false, true,
                 !kind.umpire && kind.head_style == CURLY_HAIR ? curls : nullptr);
            if (!kind.umpire) {
                const std::vector<float> base = b.m.texcoords;
                TexCoordVariant table;
                table.target_index = static_cast<uint16_t>(bone);
                table.option_names = {HAIR, SKIN, FACE};
                table.strides = {1, 4, 8, 32};
                for (size_t i = 0; i < base.size() / 2; ++i)
                    table.coord_indices.push_back(static_cast<uint16_t>(i));
                for (int set = 0; set < 32; ++set) {
                    Rect to = head_cell(set % 4, set / 4 % 2, set / 8);
                    if (kind.head_style == BALD)
                        to = head_cell(0, set / 4 % 2, set / 8);
                    const std::vector<float> c = moved(base, rect, to, sw, sh);
                    table.coord_sets.insert(table.coord_sets.end(), c.begin(), c.end());
                }
                model.variants.push_back(table);
            } else {
                const std::vector<float> base = b.m.texcoords;
                TexCoordVariant table;
                table.target_index = static_cast<uint16_t>(bone);
                table.option_names = {CREW_CUT, STUBBLE};
                table.strides = {1, 1, 1};
                for (size_t i = 0; i < base.size() / 2; ++i)
                    table.coord_indices.push_back(static_cast<uint16_t>(i));
                table.coord_sets = moved(base, rect, umpire_head_cell(true), sw, sh);
                model.variants.push_back(table);
            }
            break;
        }
        case orb::players::BONE_LHUMERUS:
        case orb::players::BONE_RHUMERUS: {
            rect = skin_column(0);
            const auto firsts =
                tube(b, limb(3, 32, 5.2f, 5.4f, 4.0f, 4.2f, rings + 1), n, 0, rect, false, false);
            elbow_top[side] = {firsts.back()};
            skin_table = true;
            break;
        }
        case orb::players::BONE_LRADIUS:
        case orb::players::BONE_RRADIUS: {
            rect = skin_column(0);
            const auto firsts =
                tube(b, limb(-1, 28, 4.0f, 4.2f, 2.6f, 3.0f, std::max(rings, 2)), n, 0, rect, false, false);
            elbow_bottom[side] = {firsts.front()};
            skin_table = true;
            break;
        }
        case orb::players::BONE_LHAND:
        case orb::players::BONE_RHAND: {
            rect = skin_column(0);
            std::vector<Ring> r = {{0, 2.6f, 3.0f}, {-5, 2.4f, 4.4f}, {-11, 1.8f, 3.8f}, {-14, 1.0f, 2.0f}};
            if (kind.level == 2)
                r = {r[0], r[3]};
            else
                r = {r[0], r[1], r[3]};
            tube(b, r, std::max(n - 2, 3), 0, rect, false, kind.level < 2);
            skin_table = true;
            break;
        }
        case orb::players::BONE_WEAPON: {
            rect = BALL_RED;
            // The ball: long on z, pointed at both ends.
            std::vector<Ring> r;
            const int k = std::clamp(d.head_rings - 1, 2, 3);
            for (int i = 0; i <= k; ++i) {
                const float f = static_cast<float>(i) / static_cast<float>(k);
                const float radius = std::max(9.0f * std::sin(PI * f), 0.8f);
                r.push_back({-14.0f + 28.0f * f, radius, radius});
            }
            tube(b, r, n, 1, rect, false, false);
            const std::vector<float> base = b.m.texcoords;
            TexCoordVariant table;
            table.target_index = static_cast<uint16_t>(bone);
            table.option_names = {BALL};
            table.strides = {1, 1};
            for (size_t i = 0; i < base.size() / 2; ++i)
                table.coord_indices.push_back(static_cast<uint16_t>(i));
            table.coord_sets = moved(base, BALL_RED, BALL_YELLOW, sw, sh);
            model.variants.push_back(table);
            break;
        }
        default:
            break;
        }
        b.m.texture_name = texture;
        if (skin_table) {
            const std::vector<float> fair = b.m.texcoords;
            const bool club = texture == CLUB_TEXTURE;
            const Rect from = rect;
            const Rect to = club ? (bone == orb::players::BONE_LFEMUR || bone == orb::players::BONE_RFEMUR
                                        ? thigh_strip(1)
                                        : shin_strip(1))
                                 : skin_column(1);
            skin_variant(model, 0, static_cast<uint16_t>(bone), fair,
                         moved(fair, from, to, club ? cw : sw, club ? ch : sh));
        }
        model.meshes.push_back(finish(b));
    }
    // Skin bands over the knees and elbows: the limb's last ring to the next limb's first.
    const int joints[4][2] = {{orb::players::BONE_LFEMUR, orb::players::BONE_LTIBIA},
                              {orb::players::BONE_RFEMUR, orb::players::BONE_RTIBIA},
                              {orb::players::BONE_LHUMERUS, orb::players::BONE_LRADIUS},
                              {orb::players::BONE_RHUMERUS, orb::players::BONE_RRADIUS}};
    const uint16_t tops[4] = {knee_top[0][0], knee_top[1][0], elbow_top[0][0], elbow_top[1][0]};
    const uint16_t bottoms[4] = {knee_bottom[0][0], knee_bottom[1][0], elbow_bottom[0][0],
                                 elbow_bottom[1][0]};
    for (int j = 0; j < 4; ++j) {
        const bool knee = j < 2;
        SkinPart part;
        part.texture_name = knee ? kit_texture : SHARED_TEXTURE;
        const Rect r = knee ? (kind.umpire ? UMPIRE_THIGH : thigh_strip(0)) : skin_column(0);
        const float w = knee ? kw : sw, h = knee ? kh : sh;
        const int n = d.sides;
        for (int ring = 0; ring < 2; ++ring)
            for (int s = 0; s <= n; ++s) {
                part.mesh_indices.push_back(static_cast<uint16_t>(joints[j][ring]));
                part.vertex_indices.push_back(static_cast<uint16_t>((ring == 0 ? tops[j] : bottoms[j]) + s));
                const float u = r.u0 + (r.u1 - r.u0) * static_cast<float>(s) / static_cast<float>(n);
                const float v = r.v1 - (ring == 0 ? 6.0f : 1.0f);
                part.texcoords.insert(part.texcoords.end(), {u / w, v / h});
            }
        part.vertex_count = static_cast<int16_t>(part.mesh_indices.size());
        // The bands' faces wind as the limbs' do: outward, seen from the joint's outside.
        const uint32_t row = static_cast<uint32_t>(n + 1);
        for (uint32_t s = 0; s < static_cast<uint32_t>(n); ++s) {
            part.triangles.insert(part.triangles.end(), {s, s + row + 1, s + 1});
            part.triangles.insert(part.triangles.end(), {s, s + row, s + row + 1});
        }
        part.triangle_count = static_cast<int16_t>(part.triangles.size() / 3);
        if (!kind.umpire) {
            const std::vector<float> fair = part.texcoords;
            const Rect to = knee ? thigh_strip(1) : skin_column(1);
            skin_variant(model, 1, static_cast<uint16_t>(j), fair, moved(fair, r, to, w, h));
        }
        model.parts.push_back(part);
    }
    model.mesh_count = static_cast<int16_t>(model.meshes.size());
    model.part_count = static_cast<int16_t>(model.parts.size());
    model.variant_count = static_cast<int16_t>(model.variants.size());
    model.options = kind.umpire ? std::vector<std::string>{CREW_CUT, STUBBLE, SHIRT, BALL}
                                : std::vector<std::string>{HAIR, SKIN, FACE, NUMBER, TENS, UNITS, BALL};
    model.option_count = static_cast<int16_t>(model.options.size());
    return model;
}

// --- pictures ------------------------------------------------------------------------------------------

uint32_t rgb(float r, float g, float b) {
    auto c = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f); };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}
uint32_t shade(uint32_t colour, float s) {
    return rgb(static_cast<float>(colour >> 16 & 0xFF) * s, static_cast<float>(colour >> 8 & 0xFF) * s,
               static_cast<float>(colour & 0xFF) * s);
}
uint32_t grain(int x, int y, uint32_t seed) {
    uint32_t h =
        static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (h ^ (h >> 16)) & 0xFF;
}

struct Picture {
    int w, h;
    std::vector<uint32_t> pixels;
    Picture(int width, int height, uint32_t fill)
        : w(width), h(height), pixels(size_t(width) * height, fill) {}
    uint32_t& at(int x, int y) { return pixels[size_t(y) * w + x]; }
    template <class F> void fill(const Rect& r, F colour) {
        for (int y = std::max(0, int(r.v0) - 2); y < std::min(h, int(r.v1) + 2); ++y)
            for (int x = std::max(0, int(r.u0) - 2); x < std::min(w, int(r.u1) + 2); ++x)
                at(x, y) = colour((x - r.u0) / (r.u1 - r.u0), (y - r.v0) / (r.v1 - r.v0), x, y);
    }
};

constexpr uint32_t SKIN_TONES[2] = {0xFFE2B08E, 0xFF7A5038};
constexpr uint32_t HAIR_TONES[4] = {0xFF5A3A1E, 0xFF1E1A18, 0xFFD8B868, 0xFFA8502A};

// A face cell: v from the crown (0) to the neck (1), u round the head with the back at the ends and the
// face in the middle.
uint32_t head_texel(float u, float v, int x, int y, uint32_t skin, uint32_t hair, int facial, bool stubble,
                    bool crew) {
    const float face = std::fabs(u - 0.5f); // 0 at the nose, 0.5 at the back
    const float g = static_cast<float>(grain(x, y, 5)) / 255.0f;
    uint32_t c = shade(skin, 0.96f + 0.08f * g);
    // The hairline: low at the back and sides, up at the brow.
    const float line = crew ? 0.18f + 0.25f * face : 0.25f + 0.45f * face;
    if (v < line)
        c = shade(hair, 0.85f + 0.3f * g);
    if (face < 0.12f) {
        // Eyes, brows, the mouth.
        const float ex = std::fabs(face - 0.06f);
        if (v > 0.36f && v < 0.4f && ex < 0.03f)
            c = 0xFF2A2420;
        if (v > 0.33f && v < 0.35f && ex < 0.04f)
            c = shade(hair, 0.8f);
        if (v > 0.58f && v < 0.6f && face < 0.04f)
            c = shade(skin, 0.6f);
    }
    if (face < 0.2f) {
        const bool chin = v > 0.52f && v < 0.72f;
        if (facial == 1 && chin && v > 0.62f && face < 0.05f)
            c = shade(hair, 0.9f + 0.2f * g); // goatee
        if (facial == 2 && v > 0.54f && v < 0.58f && face < 0.07f)
            c = shade(hair, 0.9f + 0.2f * g); // moustache
        if (facial == 3 && chin && !(v > 0.57f && v < 0.61f && face < 0.04f))
            c = shade(hair, 0.85f + 0.3f * g); // beard
    }
    if (stubble && v > 0.5f && v < 0.72f && face < 0.3f && (grain(x, y, 9) & 3) == 0)
        c = shade(c, 0.7f);
    if (v > 0.8f)
        c = shade(c, 0.92f); // the neck in the jaw's shade
    return c;
}

// Blocky digits, 5 x 7.
constexpr uint8_t DIGIT_ROWS[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}};
bool digit_on(int digit, float u, float v) {
    const int col = static_cast<int>(u * 5.0f), row = static_cast<int>(v * 7.0f);
    if (col < 0 || col > 4 || row < 0 || row > 6)
        return false;
    return (DIGIT_ROWS[digit][row] >> (4 - col) & 1) != 0;
}

uint32_t kit_rgb(const orb::data_set::KitColour& k) {
    return rgb(k.red * 255.0f / 63.0f, k.green * 255.0f / 63.0f, k.blue * 255.0f / 63.0f);
}

std::vector<uint32_t> shared_picture() {
    Picture p(SHARED_W, SHARED_H, 0xFF808080);
    for (int facial = 0; facial < 4; ++facial)
        for (int skin = 0; skin < 2; ++skin)
            for (int hair = 0; hair < 4; ++hair)
                p.fill(head_cell(hair, skin, facial), [&](float u, float v, int x, int y) {
                    return head_texel(u, v, x, y, SKIN_TONES[skin], HAIR_TONES[hair], facial, false, false);
                });
    for (int stubble = 0; stubble < 2; ++stubble)
        p.fill(umpire_head_cell(stubble != 0), [&](float u, float v, int x, int y) {
            return head_texel(u, v, x, y, SKIN_TONES[0], 0xFF4A3A2A, 0, stubble != 0, true);
        });
    for (int skin = 0; skin < 2; ++skin)
        p.fill(skin_column(skin), [&](float, float, int x, int y) {
            return shade(SKIN_TONES[skin], 0.94f + 0.08f * static_cast<float>(grain(x, y, 3)) / 255.0f);
        });
    p.fill(BOOT, [](float u, float v, int, int) {
        // Black boots with a white flash down the side.
        const bool flash = std::fabs(u - 0.25f) < 0.04f || std::fabs(u - 0.75f) < 0.04f;
        return flash && v > 0.3f && v < 0.8f ? 0xFFE8E8E8u : rgb(26, 24, 26);
    });
    auto ball = [](uint32_t leather) {
        return [leather](float u, float v, int x, int y) {
            // Panels' seams round the ball and the lacing along its top.
            uint32_t c = shade(leather, 0.9f + 0.15f * static_cast<float>(grain(x, y, 11)) / 255.0f);
            const float seam = std::fmod(u * 4.0f, 1.0f);
            if (seam < 0.05f || seam > 0.95f)
                c = shade(leather, 0.55f);
            if (std::fabs(u - 0.0f) < 0.06f && v > 0.35f && v < 0.65f && (int(v * 40) & 1) == 0)
                c = 0xFFF0F0E8;
            return c;
        };
    };
    p.fill(BALL_RED, ball(rgb(176, 28, 24)));
    p.fill(BALL_YELLOW, ball(rgb(236, 206, 40)));
    auto shirt = [](uint32_t cloth) {
        return [cloth](float u, float v, int x, int y) {
            uint32_t c = shade(cloth, 0.93f + 0.07f * static_cast<float>(grain(x, y, 13)) / 255.0f);
            if (v < 0.06f || std::fabs(u - 0.5f) > 0.47f)
                c = shade(cloth, 0.8f);
            // A dark band round the chest.
            if (v > 0.28f && v < 0.34f)
                c = rgb(30, 32, 40);
            return c;
        };
    };
    p.fill(UMPIRE_SHIRT, shirt(rgb(236, 236, 232)));
    p.fill(UMPIRE_SHIRT_YELLOW, shirt(rgb(240, 214, 40)));
    p.fill(UMPIRE_SHORTS, [](float, float, int x, int y) {
        return shade(rgb(236, 236, 232), 0.9f + 0.08f * static_cast<float>(grain(x, y, 17)) / 255.0f);
    });
    p.fill(UMPIRE_THIGH,
           [](float, float v, int, int) { return v < 0.25f ? rgb(230, 230, 226) : SKIN_TONES[0]; });
    p.fill(UMPIRE_SHIN, [](float, float v, int, int) {
        return v < 0.1f ? SKIN_TONES[0] : v < 0.9f ? rgb(236, 236, 236) : rgb(30, 30, 30);
    });
    return p.pixels;
}

// A club's picture for a cup and home or away: the away kit swaps its colours; the cups differ in the
// guernsey's design (hoops on one, a yoke on the other).
std::vector<uint32_t> club_picture(int club, bool away, bool second_cup) {
    const orb::data_set::Club& c = orb::data_set::clubs[static_cast<size_t>(club)];
    const uint32_t first = kit_rgb(c.first), second = kit_rgb(c.second);
    const uint32_t main = away ? second : first, trim = away ? first : second;
    Picture p(CLUB_W, CLUB_H, main);
    p.fill(GUERNSEY, [&](float u, float v, int x, int y) {
        uint32_t col = shade(main, 0.93f + 0.07f * static_cast<float>(grain(x, y, 21)) / 255.0f);
        const float back = std::fabs(u - 0.5f) * 2; // 0 at the back, 1 at the front
        if (!second_cup) {
            if (v > 0.4f && v < 0.55f)
                col = trim; // a hoop round the chest
        } else {
            // A yoke over the shoulders, dipping to a V at the front.
            if (v < 0.18f + 0.22f * std::max(0.0f, back - 0.6f) * 2.5f * (1.0f - std::fabs(u * 2 - 1) * 0.0f))
                col = trim;
        }
        if (v < 0.04f)
            col = shade(trim, 0.9f); // the collar
        if (v > 0.96f)
            col = shade(main, 0.8f);
        (void)back;
        return col;
    });
    p.fill(SHORTS, [&](float, float v, int x, int y) {
        uint32_t col = shade(trim == rgb(252, 252, 252) ? trim : shade(first, 0.5f),
                             0.92f + 0.08f * static_cast<float>(grain(x, y, 23)) / 255.0f);
        if (away)
            col = shade(rgb(236, 236, 236), 0.92f + 0.08f * static_cast<float>(grain(x, y, 23)) / 255.0f);
        if (v > 0.9f)
            col = trim;
        return col;
    });
    const uint32_t shorts_colour = p.at(int(SHORTS.u0) + 10, int(SHORTS.v0) + 10);
    for (int skin = 0; skin < 2; ++skin) {
        p.fill(thigh_strip(skin), [&](float, float v, int x, int y) {
            return v < 0.38f
                       ? shorts_colour
                       : shade(SKIN_TONES[skin], 0.94f + 0.06f * static_cast<float>(grain(x, y, 3)) / 255.0f);
        });
        p.fill(shin_strip(skin), [&](float, float v, int, int) {
            if (v < 0.15f)
                return SKIN_TONES[skin];
            // Socks in the main colour with trim hoops, the boot's top.
            if (v < 0.22f || (v > 0.3f && v < 0.36f))
                return trim;
            return v > 0.92f ? rgb(26, 24, 26) : main;
        });
    }
    const uint32_t ink = trim == main ? shade(main, 0.3f) : trim;
    for (int digit = 0; digit < 10; ++digit)
        p.fill(digit_cell(digit), [&](float u, float v, int, int) {
            // A digit in the trim colour, a little in from the cell's edges.
            return digit_on(digit, (u - 0.08f) / 0.84f, (v - 0.06f) / 0.88f) ? ink : main;
        });
    return p.pixels;
}

} // namespace

orb::hwdisplay::ModelData hardware_player_model(bool umpire, int head_style, int level) {
    return build_body({umpire, head_style, level});
}

bool write_hardware_players(const std::string& root) {
    static const char* const heads[4] = {"shorthair", "longhair", "curlyhair", "baldhead"};
    static const char* const levels[3] = {"high", "mid", "low"};
    for (int head = 0; head < 4; ++head)
        for (int level = 0; level < 3; ++level)
            if (!write_file(
                    root, std::string("3d display/pgfs/") + levels[level] + "player_" + heads[head] + ".pgf",
                    orb::hwdisplay::write_model_file(hardware_player_model(false, head, level))))
                return false;
    static const char* const umpire_levels[3] = {"high", "med", "low"};
    for (int level = 0; level < 3; ++level) {
        const std::vector<uint8_t> bytes = orb::hwdisplay::write_model_file(build_body({true, 0, level}));
        for (const char* who : {"field_ump_", "goal_ump_"})
            if (!write_file(root, std::string("3d display/pgfs/") + who + umpire_levels[level] + ".pgf",
                            bytes))
                return false;
    }
    if (!write_scene_texture(root, orb::hwdisplay::DEFAULT_TEXTURE_FOLDER, "PLAYER", shared_picture(),
                             SHARED_W, SHARED_H))
        return false;
    for (int club = 0; club < orb::data_set::CLUB_COUNT; ++club)
        for (int cup = 0; cup < 2; ++cup)
            for (int away = 0; away < 2; ++away) {
                const std::string folder = std::string("3d display\\team_textures\\") +
                                           orb::data_set::clubs[static_cast<size_t>(club)].folder + "\\" +
                                           (cup == 0 ? "qcup" : "prcup") + "\\" +
                                           (away == 0 ? "home" : "away") + "\\";
                if (!write_scene_texture(root, folder, "GUERNSEY", club_picture(club, away != 0, cup != 0),
                                         CLUB_W, CLUB_H))
                    return false;
            }
    return true;
}

} // namespace assetgen
