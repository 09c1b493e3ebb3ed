/*
 * Decodes TGA bytes into one top-down array of 32-bit pixels and encodes that array again. Both
 * loaders end in the one that works on memory, which checks the header, decodes into a separate
 * buffer and adopts it only when complete. The conversions, searches, copies and crops then work
 * on that array through pixel(), which does no bounds check, so each method settles its ranges
 * first. After a failed load the size fields may be set while the pixels are empty, so loaded()
 * has to be asked before pixels are used.
 */
#include "hwdisplay/tga_image.h"

#include <algorithm>
#include <cstring>

namespace orb::hwdisplay {
namespace {

// Takes the channels in the order the file stores them.
uint32_t rgb(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// Narrows by dropping low bits, without rounding. In 565, 0xFFFF8040 becomes 31, 32 and 8, packed
// as 0xFC08.
uint16_t to_16(uint32_t p, uint32_t format) {
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (format == 565)
        return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    // Formats 15 and 555 set the top bit whatever the alpha; 16 and 1555 set it for an alpha other
    // than zero. In 1555, 0x80FF0000 gives 0xFC00 and 0x00FF0000 gives 0x7C00.
    const uint32_t top = (format == 15 || format == 555) ? 1 : ((p >> 24) != 0 ? 1 : 0);
    return uint16_t(top << 15 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

bool known_format(uint32_t format) {
    switch (format) {
    case 32:
    case 24:
    case 16:
    case 15:
    case 555:
    case 1555:
    case 565:
        return true;
    default:
        return false;
    }
}

} // namespace

// Reads from the stream's current position to its end and leaves closing it to the caller. A read
// error looks like the end of the file, and the decoder then judges the bytes that did arrive.
bool TgaImage::load(std::FILE* file) {
    if (file == nullptr)
        return loaded_ok = false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    return load(bytes.data(), bytes.size());
}

bool TgaImage::load(const uint8_t* data, size_t size) {
    // The old picture is dropped before anything is checked, so a failed load never leaves earlier
    // pixels behind.
    loaded_ok = false;
    id.clear();
    pixels.clear();
    if (size < TGA_HEADER_SIZE)
        return false;
    // Header words are stored low byte first: 0x80, 0x02 is 640.
    const auto u16 = [&](size_t at) { return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8; };
    id_length = data[0];
    colour_map_type = data[1];
    image_type = data[2];
    colour_map_first = u16(3);
    colour_map_length = u16(5);
    colour_map_entry_size = data[7];
    x_origin = int32_t(u16(8));
    y_origin = int32_t(u16(10));
    width = int32_t(u16(12));
    height = int32_t(u16(14));
    bits_per_pixel = data[16];
    descriptor = data[17];
    // Image type 2 is plain true colour and 10 is its run-length form.
    if ((bits_per_pixel != 24 && bits_per_pixel != 32) || (image_type != 2 && image_type != 10))
        return false;
    // Checked before the buffer is sized, which limits it to 4096 x 4096 pixels, or 64 MiB.
    if (width == 0 || height == 0 || uint32_t(width) > TGA_MAX_SIDE || uint32_t(height) > TGA_MAX_SIDE)
        return false;
    size_t at = TGA_HEADER_SIZE;
    // The position never passes the size, so the subtraction here and in the later checks cannot
    // wrap.
    if (size - at < id_length)
        return false;
    id.assign(reinterpret_cast<const char*>(data + at), id_length);
    at += id_length;
    const uint32_t depth = bits_per_pixel / 8;
    const auto read_pixel = [&](size_t from) {
        const uint8_t* p = data + from;
        // 24-bit pixels are opaque whether stored plain or run-length.
        return depth == 4 ? rgb(p[0], p[1], p[2], p[3]) : rgb(p[0], p[1], p[2], 0xFF);
    };
    const size_t total = size_t(width) * size_t(height);
    // Decoding goes here first, so data that ends early leaves the pixels empty, not half filled.
    std::vector<uint32_t> out(total);
    // Rows come bottom row first; `n` counts pixels in file order.
    const auto place = [&](size_t n, uint32_t value) {
        // In a 4 x 3 picture, file pixel 5 is the second of the second row from the bottom: row 3
        // - 1 - 1 = 1, column 1.
        const size_t row = size_t(height) - 1 - n / size_t(width);
        out[row * size_t(width) + n % size_t(width)] = value;
    };
    size_t n = 0;
    if (image_type == 2) {
        // One check covers the whole plain picture, so the loop needs none. Bytes after the last
        // pixel are ignored.
        if ((size - at) / depth < total)
            return false;
        for (; n < total; ++n, at += depth)
            place(n, read_pixel(at));
    } else {
        while (n < total) {
            if (at >= size)
                return false;
            const uint8_t header = data[at++];
            // The low seven bits hold the count less one: 0x83 repeats one pixel four times, 0x03
            // is followed by four separate pixels. Since pixels are counted through the whole
            // file, a packet may run over the end of a row.
            const size_t count = size_t(header & 0x7F) + 1;
            if (header & 0x80) {
                if (size - at < depth)
                    return false;
                const uint32_t value = read_pixel(at);
                at += depth;
                // A run past the last pixel stops at the buffer's end.
                for (size_t k = 0; k < count && n < total; ++k)
                    place(n++, value);
            } else {
                for (size_t k = 0; k < count && n < total; ++k, at += depth) {
                    // Tested per pixel, because a packet that goes past the picture needs only the
                    // pixels that still fit.
                    if (size - at < depth)
                        return false;
                    place(n++, read_pixel(at));
                }
            }
        }
    }
    pixels = std::move(out);
    return loaded_ok = true;
}

// Rows come out top first, with no padding between them. The byte order depends on the format:
// 0x80112233 gives 33 22 11 80 in 32 bits but 11 22 33 in 24, and 16-bit values go high byte
// first. save() orders its 24- and 16-bit pixels the other way round.
std::vector<uint8_t> TgaImage::get_pixels(uint32_t format) const {
    std::vector<uint8_t> out;
    if (!known_format(format))
        return out;
    const uint32_t bytes = format == 32 ? 4 : format == 24 ? 3 : 2;
    out.reserve(pixels.size() * bytes);
    for (const uint32_t p : pixels) {
        if (format == 32) {
            for (int k = 0; k < 4; ++k)
                out.push_back(uint8_t(p >> (8 * k)));
        } else if (format == 24) {
            out.push_back(uint8_t(p >> 16));
            out.push_back(uint8_t(p >> 8));
            out.push_back(uint8_t(p));
        } else {
            const uint16_t v = to_16(p, format);
            out.push_back(uint8_t(v >> 8));
            out.push_back(uint8_t(v));
        }
    }
    return out;
}

// 565 is refused along with unknown formats, because 16-bit TGA pixels are laid out as 1-5-5-5.
// The 16-bit files written here cannot be read back by load(), which takes only 24 and 32 bits.
std::vector<uint8_t> TgaImage::save(uint32_t format) const {
    std::vector<uint8_t> out;
    if (format == 565 || !known_format(format))
        return out;
    const uint32_t bytes = format == 32 ? 4 : format == 24 ? 3 : 2;
    // The id is written with a closing zero, and its length must fit one header byte: a
    // 300-character id is cut to 254 characters plus the zero.
    const uint32_t id_bytes = id.empty() ? 0 : uint32_t(std::min<size_t>(id.size() + 1, 255));
    out.reserve(TGA_HEADER_SIZE + id_bytes + pixels.size() * bytes);
    // The 18 header bytes in file order. The cast keeps the low byte, so a width of 640 is written
    // as 0x80, 0x02. Both origins are written as zero.
    for (const uint32_t field :
         {id_bytes, 0u, 2u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, uint32_t(width), uint32_t(width) >> 8,
          uint32_t(height), uint32_t(height) >> 8, 8 * bytes, 0u})
        out.push_back(uint8_t(field));
    if (id_bytes > 0) {
        for (uint32_t k = 0; k + 1 < id_bytes; ++k)
            out.push_back(uint8_t(id[k]));
        out.push_back(0);
    }
    // Bottom row first, the order load() turns back.
    for (int32_t y = height - 1; y >= 0; --y)
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = pixel(x, y);
            if (bytes == 4) {
                for (int k = 0; k < 4; ++k)
                    out.push_back(uint8_t(p >> (8 * k)));
            } else if (bytes == 3) {
                for (int k = 0; k < 3; ++k)
                    out.push_back(uint8_t(p >> (8 * k)));
            } else {
                const uint16_t v = to_16(p, format);
                out.push_back(uint8_t(v));
                out.push_back(uint8_t(v >> 8));
            }
        }
    return out;
}

// An unsupported format writes nothing to the file, and a short write counts as failure. The file
// stays open.
bool TgaImage::save(std::FILE* file, uint32_t format) const {
    const std::vector<uint8_t> bytes = save(format);
    return file != nullptr && !bytes.empty() &&
           std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// Tries positions column by column, so the leftmost match wins and, within a column, the topmost.
// Pixels must be equal in all 32 bits, alpha included. The outputs are set only on success.
bool TgaImage::find_sub_image(const TgaImage& other, int32_t* out_x, int32_t* out_y) const {
    if (other.width > width || other.height > height || other.width <= 0 || other.height <= 0)
        return false;
    for (int32_t x = 0; x <= width - other.width; ++x)
        for (int32_t y = 0; y <= height - other.height; ++y) {
            bool same = true;
            for (int32_t j = 0; j < other.height && same; ++j)
                for (int32_t i = 0; i < other.width && same; ++i)
                    same = pixel(x + i, y + j) == other.pixel(i, j);
            if (same) {
                *out_x = x;
                *out_y = y;
                return true;
            }
        }
    return false;
}

bool TgaImage::copy_rect_from(int32_t dx, int32_t dy, const TgaImage& source, int32_t x0, int32_t y0,
                              int32_t x1, int32_t y1) {
    // Both corners are included, and the copy is done whole or not at all. Columns 10 to 19 copied
    // to dx = 5 end at 5 - 10 + 19 = 14, so the target must be at least 15 wide.
    if (dx < 0 || dy < 0 || x0 < 0 || y0 < 0 || x1 >= source.width || y1 >= source.height ||
        dx - x0 + x1 >= width || dy - y0 + y1 >= height || x0 > x1 || y0 > y1)
        return false;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
            pixel(dx + x - x0, dy + y - y0) = source.pixel(x, y);
    return true;
}

bool TgaImage::crop(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // The corners are included and clipped to the picture: with a width of 640, an x1 of 700
    // becomes 639. A rectangle wholly outside changes nothing.
    const int32_t cx0 = std::max(x0, 0), cy0 = std::max(y0, 0);
    const int32_t cx1 = std::min(x1, width - 1), cy1 = std::min(y1, height - 1);
    if (cx0 > cx1 || cy0 > cy1)
        return false;
    const int32_t w = cx1 - cx0 + 1, h = cy1 - cy0 + 1;
    // pixel() finds rows by the current width, so the copy is finished before the pixels and sizes
    // are replaced.
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            out[size_t(y) * size_t(w) + size_t(x)] = pixel(cx0 + x, cy0 + y);
    pixels = std::move(out);
    x_origin += x0;
    y_origin += y0;
    width = w;
    height = h;
    return true;
}

// Any alpha other than zero counts as opaque, and the bounds include their last column and row.
bool TgaImage::find_opaque_bounds(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const {
    const auto opaque = [&](int32_t x, int32_t y) { return (pixel(x, y) >> 24) != 0; };
    const auto column_has = [&](int32_t x) {
        for (int32_t y = 0; y < height; ++y)
            if (opaque(x, y))
                return true;
        return false;
    };
    int32_t l = 0;
    while (l < width && !column_has(l))
        ++l;
    // A wholly transparent or empty picture ends here with the outputs untouched.
    if (l == width)
        return false;
    int32_t r = width - 1;
    // Stops at l at the latest, which is known to hold an opaque pixel.
    while (r > l && !column_has(r))
        --r;
    const auto row_has = [&](int32_t y) {
        // Columns outside l to r are already known to be transparent, so rows are searched only
        // between them.
        for (int32_t x = l; x <= r; ++x)
            if (opaque(x, y))
                return true;
        return false;
    };
    int32_t t = 0;
    while (t < height && !row_has(t))
        ++t;
    int32_t b = height - 1;
    while (b > t && !row_has(b))
        --b;
    *left = l, *right = r, *top = t, *bottom = b;
    return true;
}

} // namespace orb::hwdisplay
