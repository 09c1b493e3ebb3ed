/*
 * Turns a picture of red, green and blue bytes into a Direct3D texture, with all state kept in the
 * single global image_texture. Creation drops the old surfaces, picks a pixel format, records
 * where each colour channel sits in it, makes the surfaces and then converts the pixels. The
 * stored format and shifts must be set before the conversion, which reads them instead of taking
 * them as arguments. The ready flag goes up only after the last step succeeds, and a failure on
 * the way gives back whatever was made.
 */
#include "hwdisplay/image_texture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/device3d.h"
#include "host/mesh.h"
#include "host/process.h"
#include "hwdisplay/d3d_frame.h"
#include "hwdisplay/render_window.h"

namespace orb::hwdisplay {

ImageTexture image_texture;

namespace {

// Text past 159 characters is cut. The format is a run-time string, so its conversions must match
// the argument types by hand.
template <typename... Args> std::string format_text(const char* format, Args... args) {
    char text[160];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// The format needs five conversions in this order: bit count, red, green, blue and alpha mask.
void trace_format(const char* format, const host::PixelFormat& f) {
    host::debug_output(format_text(format, f.bit_count, f.red_mask, f.green_mask, f.blue_mask, f.alpha_mask));
}

bool palettised(const host::PixelFormat& f) {
    return (f.flags & (host::DDPF_PALETTEINDEXED4 | host::DDPF_PALETTEINDEXED8)) != 0;
}

void drop(host::Surface*& surface) {
    if (surface != nullptr)
        surface->release();
    surface = nullptr;
}

// Both surfaces given back: on a hardware device the card's texture is a surface of its own.
void release_surfaces() {
    // On a software device both pointers name one surface with one reference, so releasing each of
    // them would release it twice.
    if (image_texture.card_surface != image_texture.system_surface)
        drop(image_texture.card_surface);
    // When the surface is shared, drop was skipped above, and this pointer would otherwise outlive
    // the surface released below.
    image_texture.card_surface = nullptr;
    drop(image_texture.system_surface);
}

host::Surface* make_texture_surface(host::Display* display, const RgbImage& image, uint32_t memory_caps) {
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    desc.flags = host::DDSD_CAPS | host::DDSD_WIDTH | host::DDSD_HEIGHT | host::DDSD_PIXELFORMAT;
    desc.width = uint32_t(image.width);
    desc.height = uint32_t(image.height);
    desc.caps = host::DDSCAPS_TEXTURE | memory_caps;
    // Read from the global, so create_image_texture has to store the chosen format first.
    desc.pixel_format = image_texture.format;
    host::Surface* surface = nullptr;
    return display->create_surface(&desc, &surface) == host::DD_OK ? surface : nullptr;
}

} // namespace

bool pick_texture_format(const std::vector<host::PixelFormat>& offered, uint32_t wanted_bits,
                         host::PixelFormat* out) {
    bool kept = false;
    for (const host::PixelFormat& f : offered) {
        trace_format("bitcount %d  R %x G %x B %x Alp %x \n ", f);
        if ((f.flags & host::DDPF_ALPHAPIXELS) != 0)
            continue;
        if (f.bit_count > 8 ? (f.flags & host::DDPF_RGB) == 0 : !palettised(f))
            continue;
        // A 4-bit palettised format gets through the test above and is turned away here.
        if (f.bit_count < 8)
            continue;
        // With 16 wanted and 32, 16, 24 offered, 32 is kept first, 16 replaces it, and 24 fails
        // because it is not below 16.
        if (!kept || (f.bit_count >= wanted_bits && f.bit_count < out->bit_count)) {
            *out = f;
            kept = true;
        }
    }
    // When nothing is kept, the caller's format has not been written at all.
    if (kept)
        trace_format("\n\nKEEP bitcount =%d  R %x G %x B %x Alp %x \n ", *out);
    return kept;
}

uint32_t choose_texture_format(host::Device3D* device, uint32_t wanted_bits, host::PixelFormat* out) {
    if (device == nullptr || out == nullptr)
        return CARD_BAD_ARGUMENT;
    if (!pick_texture_format(host::enumerate_texture_formats(), wanted_bits, out))
        return CARD_FAIL;
    // This changes the global shifts, so choosing a format also decides how the next picture copy
    // packs its pixels.
    compute_texture_channel_shifts(*out);
    return CARD_OK;
}

void compute_texture_channel_shifts(const host::PixelFormat& format) {
    if (palettised(format))
        return;
    const TextureChannelShifts s = texture_channel_shifts(format);
    image_texture.shifts = s;
    host::debug_output(format_text("texture shifts A %u R %u G %u B %u\n", s.alpha.shift, s.red.shift,
                                   s.green.shift, s.blue.shift));
    host::debug_output(format_text("texture bits A %u R %u G %u B %u\n", s.alpha.bits, s.red.bits,
                                   s.green.bits, s.blue.bits));
}

uint32_t create_image_texture(RenderContext* ctx, const RgbImage& image) {
    if (ctx == nullptr || ctx->device == nullptr || image.pixels == nullptr || image.width <= 0 ||
        image.height <= 0)
        return CARD_BAD_ARGUMENT;
    // From here on the old texture is gone even if a later step fails; the argument check above
    // leaves it in place.
    release_surfaces();
    image_texture.ready = false;
    host::Display* display = framework.frame.display;
    if (display == nullptr)
        return CARD_FAIL;
    host::PixelFormat format;
    // Palettised formats are refused because the copy packs channel values straight into each
    // pixel and builds no palette.
    if (choose_texture_format(ctx->device, 16, &format) != CARD_OK || palettised(format))
        return CARD_FAIL;
    image_texture.format = format;
    if (framework.frame.device_desc.flags != 0) {
        // With ALLOCONLOAD the surface gets its memory only when a texture is loaded into it,
        // which load_card_texture does.
        image_texture.card_surface =
            make_texture_surface(display, image, host::DDSCAPS_VIDEOMEMORY | host::DDSCAPS_ALLOCONLOAD);
        image_texture.system_surface = make_texture_surface(display, image, host::DDSCAPS_SYSTEMMEMORY);
    } else {
        image_texture.system_surface = make_texture_surface(display, image, host::DDSCAPS_SYSTEMMEMORY);
        image_texture.card_surface = image_texture.system_surface;
    }
    // The copy also returns 0 when the final load to the card fails, so this one test covers
    // conversion and loading.
    if (image_texture.system_surface == nullptr || image_texture.card_surface == nullptr ||
        copy_rgb_to_texture(image) == 0) {
        release_surfaces();
        return CARD_FAIL;
    }
    // The device takes its texture by surface: the card's surface is the handle to draw with.
    image_texture.ready = true;
    return CARD_OK;
}

int copy_rgb_to_texture(const RgbImage& image) {
    host::Surface* surface = image_texture.system_surface;
    if (surface == nullptr || image.pixels == nullptr || palettised(image_texture.format))
        return 0;
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    if (surface->lock(nullptr, &desc, host::DDLOCK_WAIT) != host::DD_OK)
        return 0;
    const TextureChannel &r = image_texture.shifts.red, &g = image_texture.shifts.green,
                         &b = image_texture.shifts.blue;
    // The pixel size comes from the locked surface's own description, not from the format that was
    // asked for.
    const uint32_t bytes = desc.pixel_format.bit_count / 8;
    // The smaller of picture and surface is used, so a surface of another size crops the picture
    // or is partly filled.
    const int32_t rows = std::min<int32_t>(image.height, int32_t(desc.height));
    const int32_t columns = std::min<int32_t>(image.width, int32_t(desc.width));
    for (int32_t y = 0; y < rows; ++y) {
        // Input rows are packed at three bytes a pixel, while output rows are a pitch apart, which
        // can be wider than the pixels.
        const uint8_t* in = image.pixels + size_t(y) * size_t(image.width) * 3;
        auto* out = static_cast<uint8_t*>(desc.surface) + size_t(y) * size_t(desc.pitch);
        for (int32_t x = 0; x < columns; ++x, in += 3) {
            // The divisor cuts a byte down to the channel's range: with divisor 8 and shift 11,
            // red 255 becomes 31 and lands as 0xF800.
            const uint32_t value = uint32_t(in[0] / r.divisor) << r.shift |
                                   uint32_t(in[1] / g.divisor) << g.shift |
                                   uint32_t(in[2] / b.divisor) << b.shift;
            // Low byte first, so a 16-bit 0xF800 is written as 00 then F8.
            for (uint32_t i = 0; i < bytes; ++i)
                out[size_t(x) * bytes + i] = uint8_t(value >> (8 * i));
        }
    }
    // Unlocked before the load, since the load reads from this same surface.
    surface->unlock(nullptr);
    return load_card_texture();
}

int load_card_texture() {
    host::Surface *card = image_texture.card_surface, *copy = image_texture.system_surface;
    if (card == nullptr || copy == nullptr)
        return 0;
    if (card == copy)
        return 1;
    // Video memory can be lost, for instance on a mode change, and a lost surface must be restored
    // before it is loaded.
    if (card->restore() != host::DD_OK)
        return 0;
    host::MeshTexture *to = nullptr, *from = nullptr;
    // The chain stops at the first failure, so either pointer may still be null below and each is
    // tested before its release.
    bool loaded = card->query_texture(&to) == host::DD_OK && copy->query_texture(&from) == host::DD_OK &&
                  to->load(from) == host::DD_OK;
    if (to != nullptr)
        to->release();
    if (from != nullptr)
        from->release();
    return loaded ? 1 : 0;
}

void release_image_texture() {
    release_surfaces();
    image_texture.ready = false;
}

bool is_image_texture_ready() {
    return image_texture.ready;
}

} // namespace orb::hwdisplay
