// The masked sprite blitter: draws packed sprites into an 8-bit page eight pixels at a time, one span
// routine per (mask byte, clip code), and restores the clean background under them.
#pragma once

#include <cstdint>

namespace orb::gfx2d {

// Kind bits of a draw-list entry as the blitter reads them.
inline constexpr uint8_t KIND_COLOUR_OFFSET = 0x02;
inline constexpr uint8_t KIND_MIRROR = 0x04;
inline constexpr uint8_t KIND_NO_RESTORE = 0x20;
inline constexpr uint8_t KIND_UNCLIPPED = 0x40;
inline constexpr uint8_t KIND_BLEND = 0x80;

// Added to every pixel of a colour-offset sprite; such sprites hold indices up to 0xDE.
inline constexpr uint8_t COLOUR_OFFSET = 0x21;
// The alpha lookup table: 16 blend levels of 256 destination values.
inline constexpr int32_t ALPHA_TABLE_SIZE = 16 * 256;

// What the blitter draws into and against, loaded by the caller before each sprite. The clean
// background has the destination's size; its rows are `background_pitch` apart.
struct BlitterState {
    uint8_t* destination = nullptr;
    int32_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* background = nullptr;
    int32_t background_pitch = 0;
    int32_t background_width = 0;
    int32_t background_height = 0;
    const uint8_t* alpha_table = nullptr;
    // Columns left <= c < right and rows top <= r < bottom.
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
    bool colour_offset = false;
};
extern BlitterState blitter;
void reset_blitter();

void set_blit_destination(uint8_t* pixels, int32_t pitch, int32_t width, int32_t height);
// A null background turns restores off.
void set_blit_background(const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height);
// A null table turns blended sprites off.
void set_blit_alpha_table(const uint8_t* table);
void set_blit_clip(int32_t left, int32_t right, int32_t top, int32_t bottom);
// The colour-offset pair of routine tables when kind bit 1 is set, else the plain pair.
void select_span_tables(uint8_t kind);

// Draws with clipping: kind bit 2 mirrors about column x, bit 6 draws unclipped (bit 7 then blends).
// Columns are cut exactly at the page's edges; the clip rectangle's left and right only reject sprites
// wholly beside it, its top and bottom cut rows exactly.
void draw_packed_sprite(const uint8_t* sprite, int32_t x, int32_t y, uint8_t kind);
// Ignores the clip rectangle, though never writes outside the page.
void draw_packed_sprite_unclipped(const uint8_t* sprite, int32_t x, int32_t y, uint8_t kind);
// Copies the clean background back at the sprite's opaque pixels, in its straight shape.
void restore_sprite_background(const uint8_t* sprite, int32_t x, int32_t y);
// Selects the tables by kind bit 1, then draws with the clip bounds last loaded.
void draw_sprite_now(const uint8_t* sprite, int32_t x, int32_t y, uint8_t kind);

const uint8_t* skip_sprite_rows(const uint8_t* body, int32_t rows, int32_t groups);
// One row of blended groups: destination := alpha_table[level * 256 + destination], the level being the
// pixel's low four bits. Returns the source past the row.
const uint8_t* blend_sprite_row(const uint8_t* source, uint8_t* destination, int32_t groups,
                                const uint8_t* alpha_table);

// Draws into any 8-bit buffer of `width` x `height` pixels with the plain routines, cut to the buffer.
void draw_sprite_to_buffer(const uint8_t* sprite, int32_t x, int32_t y, uint8_t* buffer, int32_t pitch,
                           int32_t width, int32_t height);
// Writes the opaque pixels into a buffer of width x rows (rows `width` apart), offsets ignored; pixels
// beyond the width are not written.
void unpack_sprite(const uint8_t* sprite, uint8_t* buffer);

// The clip code of the group whose leftmost column is `first_column` on a page `width` wide: 0 all
// visible, 1-7 the last `code` hidden, 8 none, 9-15 only the last `code - 8` visible.
int32_t clip_code(int32_t first_column, int32_t width);

enum class SpanTable : uint8_t {
    PlainStraight,
    UnpackedStraight,
    PlainMirrored,
    OffsetStraight,
    OffsetMirrored
};
struct SpanAdvance {
    int32_t source;
    int32_t destination;
};
// One span routine: `source` is after the mask byte (the background's eight pixels for the unpacked
// table), `destination` the group's leftmost column. Code 16 of the unpacked table repeats code 0.
SpanAdvance run_span_routine(SpanTable table, int32_t code, uint8_t mask, const uint8_t* source,
                             uint8_t* destination);

} // namespace orb::gfx2d
