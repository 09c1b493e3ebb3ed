// A TGA picture as a top-down buffer of 32-bit pixels 0xAARRGGBB (bytes B, G, R, A in memory): read from
// uncompressed or run-length true-colour files of 24 or 32 bits, converted to 32-, 24- and 16-bit layouts,
// written back uncompressed, and the searches and crops texture building needs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orb::hwdisplay {

inline constexpr uint32_t TGA_HEADER_SIZE = 18;
// Larger pictures are refused as bad files, so a corrupt header never asks for gigabytes.
inline constexpr uint32_t TGA_MAX_SIDE = 4096;

class TgaImage {
public:
    TgaImage() = default;
    // Reads the file; loaded() tells whether it gave a picture.
    explicit TgaImage(std::FILE* file) { loaded_ok = load(file); }
    bool loaded() const { return loaded_ok; }

    // False for an unsupported header, an absurd size or a file that ends before its pixels.
    bool load(std::FILE* file);
    bool load(const uint8_t* data, size_t size);
    // Formats 32, 24, 16, 15, 555, 1555, 565; empty for another.
    std::vector<uint8_t> get_pixels(uint32_t format) const;
    bool save(std::FILE* file, uint32_t format) const;
    std::vector<uint8_t> save(uint32_t format) const;
    bool find_sub_image(const TgaImage& other, int32_t* x, int32_t* y) const;
    bool copy_rect_from(int32_t dx, int32_t dy, const TgaImage& source, int32_t x0, int32_t y0, int32_t x1,
                        int32_t y1);
    bool crop(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    bool find_opaque_bounds(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const;

    uint32_t& pixel(int32_t x, int32_t y) { return pixels[size_t(y) * uint32_t(width) + uint32_t(x)]; }
    uint32_t pixel(int32_t x, int32_t y) const { return pixels[size_t(y) * uint32_t(width) + uint32_t(x)]; }

    uint32_t id_length = 0, colour_map_type = 0, image_type = 0, colour_map_first = 0, colour_map_length = 0,
             colour_map_entry_size = 0;
    int32_t x_origin = 0, y_origin = 0, width = 0, height = 0;
    uint32_t bits_per_pixel = 0, descriptor = 0;
    std::string id;
    std::vector<uint32_t> pixels; // row 0 at the top

private:
    bool loaded_ok = false;
};

} // namespace orb::hwdisplay
