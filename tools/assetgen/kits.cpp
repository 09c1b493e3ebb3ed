/*
 * Ray-casts body parts built from rounded solids into palette-indexed sprites and writes them as
 * banks with offset tables, together with the kit palettes and the player shadow. For each frame,
 * render_part_frame works out the view, render_part finds the nearest solid behind each pixel, and
 * colour_of turns its material and shade into a palette entry. append_set packs the frames one
 * after another and records where each starts. Sprites hold only palette indices, so clubs with
 * the same pattern share pixels and differ in the palette that kit_palette makes.
 */
#include "assetgen/kits.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "assetgen/assetgen.h"
#include "base/data_set.h"
#include "gfx2d/ilbm.h"
#include "gfx2d/packed_sprite.h"
#include "gfx2d/palette_map.h"

namespace assetgen {
namespace {

namespace md = orb::matchdisplay;
namespace pal = orb::gfx2d::palette_map;
namespace kf = orb::data_set::kit_files;
using orb::data_set::KitPattern;
using orb::gfx2d::Matrix3;

// A material selects a palette ramp in colour_of. Guernsey, Shorts and Socks are offset by the kit
// base, while the others use fixed palette entries.
enum class Material : uint8_t { Skin, Hair, Boot, Guernsey, Shorts, Socks, Lime, Black, White, Leather };

// A rounded solid: a segment along its own y from `low` to `high` swept by an ellipse of radii rx, rz, with
// ends of height `cap`; `low` = `high` makes an ellipsoid. Its axes are `axes` (rows in the bone's axes).
struct Solid {
    double centre[3];
    double low, high;
    double rx, cap, rz;
    Material material;
    Matrix3 axes = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// Row r holds the solid's axis r in bone axes, so turn() takes the solid's (0, 1, 0) to the bone's
// (0, 0, 1), which lays the boot out forwards.
constexpr Matrix3 ALONG_Z = {1, 0, 0, 0, 0, 1, 0, -1, 0}; // the solid's y along the bone's +z

// Sizes are in the bone's axes with the joint at the origin. Arms, thighs and shins hang down
// towards negative y, so an upper arm runs from 0 to -28 with a rounded end beyond each. A solid's
// low and high are measured from its own centre, not from the joint.
std::vector<Solid> solids_of(PartKind kind) {
    const Material skin = Material::Skin;
    switch (kind) {
    case PartKind::UpperArm:
        return {{{0, 0, 0}, -28, 0, 4.8, 5.0, 4.8, skin}};
    case PartKind::CoatUpperArm:
        return {{{0, 0, 0}, -28, 0, 5.8, 5.5, 5.8, Material::White}};
    case PartKind::Forearm:
        return {{{0, 0, 0}, -26, 0, 4.0, 4.0, 4.0, skin}, {{0, -34, 0.5}, 0, 0, 3.2, 7.0, 4.4, skin}};
    case PartKind::CoatForearm:
        return {{{0, 0, 0}, -24, 0, 4.8, 4.5, 4.8, Material::White},
                {{0, -34, 0.5}, 0, 0, 3.2, 7.0, 4.4, skin}};
    case PartKind::Head:
        // Drawn from the thorax's joint: the neck, the face, and the hair over the top and back.
        return {{{0, 0, 0}, 44, 56, 5.0, 3.0, 5.0, skin},
                {{0, 64, 2}, 0, 0, 9.5, 12.5, 10.5, skin},
                {{0, 68.5, -0.8}, 0, 0, 10.2, 9.5, 10.6, Material::Hair},
                {{0, 64, 11.5}, 0, 0, 1.6, 2.4, 1.8, skin}};
    case PartKind::HattedHead:
        return {{{0, 0, 0}, 44, 56, 5.0, 3.0, 5.0, skin},
                {{0, 64, 2}, 0, 0, 9.5, 12.5, 10.5, skin},
                {{0, 72, 0}, 71, 76, 10.0, 3.0, 10.5, Material::White},
                {{0, 71, 0.5}, 0, 0, 15.0, 1.2, 15.5, Material::White},
                {{0, 72.4, 0}, 0, 0, 10.3, 1.6, 10.8, Material::Black}};
    case PartKind::Foot:
        return {{{0, 0.5, 0}, -3, 15, 5.0, 5.0, 4.2, Material::Boot, ALONG_Z},
                {{0, 3, -1}, 0, 4, 4.6, 3.0, 4.6, Material::Boot}};
    case PartKind::Ball:
        return {{{0, 0, 0}, 0, 0, 8.5, 14.0, 8.5, Material::Leather}};
    case PartKind::UmpireThigh:
        return {{{0, 0, 0}, -42, -2, 7.6, 7.0, 7.6, Material::Black}};
    case PartKind::UmpireShin:
        return {{{0, 0, 0}, -44, -2, 5.2, 5.0, 5.2, Material::Lime},
                {{0, -13, -1}, 0, 0, 6.0, 11.0, 6.4, Material::Lime}};
    case PartKind::CoatThigh:
    case PartKind::CoatShin:
        return {{{0, 0, 0}, -44, -2, 7.4, 6.0, 7.4, Material::White}};
    case PartKind::KitThigh:
        return {{{0, 0, 0}, -42, -2, 7.8, 7.0, 7.8, Material::Shorts}};
    case PartKind::KitShin:
        return {{{0, 0, 0}, -44, -2, 5.2, 5.0, 5.2, Material::Socks},
                {{0, -13, -1}, 0, 0, 6.0, 11.0, 6.4, Material::Socks}};
    case PartKind::UmpireThorax:
    case PartKind::KitThorax:
    case PartKind::CoatThorax: {
        const Material shirt = kind == PartKind::KitThorax    ? Material::Guernsey
                               : kind == PartKind::CoatThorax ? Material::White
                                                              : Material::Lime;
        // The waist reaches down over the hips to meet the thighs.
        std::vector<Solid> body = {{{0, 0, 0}, -8, 30, 15.0, 9.0, 9.5, shirt},
                                   {{0, 36, 0}, 0, 0, 19.0, 9.0, 10.5, shirt}};
        // Only the coat gets a skirt, a wider solid hanging below the waist from -6 to -52.
        if (kind == PartKind::CoatThorax)
            body.push_back({{0, 0, 0}, -52, -6, 17.5, 8.0, 12.0, shirt});
        return body;
    }
    }
    return {};
}

double at(const Matrix3& m, int r, int c) {
    return m[static_cast<size_t>(r * 3 + c)];
}

// Row vector p times m.
void turn(const double p[3], const Matrix3& m, double out[3]) {
    for (int c = 0; c < 3; ++c)
        out[c] = p[0] * at(m, 0, c) + p[1] * at(m, 1, c) + p[2] * at(m, 2, c);
}

// Nearest hit of the ray o + t d (solid's scaled space) with the unit capsule from y = a to y = b.
bool hit_capsule(const double o[3], const double d[3], double a, double b, double& t, double normal[3]) {
    double best = 1e30;
    bool found = false;
    // The side.
    const double qa = d[0] * d[0] + d[2] * d[2];
    // A ray parallel to the axis has qa near 0 and would divide by it; such a ray can only enter
    // through an end. With a = b the solid has no side at all.
    if (qa > 1e-12 && b > a) {
        const double qb = 2 * (o[0] * d[0] + o[2] * d[2]);
        const double qc = o[0] * o[0] + o[2] * o[2] - 1;
        const double disc = qb * qb - 4 * qa * qc;
        if (disc >= 0) {
            const double s = (-qb - std::sqrt(disc)) / (2 * qa);
            const double y = o[1] + s * d[1];
            if (s > 0 && y >= a && y <= b) {
                best = s;
                found = true;
                normal[0] = o[0] + s * d[0];
                normal[1] = 0;
                normal[2] = o[2] + s * d[2];
            }
        }
    }
    // The two ends.
    for (double end : {a, b}) {
        const double oc[3] = {o[0], o[1] - end, o[2]};
        const double qa2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        const double qb2 = 2 * (oc[0] * d[0] + oc[1] * d[1] + oc[2] * d[2]);
        const double qc2 = oc[0] * oc[0] + oc[1] * oc[1] + oc[2] * oc[2] - 1;
        const double disc = qb2 * qb2 - 4 * qa2 * qc2;
        if (disc < 0)
            continue;
        const double s = (-qb2 - std::sqrt(disc)) / (2 * qa2);
        if (s > 0 && s < best) {
            best = s;
            found = true;
            for (int i = 0; i < 3; ++i)
                normal[i] = oc[i] + s * d[i];
        }
    }
    t = best;
    return found;
}

// The hit point is kept in bone axes so that trims and seams stay fixed to the part as the view
// turns, while the normal is in camera space, where the light is given. The normal is not of unit
// length.
struct Hit {
    double t = 1e30;
    Material material = Material::Skin;
    double local[3] = {};  // the point in the bone's axes
    double normal[3] = {}; // camera space
};

// Kit ramps run darkest first, the order kit_palette writes them in, so a higher level is a
// brighter entry. The clamp keeps a shade of 1 or more from spilling into the next ramp.
uint8_t kit_entry(int32_t ramp_first, double shade) {
    const int32_t level = std::clamp(static_cast<int32_t>(shade * kf::KIT_RAMP), 0, kf::KIT_RAMP - 1);
    return static_cast<uint8_t>(ramp_first + level);
}

// Shade 0 darkest .. 1 brightest into a ramp given brightest first or darkest first.
uint8_t from_ramp(int32_t first, int32_t count, double shade, bool bright_first) {
    // With 8 entries a shade of 0.5 gives level 4, and a ramp stored brightest first turns that
    // into 7 - 4 = 3.
    int32_t level = std::clamp(static_cast<int32_t>(shade * count), 0, count - 1);
    if (bright_first)
        level = count - 1 - level;
    return static_cast<uint8_t>(first + level);
}

// Tells whether a point of the guernsey, in bone axes, takes the trim colour. The collar comes
// first and so appears on every pattern.
bool pattern_trim(int32_t pattern, const double p[3]) {
    const double x = p[0], y = p[1], z = p[2];
    if (y > 40.5 && std::fabs(x) < 8 && y < 46)
        return true; // the collar
    switch (static_cast<KitPattern>(pattern)) {
    case KitPattern::Plain:
        return y < -4;
    case KitPattern::Hoops:
        // Bands are 7.5 units high and odd ones are trim: y = 0 gives floor(1.6) = 1, trim, and y
        // = 5 gives floor(2.27) = 2, the main colour.
        return static_cast<int32_t>(std::floor((y + 12) / 7.5)) % 2 == 1;
    case KitPattern::Stripes:
        // Adding 30 keeps the sum positive across the thorax, whose half-width is 19, as % would
        // give a negative remainder below zero. x from 0 up to 6 is stripe 5, a trim one.
        return static_cast<int32_t>(std::floor((x + 30) / 6.0)) % 2 == 1;
    case KitPattern::Yoke:
        return y > 27;
    case KitPattern::Sash:
        // x changes sign behind the body, so the sash slants the same way seen from the front or
        // the back. At y = 30 its middle lies at x = 12 in front and x = -12 behind.
        return std::fabs(x * (z >= 0 ? 1 : -1) - (y - 14) * 0.75) < 5.5;
    case KitPattern::Panels:
        return std::fabs(x) > 10.5;
    }
    return false;
}

uint8_t colour_of(const Hit& hit, double shade, int32_t pattern, int32_t kit_base) {
    switch (hit.material) {
    case Material::Skin:
        return from_ramp(pal::SKIN_HAIR_FIRST, 8, shade, true);
    case Material::Hair:
        // Scaling by 0.8 keeps hair dark: the brightest of the four entries needs a shade of at
        // least 0.9375.
        return from_ramp(pal::SKIN_HAIR_FIRST + 8, 4, shade * 0.8, false);
    case Material::Boot:
        return from_ramp(pal::SHADE_FIRST, pal::SHADE_LAST - pal::SHADE_FIRST + 1, shade, false);
    case Material::Leather:
        // A seam runs round the ball's long axis.
        if (std::fabs(hit.local[0]) < 0.9 && hit.local[2] > 0)
            return pal::BALL_LAST;
        return from_ramp(pal::BALL_FIRST, 3, shade, false);
    case Material::Lime:
        // The umpire's thorax is Lime too, but it ends at y = -17, so this band can show only on
        // the shins.
        if (hit.local[1] < -30 && hit.local[1] > -34)
            return pal::UMPIRE_LAST; // a black band on the socks
        return from_ramp(pal::UMPIRE_FIRST + 3, 3, shade, true);
    case Material::Black:
        return shade > 0.75 ? static_cast<uint8_t>(pal::UMPIRE_FIRST + 2) : pal::UMPIRE_LAST;
    case Material::White:
        return from_ramp(pal::UMPIRE_FIRST, 3, shade, true);
    case Material::Guernsey:
        return static_cast<uint8_t>(
            kit_base + kit_entry(pattern_trim(pattern, hit.local) ? kf::KIT_TRIM : kf::KIT_GUERNSEY, shade));
    case Material::Shorts: {
        // Heights are measured down from the hip joint, so the hem is a ring 4 units high near the
        // lower end of the thigh.
        const bool hem = hit.local[1] < -36 && hit.local[1] > -40;
        return static_cast<uint8_t>(kit_base + kit_entry(hem ? kf::KIT_TRIM : kf::KIT_SHORTS, shade));
    }
    case Material::Socks: {
        // Trim covers the sock from the knee down to y = -12, then returns as a ring between -17
        // and -21.
        const bool band = hit.local[1] > -12 || (hit.local[1] < -17 && hit.local[1] > -21);
        return static_cast<uint8_t>(kit_base + kit_entry(band ? kf::KIT_TRIM : kf::KIT_SOCKS, shade));
    }
    }
    return 0;
}

// Returns the axes unchanged, with neither an inverse nor a scale; render_part transposes the
// result and divides by the radii itself.
Matrix3 inverse_scale_axes(const Solid& solid) {
    return solid.axes;
}

} // namespace

// Clothing does not change the set: a bare, coated or kitted limb shares the axes and scale of its
// bone. Only the right-hand limb sets are named here. The default serves the three thorax kinds,
// and a new kind without a case would also land there.
int32_t part_set_of(PartKind kind) {
    switch (kind) {
    case PartKind::UpperArm:
    case PartKind::CoatUpperArm:
        return md::SET_RIGHT_UPPER_ARM;
    case PartKind::Forearm:
    case PartKind::CoatForearm:
        return md::SET_RIGHT_FOREARM;
    case PartKind::Head:
    case PartKind::HattedHead:
        return md::SET_HEAD;
    case PartKind::Foot:
        return md::SET_RIGHT_FOOT;
    case PartKind::Ball:
        return md::SET_BALL;
    case PartKind::UmpireThigh:
    case PartKind::CoatThigh:
    case PartKind::KitThigh:
        return md::SET_RIGHT_THIGH;
    case PartKind::UmpireShin:
    case PartKind::CoatShin:
    case PartKind::KitShin:
        return md::SET_RIGHT_SHIN;
    default:
        return md::SET_THORAX;
    }
}

double part_units_per_pixel(PartKind kind) {
    const int32_t set = part_set_of(kind);
    if (set == md::SET_HEAD)
        return md::HEAD_UNITS_PER_PIXEL;
    if (set == md::SET_BALL)
        return md::BALL_UNITS_PER_PIXEL;
    return md::PART_UNITS_PER_PIXEL;
}

// Casts one parallel ray per pixel along the camera's +z, so parts show no perspective. The page
// is first sized from the solids' bounds, then each pixel keeps its nearest hit and is shaded from
// that hit's normal.
PartPicture render_part(PartKind kind, const Matrix3& bone_to_camera, double units_per_pixel, int32_t pattern,
                        int32_t kit_base) {
    const std::vector<Solid> solids = solids_of(kind);
    // Bounds on the page from each solid's box.
    double min_x = 1e30, max_x = -1e30, min_y = 1e30, max_y = -1e30;
    for (const Solid& s : solids) {
        // The three bits of corner choose a side on each axis, giving the eight corners of the
        // solid's box. The solid fits inside that box in every view, so the page may be larger
        // than needed but cannot cut the part off.
        for (int corner = 0; corner < 8; ++corner) {
            const double own[3] = {(corner & 1) != 0 ? s.rx : -s.rx,
                                   (corner & 2) != 0 ? s.high + s.cap : s.low - s.cap,
                                   (corner & 4) != 0 ? s.rz : -s.rz};
            double local[3];
            turn(own, s.axes, local);
            for (int i = 0; i < 3; ++i)
                local[i] += s.centre[i];
            double camera[3];
            turn(local, bone_to_camera, camera);
            min_x = std::min(min_x, camera[0]);
            max_x = std::max(max_x, camera[0]);
            min_y = std::min(min_y, camera[1]);
            max_y = std::max(max_y, camera[1]);
        }
    }
    PartPicture picture;
    // Page edges are whole pixels relative to the joint, with one spare pixel on each side. Rows
    // grow downwards while camera y grows upwards, hence the minus signs: at 2 units a pixel,
    // max_y = 7.5 gives floor(-3.75) - 1 = -5, so hot_y is 5.
    const auto left = static_cast<int32_t>(std::floor(min_x / units_per_pixel)) - 1;
    const auto right = static_cast<int32_t>(std::ceil(max_x / units_per_pixel)) + 1;
    const auto top = static_cast<int32_t>(std::floor(-max_y / units_per_pixel)) - 1;
    const auto bottom = static_cast<int32_t>(std::ceil(-min_y / units_per_pixel)) + 1;
    picture.width = right - left;
    picture.height = bottom - top;
    picture.hot_x = -left;
    picture.hot_y = -top;
    picture.pixels.assign(static_cast<size_t>(picture.width * picture.height), 0);
    // A rotation's transpose is its inverse, so this undoes bone_to_camera; a matrix with scale in
    // it would break the ray directions and the normals.
    const Matrix3 camera_to_bone = md::transpose(bone_to_camera);
    // Points from the part towards the light in camera space: left, up and towards the viewer, as
    // the view runs along +z. Its length is about 1, so the dot product with a unit normal is the
    // cosine of the angle between them.
    const double light[3] = {-0.45, 0.62, -0.64};
    double direction_bone[3];
    const double forward[3] = {0, 0, 1};
    turn(forward, camera_to_bone, direction_bone);
    for (int32_t row = 0; row < picture.height; ++row)
        for (int32_t column = 0; column < picture.width; ++column) {
            const double cx = (column + left + 0.5) * units_per_pixel;
            const double cy = -(row + top + 0.5) * units_per_pixel;
            // The start lies 500 units in front of the joint, beyond the reach of the solids
            // above, so that hit_capsule's nearer root is the visible surface.
            const double origin_camera[3] = {cx, cy, -500};
            double origin_bone[3];
            turn(origin_camera, camera_to_bone, origin_bone);
            Hit best;
            for (const Solid& s : solids) {
                const Matrix3 to_own = md::transpose(inverse_scale_axes(s));
                const double rel[3] = {origin_bone[0] - s.centre[0], origin_bone[1] - s.centre[1],
                                       origin_bone[2] - s.centre[2]};
                double o[3], d[3];
                turn(rel, to_own, o);
                turn(direction_bone, to_own, d);
                const double radii[3] = {s.rx, s.cap, s.rz};
                // Dividing by the radii turns the solid into a capsule of radius 1. d is scaled
                // with o and not made unit length again, so t still measures distance in bone axes
                // and can be compared between solids.
                for (int i = 0; i < 3; ++i) {
                    o[i] /= radii[i];
                    d[i] /= radii[i];
                }
                double t = 0;
                double n[3];
                // On equal distances the earlier solid in the list keeps the pixel.
                if (!hit_capsule(o, d, s.low / s.cap, s.high / s.cap, t, n) || t >= best.t)
                    continue;
                best.t = t;
                best.material = s.material;
                for (int i = 0; i < 3; ++i)
                    best.local[i] = origin_bone[i] + t * direction_bone[i];
                // A normal scales inversely to the points, so it is divided by the radii once
                // more; using n as it stands would tilt the shading on flattened solids such as
                // the hat's brim.
                const double n_own[3] = {n[0] / radii[0], n[1] / radii[1], n[2] / radii[2]};
                double n_bone[3];
                turn(n_own, s.axes, n_bone);
                turn(n_bone, bone_to_camera, best.normal);
            }
            if (best.t >= 1e29)
                continue;
            const double length =
                std::sqrt(best.normal[0] * best.normal[0] + best.normal[1] * best.normal[1] +
                          best.normal[2] * best.normal[2]);
            double lit = 0;
            for (int i = 0; i < 3; ++i)
                lit += best.normal[i] / length * light[i];
            // A floor of 0.18 keeps sides turned from the light visible, and a cosine of 0.5 gives
            // 0.18 + 0.41 = 0.59. The cap just below 1 keeps shade * count under count.
            const double shade = std::clamp(0.18 + 0.82 * std::max(0.0, lit), 0.0, 0.999);
            uint8_t colour = colour_of(best, shade, pattern, kit_base);
            // Entry 0 means transparent, so a solid pixel that comes out as 0 is moved to 1
            // instead of leaving a hole.
            picture.pixels[static_cast<size_t>(row * picture.width + column)] = colour == 0 ? 1 : colour;
        }
    return picture;
}

PartPicture render_part_frame(PartKind kind, int32_t frame, int32_t pattern, int32_t kit_base) {
    const int32_t set = part_set_of(kind);
    // Frames are numbered row by row: with C heading columns, frame 2C + 3 is row 2, column 3.
    const Matrix3 sprite_to_camera =
        md::frame_orientation(frame / md::HEADING_COLUMNS, frame % md::HEADING_COLUMNS);
    const Matrix3 bone_to_camera = md::multiply(md::transpose(md::part_axes(set)), sprite_to_camera);
    return render_part(kind, bone_to_camera, part_units_per_pixel(kind), pattern, kit_base);
}

// The order fixes the file layout: set i has its offset table at i * PART_FRAMES * 4, so moving or
// inserting a kind shifts the tables of those after it.
const std::vector<PartKind>& shared_bank_kinds() {
    static const std::vector<PartKind> kinds = {
        PartKind::UpperArm,     PartKind::Forearm,     PartKind::Head,       PartKind::Foot,
        PartKind::UmpireThorax, PartKind::UmpireThigh, PartKind::UmpireShin, PartKind::CoatThorax,
        PartKind::CoatThigh,    PartKind::CoatShin,    PartKind::HattedHead, PartKind::CoatUpperArm,
        PartKind::CoatForearm,  PartKind::Ball,
    };
    return kinds;
}

namespace {

// Writes the lowest byte first over bytes already there: 0x1234 becomes 34 12 00 00. The vector is
// not grown, so the caller has to size the table beforehand.
void put_u32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// Appends the 256 frames of a set to `bank`, their offsets (from the bank's start plus `base`) to `table`.
void append_set(PartKind kind, int32_t pattern, int32_t kit_base, std::vector<uint8_t>& bank,
                std::vector<uint8_t>& table, size_t table_at) {
    for (int32_t frame = 0; frame < md::PART_FRAMES; ++frame) {
        const PartPicture picture = render_part_frame(kind, frame, pattern, kit_base);
        const std::vector<uint8_t> sprite = orb::gfx2d::encode_packed_sprite(
            picture.pixels.data(), picture.width, picture.height, picture.width, 0, picture.hot_x,
            picture.hot_y, orb::gfx2d::HeaderForm::Short);
        // The bank's size before the insert is where this sprite will start, so the offset has to
        // be taken first. The table is addressed by index, which still holds when bank and table
        // are one vector that moves as it grows.
        put_u32(table, table_at + static_cast<size_t>(frame) * 4, static_cast<uint32_t>(bank.size()));
        bank.insert(bank.end(), sprite.begin(), sprite.end());
    }
}

} // namespace

std::vector<uint8_t> shared_bank_file() {
    const std::vector<PartKind>& kinds = shared_bank_kinds();
    const size_t table_bytes = kinds.size() * md::PART_FRAMES * 4;
    // The tables are reserved at the front and the sprites appended behind them in the same
    // vector, so offsets count from the start of the file. With 14 sets of 256 frames the first
    // sprite starts at 14336.
    std::vector<uint8_t> file(table_bytes, 0);
    for (size_t set = 0; set < kinds.size(); ++set)
        append_set(kinds[set], 0, 0, file, file, set * md::PART_FRAMES * 4);
    return file;
}

// Unlike the shared bank, the table goes into a vector of its own, so sprite offsets start at 0.
// Earlier contents of both vectors are dropped. The tables follow in the order thorax, thigh,
// shin.
void kit_files(int32_t pattern, int32_t kit_base, std::vector<uint8_t>& spr, std::vector<uint8_t>& dwd) {
    spr.clear();
    dwd.assign(static_cast<size_t>(kf::KIT_TABLES) * md::PART_FRAMES * 4, 0);
    const PartKind kinds[kf::KIT_TABLES] = {PartKind::KitThorax, PartKind::KitThigh, PartKind::KitShin};
    for (int32_t t = 0; t < kf::KIT_TABLES; ++t)
        append_set(kinds[t], pattern, kit_base, spr, dwd, static_cast<size_t>(t) * md::PART_FRAMES * 4);
}

// Kit 0 is the home kit and any other value the away kit, which swaps the club's two colours. club
// is used as an index without a check.
std::vector<uint8_t> kit_palette(int32_t club, int32_t kit) {
    const orb::data_set::Club& c = orb::data_set::clubs[static_cast<size_t>(club)];
    auto colour = [](orb::data_set::KitColour k) {
        return std::array<double, 3>{double(k.red), double(k.green), double(k.blue)};
    };
    const auto first = colour(c.first);
    const auto second = colour(c.second);
    const auto main = kit == 0 ? first : second;
    const auto trim = kit == 0 ? second : first;
    std::array<double, 3> shorts = kit == 0 ? first : second;
    if (kit == 0)
        for (double& v : shorts)
            v *= 0.45; // darker shorts at home
    // The order is guernsey, trim, shorts, socks, and ramp r starts at entry r * KIT_RAMP; the
    // ramp starts used in colour_of have to agree with it. Socks take the guernsey's colour.
    const std::array<double, 3> ramps[4] = {main, trim, shorts, kit == 0 ? first : second};
    std::vector<uint8_t> out(kf::KIT_PALETTE_BYTES, 0);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t i = 0; i < kf::KIT_RAMP; ++i) {
            const double t = static_cast<double>(i) / (kf::KIT_RAMP - 1);
            // Darkest first: a third of the colour up to the colour, the last shade touched with light.
            const double light = 0.34 + 0.66 * std::min(1.0, t * 1.15);
            // Only the top of the ramp moves towards white. A component of 40 starts at 40 * 0.34
            // = 13.6, stored as 14, and ends with sheen 0.24 at 40 + 23 * 0.12 = 42.76, stored as
            // 43.
            const double sheen = t > 0.85 ? (t - 0.85) * 1.6 : 0.0;
            for (int ch = 0; ch < 3; ++ch) {
                const double v = ramps[r][static_cast<size_t>(ch)] * light +
                                 (63 - ramps[r][static_cast<size_t>(ch)] * light) * sheen * 0.5;
                out[static_cast<size_t>((r * kf::KIT_RAMP + i) * 3 + ch)] =
                    static_cast<uint8_t>(std::clamp(static_cast<int32_t>(std::lround(v)), 0, 63));
            }
        }
    return out;
}

std::vector<uint8_t> shadow_texels() {
    std::vector<uint8_t> texels(kf::SHADOW_SIZE * kf::SHADOW_SIZE, 0);
    for (int32_t y = 0; y < kf::SHADOW_SIZE; ++y)
        for (int32_t x = 0; x < kf::SHADOW_SIZE; ++x) {
            // The literal 32 is both centre and radius, which fits a side of 64. The value falls
            // in steps from 3 in the middle to 0 beyond 0.9 of the radius, so the corners stay
            // empty.
            const double dx = (x + 0.5 - 32) / 32, dy = (y + 0.5 - 32) / 32;
            const double d = std::sqrt(dx * dx + dy * dy);
            texels[static_cast<size_t>(y * kf::SHADOW_SIZE + x)] = d < 0.45  ? 3
                                                                   : d < 0.7 ? 2
                                                                   : d < 0.9 ? 1
                                                                             : 0;
        }
    return texels;
}

bool write_kits(const std::string& root) {
    if (!write_game_file(root, kf::SHARED_BANK, shared_bank_file()))
        return false;
    // Clubs of one pattern share their pixel bytes: each pattern's two kits are drawn once.
    std::vector<uint8_t> spr[orb::data_set::KIT_PATTERNS][2];
    std::vector<uint8_t> dwd[orb::data_set::KIT_PATTERNS][2];
    for (int32_t club = 0; club < orb::data_set::CLUB_COUNT; ++club) {
        const auto pattern = static_cast<int32_t>(orb::data_set::club_patterns[static_cast<size_t>(club)]);
        for (int32_t kit = 0; kit < 2; ++kit) {
            // An empty sprite vector marks a pattern and kit not drawn yet. Home and away are kept
            // apart because their pixels contain different palette bases.
            if (spr[pattern][kit].empty())
                kit_files(pattern, kit == 0 ? pal::HOME_KIT_FIRST : pal::AWAY_KIT_FIRST, spr[pattern][kit],
                          dwd[pattern][kit]);
            const std::string folder = std::string(kf::TEAM_ROOT) +
                                       orb::data_set::clubs[static_cast<size_t>(club)].folder +
                                       (kit == 0 ? kf::HOME_FOLDER : kf::AWAY_FOLDER);
            // Palettes are made for each club even when the pixels are reused. The first failed
            // write ends the run, and files already written stay in place.
            if (!write_game_file(root, folder + kf::SPRITES, spr[pattern][kit]) ||
                !write_game_file(root, folder + kf::OFFSETS, dwd[pattern][kit]) ||
                !write_game_file(root, folder + kf::PALETTE, kit_palette(club, kit)))
                return false;
        }
    }
    const std::vector<uint8_t> shadow = shadow_texels();
    const std::vector<uint8_t> file = orb::gfx2d::encode_lbm(shadow.data(), kf::SHADOW_SIZE, kf::SHADOW_SIZE,
                                                             kf::SHADOW_SIZE, 8, nullptr, 0);
    // An empty result from the encoder counts as a failure, so no empty shadow file is written.
    return !file.empty() && write_game_file(root, kf::SHADOW, file);
}

} // namespace assetgen
