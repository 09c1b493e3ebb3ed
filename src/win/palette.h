// The library palette: 256 colours as 0x00RRGGBB, read by the nearest-colour search.
#pragma once

#include <cstdint>

namespace orb::win {

uint32_t libpalettecolour(uint32_t index);
void setlibpalettecolour(uint32_t index, uint32_t rgb);
// The default palette: a 3-3-2 colour cube.
void resetlibpalette();

} // namespace orb::win
