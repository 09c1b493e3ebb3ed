// The palettes of the data set: menu CMAPs (each screen's own colours around the shared interface
// block) and the four weather palettes of the match, which share one role table.
#pragma once

#include <cstdint>
#include <vector>

#include "assetgen/canvas.h"

namespace assetgen {

// Entries a screen's own colours may use: 1..63 without the pop-up edge.
const std::vector<uint8_t>& menu_own_entries();
// The interface block (icons, clubs, text): what front-end sprites are drawn from.
const std::vector<uint8_t>& interface_entries();
// What match panel sprites are drawn from: the HUD entries and the text entries.
const std::vector<uint8_t>& hud_entries();

// A menu CMAP: `own` colours (at most 62) in menu_own_entries() order, the rest of 1..63 repeating the
// last, then the interface block, and 128..255 the darkened copy with the bar background at 254.
Palette menu_palette(const std::vector<Colour>& own);

inline constexpr int32_t WEATHER_COUNT = 4; // dry, cloudy, wet, clear
Palette match_palette(int32_t weather);
// Entries whose colour the weather sets.
bool weather_entry(int32_t index);

} // namespace assetgen
