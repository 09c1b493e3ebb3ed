/*
 * Reads, measures and builds sprites that store a mask byte per eight pixels followed by just the
 * opaque pixels. Since groups vary in length, nothing can be indexed directly: packed_sprite_size
 * and packed_sprite_pixel both walk from the header, stepping over each group by the set bits of
 * its mask. The encoder writes that same layout, choosing the header form first because it decides
 * where the rows start. The four get_sprite accessors stand apart, reading a different record when
 * the hardware sprite switch is on.
 */
#include "gfx2d/packed_sprite.h"

#include "base/program.h"

namespace orb::gfx2d {
namespace {

// Joins two bytes low byte first, so it works at odd addresses such as sprite + 1 and doesn't
// depend on the machine's byte order.
uint16_t read_u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
int16_t read_s16(const uint8_t* p) {
    return static_cast<int16_t>(read_u16(p));
}

// A negative value is stored in two's complement, so an offset of -2 becomes FE FF and read_s16
// gives -2 back.
void write_u16(uint8_t* p, int32_t value) {
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// Fields of the hardware frame record the accessors read.
constexpr int HW_FRAME_WIDTH = 17;
constexpr int HW_FRAME_HEIGHT = 19;
constexpr int HW_FRAME_X_OFFSET = 21;
constexpr int HW_FRAME_Y_OFFSET = 23;

bool hardware_sprites() {
    return base::switches.hardware_sprite_mode != 0;
}

} // namespace

PackedSpriteHeader read_packed_header(const uint8_t* sprite) {
    PackedSpriteHeader header;
    // Bit 7 of this byte is the form flag, which leaves seven bits for the count and explains the
    // limit of 127 groups.
    header.groups = sprite[0] & 0x7F;
    if ((sprite[0] & LONG_HEADER_FLAG) != 0) {
        header.rows = read_u16(sprite + 1);
        header.x_offset = read_s16(sprite + 3);
        header.y_offset = read_s16(sprite + 5);
        header.width = read_u16(sprite + 7);
        header.size = LONG_HEADER_SIZE;
    } else {
        header.rows = sprite[1];
        header.x_offset = static_cast<int8_t>(sprite[2]);
        header.y_offset = static_cast<int8_t>(sprite[3]);
        header.width = sprite[4];
        header.size = SHORT_HEADER_SIZE;
    }
    return header;
}

bool fits_short_header(const PackedSpriteHeader& header) {
    return header.rows <= 255 && header.width <= 255 && header.x_offset >= -127 && header.x_offset <= 127 &&
           header.y_offset >= -127 && header.y_offset <= 127;
}

// Values are cut to their field without a check, so callers must test fits_short_header before
// asking for the short form. `out` needs room for 5 or 9 bytes.
int32_t write_packed_header(uint8_t* out, const PackedSpriteHeader& header, bool long_form) {
    if (!long_form) {
        out[0] = static_cast<uint8_t>(header.groups & 0x7F);
        out[1] = static_cast<uint8_t>(header.rows);
        out[2] = static_cast<uint8_t>(header.x_offset);
        out[3] = static_cast<uint8_t>(header.y_offset);
        out[4] = static_cast<uint8_t>(header.width);
        return SHORT_HEADER_SIZE;
    }
    out[0] = static_cast<uint8_t>(LONG_HEADER_FLAG | (header.groups & 0x7F));
    write_u16(out + 1, header.rows);
    write_u16(out + 3, header.x_offset);
    write_u16(out + 5, header.y_offset);
    write_u16(out + 7, header.width);
    return LONG_HEADER_SIZE;
}

int32_t get_sprite_width(const void* sprite) {
    auto bytes = static_cast<const uint8_t*>(sprite);
    if (hardware_sprites())
        return read_u16(bytes + HW_FRAME_WIDTH);
    return (bytes[0] & LONG_HEADER_FLAG) != 0 ? read_u16(bytes + 7) : bytes[4];
}

int32_t get_sprite_height(const void* sprite) {
    auto bytes = static_cast<const uint8_t*>(sprite);
    if (hardware_sprites())
        return read_u16(bytes + HW_FRAME_HEIGHT);
    return (bytes[0] & LONG_HEADER_FLAG) != 0 ? read_u16(bytes + 1) : bytes[1];
}

int32_t get_sprite_x_offset(const void* sprite) {
    auto bytes = static_cast<const uint8_t*>(sprite);
    if (hardware_sprites())
        return read_s16(bytes + HW_FRAME_X_OFFSET);
    // A stored 5 comes back as 5 from a short header but -5 from a long one. Code that wants the
    // raw field whatever the form goes through read_packed_header.
    return (bytes[0] & LONG_HEADER_FLAG) != 0 ? -read_s16(bytes + 3) : static_cast<int8_t>(bytes[2]);
}

int32_t get_sprite_y_offset(const void* sprite) {
    auto bytes = static_cast<const uint8_t*>(sprite);
    if (hardware_sprites())
        return read_s16(bytes + HW_FRAME_Y_OFFSET);
    return (bytes[0] & LONG_HEADER_FLAG) != 0 ? -read_s16(bytes + 5) : static_cast<int8_t>(bytes[3]);
}

size_t packed_sprite_size(const uint8_t* sprite, size_t available) {
    if (available < 1)
        return 0;
    // Byte 0 alone gives the header size, so one available byte is enough to ask; the other fields
    // are read after the whole header is known to fit.
    size_t at = static_cast<size_t>(packed_header_size(sprite));
    if (available < at)
        return 0;
    const PackedSpriteHeader header = read_packed_header(sprite);
    if (header.groups == 0 || header.rows == 0)
        return 0;
    const size_t groups = static_cast<size_t>(header.groups) * static_cast<size_t>(header.rows);
    for (size_t i = 0; i < groups; ++i) {
        // Checked before the mask is read, because the previous group's pixels may have carried
        // `at` past the end. The last group has no following pass, so the return line checks it.
        if (at >= available)
            return 0;
        at += 1 + bit_count_table[sprite[at]];
    }
    return at <= available ? at : 0;
}

int32_t packed_sprite_pixel(const uint8_t* sprite, int32_t column, int32_t row) {
    const PackedSpriteHeader header = read_packed_header(sprite);
    if (column < 0 || row < 0 || row >= header.rows || column >= header.groups * 8)
        return -1;
    const uint8_t* at = sprite + header.size;
    // Counts whole groups before the wanted one: with 3 groups per row, column 10 of row 2 skips 2
    // * 3 + 1 = 7. The cost therefore grows with the row number.
    const int32_t skipped = row * header.groups + column / 8;
    for (int32_t i = 0; i < skipped; ++i)
        at += 1 + bit_count_table[*at];
    const unsigned mask = at[0];
    // The leftmost pixel is the highest bit. With mask 10110000, column 3 gives bit 4; the shift
    // by 5 leaves 101, two opaque pixels to the left, so the pixel is at[3].
    const unsigned bit = 7u - static_cast<unsigned>(column % 8);
    if (((mask >> bit) & 1u) == 0)
        return -1;
    // The pixel's byte follows those of the opaque pixels left of it.
    return at[1 + std::popcount(mask >> (bit + 1))];
}

std::vector<uint8_t> encode_packed_sprite(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                                          uint8_t transparent, int32_t x_offset, int32_t y_offset,
                                          HeaderForm form) {
    // Bounding the width here also keeps the rounding up to whole groups below from overflowing.
    if (width < 1 || height < 1 || height > 0xFFFF || width > 0xFFFF)
        return {};
    PackedSpriteHeader header;
    header.groups = (width + 7) / 8;
    header.rows = height;
    header.x_offset = x_offset;
    header.y_offset = y_offset;
    header.width = width;
    // At 8 pixels a group, the widest picture that passes is 127 * 8 = 1016 pixels.
    if (header.groups > MAX_GROUPS_PER_ROW || x_offset < -0x8000 || x_offset > 0x7FFF || y_offset < -0x8000 ||
        y_offset > 0x7FFF)
        return {};
    bool long_form = false;
    switch (form) {
    case HeaderForm::Automatic:
        long_form = !fits_short_header(header);
        break;
    case HeaderForm::Short:
        if (!fits_short_header(header))
            return {};
        break;
    case HeaderForm::Long:
        long_form = true;
        break;
    }

    std::vector<uint8_t> out(static_cast<size_t>(long_form ? LONG_HEADER_SIZE : SHORT_HEADER_SIZE));
    write_packed_header(out.data(), header, long_form);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * pitch;
        for (int32_t group = 0; group < header.groups; ++group) {
            // The mask precedes its pixels but is known only after them, so a zero byte holds its
            // place. An index is kept rather than a pointer because push_back may move the buffer.
            const size_t mask_at = out.size();
            out.push_back(0);
            uint8_t mask = 0;
            for (int32_t j = 0; j < 8; ++j) {
                const int32_t x = group * 8 + j;
                // Columns past the width in the last group keep mask bit 0: a width of 17 takes 3
                // groups, and the last one can hold a single pixel.
                if (x < width && row[x] != transparent) {
                    mask = static_cast<uint8_t>(mask | (0x80u >> j));
                    out.push_back(row[x]);
                }
            }
            out[mask_at] = mask;
        }
    }
    return out;
}

} // namespace orb::gfx2d
