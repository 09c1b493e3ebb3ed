// Pixel-row converters between the shape types, a shape's colour table (CLUT) in the forms the drawers
// need, and whole-shape conversion to another type in one or more steps.
#pragma once

#include <cstdint>

namespace orb::win {

// Shape types with pixels.
inline constexpr uint8_t SHAPE_1BIT = 0x79;
inline constexpr uint8_t SHAPE_4BIT = 0x7A;
inline constexpr uint8_t SHAPE_8BIT = 0x7B;
inline constexpr uint8_t SHAPE_15BIT = 0x7E;
inline constexpr uint8_t SHAPE_16BIT = 0x78;
inline constexpr uint8_t SHAPE_4444 = 0x6D;
inline constexpr uint8_t SHAPE_24BIT = 0x7F;
inline constexpr uint8_t SHAPE_32BIT = 0x7D;
inline constexpr uint8_t SHAPE_1BIT_PADDED = 0x44;
inline constexpr uint8_t SHAPE_4BIT_PADDED = 0x40;
inline constexpr uint8_t SHAPE_8BIT_PADDED = 0x41;
inline constexpr uint8_t SHAPE_15BIT_SWAPPED = 0x42;
inline constexpr uint8_t SHAPE_24BIT_PADDED = 0x43;
// Colour-table types.
inline constexpr uint8_t CLUT_RGB6 = 0x22;
inline constexpr uint8_t CLUT_15SWAPPED = 0x23;
inline constexpr uint8_t CLUT_RGB8 = 0x24;
inline constexpr uint8_t CLUT_16 = 0x29;
inline constexpr uint8_t CLUT_ARGB = 0x2A;
inline constexpr uint8_t CLUT_16A = 0x2C;
inline constexpr uint8_t CLUT_15 = 0x2D;
inline constexpr uint8_t CLUT_15A = 0x2E;
inline constexpr uint8_t SHAPE_PACKED = 0x80;

// Converter class of a type (0 4-bit, 1 8-bit, 2 15-bit, 3 16-bit, 4 24-bit, 5 32-bit, 6 4-4-4-4,
// 7 swapped 15-bit), or -1.
int32_t converterclass(uint8_t type);

// A row converter moves `count` pixels from pixel `sx` of a source row to pixel `dx` of a destination
// row (pixel positions, so 4-bit rows can start on either nibble).
using RowConverter = void (*)(const uint8_t* source, int32_t sx, uint8_t* dest, int32_t dx, int32_t count);

// The converter from one class to another and the type it yields; `keep` takes the form that keeps
// transparency.
RowConverter rowconverter(int32_t from, int32_t to, bool keep);
uint8_t converteryield(int32_t from, int32_t to);

// Chooses the converter of a shape into a destination type, building the lookup the shape's pixels go
// through; none when one step does not reach the type.
RowConverter chooserowconverter(const uint8_t* shape, uint8_t desttype, bool keep);

// The shape's colour table as 256 ARGB words (LibPalette when it has none), as 5-6-5 halfwords, and as
// "16a" words. At most 256 entries and only what the table's block holds are read; the rest are 0.
const uint32_t* getclutptr(const uint8_t* shape, uint32_t* out);
const uint16_t* getclut16ptr(const uint8_t* shape, uint16_t* out);
const uint32_t* getclut16aptr(const uint8_t* shape, uint32_t* out);

// A new shape block of the destination type (the caller frees it), or null after a report.
uint8_t* convertshapedepth(const uint8_t* shape, uint8_t desttype, bool remap, bool keep);
// A converted block keeps a sentinel behind its rows; a changed one is reported (false).
bool checkconvertsentinel(const uint8_t* converted, int32_t frombits);
uint8_t* convertshapetype(const uint8_t* shape, uint8_t desttype);
uint8_t* convertshapebpp(const uint8_t* shape, int32_t bpp);
// The remap table of remapped conversions (null: none).
void setremaptable(const uint8_t* table);
// The 32768-entry inverse colour table of 16-to-8 conversions (null: none, mapcolour is used).
void setinversetable(const uint8_t* table);

// Single conversions.
uint32_t rgbtoargb(const uint8_t* rgb);
uint32_t word16toargb(uint32_t word, bool fifteen);
uint32_t argbto16a(uint32_t argb);
// The six CLUT conversions of n entries.
void clut6to8(const uint8_t* in, uint8_t* out, int32_t n);
void clut6tobgra(const uint8_t* in, uint32_t* out, int32_t n);
void clut8to6(const uint8_t* in, uint8_t* out, int32_t n);
void clut8tobgra(const uint8_t* in, uint32_t* out, int32_t n);
void clutbgrato6(const uint32_t* in, uint8_t* out, int32_t n);
void clutbgrato8(const uint32_t* in, uint8_t* out, int32_t n);

} // namespace orb::win
