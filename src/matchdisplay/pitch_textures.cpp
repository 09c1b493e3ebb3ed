/*
 * Decodes the two grass pictures and the pictures laid flat on the pitch into heap buffers, and
 * draws the latter as ground decals. Both kinds go through one decoder, which keeps the pixels and
 * sends the colour map to a scratch palette. Grass ends up in a square texture with a few wrapped
 * texels at either end, read through grass_texels; logos keep their buffers in the table that also
 * holds their size, flags and ground corners. Loading comes before drawing, and loading again is
 * allowed.
 */
#include "matchdisplay/pitch_textures.h"

#include <algorithm>
#include <cstring>

#include "base/fatal.h"
#include "base/heap.h"
#include "gfx2d/ilbm.h"
#include "platform/files.h"

namespace orb::matchdisplay {

void* grass_texture_buffers[2] = {nullptr, nullptr};
const char* grass_texture_names[2] = {nullptr, nullptr};
uint8_t do_pitch_logos = 1;

// Corners run from low x, high z to high x, then on to low z. The 50_ entries repeat under a half
// turn about the origin: 50_30_1 is centred on (-5270, 2500) and again on (5270, -2500). Entries
// sharing a file still get a buffer each, so freeing the table releases no block twice.
PitchLogo pitch_logos[PITCH_LOGO_COUNT] = {
    {"game_gfx\\software\\VQorb.lbm",
     nullptr,
     256,
     64,
     0,
     {{-1600, 0, -3400}, {1600, 0, -3400}, {1600, 0, -4600}, {-1600, 0, -4600}}},
    {"game_gfx\\software\\tforb.lbm",
     nullptr,
     256,
     64,
     12,
     {{-1600, 0, 4600}, {1600, 0, 4600}, {1600, 0, 3400}, {-1600, 0, 3400}}},
    {"game_gfx\\software\\50_30_1.lbm",
     nullptr,
     64,
     64,
     14,
     {{-5470, 0, 2700}, {-5070, 0, 2700}, {-5070, 0, 2300}, {-5470, 0, 2300}}},
    {"game_gfx\\software\\50_30_2.lbm",
     nullptr,
     64,
     64,
     14,
     {{-5470, 0, -2300}, {-5070, 0, -2300}, {-5070, 0, -2700}, {-5470, 0, -2700}}},
    {"game_gfx\\software\\50_90.lbm",
     nullptr,
     64,
     64,
     14,
     {{-4800, 0, 200}, {-4400, 0, 200}, {-4400, 0, -200}, {-4800, 0, -200}}},
    {"game_gfx\\software\\50_30_2.lbm",
     nullptr,
     64,
     64,
     14,
     {{5070, 0, 2700}, {5470, 0, 2700}, {5470, 0, 2300}, {5070, 0, 2300}}},
    {"game_gfx\\software\\50_30_1.lbm",
     nullptr,
     64,
     64,
     14,
     {{5070, 0, -2300}, {5470, 0, -2300}, {5470, 0, -2700}, {5070, 0, -2700}}},
    {"game_gfx\\software\\50_90.lbm",
     nullptr,
     64,
     64,
     14,
     {{4400, 0, 200}, {4800, 0, 200}, {4800, 0, -200}, {4400, 0, -200}}},
};

namespace {

// GRASS_TEXELS has to equal this side squared, 128 * 128 = 16384, or the wrap copies in load_grass
// take the wrong texels.
constexpr int32_t GRASS_SIDE = 128;
// Sub code of a grass picture too small to fill the texture.
constexpr uint32_t GRASS_TOO_SMALL = 16;

// Decoded pictures' colour maps land here: the match palette is the weather's alone.
uint8_t scratch_palette[gfx2d::LBM_PALETTE_BYTES];

// The caller owns the returned pixels and releases them with base::free_memory; the raw file is
// dropped here once decoded.
uint8_t* decode_picture(const char* name, gfx2d::LbmSize* size) {
    uint32_t bytes = 0;
    void* file = platform::load_file(name, &bytes);
    uint8_t* pixels = gfx2d::decode_lbm(file, bytes, scratch_palette, name, size);
    base::free_memory(file);
    return pixels;
}

// A larger picture is cropped to its first 128 rows and columns, not scaled.
void* load_grass(const char* name) {
    gfx2d::LbmSize size;
    uint8_t* pixels = decode_picture(name, &size);
    if (size.width < GRASS_SIDE || size.height < GRASS_SIDE) {
        base::free_memory(pixels);
        base::fatal_error_detail(gfx2d::LBM_BAD_FILE, GRASS_TOO_SMALL, name, 0);
    }
    auto* buffer = static_cast<uint8_t*>(base::allocate_memory(GRASS_BUFFER_SIZE, "grass_texture"));
    uint8_t* texels = buffer + 4;
    const int32_t stride = gfx2d::lbm_row_width(size.width);
    for (int32_t row = 0; row < GRASS_SIDE; ++row)
        std::memcpy(texels + row * GRASS_SIDE, pixels + static_cast<size_t>(row) * stride, GRASS_SIDE);
    // The last four texels go before the first and the first four after the last, so a read up to
    // four bytes past either end wraps: texels[-1] gives texel 16383.
    std::memcpy(buffer, texels + GRASS_TEXELS - 4, 4);
    std::memcpy(texels + GRASS_TEXELS, texels, 4);
    base::free_memory(pixels);
    return buffer;
}

} // namespace

// The pointer lies four bytes inside its allocation, so it must not be freed, and it goes stale
// when load_grass_textures runs again.
const uint8_t* grass_texels(int32_t which) {
    if (which < 0 || which > 1 || grass_texture_buffers[which] == nullptr)
        return nullptr;
    return static_cast<const uint8_t*>(grass_texture_buffers[which]) + 4;
}

// Overwrites both pointers without freeing what they held; load_grass_textures releases the old
// buffers first.
void load_ground_textures(const char* pitch_name, void** pitch_buffer, const char* ground_name,
                          void** ground_buffer) {
    *pitch_buffer = load_grass(pitch_name);
    *ground_buffer = load_grass(ground_name);
}

void load_grass_textures() {
    // A match set up again over one not torn down keeps one pair of buffers.
    for (void*& buffer : grass_texture_buffers)
        if (buffer != nullptr) {
            base::free_memory(buffer);
            buffer = nullptr;
        }
    grass_texture_names[0] = PITCH_TEXTURE_FILE;
    grass_texture_names[1] = GROUND_TEXTURE_FILE;
    load_ground_textures(PITCH_TEXTURE_FILE, &grass_texture_buffers[0], GROUND_TEXTURE_FILE,
                         &grass_texture_buffers[1]);
}

void load_pitch_logos() {
    if (do_pitch_logos == 0)
        return;
    for (PitchLogo& logo : pitch_logos) {
        gfx2d::LbmSize size;
        uint8_t* pixels = decode_picture(logo.path, &size);
        if (logo.pixels == nullptr)
            logo.pixels = static_cast<uint8_t*>(base::allocate_memory(PITCH_LOGO_BUFFER_SIZE, "pitch_logo"));
        // Row by row within both the picture and the logo; what the picture lacks stays transparent.
        std::memset(logo.pixels, 0, PITCH_LOGO_BUFFER_SIZE);
        const int32_t stride = gfx2d::lbm_row_width(size.width);
        // A 32 by 64 picture in a 64 by 64 logo fills columns 0 to 31 and leaves 32 to 63 zero; a
        // larger one is cropped.
        const int32_t columns = std::min(size.width, logo.width);
        const int32_t rows = std::min(size.height, logo.height);
        for (int32_t row = 0; row < rows; ++row)
            std::memcpy(logo.pixels + row * logo.width, pixels + static_cast<size_t>(row) * stride,
                        static_cast<size_t>(columns));
        base::free_memory(pixels);
    }
}

void draw_pitch_logos(uint8_t* screen) {
    if (do_pitch_logos == 0)
        return;
    for (const PitchLogo& logo : pitch_logos)
        if (logo.pixels != nullptr)
            draw_ground_decal(logo.corners, logo.pixels, logo.width, logo.height, screen,
                              logo.flags | DECAL_ZERO_TRANSPARENT);
}

// Ignores do_pitch_logos, so buffers loaded before the switch was cleared are still released. The
// null pointers make a second call harmless and let a later load allocate afresh.
void free_pitch_logos() {
    for (PitchLogo& logo : pitch_logos)
        if (logo.pixels != nullptr) {
            base::free_memory(logo.pixels);
            logo.pixels = nullptr;
        }
}

} // namespace orb::matchdisplay
