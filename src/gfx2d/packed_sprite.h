// Packed sprites: an 8-bit picture with a one-bit mask, eight pixels to a mask byte, holding only the
// opaque pixels. Byte 0 bit 7 tells the 9-byte long header from the 5-byte short one. Rows follow the
// header with no length or terminator: a row is `groups` times (mask byte, one byte per set bit).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orb::gfx2d {

inline constexpr uint8_t LONG_HEADER_FLAG = 0x80;
inline constexpr int32_t SHORT_HEADER_SIZE = 5;
inline constexpr int32_t LONG_HEADER_SIZE = 9;
inline constexpr int32_t MAX_GROUPS_PER_ROW = 127;

// Set bits of every mask byte: how far a group's pixels reach.
constexpr std::array<uint8_t, 256> build_bit_count_table() {
    std::array<uint8_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(std::popcount(i));
    return table;
}
inline constexpr std::array<uint8_t, 256> bit_count_table = build_bit_count_table();

// A header of either form. The offsets are the stored fields: drawing at (x, y) puts the top-left
// pixel at (x - x_offset, y - y_offset) whatever the form.
struct PackedSpriteHeader {
    int32_t groups = 0;
    int32_t rows = 0;
    int32_t x_offset = 0;
    int32_t y_offset = 0;
    int32_t width = 0;
    int32_t size = 0; // header bytes: 5 or 9
};

PackedSpriteHeader read_packed_header(const uint8_t* sprite);
inline int32_t packed_header_size(const uint8_t* sprite) {
    return (sprite[0] & LONG_HEADER_FLAG) != 0 ? LONG_HEADER_SIZE : SHORT_HEADER_SIZE;
}
inline const uint8_t* packed_sprite_body(const uint8_t* sprite) {
    return sprite + packed_header_size(sprite);
}

// Whether the header fits the short form: rows and width to 255, offsets within -127..127.
bool fits_short_header(const PackedSpriteHeader& header);
// Writes the header in the short form when `long_form` is false, else the long one; returns its size.
int32_t write_packed_header(uint8_t* out, const PackedSpriteHeader& header, bool long_form);

// Header accessors; in hardware sprite mode the handle is a hardware frame record instead. The long
// form's offset accessors give the negated field, which text placement and hit boxes rely on.
int32_t get_sprite_width(const void* sprite);
int32_t get_sprite_height(const void* sprite);
int32_t get_sprite_x_offset(const void* sprite);
int32_t get_sprite_y_offset(const void* sprite);

// Byte length of a well-formed sprite within `available` bytes; 0 when the header or the body does not
// fit, or the sprite has no rows or no groups. Loaders check every sprite of a bank with it.
size_t packed_sprite_size(const uint8_t* sprite, size_t available);

// The pixel at (column, row) counted from the top-left: its palette index, or -1 when transparent or
// outside the groups and rows.
int32_t packed_sprite_pixel(const uint8_t* sprite, int32_t column, int32_t row);

enum class HeaderForm { Automatic, Short, Long };

// Packs a picture of `width` x `height` 8-bit pixels (rows `pitch` bytes apart); pixels equal to
// `transparent` become mask bits 0. The offsets are the hot spot inside the picture. Automatic takes the
// short form when the header fits it. Empty when the picture cannot be packed: no pixels, wider than
// 127 groups, or values beyond the form asked for.
std::vector<uint8_t> encode_packed_sprite(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                                          uint8_t transparent, int32_t x_offset, int32_t y_offset,
                                          HeaderForm form = HeaderForm::Automatic);

} // namespace orb::gfx2d
