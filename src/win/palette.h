// The library palette: 256 colours 0xAARRGGBB for 8-bit (and 4-bit) drawing, the conversions between
// ARGB, the active window's pixel values and palette indexes, and single-pixel access to the active
// window.
#pragma once

#include <cstdint>

namespace orb::win {

struct DisplayState;

inline constexpr int32_t PALETTE_ENTRIES = 256;

// One entry of the library palette (0xAARRGGBB).
uint32_t libpalettecolour(uint32_t index);
// The built-in default palette as RGB byte triples.
const uint8_t* defaultpalette();
// Default palette loaded, every entry usable, change counter 0.
void resetlibpalette();
// Transfers to the display so far.
uint32_t palettechanges();
// Entries the nearest-colour search may answer with.
void setcolourusable(int32_t index, int32_t usable);

// Ranges reaching past entry 255 are cut there.
void setpalette(int32_t first, int32_t count, const uint8_t* rgb);
void setpalettewords(int32_t first, int32_t count, const uint32_t* argb);
void vgapalette(int32_t first, int32_t count, const uint8_t* rgb6);
void getpalette(int32_t first, int32_t count, uint8_t* rgb);
void getpalettewords(int32_t first, int32_t count, uint32_t* argb);
void getvgapalette(int32_t first, int32_t count, uint8_t* rgb6);
// Gives entries to the display (8-bit displays only); null is the library's display.
void transferpalette(DisplayState* state, int32_t first, int32_t count);

int32_t findnearestcolour(uint32_t argb);
uint32_t getargb(uint32_t colour);
uint32_t mapcolour(uint32_t argb);
uint32_t argbto16(uint32_t argb);
uint32_t argbto15(uint32_t argb);
uint32_t swapredblue(uint32_t colour);

uint32_t readpixel(int32_t x, int32_t y);
void writepixel(int32_t x, int32_t y, uint32_t value);
uint32_t readpixeladr(int32_t x, int32_t y);
void writepixeladr(int32_t x, int32_t y, uint32_t value);

} // namespace orb::win
