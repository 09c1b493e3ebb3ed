// One 24-bit picture made into a texture of the device: a format of at least 16 bits is chosen among those
// the device offers, the picture is converted into a system-memory copy, and a hardware device gets its
// own texture loaded from that copy (a software device draws from the copy itself).
#pragma once

#include <cstdint>
#include <vector>

#include "host/device3d.h"
#include "host/display.h"
#include "hwdisplay/card_textures.h"

namespace orb::hwdisplay {

struct RenderContext;

// Width x height pixels of three bytes (red, green, blue), rows top first and packed.
struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* pixels = nullptr;
};

struct ImageTexture {
    host::PixelFormat format{.size = 0};
    TextureChannelShifts shifts;
    host::Surface* system_surface = nullptr; // the copy the picture is written into
    host::Surface* card_surface = nullptr; // what the device draws from; the copy itself on a software device
    bool ready = false;
};
extern ImageTexture image_texture;

// The format kept from `offered` for `wanted_bits`: formats with alpha are skipped, above 8 bits only RGB
// ones and at 8 bits or fewer only palettised ones count, below 8 bits none; the first that counts is
// kept, and a later one replaces it when its bit count is at least the wanted one and below the kept one.
// Each format looked at, and the one kept, goes to the debug output. False when none counts.
bool pick_texture_format(const std::vector<host::PixelFormat>& offered, uint32_t wanted_bits,
                         host::PixelFormat* out);
// The same over the formats the device offers; the kept one's channel shifts are computed. CARD_OK,
// CARD_BAD_ARGUMENT without a device or output, CARD_FAIL when none counts.
uint32_t choose_texture_format(host::Device3D* device, uint32_t wanted_bits, host::PixelFormat* out);
// The shifts and divisors of a format that is not palettised, kept for the copy and reported in two debug
// lines; a palettised format leaves them as they were.
void compute_texture_channel_shifts(const host::PixelFormat& format);
// Releases the previous texture, then makes the new one on the context's device and fills it from the
// picture. CARD_OK; CARD_BAD_ARGUMENT without a device or picture; CARD_FAIL when no format fits or a
// surface cannot be made or filled.
uint32_t create_image_texture(RenderContext* ctx, const RgbImage& image);
// Writes the picture into the system-memory copy (rows at the surface's pitch) and loads the card's
// texture from it; 0 when the copy cannot be locked, else what the load gives.
int copy_rgb_to_texture(const RgbImage& image);
// 0 when either surface is missing; 1 when they are one surface; else the card's surface is restored and
// loaded from the copy: 1 on success, 0 on failure.
int load_card_texture();
void release_image_texture();
bool is_image_texture_ready();

} // namespace orb::hwdisplay
