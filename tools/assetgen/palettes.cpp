/*
 * Works out 256-entry colour tables, three bytes an entry, for the menus and the match. Colours
 * are given as 0 to 63 per channel. Both builders write over a filled table in layers, so where
 * two layers touch one entry the later one wins. menu_palette lays a screen's own colours, the
 * interface block and black, then derives the upper half from the lower. match_palette lays fixed
 * and weather colours over a grey base. The entry lists name the slots that picture code may draw
 * with.
 */
#include "assetgen/palettes.h"

#include <algorithm>

#include "base/data_set.h"
#include "frontend/error_popup.h"
#include "gfx2d/palette.h"
#include "gfx2d/palette_map.h"

namespace assetgen {
namespace pal = orb::gfx2d::palette_map;

namespace {

struct Entry {
    uint8_t index;
    Colour colour;
};

// Shared by every menu CMAP, with the text entries of palette_map.
const Entry interface_colours[] = {
    {pal::POPUP_EDGE, {36, 42, 52}},
    {96, {3, 4, 8}},
    {97, {6, 8, 14}},
    {98, {10, 13, 21}},
    {99, {15, 19, 29}},
    {100, {22, 27, 38}},
    {101, {32, 37, 48}},
    {102, {44, 48, 57}},
    {103, {57, 59, 63}},
    {pal::ICON_GOLD_DARK, {34, 22, 4}},
    {pal::ICON_GOLD, {52, 37, 8}},
    {pal::ICON_GOLD_LIGHT, {61, 50, 18}},
    {pal::ICON_GOLD_PALE, {63, 59, 40}},
    {pal::ICON_RED, {50, 14, 12}},
    {pal::ICON_GREEN, {14, 44, 24}},
    {pal::ICON_SKIN, {52, 38, 29}},
    {pal::ICON_SKIN_SHADE, {38, 26, 19}},
    {pal::HAIR_DARK, {9, 6, 5}},
    {pal::HAIR_BROWN, {24, 15, 8}},
    {pal::HAIR_FAIR, {50, 40, 20}},
    {pal::HAIR_RED, {42, 18, 8}},
    {pal::SKIN_DARK, {28, 18, 12}},
    {126, {28, 32, 40}},
    {127, {18, 22, 30}},
};

// Runs after a screen's own colours are in place. The fixed table goes first, then two entries for
// each club, then the shared entries, which therefore win over anything set earlier at the same
// index.
void apply_interface(Palette& palette) {
    for (const Entry& entry : interface_colours)
        set_palette_colour(palette, entry.index, entry.colour);
    // Club colours are only converted to float, not rescaled, so the club data has to use the same
    // channel range as the table above.
    for (int32_t club = 0; club < orb::data_set::CLUB_COUNT; ++club) {
        const auto& c = orb::data_set::clubs[static_cast<size_t>(club)];
        set_palette_colour(palette, pal::club_main_colour(club),
                           {float(c.first.red), float(c.first.green), float(c.first.blue)});
        set_palette_colour(palette, pal::club_trim_colour(club),
                           {float(c.second.red), float(c.second.green), float(c.second.blue)});
    }
    pal::apply_shared_entries(palette.data());
}

std::vector<uint8_t> range(int32_t first, int32_t last) {
    std::vector<uint8_t> out;
    for (int32_t i = first; i <= last; ++i)
        out.push_back(static_cast<uint8_t>(i));
    return out;
}

// Fills first..last with a ramp through `stops`, evenly spaced.
void ramp(Palette& palette, int32_t first, int32_t last, const std::vector<Colour>& stops) {
    // Both ends count, so 10 to 17 is eight entries. At least two stops are needed, since the
    // blend reads a pair.
    const int32_t count = last - first + 1;
    for (int32_t i = 0; i < count; ++i) {
        const float t = count == 1 ? 0.0f : static_cast<float>(i) / static_cast<float>(count - 1);
        const float position = t * static_cast<float>(stops.size() - 1);
        // At the last entry the position equals the index of the last stop, which has no partner
        // after it, so the segment is held at the last pair. With three stops over eight entries,
        // entry 3 has position 0.857 in segment 0, and entry 7 has position 2, which becomes
        // segment 1 blended fully.
        const size_t segment = std::min(static_cast<size_t>(position), stops.size() - 2);
        set_palette_colour(palette, first + i,
                           mix(stops[segment], stops[segment + 1], position - static_cast<float>(segment)));
    }
}

// Each pair of colours is the two ends of a ramp in match_palette. There, light scales only the
// crowd's colours, while the stands get their brightness from their own pair.
struct Weather {
    Colour grass_dark, grass_light;
    Colour sky_top, sky_horizon;
    Colour stand_dark, stand_light;
    float light; // overall light on the stadium and crowd
};

// The row number is the weather index taken by match_palette, and match_palette_file in
// pictures.cpp must keep the same order.
const Weather weathers[WEATHER_COUNT] = {
    // Dry: warm sun on sparse grass.
    {{14, 24, 6}, {40, 46, 16}, {14, 30, 56}, {46, 52, 56}, {14, 12, 10}, {50, 46, 40}, 1.0f},
    // Cloudy: flat grey light.
    {{10, 20, 10}, {30, 40, 24}, {30, 33, 38}, {46, 48, 50}, {12, 12, 13}, {40, 40, 40}, 0.82f},
    // Wet: dark, heavy and blue.
    {{6, 16, 10}, {22, 34, 22}, {16, 18, 26}, {32, 34, 40}, {8, 9, 12}, {32, 33, 36}, 0.66f},
    // Clear: crisp sky, lush grass.
    {{8, 26, 8}, {30, 54, 20}, {6, 20, 50}, {36, 50, 62}, {12, 12, 14}, {54, 54, 52}, 1.0f},
};

} // namespace

// Made on the first call and kept, so the returned reference stays good. menu_palette hands out a
// screen's colours along this list. The pop-up edge is left out because apply_interface sets it
// for every menu.
const std::vector<uint8_t>& menu_own_entries() {
    static const std::vector<uint8_t> entries = [] {
        std::vector<uint8_t> out;
        for (int32_t i = pal::MENU_OWN_FIRST; i <= pal::MENU_OWN_LAST; ++i)
            if (i != pal::POPUP_EDGE)
                out.push_back(static_cast<uint8_t>(i));
        return out;
    }();
    return entries;
}

const std::vector<uint8_t>& interface_entries() {
    static const std::vector<uint8_t> entries = range(pal::INTERFACE_FIRST, pal::INTERFACE_LAST);
    return entries;
}

const std::vector<uint8_t>& hud_entries() {
    static const std::vector<uint8_t> entries = [] {
        std::vector<uint8_t> out = range(pal::HUD_FIRST, pal::HUD_LAST);
        for (const auto& entry : pal::shared_entries)
            if (entry.index != pal::BLACK)
                out.push_back(entry.index);
        return out;
    }();
    return entries;
}

Palette menu_palette(const std::vector<Colour>& own) {
    Palette palette{};
    const std::vector<uint8_t>& slots = menu_own_entries();
    // A short list repeats its last colour: three colours fill the first three slots and the third
    // also fills the rest. Colours beyond the number of slots are ignored, and an empty list
    // leaves these slots at zero.
    for (size_t i = 0; i < slots.size(); ++i)
        if (!own.empty())
            set_palette_colour(palette, slots[i], own[std::min(i, own.size() - 1)]);
    apply_interface(palette);
    // Black has to be set before the loop that follows, which reads the finished entries 0 to 127
    // and writes each one's tinted copy 128 higher. A lower entry changed after that would no
    // longer agree with its copy.
    set_palette_colour(palette, pal::BLACK, {0, 0, 0});
    // The pop-up's blend, as the tint tables work it out, so that each finds its exact copy. Entry 126
    // is chosen so that its copy, at 254, is the bars' dark background.
    for (size_t i = 0; i < 128; ++i)
        orb::gfx2d::tint_colour(&palette[i * 3], orb::frontend::POPUP_TINT_COLOUR, &palette[(128 + i) * 3]);
    return palette;
}

// These ranges have to cover what match_palette derives from the weather row. The first and third
// tests rely on the line ramp leading up to the grass, and the stadium to the sky, in the entry
// order.
bool weather_entry(int32_t index) {
    return (index >= pal::LINE_RAMP_FIRST && index <= pal::GRASS_LAST) ||
           (index >= pal::GRASS_SHADOW_FIRST && index <= pal::GRASS_SHADOW_LAST) ||
           (index >= pal::STADIUM_FIRST && index <= pal::SKY_LAST);
}

Palette match_palette(int32_t weather) {
    // An index out of range is clamped, so -1 gives the dry palette and 7 the clear one.
    const Weather& w = weathers[std::clamp(weather, 0, WEATHER_COUNT - 1)];
    Palette palette{};
    // Neutral greys everywhere first: spare entries, and the kit blocks until a team's colours arrive.
    for (int32_t i = 0; i < 256; ++i) {
        const float level = 8.0f + static_cast<float>(i % 40);
        set_palette_colour(palette, i, {level, level, level});
    }
    set_palette_colour(palette, pal::BLACK, {0, 0, 0});
    // The screen fill at set-up is also the outline of the chosen kick arrow.
    set_palette_colour(palette, pal::MATCH_FILL, {4, 5, 10});
    set_palette_colour(palette, 2, {56, 44, 8});
    set_palette_colour(palette, 3, {63, 60, 30});
    set_palette_colour(palette, pal::POPUP_EDGE, {36, 42, 52});
    ramp(palette, pal::BALL_FIRST, pal::BALL_LAST, {{34, 10, 6}, {52, 20, 12}, {62, 50, 38}});
    const Colour line{60, 60, 56};
    set_palette_colour(palette, pal::PITCH_CURVED_LINES, line);
    set_palette_colour(palette, pal::PITCH_STRAIGHT_LINES, line);
    set_palette_colour(palette, pal::RADAR_AWAY_DOT, {20, 44, 63});
    set_palette_colour(palette, pal::RADAR_AWAY_BLOCK, {44, 58, 63});
    set_palette_colour(palette, pal::RADAR_HOME_DOT, {63, 38, 8});
    set_palette_colour(palette, pal::RADAR_HOME_BLOCK, {63, 56, 24});
    set_palette_colour(palette, pal::RADAR_BALL, {63, 63, 63});
    ramp(palette, pal::SKIN_HAIR_FIRST, pal::SKIN_HAIR_FIRST + 7, {{60, 46, 36}, {46, 32, 22}, {22, 14, 9}});
    ramp(palette, pal::SKIN_HAIR_FIRST + 8, pal::SKIN_HAIR_LAST, {{6, 4, 3}, {26, 16, 8}, {52, 42, 22}});
    pal::apply_shared_entries(palette.data());
    // Grass and the soft edge of the lines into it.
    const Colour grass_mid = mix(w.grass_dark, w.grass_light, 0.5f);
    ramp(palette, pal::GRASS_FIRST, pal::GRASS_LAST, {w.grass_dark, grass_mid, w.grass_light});
    ramp(palette, pal::GRASS_SHADOW_FIRST, pal::GRASS_SHADOW_LAST,
         {scale(w.grass_dark, 0.45f), scale(grass_mid, 0.7f)});
    // The blend runs from 1/9 to 8/9, so the eight steps lie strictly between the line colour and
    // the middle grass and repeat neither.
    for (int32_t k = 0; k < 8; ++k)
        set_palette_colour(palette, pal::LINE_RAMP_FIRST + k,
                           mix(line, grass_mid, static_cast<float>(k + 1) / 9.0f));
    // Umpires: the goal umpires' white in three shades, the field umpires' lime in three, and black.
    ramp(palette, pal::UMPIRE_FIRST, pal::UMPIRE_FIRST + 2, {{63, 63, 60}, {34, 35, 36}});
    ramp(palette, pal::UMPIRE_FIRST + 3, pal::UMPIRE_LAST - 1, {{58, 62, 16}, {24, 30, 4}});
    set_palette_colour(palette, pal::UMPIRE_LAST, {6, 6, 8});
    // Stands from shadow to sunlit concrete, then the crowd's colours.
    ramp(palette, pal::STADIUM_FIRST, pal::STADIUM_FIRST + 13, {w.stand_dark, w.stand_light});
    const Colour crowd[] = {{50, 16, 14}, {14, 24, 50}, {56, 50, 14}, {14, 40, 20}, {50, 50, 50},
                            {36, 20, 40}, {54, 32, 12}, {20, 20, 24}, {40, 44, 52}, {58, 40, 30},
                            {16, 36, 44}, {44, 14, 30}, {30, 30, 18}, {60, 58, 54}, {24, 14, 10}};
    for (int32_t i = 0; i < 15; ++i)
        set_palette_colour(palette, pal::STADIUM_FIRST + 14 + i, scale(crowd[i], w.light));
    ramp(palette, pal::SKY_FIRST, pal::SKY_LAST, {w.sky_top, w.sky_horizon});
    // The HUD: the icon slates, then its own colours.
    ramp(palette, pal::HUD_FIRST, pal::HUD_SLATE_LAST, {{3, 4, 8}, {15, 19, 29}, {57, 59, 63}});
    set_palette_colour(palette, pal::HUD_GOLD, {52, 37, 8});
    set_palette_colour(palette, pal::HUD_GOLD_LIGHT, {61, 50, 18});
    set_palette_colour(palette, pal::HUD_RED, {52, 14, 12});
    set_palette_colour(palette, pal::HUD_GREEN, {14, 46, 24});
    set_palette_colour(palette, pal::HUD_BLUE, {14, 30, 56});
    set_palette_colour(palette, pal::HUD_ORANGE, {60, 34, 6});
    set_palette_colour(palette, pal::HUD_WHITE, {62, 62, 62});
    set_palette_colour(palette, pal::KICK_METER_EMPTY, {10, 12, 18});
    ramp(palette, pal::KICK_METER_RAMP_FIRST, pal::KICK_METER_RAMP_LAST,
         {{12, 44, 16}, {58, 54, 10}, {63, 18, 8}});
    // The order of this list decides which entry gets which colour, counting up from MARKER_RED.
    const Colour markers[] = {{56, 10, 8}, {62, 56, 8}, {10, 24, 60}, {46, 48, 52},
                              {62, 34, 4}, {6, 6, 8},   {63, 63, 63}, {12, 50, 18}};
    for (int32_t i = 0; i < 8; ++i)
        set_palette_colour(palette, pal::MARKER_RED + i, markers[i]);
    ramp(palette, pal::SHADE_FIRST, pal::SHADE_LAST, {{2, 2, 3}, {14, 14, 16}});
    set_palette_colour(palette, pal::AWAY_SET_PLAY_RING, {44, 58, 63});
    return palette;
}

} // namespace assetgen
