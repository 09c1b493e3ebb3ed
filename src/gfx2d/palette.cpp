/*
 * Converts 6-bit palettes to the display's 8-bit entries, runs fades over them and builds index
 * remapping tables. Fades scale a source palette into the display entries level by level through
 * show_palette, which uploads after each. Fading out the current display first copies its colours
 * to saved_palette, so that each level is scaled from the originals and not from entries already
 * dimmed. The step given to fade_palette is kept in palette_state for the later fade calls. Tint
 * tables blend each entry towards a colour, then search the same palette for the nearest match.
 */
#include "gfx2d/palette.h"

#include <algorithm>
#include <cstring>

#include "base/program.h"
#include "platform/display.h"

namespace orb::gfx2d {

PaletteState palette_state;

namespace {

constexpr std::array<uint32_t, 256> squares_table = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i)
        table[i] = i * i;
    return table;
}();

// The difference is taken to 8 bits: an entry brighter than the target costs (256 - k)^2, so tints
// settle on entries no brighter than the blend.
uint32_t channel_distance(uint8_t target, uint8_t entry) {
    // For a target of 10, an entry of 8 costs 2 * 2 = 4, while an entry of 12 wraps to 254 and
    // costs 64516.
    return squares_table[static_cast<uint8_t>(target - entry)];
}

// Keeps a brightened channel within its byte; a larger value would spill into the neighbouring
// channel once colour_word shifts it.
uint8_t saturate(uint32_t value) {
    return static_cast<uint8_t>(std::min<uint32_t>(value, 255));
}

uint32_t colour_word(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    return (red << 24) | (green << 16) | (blue << 8) | alpha;
}

// Lies outside the levels 0 to 255 used by fades, and is tested before the level is converted to
// unsigned.
constexpr int32_t FULL_BRIGHTNESS = -1;

// Before the display is up (tools, match runs without a screen) the entries wait for it.
void upload_palette() {
    if (platform::display_state.palette_object != nullptr)
        platform::set_ddpal();
}

// Shows a 6-bit palette at a brightness level in 256ths (v * level >> 6), or at full brightness (v * 4),
// and uploads it: one vertical blank.
void show_palette(const uint8_t* six_bit, int32_t level) {
    host::PaletteEntry* entries = platform::display_state.palette_entries;
    for (int32_t i = 0; i < PALETTE_SIZE; ++i) {
        uint8_t rgb[3];
        for (int c = 0; c < 3; ++c) {
            const uint32_t v = six_bit[i * 3 + c];
            // A value of 63 gives 126 at level 128, 251 at level 255 and 252 at full brightness,
            // so a fade-in ends with its own full-brightness pass.
            rgb[c] = static_cast<uint8_t>(level == FULL_BRIGHTNESS ? v * 4
                                                                   : (v * static_cast<uint32_t>(level)) >> 6);
        }
        entries[i].red = rgb[0];
        entries[i].green = rgb[1];
        entries[i].blue = rgb[2];
    }
    upload_palette();
}

// A step of 0 would never finish the fade loops, and one of 256 or more leaves no level in
// between. Such fades go straight to their end state.
bool fades_in_steps(int32_t step) {
    return step > 0 && step < 256;
}

// A step of 64 shows levels 64, 128 and 192 and then full brightness: four uploads.
void fade_in_levels(const uint8_t* palette, int32_t step) {
    if (fades_in_steps(step))
        for (int32_t k = 256 - step; k > 0; k -= step)
            show_palette(palette, 256 - k);
    show_palette(palette, FULL_BRIGHTNESS);
}

// Undoes the multiplication by 4. Colours captured at a partial fade level lose their two low
// bits.
void save_displayed_palette() {
    const host::PaletteEntry* entries = platform::display_state.palette_entries;
    for (int32_t i = 0; i < PALETTE_SIZE; ++i) {
        palette_state.saved_palette[i * 3] = entries[i].red >> 2;
        palette_state.saved_palette[i * 3 + 1] = entries[i].green >> 2;
        palette_state.saved_palette[i * 3 + 2] = entries[i].blue >> 2;
    }
}

// Stops above zero: a step of 100 shows 156 and 56. Callers finish with black_out_palette to reach
// black.
void fade_out_levels(const uint8_t* palette, int32_t step) {
    if (fades_in_steps(step))
        for (int32_t level = 256 - step; level > 0; level -= step)
            show_palette(palette, level);
}

// Entries first..first+count-1 that lie inside the palette.
std::pair<int32_t, int32_t> palette_range(int32_t first, int32_t count) {
    // A range of 10 from -5 becomes 0 to 5, and one from 250 becomes 250 to 256. A negative count
    // gives an empty range, since the end can't fall below the start.
    const int32_t begin = std::clamp(first, 0, PALETTE_SIZE);
    return {begin, std::clamp(first + count, begin, PALETTE_SIZE)};
}

} // namespace

// Leaves the display entries alone. With the step back at 0, fades that use the stored step jump
// directly to their end state.
void reset_palette_state() {
    palette_state = PaletteState{};
}

// Changes what is displayed without touching palette_state.palette. The upload happens even when
// the range is empty.
void set_palette_range_6bit(const uint8_t* source, int32_t first, int32_t count) {
    host::PaletteEntry* entries = platform::display_state.palette_entries;
    const auto [begin, end] = palette_range(first, count);
    for (int32_t i = begin; i < end; ++i) {
        entries[i].red = static_cast<uint8_t>(source[i * 3] * 4);
        entries[i].green = static_cast<uint8_t>(source[i * 3 + 1] * 4);
        entries[i].blue = static_cast<uint8_t>(source[i * 3 + 2] * 4);
    }
    upload_palette();
}

