#include "assetgen/ground.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "assetgen/assetgen.h"
#include "gfx2d/ilbm.h"
#include "gfx2d/palette_map.h"
#include "matchdisplay/pitch_textures.h"

namespace assetgen {
namespace pal = orb::gfx2d::palette_map;

namespace {

constexpr int32_t PLANES = 8;

uint32_t mix_bits(uint32_t value) {
    value ^= value >> 16;
    value *= 0x7feb352dU;
    value ^= value >> 15;
    value *= 0x846ca68bU;
    value ^= value >> 16;
    return value;
}

// A number in [0, 1) fixed by the lattice point and the seed.
float lattice(int32_t x, int32_t y, uint32_t seed) {
    const uint32_t h =
        mix_bits(static_cast<uint32_t>(x) * 0x9E3779B1U ^ mix_bits(static_cast<uint32_t>(y) + seed));
    return static_cast<float>(h >> 8) / 16777216.0f;
}

// Smooth noise with `cell` texels between lattice points, wrapping every GRASS_SIDE texels so the
// texture tiles without a seam.
float tiled_noise(float x, float y, int32_t cell, uint32_t seed) {
    const int32_t period = GRASS_SIDE / cell;
    const float fx = x / static_cast<float>(cell);
    const float fy = y / static_cast<float>(cell);
    const auto x0 = static_cast<int32_t>(std::floor(fx));
    const auto y0 = static_cast<int32_t>(std::floor(fy));
    const float tx = fx - static_cast<float>(x0);
    const float ty = fy - static_cast<float>(y0);
    const auto smooth = [](float t) { return t * t * (3 - 2 * t); };
    const auto at = [&](int32_t i, int32_t j) {
        return lattice(((i % period) + period) % period, ((j % period) + period) % period, seed);
    };
    const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * smooth(tx);
    const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * smooth(tx);
    return top + (bottom - top) * smooth(ty);
}

constexpr std::array<std::array<float, 4>, 4> BAYER = {{
    {0.0f / 16, 8.0f / 16, 2.0f / 16, 10.0f / 16},
    {12.0f / 16, 4.0f / 16, 14.0f / 16, 6.0f / 16},
    {3.0f / 16, 11.0f / 16, 1.0f / 16, 9.0f / 16},
    {15.0f / 16, 7.0f / 16, 13.0f / 16, 5.0f / 16},
}};

// Blades: short strokes along the texture's rows, each column with its own offset, so the grass reads
// as fine and directional rather than as dots.
float blades(int32_t x, int32_t y, uint32_t seed, int32_t length) {
    const int32_t offset = static_cast<int32_t>(lattice(x, 0, seed + 7) * static_cast<float>(length));
    const int32_t stroke = ((y + offset) % GRASS_SIDE) / length;
    return lattice(x, stroke, seed);
}

// ---- emblems ----

using Paint = uint8_t (*)(float x, float y); // x, y from the picture's centre, in texels; 0 = no paint

constexpr uint8_t WHITE = pal::PITCH_CURVED_LINES;
constexpr uint8_t GOLD = pal::HUD_GOLD;
constexpr uint8_t GOLD_LIGHT = pal::HUD_GOLD_LIGHT;
constexpr uint8_t RED = pal::HUD_RED;
constexpr uint8_t BLUE = pal::HUD_BLUE;

float ellipse(float x, float y, float rx, float ry) {
    return (x / rx) * (x / rx) + (y / ry) * (y / ry);
}

// The ball at the heart of both long emblems: a gold oval with a white rim and a red seam and laces.
uint8_t ball(float x, float y, float rx, float ry) {
    const float e = ellipse(x, y, rx, ry);
    if (e > 1)
        return 0;
    if (e > 0.78f)
        return WHITE;
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    if (ay < ry * 0.6f && ax < 2.2f)
        return RED;
    if (ay < ry * 0.55f && ax < rx * 0.22f && std::fmod(ay + 1.5f, 6.0f) < 2.0f)
        return WHITE;
    return GOLD;
}

// A four-pointed star.
bool star(float x, float y, float size) {
    return std::sqrt(std::fabs(x)) + std::sqrt(std::fabs(y)) < std::sqrt(size);
}

uint8_t winged_orb(float x, float y) {
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    if (const uint8_t paint = ball(x, y, 40, 27))
        return paint;
    // Wings sweeping out from the ball, tapering to a point.
    if (ax > 38 && ax < 126) {
        const float t = (ax - 38) / 88;
        const float half = 21 * std::pow(1 - t, 0.75f);
        if (ay < half) {
            if (ay < half * 0.38f)
                return WHITE;
            return BLUE;
        }
        if (ay < half + 2.5f)
            return GOLD_LIGHT;
    }
    if (star(ax - 96, ay - 25, 5.5f))
        return GOLD_LIGHT;
    return 0;
}

uint8_t banner_orb(float x, float y) {
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    // A long hexagonal banner: flat top and bottom, pointed ends.
    const float edge = std::min(29 - ay, (125 - ax) - ay * 0.9f);
    if (edge < 0)
        return 0;
    if (const uint8_t paint = ball(x, y, 27, 20))
        return paint;
    if (edge < 3)
        return WHITE;
    if (edge < 5)
        return RED;
    if (edge < 6.5f)
        return GOLD_LIGHT;
    // Chevrons pointing out to both ends.
    for (const float at : {52.0f, 74.0f, 96.0f}) {
        const float d = std::fabs((ax - at) - ay * 0.75f);
        if (d < 4.5f && ay < 20)
            return WHITE;
    }
    return RED;
}

uint8_t star_badge(float x, float y) {
    const float r = std::hypot(x, y);
    if (r >= 25 && r < 30)
        return WHITE;
    if (star(x, y, 22))
        return GOLD_LIGHT;
    if (r < 25 && star(x * 0.7071f - y * 0.7071f, x * 0.7071f + y * 0.7071f, 12))
        return GOLD;
    return 0;
}

uint8_t diamond_badge(float x, float y) {
    const float d = std::fabs(x) + std::fabs(y);
    if (d >= 30)
        return 0;
    if (d >= 25)
        return WHITE;
    if (std::hypot(x, y) < 8)
        return WHITE;
    if (d < 20 && d >= 16)
        return GOLD;
    return BLUE;
}

uint8_t ring_badge(float x, float y) {
    const float r = std::hypot(x, y);
    if (r >= 30)
        return 0;
    if (r >= 25.5f)
        return WHITE;
    if (r >= 22)
        return 0;
    if (std::fabs(x) + std::fabs(y) < 9)
        return WHITE;
    if (r < 20)
        return RED;
    return 0;
}

// The game's first five logo rows name the five pictures, in this order.
constexpr Paint EMBLEMS[PITCH_EMBLEMS] = {winged_orb, banner_orb, star_badge, diamond_badge, ring_badge};

const orb::matchdisplay::PitchLogo& emblem_row(int32_t which) {
    return orb::matchdisplay::pitch_logos[std::clamp(which, 0, PITCH_EMBLEMS - 1)];
}

} // namespace

std::vector<uint8_t> grass_texture(bool worn) {
    std::vector<uint8_t> texels(GRASS_SIDE * GRASS_SIDE);
    const uint32_t seed = worn ? 0x5eed2u : 0x5eed1u;
    // The pitch is kept in the light half of the grass ramp; the ground beyond is darker and patchier.
    const int32_t first = worn ? pal::GRASS_FIRST : pal::GRASS_FIRST + 2;
    const int32_t shades = worn ? 7 : pal::GRASS_LAST - first + 1;
    for (int32_t y = 0; y < GRASS_SIDE; ++y)
        for (int32_t x = 0; x < GRASS_SIDE; ++x) {
            const auto fx = static_cast<float>(x);
            const auto fy = static_cast<float>(y);
            const float soft = 0.40f * tiled_noise(fx, fy, 32, seed) +
                               0.30f * tiled_noise(fx, fy, 16, seed + 1) +
                               0.30f * tiled_noise(fx, fy, 8, seed + 2);
            const float fine =
                0.6f * blades(x, y, seed + 3, worn ? 3 : 5) + 0.4f * tiled_noise(fx, fy, 2, seed + 4);
            float value = 0.5f * soft + 0.5f * fine;
            if (worn) {
                // Worn patches: a coarse mask pulls them down into the shadow grass.
                const float patch =
                    tiled_noise(fx, fy, 16, seed + 5) * 0.7f + tiled_noise(fx, fy, 4, seed + 6) * 0.3f;
                if (patch > 0.68f && fine < 0.55f) {
                    const int32_t dark =
                        pal::GRASS_SHADOW_FIRST + 2 + std::clamp(static_cast<int32_t>(fine * 4.0f), 0, 2);
                    texels[static_cast<size_t>(y) * GRASS_SIDE + x] = static_cast<uint8_t>(dark);
                    continue;
                }
                value = value * 0.9f;
            }
            // Spread the middle of the range over the shades, dithered so no band edges show.
            const float spread = std::clamp((value - 0.5f) * 2.2f + 0.5f, 0.0f, 1.0f);
            const float level = spread * static_cast<float>(shades - 1) + BAYER[y & 3][x & 3] - 0.5f;
            const int32_t shade = std::clamp(static_cast<int32_t>(std::lround(level)), 0, shades - 1);
            texels[static_cast<size_t>(y) * GRASS_SIDE + x] = static_cast<uint8_t>(first + shade);
        }
    return texels;
}

std::vector<uint8_t> pitch_emblem(int32_t which, int32_t* width, int32_t* height) {
    const orb::matchdisplay::PitchLogo& row = emblem_row(which);
    const Paint paint = EMBLEMS[std::clamp(which, 0, PITCH_EMBLEMS - 1)];
    *width = row.width;
    *height = row.height;
    std::vector<uint8_t> texels(static_cast<size_t>(row.width) * row.height, 0);
    const float cx = static_cast<float>(row.width) * 0.5f;
    const float cy = static_cast<float>(row.height) * 0.5f;
    // Three by three samples a texel: the paint covering most of it wins, or none when most is bare.
    for (int32_t y = 0; y < row.height; ++y)
        for (int32_t x = 0; x < row.width; ++x) {
            std::array<uint8_t, 9> samples{};
            for (int32_t k = 0; k < 9; ++k) {
                const float sx = static_cast<float>(x) + (static_cast<float>(k % 3) + 0.5f) / 3 - cx;
                const float sy = static_cast<float>(y) + (static_cast<float>(k / 3) + 0.5f) / 3 - cy;
                samples[static_cast<size_t>(k)] = paint(sx, sy);
            }
            uint8_t best = 0;
            int32_t best_count = 0;
            for (const uint8_t colour : samples) {
                const auto count = static_cast<int32_t>(std::count(samples.begin(), samples.end(), colour));
                if (count > best_count || (count == best_count && colour > best)) {
                    best = colour;
                    best_count = count;
                }
            }
            const auto bare = static_cast<int32_t>(std::count(samples.begin(), samples.end(), 0));
            texels[static_cast<size_t>(y) * row.width + x] = bare >= 5 ? 0 : best == 0 ? samples[4] : best;
        }
    return texels;
}

const char* pitch_emblem_file(int32_t which) {
    return emblem_row(which).path;
}

bool write_ground_pictures(const std::string& root) {
    // No colour map: the pictures take the match palette as it stands.
    const char* grass_files[2] = {orb::matchdisplay::PITCH_TEXTURE_FILE,
                                  orb::matchdisplay::GROUND_TEXTURE_FILE};
    for (int32_t k = 0; k < 2; ++k) {
        const std::vector<uint8_t> texels = grass_texture(k == 1);
        const std::vector<uint8_t> file =
            orb::gfx2d::encode_lbm(texels.data(), GRASS_SIDE, GRASS_SIDE, GRASS_SIDE, PLANES, nullptr, 0);
        if (file.empty() || !write_game_file(root, grass_files[k], file))
            return false;
    }
    for (int32_t which = 0; which < PITCH_EMBLEMS; ++which) {
        int32_t width = 0;
        int32_t height = 0;
        const std::vector<uint8_t> texels = pitch_emblem(which, &width, &height);
        const std::vector<uint8_t> file =
            orb::gfx2d::encode_lbm(texels.data(), width, height, width, PLANES, nullptr, 0);
        if (file.empty() || !write_game_file(root, pitch_emblem_file(which), file))
            return false;
    }
    return true;
}

} // namespace assetgen
