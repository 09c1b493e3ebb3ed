/*
 * Keeps a process-wide list of named textures, each pairing a bitmap in memory with a device
 * surface that may or may not exist. Creating a texture only decodes or copies its picture into
 * the bitmap; the surface is made later by a restore, which picks a format, sizes the surface for
 * the device and converts the pixels. Invalidating drops the surface and keeps the bitmap, so a
 * restore can follow without reading the file again. The picture readers turn TGA, PPM and BMP
 * bytes into one bitmap layout, top row first, and the encoders write PPM and BMP bytes from ARGB
 * pixels. The gl_ functions are thin entry points over the same list.
 */
#include "hwdisplay/card_textures.h"

#include <strings.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>

#include "base/fatal.h"
#include "host/device3d.h"
#include "host/paths.h"
#include "host/process.h"
#include "host/registry.h"
#include "hwdisplay/d3d_frame.h"
#include "hwdisplay/tga_image.h"

namespace orb::hwdisplay {
namespace {

// The one shared state here: every lookup, restore and search works on it, and nothing in it is
// locked. A std::list keeps the address of an entry fixed while others come and go, which the
// pointers handed out by find_card_texture and card_texture_list depend on.
struct CardState {
    std::list<CardTexture> list; // the head first
    // Joined to the registry's samples path and the file name with no separator added, so it has
    // to end in its own backslash.
    std::string media_folder = "MEDIA\\";
};
CardState cards;

// Case is ignored, so "Sky.tga" and "SKY.TGA" name the same texture.
bool same_name(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// A null name gives the end iterator, so callers need just the one test for both null and unknown
// names.
std::list<CardTexture>::iterator find(const char* name) {
    if (name == nullptr)
        return cards.list.end();
    return std::find_if(cards.list.begin(), cards.list.end(),
                        [&](const CardTexture& t) { return same_name(t.name, name); });
}

// The pointer is cleared after the release, so calling this twice in a row, or on a texture never
// restored, does nothing more.
void release_surface(CardTexture& texture) {
    if (texture.surface != nullptr)
        texture.surface->release();
    texture.surface = nullptr;
}

// One offered format: true when it is the one to take (at least 16 bits, no FourCC, alpha as asked, the
// wanted bit count).
bool texture_format_callback(const host::PixelFormat& f, bool use_alpha, uint32_t desired_bits) {
    if (f.bit_count < 16 || f.four_cc != 0)
        return false;
    // Alpha has to match both ways: a format with alpha is refused when none was asked for, just
    // as one without it is refused when it was.
    if (((f.flags & host::DDPF_ALPHAPIXELS) != 0) != use_alpha)
        return false;
    return f.bit_count == desired_bits;
}

// The first match in the device's own order wins. When nothing matches, `out` is left as it was
// and the caller must not use it.
bool choose_format(bool use_alpha, uint32_t desired_bits, host::PixelFormat* out) {
    for (const host::PixelFormat& f : host::enumerate_texture_formats()) {
        if (texture_format_callback(f, use_alpha, desired_bits)) {
            *out = f;
            return true;
        }
    }
    return false;
}

TextureChannelShifts compute_channel_shifts(const host::PixelFormat& format) {
    return texture_channel_shifts(format);
}

// Source pixel (x, y) of the bitmap as 0xAARRGGBB; `has_alpha` tells whether the source had an alpha byte.
uint32_t source_pixel(const CardBitmap& bitmap, int32_t x, int32_t y, bool* has_alpha) {
    // The stride includes the padding of each row, so rows must be stepped by it and not by width
    // times pixel size.
    const uint8_t* row = bitmap.memory.data() + size_t(y) * size_t(bitmap.stride);
    switch (bitmap.bits) {
    case 32: {
        const uint8_t* p = row + 4 * x;
        *has_alpha = true;
        // Bytes lie in memory as blue, green, red, alpha; the decoders store that order whatever
        // the file had.
        return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    case 24: {
        const uint8_t* p = row + 3 * x;
        *has_alpha = false;
        return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    default: {
        *has_alpha = false;
        const uint8_t index = row[x];
        // A pixel may name a colour beyond a short palette, since the BMP reader checks the
        // table's size but not the pixels. Such a pixel becomes opaque black instead of reading
        // past the table.
        if (index >= bitmap.colours.size())
            return 0xFF000000u;
        const host::PaletteEntry& e = bitmap.colours[index];
        return 0xFF000000u | uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
    }
    }
}

// Fills the texture surface from the bitmap by the format's shifts and divisors; rows past the bitmap
// (a size rounded up for the device) stay 0.
bool convert_bitmap_pixels(const CardTexture& texture, host::Surface* surface,
                           const host::PixelFormat& format) {
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    if (surface->lock(nullptr, &desc, host::DDLOCK_WAIT) != host::DD_OK)
        return false;
    const TextureChannelShifts shifts = compute_channel_shifts(format);
    const TextureChannel &r = shifts.red, &g = shifts.green, &b = shifts.blue, &a = shifts.alpha;
    // The colour key stands in for alpha when the format has none. It is limited to the TGA kind
    // because it reads the source's alpha: the PPM reader stores alpha 0, so every pixel of such a
    // picture would be keyed out.
    const bool key = (texture.flags & CARD_ALPHA_KEY) != 0 && texture.source_kind == CARD_FROM_TGA &&
                     format.alpha_mask == 0;
    const bool white = (texture.flags & CARD_WHITE_TRANSPARENT) != 0;
    const bool black = (texture.flags & CARD_BLACK_TRANSPARENT) != 0;
    const CardBitmap& bitmap = texture.bitmap;
    auto* base = static_cast<uint8_t*>(desc.surface);
    // The surface can be larger than the bitmap after rounding up, so the copy covers only what
    // both have.
    const int32_t rows = std::min<int32_t>(bitmap.height, int32_t(desc.height));
    const int32_t columns = std::min<int32_t>(bitmap.width, int32_t(desc.width));
    const uint32_t colour_mask = format.red_mask | format.green_mask | format.blue_mask;
    for (int32_t y = 0; y < rows; ++y) {
        // Rows are stepped by the pitch the lock reported, which may be wider than the pixels in a
        // row.
        uint8_t* out = base + size_t(y) * size_t(desc.pitch);
        for (int32_t x = 0; x < columns; ++x) {
            bool has_alpha = false;
            const uint32_t p = source_pixel(bitmap, x, y, &has_alpha);
            const uint32_t alpha = p >> 24;
            // Each 8-bit channel is divided down to the range of its mask and shifted into place.
            // In a 5-6-5 format, red 200 gives 200 / 8 = 25, stored from bit 11 up.
            uint32_t value = (((p >> 16) & 0xFF) / r.divisor) << r.shift |
                             (((p >> 8) & 0xFF) / g.divisor) << g.shift | ((p & 0xFF) / b.divisor) << b.shift;
            // A source with no alpha byte gets the channel's full value. With a one-bit alpha the
            // divisor is 255, so a source alpha of 255 sets the bit and 254 leaves it clear.
            if (a.mask != 0)
                value |= (has_alpha ? alpha / a.divisor : 0xFF / a.divisor) << a.shift;
            if (key) {
                // Value 0 is what the surface's colour key hides. A visible pixel that was rounded
                // down to 0 is therefore raised to the lowest blue step: 0xC8040302 in 5-6-5 has
                // all three channels at 0 and is stored as 1, so it stays visible as near black.
                if (alpha <= 128)
                    value = 0;
                else if (value == 0)
                    value = 1u << b.shift;
            }
            // White or black keyed out: those pixels lose their alpha.
            if ((white || black) && a.mask != 0) {
                const uint32_t colour = value & colour_mask;
                // The test is made on the converted colour, so near misses are keyed as well: with
                // five bits a channel, 0xF8F8F8 becomes 31, 31, 31 and counts as white. White wins
                // when both flags are set. Pixels not keyed get full alpha, whatever alpha the
                // source had.
                const uint32_t keyed = white ? colour_mask : 0;
                value = colour == keyed ? colour : colour | format.alpha_mask;
            }
            // Written byte by byte, low byte first, so the result does not depend on the machine's
            // byte order or on alignment.
            if (format.bit_count == 16) {
                out[2 * x] = uint8_t(value);
                out[2 * x + 1] = uint8_t(value >> 8);
            } else {
                std::memcpy(out + 4 * x, &value, 4);
            }
        }
    }
    surface->unlock(nullptr);
    return true;
}

// The bitmap's pixels into the texture surface; with the alpha key the surface's black is its colour key.
void copy_bitmap_to_card_texture(const CardTexture& texture, host::Surface* surface,
                                 const host::PixelFormat& format) {
    if (convert_bitmap_pixels(texture, surface, format) && (texture.flags & CARD_ALPHA_KEY) != 0)
        surface->set_colour_key(host::DDCKEY_SRCBLT, 0);
}

// Makes the device surface anew from the stored bitmap. The old surface goes first, so a repeated
// restore does not pile up surfaces, and a texture whose restore fails before the surface is made
// is left with a null one.
uint32_t restore(CardTexture& texture) {
    release_surface(texture);
    host::Display* display = framework.frame.display;
    if (display == nullptr || texture.bitmap.width <= 0 || texture.bitmap.height <= 0)
        return CARD_FAIL;
    const host::Device3DDesc& caps = framework.frame.device_desc;
    uint32_t width = uint32_t(texture.bitmap.width), height = uint32_t(texture.bitmap.height);
    // Rounds up to what the device accepts: 100 by 60 becomes 128 by 64, and 128 by 128 when it
    // takes only squares. The bitmap is not stretched; it fills the top left corner.
    if (caps.texture_caps & host::D3DPTEXTURECAPS_POW2) {
        width = width <= 1 ? 1 : std::bit_ceil(width);
        height = height <= 1 ? 1 : std::bit_ceil(height);
    }
    if (caps.texture_caps & host::D3DPTEXTURECAPS_SQUAREONLY)
        width = height = std::max(width, height);
    // No palettised format is offered: palette bitmaps take the 16-bit fallback.
    bool use_alpha = (texture.flags & CARD_ALPHA_CHANNEL) != 0;
    // Keying out white or black works by clearing alpha, so a palette picture with either flag
    // needs a format that has alpha even if the alpha flag was not given.
    if (texture.bitmap.bits <= 8 && (texture.flags & (CARD_WHITE_TRANSPARENT | CARD_BLACK_TRANSPARENT)))
        use_alpha = true;
    // The wish for 32 bits holds only for true-colour bitmaps; the next test puts palette bitmaps
    // back to 16.
    uint32_t desired = (texture.flags & CARD_WANT_32_BITS) ? 32 : 16;
    if (texture.bitmap.bits <= 8)
        desired = 16;
    host::PixelFormat format;
    if (!choose_format(use_alpha, desired, &format))
        return CARD_FAIL;
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    desc.flags = host::DDSD_CAPS | host::DDSD_WIDTH | host::DDSD_HEIGHT | host::DDSD_PIXELFORMAT;
    desc.width = width;
    desc.height = height;
    desc.caps = host::DDSCAPS_TEXTURE;
    desc.pixel_format = format;
    if (display->create_surface(&desc, &texture.surface) != host::DD_OK) {
        // Makes sure a failed call leaves no pointer behind that a later release would use.
        texture.surface = nullptr;
        return CARD_FAIL;
    }
    copy_bitmap_to_card_texture(texture, texture.surface, format);
    return CARD_OK;
}

// Puts a texture at the head of the list, so the newest comes first. With a name already present
// the new picture is dropped and the call still reports success; to replace a texture, destroy the
// old one first.
uint32_t add(CardTexture texture) {
    if (find(texture.name.c_str()) != cards.list.end())
        return CARD_OK; // names are unique; the first stays
    cards.list.push_front(std::move(texture));
    return CARD_OK;
}

// Returns the part from the last dot on, dot included: "wall.old.bmp" gives ".bmp". No dot gives
// an empty string.
std::string extension_of(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool texture_file_exists(const std::string& path) {
    std::FILE* file = std::fopen(host::resolve_path(path).c_str(), "rb");
    if (file == nullptr)
        return false;
    return std::fclose(file) == 0;
}

std::string registry_samples_path() {
    host::RegistryKey key = 0;
    if (host::reg_open_key(host::HKEY_LOCAL_MACHINE, "Software\\Microsoft\\DirectX", host::KEY_READ, &key) !=
        0)
        return {};
    // The buffer starts zeroed and the query is told one byte less than it holds, so the last byte
    // stays 0 as a terminator. The strnlen below cuts off any terminator that the returned size
    // counts.
    char value[260] = {};
    uint32_t type = 0, size = sizeof value - 1;
    const int32_t result = host::reg_query_value(key, "DX6SDK Samples Path", &type, value, &size);
    host::reg_close_key(key);
    return result == 0 ? std::string(value, strnlen(value, size)) : std::string();
}

// Tries the name as given, then the folder in the environment variable, then two places under the
// registry's samples path, and takes the first that can be opened. The order decides which file
// wins when several exist. `path` is written only on success.
uint32_t search(const char* name, const char* variable, const std::string& subfolder, std::string* path) {
    if (name == nullptr || path == nullptr)
        return CARD_BAD_ARGUMENT;
    std::vector<std::string> candidates{name};
    if (const char* folder = std::getenv(variable))
        candidates.push_back(std::string(folder) + "\\" + name);
    const std::string samples = registry_samples_path();
    if (!samples.empty()) {
        candidates.push_back(samples + "\\D3DIM\\Media\\" + name);
        // `subfolder` must bring its own trailing backslash, or be empty; it plays no part when
        // the registry has no samples path.
        candidates.push_back(samples + "\\" + subfolder + name);
    }
    for (const std::string& candidate : candidates)
        if (texture_file_exists(candidate)) {
            *path = candidate;
            return CARD_OK;
        }
    return CARD_NOT_FOUND;
}

// `opened` tells a missing file from an empty one, as both give no bytes.
std::vector<uint8_t> read_whole(const char* path, bool* opened) {
    std::vector<uint8_t> bytes;
    std::FILE* file = std::fopen(host::resolve_path(path).c_str(), "rb");
    *opened = file != nullptr;
    if (file == nullptr)
        return bytes;
    uint8_t chunk[8192];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    return bytes;
}

using Decoder = uint32_t (*)(const uint8_t*, size_t, CardBitmap*);
// Shared by the three path loaders: reads the whole file, then hands the bytes to the decoder,
// whose result code is passed on unchanged.
uint32_t load_with(const char* path, CardBitmap* out, Decoder decode) {
    if (path == nullptr || out == nullptr)
        return CARD_BAD_ARGUMENT;
    bool opened = false;
    const std::vector<uint8_t> bytes = read_whole(path, &opened);
    if (!opened)
        return CARD_NOT_FOUND;
    return decode(bytes.data(), bytes.size(), out);
}

} // namespace

// Splits a mask into the shift and divisor that place an 8-bit value in it. For 0xF800 the shift
// is 11, the mask moved down is 31, the divisor is 255 / 31 = 8 and there are 5 bits; 255 / 8
// gives 31 again, so full brightness stays full. The divisor is kept at 1 or more, since it would
// come out 0 for a channel wider than eight bits.
TextureChannel texture_channel(uint32_t mask) {
    TextureChannel c;
    c.mask = mask;
    if (mask == 0)
        return c;
    c.shift = static_cast<uint32_t>(std::countr_zero(mask));
    c.divisor = std::max<uint32_t>(1, 255 / (mask >> c.shift));
    c.bits = static_cast<uint32_t>(std::popcount(mask));
    return c;
}

TextureChannelShifts texture_channel_shifts(const host::PixelFormat& format) {
    return {texture_channel(format.red_mask), texture_channel(format.green_mask),
            texture_channel(format.blue_mask), texture_channel(format.alpha_mask)};
}

CardBitmap make_card_bitmap(int32_t width, int32_t height, uint32_t bits) {
    CardBitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bits = bits;
    // Rows are padded to a multiple of 4 bytes, as in a BMP file: 3 pixels of 24 bits take 9 bytes
    // and get a stride of 12. The BMP reader relies on this to copy whole rows.
    bitmap.stride = int32_t((uint32_t(width) * bits / 8 + 3) & ~3u);
    bitmap.memory.assign(size_t(bitmap.stride) * size_t(height), 0);
    return bitmap;
}

// Takes pixels as 0xAARRGGBB with the top row first and copies them, so the caller keeps its own
// buffer. No surface is made until a restore.
uint32_t create_card_texture_from_image(const char* name, uint32_t stage, uint32_t flags,
                                        const uint32_t* pixels, int32_t width, int32_t height) {
    if (name == nullptr || pixels == nullptr || width <= 0 || height <= 0 || uint32_t(width) > TGA_MAX_SIDE ||
        uint32_t(height) > TGA_MAX_SIDE)
        return CARD_BAD_ARGUMENT;
    CardTexture texture;
    texture.name = name;
    texture.stage = stage;
    // Only the low eight bits of the flags are kept.
    texture.flags = uint8_t(flags);
    // Marked as a TGA so that the alpha key applies to these pixels too.
    texture.source_kind = CARD_FROM_TGA;
    texture.bitmap = make_card_bitmap(width, height, 32);
    // One copy serves for all rows because 32-bit rows need no padding.
    std::memcpy(texture.bitmap.memory.data(), pixels, size_t(width) * size_t(height) * 4);
    return add(std::move(texture));
}

// Finds, decodes and lists a picture file, choosing the reader by the extension without regard to
// case. A failed search or decode is reported as CARD_FAIL, so callers cannot tell a missing file
// from a bad one.
uint32_t create_card_texture_from_file(const char* name, uint32_t stage, uint32_t flags) {
    if (name == nullptr)
        return CARD_BAD_ARGUMENT;
    const std::string extension = extension_of(name);
    if (extension.empty())
        return CARD_FAIL;
    // The program has no bitmap resources, so the file search follows at once.
    std::string path;
    if (find_texture_file(name, &path) != CARD_OK)
        return CARD_FAIL;
    CardTexture texture;
    texture.name = name;
    texture.stage = stage;
    texture.flags = uint8_t(flags);
    uint32_t result;
    if (strcasecmp(extension.c_str(), ".bmp") == 0) {
        texture.source_kind = CARD_FROM_BMP;
        result = load_bmp_card_bitmap(path.c_str(), &texture.bitmap);
    } else if (strcasecmp(extension.c_str(), ".ppm") == 0) {
        texture.source_kind = CARD_FROM_PPM;
        result = load_ppm_card_bitmap(path.c_str(), &texture.bitmap);
    } else if (strcasecmp(extension.c_str(), ".tga") == 0) {
        texture.source_kind = CARD_FROM_TGA;
        result = load_tga_card_bitmap(path.c_str(), &texture.bitmap);
    } else {
        // Another extension keeps kind 0 and reads the ".tga" beside the file found: the path up to its
        // first '.'.
        texture.source_kind = CARD_FROM_BMP;
        // For "sky.pcx" this reads "sky.tga". Both files must exist: the first to be found by the
        // search, the second to be decoded.
        const std::string tga = path.substr(0, path.find('.')) + ".tga";
        result = load_tga_card_bitmap(tga.c_str(), &texture.bitmap);
    }
    if (result != CARD_OK)
        return CARD_FAIL;
    return add(std::move(texture));
}

uint32_t restore_card_texture(const char* name) {
    const auto found = find(name);
    if (found == cards.list.end())
        return CARD_NOT_FOUND;
    return restore(*found);
}

// A texture that cannot be restored does not stop the others and does not change the result; its
// surface is the place to look.
uint32_t restore_all_card_textures() {
    for (CardTexture& texture : cards.list)
        restore(texture);
    return CARD_OK;
}

uint32_t invalidate_card_texture(const char* name) {
    const auto found = find(name);
    if (found == cards.list.end())
        return CARD_NOT_FOUND;
    release_surface(*found);
    return CARD_OK;
}

// The bitmaps stay, so restore_all_card_textures can rebuild every surface afterwards.
void invalidate_all_card_textures() {
    for (CardTexture& texture : cards.list)
        release_surface(texture);
}

uint32_t destroy_card_texture(const char* name) {
    const auto found = find(name);
    if (found == cards.list.end())
        return CARD_NOT_FOUND;
    release_surface(*found);
    cards.list.erase(found);
    return CARD_OK;
}

// The pointer belongs to the list and is good until this texture is destroyed or the list is
// released; adding or removing others does not move it.
CardTexture* find_card_texture(const char* name) {
    const auto found = find(name);
    return found == cards.list.end() ? nullptr : &*found;
}

// Null for an unknown name and also for a texture not restored yet. The list keeps its hold on the
// surface, so fetch it again after a restore or an invalidate instead of storing it.
host::Surface* get_card_texture_surface(const char* name) {
    const CardTexture* texture = find_card_texture(name);
    return texture != nullptr ? texture->surface : nullptr;
}

// An unknown name gives the default BitmapInfo, so callers have to check the size. The row width
// in bytes includes the padding.
BitmapInfo get_card_texture_bitmap_info(const char* name) {
    BitmapInfo info;
    const CardTexture* texture = find_card_texture(name);
    if (texture == nullptr)
        return info;
    info.type = 0;
    info.width = texture->bitmap.width;
    info.height = texture->bitmap.height;
    info.width_bytes = texture->bitmap.stride;
    info.planes = 1;
    info.bits_per_pixel = uint16_t(texture->bitmap.bits);
    return info;
}

// Changes later searches only; textures already loaded are untouched. Null means no folder.
void set_card_texture_media_folder(const char* folder) {
    cards.media_folder = folder != nullptr ? folder : "";
}

// Additive blending adds the source to what is already drawn, so the device must support the
// factor one on both sides.
uint32_t confirm_additive_blend_device(const host::Device3DDesc& desc) {
    constexpr uint32_t BLEND_ONE = 0x2;
    return (desc.source_blend_caps & BLEND_ONE) && (desc.destination_blend_caps & BLEND_ONE) ? CARD_OK
                                                                                             : CARD_FAIL;
}

// Borrowed pointers in list order, newest first. The vector is a snapshot: it does not follow
// later additions, and a destroyed texture leaves its pointer dangling.
std::vector<const CardTexture*> card_texture_list() {
    std::vector<const CardTexture*> out;
    for (const CardTexture& texture : cards.list)
        out.push_back(&texture);
    return out;
}

// Surfaces are released before the clear, because the entries hold the pointers needed to do so.
void release_card_texture_list() {
    for (CardTexture& texture : cards.list)
        release_surface(texture);
    cards.list.clear();
}

uint32_t gl_load_texture_file(const char* name, uint32_t stage, uint32_t flags) {
    return create_card_texture_from_file(name, stage, flags);
}

uint32_t gl_create_texture(const char* name, uint32_t stage, uint32_t flags, const uint32_t* pixels,
                           int32_t width, int32_t height) {
    return create_card_texture_from_image(name, stage, flags, pixels, width, height);
}

// The stage given here is used, not the one stored with the texture. A null name, an unknown one
// or a texture without a surface clears the stage, and without a device nothing happens.
void gl_bind_texture(uint32_t stage, const char* name) {
    if (host::Device3D* device = framework.frame.device)
        device->set_texture(stage, name != nullptr ? get_card_texture_surface(name) : nullptr);
}

void restore_hw_textures() {
    restore_all_card_textures();
}

uint32_t gl_restore_texture(const char* name) {
    return restore_card_texture(name);
}

uint32_t gl_invalidate_texture(const char* name) {
    return invalidate_card_texture(name);
}

void gl_invalidate_textures() {
    invalidate_all_card_textures();
}

uint32_t gl_destroy_texture(const char* name) {
    return destroy_card_texture(name);
}

// Picture files.

void card_picture_exit(int code, const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
    if (base::FatalHook hook = base::fatal_hook())
        hook(base::FatalError(code, 0, "card picture", line));
    host::exit_process(code);
}

// Decodes raw (type 2) and run-length (type 10) pictures into rows in file order, 3 or 4 bytes a
// pixel. An oversized picture gives an empty result with width and height set, while another type
// or a run past the last pixel ends the process.
std::vector<uint8_t> read_tga_pixels(const uint8_t* data, size_t size, int32_t* width, int32_t* height,
                                     bool swap_red_blue, bool add_alpha) {
    // Bytes past the end read as 0.
    size_t at = 0;
    // The position moves on even past the end, so the later tests of `at` against `size` hold
    // however far the header or a skip went.
    const auto byte = [&]() -> uint8_t { return at < size ? data[at++] : (++at, 0); };
    const auto u16 = [&]() {
        // The low byte is read in a statement of its own, because the operands of | may be
        // evaluated in either order.
        const uint32_t low = byte();
        return low | uint32_t(byte()) << 8;
    };
    const uint32_t id_length = byte();
    byte(); // colour-map type
    const uint32_t type = byte();
    u16();
    const uint32_t map_length = u16();
    const uint32_t map_bits = byte();
    u16();
    u16();
    const uint32_t w = u16(), h = u16();
    const uint32_t depth = byte() == 24 ? 3 : 4;
    byte();
    if (type != 2 && type != 10)
        card_picture_exit(112, "Only type 2 or 10 supported\n");
    *width = int32_t(w);
    *height = int32_t(h);
    // Checked before anything is allocated: two 16-bit sides could otherwise ask for about 17 GB.
    if (w > TGA_MAX_SIDE || h > TGA_MAX_SIDE)
        return {};
    // Skips the identification text and the colour map, which these picture types do not need: 256
    // entries of 24 bits are 768 bytes.
    at += id_length + size_t(map_length) * (map_bits / 8);
    const uint32_t out_bytes = (depth == 3 && !add_alpha) ? 3 : 4;
    const size_t total = size_t(w) * h;
    std::vector<uint8_t> out(total * out_bytes);
    const auto write_pixel = [&](size_t n, const uint8_t p[4]) {
        uint8_t* o = out.data() + n * out_bytes;
        o[0] = swap_red_blue ? p[2] : p[0];
        o[1] = p[1];
        o[2] = swap_red_blue ? p[0] : p[2];
        if (depth == 4)
            o[3] = p[3];
        else if (add_alpha)
            o[3] = 0xFF;
    };
    const auto read_pixel = [&](uint8_t p[4]) {
        for (uint32_t k = 0; k < depth; ++k)
            p[k] = byte();
    };
    // Once the file is spent every pixel left is the zero pixel, whatever the packets would say: a short file
    // declaring a large picture finishes at once rather than pixel by pixel.
    const auto fill_rest = [&](size_t n) {
        const uint8_t zero[4] = {};
        if (depth == 3 && add_alpha)
            for (; n < total; ++n)
                write_pixel(n, zero);
    };
    uint8_t p[4] = {};
    if (type == 2) {
        for (size_t n = 0; n < total; ++n) {
            if (at >= size) {
                fill_rest(n);
                break;
            }
            read_pixel(p);
            write_pixel(n, p);
        }
        return out;
    }
    size_t n = 0;
    while (n < total) {
        if (at >= size) {
            fill_rest(n);
            break;
        }
        // A packet starts with a count byte. Below 128, that many plus one separate pixels follow:
        // 3 means 4 pixels. From 128 up, one pixel is repeated the count less 127 times: 131 means
        // 4 copies. Packets may run on from one row into the next.
        const uint8_t c = byte();
        if (c < 128) {
            const size_t count = size_t(c) + 1;
            for (size_t k = 0; k < count; ++k) {
                if (n >= total)
                    card_picture_exit(depth == 3 ? 113 : 116, "RLE overflow\n");
                read_pixel(p);
                write_pixel(n++, p);
            }
        } else {
            const size_t count = size_t(c) - 127;
            read_pixel(p);
            for (size_t k = 0; k < count; ++k) {
                if (n >= total)
                    card_picture_exit(depth == 3 ? 115 : 117, "RLE overflow\n");
                write_pixel(n++, p);
            }
        }
    }
    return out;
}

uint32_t decode_tga_card_bitmap(const uint8_t* data, size_t size, CardBitmap* out) {
    int32_t width = 0, height = 0;
    // Kept as B, G, R, A: the byte order the texture conversion reads.
    const std::vector<uint8_t> pixels = read_tga_pixels(data, size, &width, &height, false, true);
    if (pixels.empty() || width <= 0 || height <= 0)
        return CARD_FAIL;
    CardBitmap bitmap = make_card_bitmap(width, height, 32);
    // The first row in the data goes to the last row of the bitmap, because the picture is taken
    // as stored bottom row first and bitmaps here keep the top row first.
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(bitmap.memory.data() + size_t(height - 1 - r) * size_t(bitmap.stride),
                    pixels.data() + size_t(r) * size_t(width) * 4, size_t(width) * 4);
    *out = std::move(bitmap);
    return CARD_OK;
}

namespace {

// The next header character at `at`; a comment runs to the end of its line and reads as the character
// that ends it. -1 at the end of the data.
int read_ppm_char_from_memory(const uint8_t* data, size_t size, size_t& at) {
    if (at >= size)
        return -1;
    int c = data[at++];
    if (c == '#') {
        while (at < size && data[at] != '\n' && data[at] != '\r')
            ++at;
        c = at < size ? data[at++] : -1;
    }
    return c;
}

// The next decimal number of the header, capped at the largest i32; false when the data ends first.
bool read_ppm_number_from_memory(const uint8_t* data, size_t size, size_t& at, int32_t* out) {
    int c;
    do
        c = read_ppm_char_from_memory(data, size, at);
    while (c >= 0 && (c < '0' || c > '9'));
    if (c < 0)
        return false;
    int64_t value = 0;
    while (c >= '0' && c <= '9') {
        // The cap is applied at every digit, so a long run of digits can never overflow the 64-bit
        // value.
        value = std::min<int64_t>(value * 10 + (c - '0'), 0x7FFFFFFF);
        // The next byte is looked at but not taken. In "640 480" the position stays on the space
        // after 640, and after the last number this lets the header reader skip exactly one byte.
        if (at >= size || data[at] < '0' || data[at] > '9')
            break;
        c = data[at++];
    }
    *out = int32_t(value);
    return true;
}

} // namespace

// Returns 1 on success and 0 otherwise; on 0 some of the outputs may already be written.
// `data_start` can lie past the end when no pixels follow, so the caller has to compare it with
// the size.
int read_ppm_header_from_memory(const uint8_t* data, size_t size, int32_t* width, int32_t* height,
                                int32_t* maximum, size_t* data_start) {
    if (size < 2 || data[0] != 'P' || data[1] != '6')
        return 0;
    size_t at = 2;
    if (!read_ppm_number_from_memory(data, size, at, width) ||
        !read_ppm_number_from_memory(data, size, at, height) ||
        !read_ppm_number_from_memory(data, size, at, maximum))
        return 0;
    // Exactly one blank byte ends the header; the next byte is the first pixel's, whatever its value.
    *data_start = at + 1;
    return 1;
}

uint32_t load_ppm_from_memory(const uint8_t* data, size_t size, CardBitmap* out) {
    int32_t width = 0, height = 0, maximum = 0;
    size_t at = 0;
    if (read_ppm_header_from_memory(data, size, &width, &height, &maximum, &at) == 0)
        return CARD_FAIL;
    if (width <= 0 || height <= 0 || uint32_t(width) > TGA_MAX_SIDE || uint32_t(height) > TGA_MAX_SIDE)
        return CARD_FAIL;
    // Above 255 every sample takes two bytes, which this reader would take as two samples.
    if (maximum > 255)
        return CARD_FAIL;
    CardBitmap bitmap = make_card_bitmap(width, height, 32);
    // Past the file's end the pixels stay as made, 0.
    for (int32_t y = 0; y < height && at < size; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* o = bitmap.memory.data() + size_t(y) * size_t(bitmap.stride) + 4 * size_t(x);
            uint8_t rgb[3];
            // The end is tested for each sample, so a file cut inside a pixel keeps the samples it
            // has and fills the rest with 0.
            for (uint8_t& v : rgb)
                v = at < size ? data[at++] : 0;
            // The file's red, green, blue is turned round to the blue-first order that
            // source_pixel reads.
            o[0] = rgb[2], o[1] = rgb[1], o[2] = rgb[0], o[3] = 0;
        }
    *out = std::move(bitmap);
    return CARD_OK;
}

// Takes uncompressed pictures of 8, 24 or 32 bits. All sizes are checked against the data before
// use, and `out` is written only once everything has been read.
uint32_t decode_bmp_card_bitmap(const uint8_t* data, size_t size, CardBitmap* out) {
    const auto u16 = [&](size_t at) { return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8; };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    // 54 bytes are the 14-byte file header and the 40-byte information header, so every fixed
    // field read below lies inside the data.
    if (size < 54 || data[0] != 'B' || data[1] != 'M')
        return CARD_NOT_FOUND;
    const uint32_t offset = u32(10), header = u32(14);
    const int32_t width = int32_t(u32(18));
    const int32_t raw_height = int32_t(u32(22));
    const uint32_t bits = u16(28), compression = u32(30);
    // The lowest 32-bit height is refused because negating it below would overflow.
    if (header < 40 || compression != 0 || (bits != 8 && bits != 24 && bits != 32) || width <= 0 ||
        raw_height == 0 || raw_height == INT32_MIN)
        return CARD_NOT_FOUND;
    // A positive height means the bottom row is stored first, a negative one the top row.
    const bool bottom_up = raw_height > 0;
    const int32_t height = bottom_up ? raw_height : -raw_height;
    if (uint32_t(width) > TGA_MAX_SIDE || uint32_t(height) > TGA_MAX_SIDE)
        return CARD_NOT_FOUND;
    CardBitmap bitmap = make_card_bitmap(width, height, bits);
    if (bits == 8) {
        uint32_t used = u32(46);
        // A colour count of 0 stands for the full 256, and larger counts are cut to that.
        used = used == 0 || used > 256 ? 256 : used;
        const size_t table = 14 + size_t(header);
        // Dividing the bytes left, instead of multiplying the count, keeps the comparison free of
        // overflow; the row check further down does the same.
        if (table > size || (size - table) / 4 < used)
            return CARD_NOT_FOUND;
        for (uint32_t i = 0; i < used; ++i) {
            const uint8_t* e = data + table + 4 * i;
            // The table holds blue, green, red and a spare byte, turned round here for the palette
            // entry.
            bitmap.colours.push_back(host::PaletteEntry{e[2], e[1], e[0], 0});
        }
    }
    // Rows padded to 4 bytes; the texture's top row first.
    const size_t stride = size_t(bitmap.stride);
    if (offset > size || (size - offset) / stride < size_t(height))
        return CARD_NOT_FOUND;
    for (int32_t r = 0; r < height; ++r) {
        const int32_t stored = bottom_up ? height - 1 - r : r;
        std::memcpy(bitmap.memory.data() + size_t(r) * stride, data + offset + size_t(stored) * stride,
                    stride);
    }
    *out = std::move(bitmap);
    return CARD_OK;
}

uint32_t load_tga_card_bitmap(const char* path, CardBitmap* out) {
    return load_with(path, out, decode_tga_card_bitmap);
}

uint32_t load_ppm_card_bitmap(const char* path, CardBitmap* out) {
    return load_with(path, out, load_ppm_from_memory);
}

uint32_t load_bmp_card_bitmap(const char* path, CardBitmap* out) {
    return load_with(path, out, decode_bmp_card_bitmap);
}

// Uses the media folder set by set_card_texture_media_folder; find_media_file takes its subfolder
// from the caller and looks at another environment variable.
uint32_t find_texture_file(const char* name, std::string* path) {
    return search(name, "USR1", cards.media_folder, path);
}

uint32_t find_media_file(const char* name, const char* subfolder, std::string* path) {
    return search(name, "D3DPATH", subfolder != nullptr ? subfolder : "", path);
}

// Alpha is dropped. The header ends in a single newline, the one byte that
// read_ppm_header_from_memory skips before the first pixel.
std::vector<uint8_t> encode_ppm(const uint32_t* argb, int32_t width, int32_t height) {
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        out.push_back(uint8_t(argb[i] >> 16));
        out.push_back(uint8_t(argb[i] >> 8));
        out.push_back(uint8_t(argb[i]));
    }
    return out;
}

// Writes a bottom-up BMP that decode_bmp_card_bitmap reads back. `bits` must be 24 or 32: each
// pixel gets at least three bytes and no colour table is written.
std::vector<uint8_t> encode_card_bmp(const uint32_t* argb, int32_t width, int32_t height, uint32_t bits) {
    // Five pixels of 24 bits take 15 bytes and so a stride of 16. The buffer starts zeroed, which
    // covers the padding and the header fields not set below, among them the compression field
    // that must be 0.
    const uint32_t stride = (uint32_t(width) * bits / 8 + 3) & ~3u;
    const uint32_t data_size = stride * uint32_t(height);
    std::vector<uint8_t> out(54 + data_size, 0);
    const auto put16 = [&](size_t at, uint32_t v) {
        out[at] = uint8_t(v);
        out[at + 1] = uint8_t(v >> 8);
    };
    const auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    out[0] = 'B', out[1] = 'M';
    put32(2, uint32_t(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    put16(26, 1);
    put16(28, bits);
    put32(34, data_size);
    for (int32_t y = 0; y < height; ++y) {
        // The height is stored as positive, so the top row has to go last.
        uint8_t* row = out.data() + 54 + size_t(height - 1 - y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = argb[size_t(y) * size_t(width) + size_t(x)];
            uint8_t* o = row + size_t(x) * (bits / 8);
            o[0] = uint8_t(p), o[1] = uint8_t(p >> 8), o[2] = uint8_t(p >> 16);
            if (bits == 32)
                o[3] = uint8_t(p >> 24);
        }
    }
    return out;
}

} // namespace orb::hwdisplay