void get_palette_range_6bit(int32_t first, int32_t count, uint8_t* out) {
    const host::PaletteEntry* entries = platform::display_state.palette_entries;
    const auto [begin, end] = palette_range(first, count);
    for (int32_t i = begin; i < end; ++i) {
        out[i * 3] = entries[i].red >> 2;
        out[i * 3 + 1] = entries[i].green >> 2;
        out[i * 3 + 2] = entries[i].blue >> 2;
    }
}

void fade_palette(int32_t, int32_t, const uint8_t* palette, int32_t step) {
    // Returns before the step is stored, so the one from an earlier call stays in force.
    if (base::switches.hardware_mode != 0)
        return;
    palette_state.fade_step = step;
    if (palette != nullptr) {
        fade_in_levels(palette, step);
        return;
    }
    save_displayed_palette();
    fade_out_levels(palette_state.saved_palette.data(), step);
    black_out_palette();
}

void fade_palette_step(int32_t, int32_t, const uint8_t* palette, uint8_t level) {
    if (palette != nullptr)
        fade_in_levels(palette, palette_state.fade_step);
    else
        show_palette(palette_state.saved_palette.data(), level);
}

void fade_in_palette(const uint8_t* palette) {
    fade_in_levels(palette, palette_state.fade_step);
}

void fade_out_palette(const uint8_t* palette) {
    // Without a palette, the one on the display.
    if (palette == nullptr) {
        save_displayed_palette();
        palette = palette_state.saved_palette.data();
    }
    fade_out_levels(palette, palette_state.fade_step);
    black_out_palette();
}

// Clears saved_palette to use it as the black source, so colours kept there are gone after a
// completed fade-out.
void black_out_palette() {
    palette_state.saved_palette.fill(0);
    show_palette(palette_state.saved_palette.data(), FULL_BRIGHTNESS);
}

void black_out_palette_at_once() {
    palette_state.saved_palette.fill(0);
    for (int32_t i = 0; i < PALETTE_SIZE; ++i) {
        host::PaletteEntry& entry = platform::display_state.palette_entries[i];
        entry.red = entry.green = entry.blue = 0;
    }
    if (platform::display_state.palette_object != nullptr)
        platform::set_ddpal_at_once();
}

void set_palette_level(const uint8_t* palette, uint8_t level) {
    show_palette(palette, level);
}

void set_palette_entries(const uint8_t* rgb, int32_t first, int32_t count) {
    // Entries outside the palette are dropped rather than written past it.
    const auto [begin, end] = palette_range(first, count);
    // Here `rgb` starts at entry `first`, unlike the source of set_palette_range_6bit. With first
    // -2 and count 5, the first two triples are skipped and three are copied to entries 0 to 2.
    if (end > begin)
        std::memcpy(palette_state.palette.data() + begin * 3, rgb + (begin - first) * 3,
                    static_cast<size_t>(end - begin) * 3);
}

uint8_t nearest_palette_entry(uint8_t red, uint8_t green, uint8_t blue, const uint8_t* palette) {
    uint32_t best = UINT32_MAX;
    uint8_t result = 0;
    for (int32_t j = 0; j < PALETTE_SIZE; ++j) {
        const uint8_t* entry = palette + j * 3;
        const uint32_t distance = channel_distance(red, entry[0]) + channel_distance(green, entry[1]) +
                                  channel_distance(blue, entry[2]);
        // The strict comparison makes the earliest of equal entries win, and the starting maximum
        // guarantees that entry 0 is taken at first.
        if (distance < best) {
            best = distance;
            result = static_cast<uint8_t>(j);
        }
    }
    return result;
}

void tint_colour(const uint8_t* entry, uint32_t colour, uint8_t* out) {
    const uint32_t alpha = colour & 0xFF;
    // Alpha 0 keeps no part of the entry either: the weight is taken to 8 bits.
    const uint32_t keep = (256 - alpha) & 0xFF;
    const uint32_t target[3] = {(colour >> 24) & 0xFF, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF};
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<uint8_t>(((target[c] * alpha) >> 8) + ((entry[c] * keep) >> 8));
}

// Searches all 256 entries for each of 256 indices, so tables are better built once per palette
// and colour than per drawing.
void make_tint_table(const uint8_t* palette, uint8_t* out, uint32_t colour) {
    for (int32_t i = 0; i < PALETTE_SIZE; ++i) {
        uint8_t blended[3];
        tint_colour(palette + i * 3, colour, blended);
        out[i] = nearest_palette_entry(blended[0], blended[1], blended[2], palette);
    }
}

// Only the colour channels are shaded; the weight is the same in all five tables. A channel of 40
// becomes 40, 80, 20, 60 and 30 in turn. `out` must hold BEVEL_TABLES_SIZE bytes.
void build_colour_tables(const uint8_t* palette, uint8_t* out, uint32_t colour) {
    const uint32_t alpha = colour & 0xFF;
    const uint32_t c[3] = {(colour >> 24) & 0xFF, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF};
    auto word = [&](auto shade) { return colour_word(shade(c[0]), shade(c[1]), shade(c[2]), alpha); };
    make_tint_table(palette, out, word([](uint32_t v) { return v; }));
    make_tint_table(palette, out + 256, word([](uint32_t v) { return uint32_t{saturate(v * 2)}; }));
    make_tint_table(palette, out + 512, word([](uint32_t v) { return v >> 1; }));
    make_tint_table(palette, out + 768, word([](uint32_t v) { return uint32_t{saturate(v + (v >> 1))}; }));
    make_tint_table(palette, out + 1024, word([](uint32_t v) { return v - (v >> 2); }));
}

} // namespace orb::gfx2d
