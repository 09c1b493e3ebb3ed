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
// 121..127 are kept for further interface colours.
inline constexpr uint8_t TEXT_FIRST = 112;
inline constexpr uint8_t TEXT_LAST = 127;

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
