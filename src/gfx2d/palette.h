// The game's 6-bit palette, its conversion to the display's 8-bit entries, fades by vertical blanks,
// and tint tables that remap every palette index towards a colour.
#pragma once

#include <array>
#include <cstdint>

namespace orb::gfx2d {

inline constexpr int32_t PALETTE_SIZE = 256;
inline constexpr int32_t PALETTE_BYTES = 768;
inline constexpr int32_t TINT_TABLE_SIZE = 256;
// Interior, top, bottom, left and right edge tables, one after another.
inline constexpr int32_t BEVEL_TABLES_SIZE = 5 * TINT_TABLE_SIZE;

// Red, green and blue of 256 entries, each 0..63.
using Palette = std::array<uint8_t, PALETTE_BYTES>;

struct PaletteState {
    Palette palette{};
    // The display's colours when a fade-out began; scratch for pictures whose palette is not wanted.
    Palette saved_palette{};
    int32_t fade_step = 0;
};
extern PaletteState palette_state;
void reset_palette_state();

// Copies `count` entries into the game's palette from entry `first`; nothing is shown.
void set_palette_entries(const uint8_t* rgb, int32_t first, int32_t count);
// Shows entries first..first+count-1 of `source` (indexed from its start) at full brightness, then
// uploads the whole display palette.
void set_palette_range_6bit(const uint8_t* source, int32_t first, int32_t count);
// Reads displayed entries back as 6-bit values into the same entries of `out`.
void get_palette_range_6bit(int32_t first, int32_t count, uint8_t* out);

// With a palette, fades in to it; with none, fades the display out to black. One upload (and so one
// vertical blank) per level. The first two arguments are not read.
void fade_palette(int32_t first, int32_t last, const uint8_t* palette, int32_t step);
// With a palette, the fade-in at the stored step; with none, one upload of the saved palette at `level`.
void fade_palette_step(int32_t first, int32_t count, const uint8_t* palette, uint8_t level);
void fade_in_palette(const uint8_t* palette);
void fade_out_palette(const uint8_t* palette);
void black_out_palette();
// Black at once, without waiting for the vertical blank (no time passes): for a page about to be flipped.
void black_out_palette_at_once();
void set_palette_level(const uint8_t* palette, uint8_t level);

// Colour words: bits 24-31 red, 16-23 green, 8-15 blue (on the palette's 6-bit scale), 0-7 the target's
// weight in 256ths.
void make_tint_table(const uint8_t* palette, uint8_t* out, uint32_t colour);
// The colour a tint table looks for in place of `entry` (red, green, blue).
void tint_colour(const uint8_t* entry, uint32_t colour, uint8_t* out);
// The entry with the smallest sum of squared channel differences, each difference (target - entry) taken
// to 8 bits; ties keep the smaller index.
uint8_t nearest_palette_entry(uint8_t red, uint8_t green, uint8_t blue, const uint8_t* palette);
// The five tables of a bevelled box: the colour, twice it, half, one and a half and three quarters.
void build_colour_tables(const uint8_t* palette, uint8_t* out, uint32_t colour);

} // namespace orb::gfx2d
