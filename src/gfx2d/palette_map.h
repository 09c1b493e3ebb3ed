// The data set's palette convention: which index means what in every palette the game shows (menu
// screens, the four weather palettes of the match), for the code and for every data family of the asset
// builder. Pictures that carry a palette must hold the shared entries below with exactly these colours,
// so that glyphs, icons and the code's fixed colours look the same on every screen.
#pragma once

#include <array>
#include <cstdint>

namespace orb::gfx2d::palette_map {

// Fixed by the code.
inline constexpr uint8_t BLACK = 0;
inline constexpr uint8_t MATCH_FILL = 1;
inline constexpr uint8_t POPUP_EDGE = 7;
inline constexpr uint8_t PITCH_CURVED_LINES = 12;
inline constexpr uint8_t RADAR_AWAY_DOT = 15;
inline constexpr uint8_t RADAR_AWAY_BLOCK = 16;
inline constexpr uint8_t HOME_KIT_FIRST = 32;
inline constexpr uint8_t AWAY_KIT_FIRST = 72;
inline constexpr int32_t KIT_ENTRIES = 40;
inline constexpr uint8_t PITCH_STRAIGHT_LINES = 128;
// Soft edges of the pitch markings, from next to the line (129) to next to the grass (136).
inline constexpr uint8_t LINE_RAMP_FIRST = 129;
inline constexpr uint8_t LINE_RAMP_LAST = 136;
inline constexpr uint8_t RADAR_BALL = 148;
inline constexpr uint8_t RADAR_HOME_BLOCK = 154;
inline constexpr uint8_t RADAR_HOME_DOT = 162;
inline constexpr uint8_t KICK_METER_EMPTY = 223;
inline constexpr uint8_t KICK_METER_RAMP_FIRST = 232;
inline constexpr uint8_t KICK_METER_RAMP_LAST = 239;
inline constexpr uint8_t AWAY_SET_PLAY_RING = 246;
inline constexpr uint8_t RATING_BAR_EMPTY = 254;

// Menu pictures keep to 0..127: an exit transition shows the next picture in 128..255.
inline constexpr uint8_t MENU_PICTURE_LAST = 127;

// Text: every font's glyphs use these entries only. They sit below 128 for the exit transitions and
// outside both kit blocks, so the same glyphs serve the menus and the match.
inline constexpr uint8_t TEXT_SHADOW = 112;
inline constexpr uint8_t TEXT_WHITE = 113;
inline constexpr uint8_t TEXT_WHITE_SHADE = 114;
inline constexpr uint8_t TEXT_GREY = 115;
inline constexpr uint8_t TEXT_GREY_SHADE = 116;
inline constexpr uint8_t TEXT_CYAN = 117;
inline constexpr uint8_t TEXT_CYAN_SHADE = 118;
inline constexpr uint8_t TEXT_BLACK = 119;
inline constexpr uint8_t TEXT_BLACK_SHADE = 120;
// Portrait and figure colours; 126 and 127 are kept for further interface colours.
inline constexpr uint8_t HAIR_DARK = 121;
inline constexpr uint8_t HAIR_BROWN = 122;
inline constexpr uint8_t HAIR_FAIR = 123;
inline constexpr uint8_t HAIR_RED = 124;
inline constexpr uint8_t SKIN_DARK = 125;
inline constexpr uint8_t TEXT_FIRST = 112;
inline constexpr uint8_t TEXT_LAST = 127;

// Menu CMAPs. Entries 1..63 (7 excepted) are each screen's own colours; the interface block 64..127 and
// the pop-up edge 7 hold the same colours in every menu CMAP, so icons, badges and portraits look the
// same on every screen. 128..255 hold a copy of 0..127 darkened toward the pop-up's tint, so that the
// pop-up's tint tables find near colours; 254 is the rating bars' background.
inline constexpr uint8_t MENU_OWN_FIRST = 1;
inline constexpr uint8_t MENU_OWN_LAST = 63;
inline constexpr uint8_t INTERFACE_FIRST = 64;
inline constexpr uint8_t INTERFACE_LAST = 127;
// Club colours: club c's main colour at CLUB_COLOUR_FIRST + 2c, its trim colour next to it.
inline constexpr uint8_t CLUB_COLOUR_FIRST = 64;
inline constexpr uint8_t CLUB_COLOUR_LAST = 95;
inline constexpr uint8_t club_main_colour(int32_t club) {
    return static_cast<uint8_t>(CLUB_COLOUR_FIRST + 2 * club);
}
inline constexpr uint8_t club_trim_colour(int32_t club) {
    return static_cast<uint8_t>(CLUB_COLOUR_FIRST + 2 * club + 1);
}
// Icon colours: a slate ramp from ink to near white, then gold for lit states, and a few others.
inline constexpr uint8_t ICON_FIRST = 96;
inline constexpr uint8_t ICON_SLATE_FIRST = 96; // 96..103, darkest first
inline constexpr uint8_t ICON_SLATE_LAST = 103;
inline constexpr uint8_t ICON_GOLD_DARK = 104;
inline constexpr uint8_t ICON_GOLD = 105;
inline constexpr uint8_t ICON_GOLD_LIGHT = 106;
inline constexpr uint8_t ICON_GOLD_PALE = 107;
inline constexpr uint8_t ICON_RED = 108;
inline constexpr uint8_t ICON_GREEN = 109;
inline constexpr uint8_t ICON_SKIN = 110;
inline constexpr uint8_t ICON_SKIN_SHADE = 111;
inline constexpr uint8_t ICON_LAST = 111;

// Match palettes: one role table for all four weathers. Weather changes the shades of the grass, the
// line ramp into it, the sky and the stadium; every other entry is the same in all four.
inline constexpr uint8_t ARROW_SHADE_FIRST = 1; // texels 1..3 of the chosen kick arrow
inline constexpr uint8_t ARROW_SHADE_LAST = 3;
inline constexpr uint8_t BALL_FIRST = 8;
inline constexpr uint8_t BALL_LAST = 11;
inline constexpr uint8_t SKIN_HAIR_FIRST = 17;
inline constexpr uint8_t SKIN_HAIR_LAST = 31;
inline constexpr uint8_t GRASS_FIRST = 137;
inline constexpr uint8_t GRASS_LAST = 147;
inline constexpr uint8_t GRASS_SHADOW_FIRST = 149; // darker grass under shadows
inline constexpr uint8_t GRASS_SHADOW_LAST = 153;
inline constexpr uint8_t UMPIRE_FIRST = 155;
inline constexpr uint8_t UMPIRE_LAST = 161;
inline constexpr uint8_t STADIUM_FIRST = 163; // stands, roof and crowd
inline constexpr uint8_t STADIUM_LAST = 191;
inline constexpr uint8_t SKY_FIRST = 192;
inline constexpr uint8_t SKY_LAST = 207;
inline constexpr uint8_t HUD_FIRST = 208; // panel bank and other HUD pieces, slate ramp darkest first
inline constexpr uint8_t HUD_SLATE_LAST = 215;
inline constexpr uint8_t HUD_GOLD = 216;
inline constexpr uint8_t HUD_GOLD_LIGHT = 217;
inline constexpr uint8_t HUD_RED = 218;
inline constexpr uint8_t HUD_GREEN = 219;
inline constexpr uint8_t HUD_BLUE = 220;
inline constexpr uint8_t HUD_ORANGE = 221;
inline constexpr uint8_t HUD_WHITE = 222;
inline constexpr uint8_t HUD_LAST = 222;
// Ground markers: texel values of the marker and arrow pictures.
inline constexpr uint8_t MARKER_RED = 224;
inline constexpr uint8_t MARKER_YELLOW = 225;
inline constexpr uint8_t MARKER_BLUE = 226;
inline constexpr uint8_t MARKER_SILVER = 227;
inline constexpr uint8_t MARKER_ORANGE = 228;
inline constexpr uint8_t MARKER_BLACK = 229;
inline constexpr uint8_t MARKER_WHITE = 230;
inline constexpr uint8_t MARKER_GREEN = 231;
inline constexpr uint8_t SHADE_FIRST = 240; // spare dark neutrals
inline constexpr uint8_t SHADE_LAST = 245;

// An entry whose colour every palette holds; red, green and blue on the palette's 6-bit scale.
struct SharedEntry {
    uint8_t index;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

inline constexpr std::array<SharedEntry, 10> shared_entries = {{
    {BLACK, 0, 0, 0},
    {TEXT_SHADOW, 2, 2, 5},
    {TEXT_WHITE, 63, 63, 63},
    {TEXT_WHITE_SHADE, 50, 52, 56},
    {TEXT_GREY, 21, 21, 21},
    {TEXT_GREY_SHADE, 17, 17, 18},
    {TEXT_CYAN, 0, 63, 63},
    {TEXT_CYAN_SHADE, 0, 50, 54},
    {TEXT_BLACK, 0, 0, 0},
    {TEXT_BLACK_SHADE, 6, 6, 7},
}};

// Writes the shared entries into a 768-byte palette of 6-bit red, green, blue triples.
inline void apply_shared_entries(uint8_t* palette) {
    for (const SharedEntry& entry : shared_entries) {
        palette[entry.index * 3] = entry.red;
        palette[entry.index * 3 + 1] = entry.green;
        palette[entry.index * 3 + 2] = entry.blue;
    }
}

} // namespace orb::gfx2d::palette_map
