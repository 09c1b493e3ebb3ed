// Textures on the 3D card, kept by name (case ignored): each holds its picture as a bitmap that survives
// lost surfaces, and the texture surface made from it for the current device in a format the device
// offers. Also the bitmap readers of picture files (TGA, PPM and BMP) and the search for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/device_list.h"
#include "host/display.h"

namespace orb::hwdisplay {

inline constexpr uint32_t CARD_OK = 0;
inline constexpr uint32_t CARD_FAIL = 0x80004005;
inline constexpr uint32_t CARD_OUT_OF_MEMORY = 0x8007000E;
inline constexpr uint32_t CARD_BAD_ARGUMENT = 0x80070057;
inline constexpr uint32_t CARD_NOT_FOUND = 0x887600FF;

// Creation flags.
inline constexpr uint32_t CARD_WHITE_TRANSPARENT = 1;
inline constexpr uint32_t CARD_BLACK_TRANSPARENT = 2;
inline constexpr uint32_t CARD_WANT_32_BITS = 4;
inline constexpr uint32_t CARD_ALPHA_CHANNEL = 8;
inline constexpr uint32_t CARD_ALPHA_KEY = 16;

// Source kinds.
inline constexpr uint16_t CARD_FROM_BMP = 0;
inline constexpr uint16_t CARD_FROM_PPM = 1;
inline constexpr uint16_t CARD_FROM_TGA = 2;

// How an 8-bit component goes into a field of a texture format: divided by `divisor` (255 over the field's
// largest value) and shifted up by `shift` (the mask's trailing zero bits); `bits` counts the mask's ones.
// A channel without a mask has shift 0 and divisor 1.
struct TextureChannel {
    uint32_t shift = 0;
    uint32_t divisor = 1;
    uint32_t mask = 0;
    uint32_t bits = 0;
};
struct TextureChannelShifts {
    TextureChannel red, green, blue, alpha;
};
TextureChannel texture_channel(uint32_t mask);
TextureChannelShifts texture_channel_shifts(const host::PixelFormat& format);

// A bitmap of 8, 24 or 32 bits a pixel. Memory row 0 becomes the texture's top row; rows are `stride`
// bytes apart (a multiple of 4). 8-bit bitmaps carry a colour table.
struct CardBitmap {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bits = 32;
    int32_t stride = 0;
    std::vector<uint8_t> memory;
    std::vector<host::PaletteEntry> colours;
};
CardBitmap make_card_bitmap(int32_t width, int32_t height, uint32_t bits);

// The 24-byte description of a bitmap; type -1 when there is none.
struct BitmapInfo {
    int32_t type = -1;
    int32_t width = 0;
    int32_t height = 0;
    int32_t width_bytes = 0;
    uint16_t planes = 0;
    uint16_t bits_per_pixel = 0;
};

struct CardTexture {
    CardBitmap bitmap;
    host::Surface* surface = nullptr;
    uint32_t stage = 0;
    std::string name;
    uint8_t flags = 0;
    uint16_t source_kind = CARD_FROM_BMP;
};

uint32_t create_card_texture_from_file(const char* name, uint32_t stage, uint32_t flags);
// `pixels`: width x height words 0xAARRGGBB, row 0 at the top.
uint32_t create_card_texture_from_image(const char* name, uint32_t stage, uint32_t flags,
                                        const uint32_t* pixels, int32_t width, int32_t height);
// On the hardware display's device; without one the texture stays invalidated.
uint32_t restore_card_texture(const char* name);
uint32_t restore_all_card_textures();
uint32_t invalidate_card_texture(const char* name);
void invalidate_all_card_textures();
uint32_t destroy_card_texture(const char* name);
CardTexture* find_card_texture(const char* name);
host::Surface* get_card_texture_surface(const char* name);
BitmapInfo get_card_texture_bitmap_info(const char* name);
void set_card_texture_media_folder(const char* folder);
// A device filter: CARD_OK for a device that blends with factor one at both ends, else CARD_FAIL.
uint32_t confirm_additive_blend_device(const host::Device3DDesc& desc);
// The containers in list order (the head first).
std::vector<const CardTexture*> card_texture_list();
void release_card_texture_list();

// The GL-style layer's texture calls, on the current device.
uint32_t gl_load_texture_file(const char* name, uint32_t stage, uint32_t flags);
uint32_t gl_create_texture(const char* name, uint32_t stage, uint32_t flags, const uint32_t* pixels,
                           int32_t width, int32_t height);
// A null or unknown name leaves the stage without a texture.
void gl_bind_texture(uint32_t stage, const char* name);
void restore_hw_textures();
uint32_t gl_restore_texture(const char* name);
uint32_t gl_invalidate_texture(const char* name);
void gl_invalidate_textures();
uint32_t gl_destroy_texture(const char* name);

// Picture files. A bad TGA ends the program through one exit routine with codes 112 to 117 (under test
// the fatal hook sees it first and may throw).
[[noreturn]] void card_picture_exit(int code, const char* line);
// TGA pixels, 4 bytes a pixel (B, G, R, A; `swap` gives R, G, B, A); 3 bytes a pixel without alpha. Bytes
// past the end of the data read as 0. Empty when the picture is larger than the reader takes.
std::vector<uint8_t> read_tga_pixels(const uint8_t* data, size_t size, int32_t* width, int32_t* height,
                                     bool swap_red_blue, bool add_alpha);
uint32_t decode_tga_card_bitmap(const uint8_t* data, size_t size, CardBitmap* out);
uint32_t load_ppm_from_memory(const uint8_t* data, size_t size, CardBitmap* out);
uint32_t decode_bmp_card_bitmap(const uint8_t* data, size_t size, CardBitmap* out);
uint32_t load_tga_card_bitmap(const char* path, CardBitmap* out);
uint32_t load_ppm_card_bitmap(const char* path, CardBitmap* out);
uint32_t load_bmp_card_bitmap(const char* path, CardBitmap* out);
// 1 with the sizes when the data starts with a "P6" header; `*data_start` is the first pixel byte.
int read_ppm_header_from_memory(const uint8_t* data, size_t size, int32_t* width, int32_t* height,
                                int32_t* maximum, size_t* data_start);
// The first of: the name, under $USR1, under the registry's samples folder (its D3DIM\Media and the media
// folder); CARD_OK with the path, else CARD_NOT_FOUND.
uint32_t find_texture_file(const char* name, std::string* path);
// The same search with $D3DPATH and a given sub-folder.
uint32_t find_media_file(const char* name, const char* subfolder, std::string* path);

// Writers of small PPM and BMP pictures (tests and fuzz seeds): `argb` row 0 at the top.
std::vector<uint8_t> encode_ppm(const uint32_t* argb, int32_t width, int32_t height);
std::vector<uint8_t> encode_card_bmp(const uint32_t* argb, int32_t width, int32_t height, uint32_t bits);

} // namespace orb::hwdisplay
