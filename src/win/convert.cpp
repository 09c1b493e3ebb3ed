/*
 * Converts shapes, a 16-byte header followed by rows of pixels, between indexed, 15, 16, 24 and
 * 32-bit and 4-4-4-4 formats. A table by source and destination class gives a row function and the
 * type it yields, which may be only a step on the way. convertshapedepth repeats such steps until
 * the target type comes out, while chooserowconverter serves callers that need a single step. Row
 * functions for indexed pixels read the shared tables, so these must be filled first, and filling
 * them for another shape changes what an earlier chosen function produces.
 */
#include "win/convert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cmn/abort.h"
#include "cmn/cpu.h"
#include "cmn/mem.h"
#include "win/ddraw.h"
#include "win/palette.h"
#include "win/shape.h"

namespace orb::win {
namespace {

constexpr const char* SOURCE = "convert.cpp";
// Written straight after the last row of a converted shape; a changed word shows that a row
// function wrote too far.
constexpr uint32_t SENTINEL = 0x50485343; // "CSHP"
// The longest chain in the table takes four steps, 24-bit to 4-bit by way of 32, 16 and 8; the
// limit stops a chain that never arrives.
constexpr int32_t MAX_STEPS = 10;

// What the converters read besides their rows: the 16-bit lookup of a shape's indices and its CLUT.
struct Tables {
    uint16_t lookup[256] = {};
    uint32_t clut[256] = {};
    // Both pointers are borrowed, not copied, so the caller's tables must outlive the conversions
    // that use them.
    const uint8_t* remap = nullptr;
    // Indexed by a 15-bit colour, red in the top five bits, so it needs 32768 entries.
    const uint8_t* inverse = nullptr;
};
Tables tables;

// The even pixel is the low half of its byte: pixel 3 is the high half of byte 1.
uint32_t get4(const uint8_t* row, int32_t i) {
    return (row[i >> 1] >> ((i & 1) * 4)) & 15;
}
// Rewrites one half and keeps the other, so the byte must already hold a defined value.
void put4(uint8_t* row, int32_t i, uint32_t v) {
    uint8_t& b = row[i >> 1];
    b = (i & 1) != 0 ? static_cast<uint8_t>((b & 0x0F) | (v & 15) << 4)
                     : static_cast<uint8_t>((b & 0xF0) | (v & 15));
}
// Puts the value together from bytes, low one first, so rows may start at odd addresses.
uint32_t get16(const uint8_t* row, int32_t i) {
    return row[2 * i] | row[2 * i + 1] << 8;
}
void put16(uint8_t* row, int32_t i, uint32_t v) {
    row[2 * i] = static_cast<uint8_t>(v);
    row[2 * i + 1] = static_cast<uint8_t>(v >> 8);
}
uint32_t get24(const uint8_t* row, int32_t i) {
    return row[3 * i] | row[3 * i + 1] << 8 | static_cast<uint32_t>(row[3 * i + 2]) << 16;
}
void put24(uint8_t* row, int32_t i, uint32_t v) {
    row[3 * i] = static_cast<uint8_t>(v);
    row[3 * i + 1] = static_cast<uint8_t>(v >> 8);
    row[3 * i + 2] = static_cast<uint8_t>(v >> 16);
}
uint32_t get32(const uint8_t* row, int32_t i) {
    uint32_t v;
    std::memcpy(&v, row + 4 * static_cast<ptrdiff_t>(i), 4);
    return v;
}
void put32(uint8_t* row, int32_t i, uint32_t v) {
    std::memcpy(row + 4 * static_cast<ptrdiff_t>(i), &v, 4);
}

// Colour rules of single pixels.
uint32_t rgb565toargb(uint32_t v) {
    // Copies each channel's top bits into its low ones, so full scale stays full: 31 gives 248 | 7
    // = 255, and 0 stays 0.
    const uint32_t r = v >> 11 & 31, g = v >> 5 & 63, b = v & 31;
    return 0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}
uint32_t rgb555toargb(uint32_t v) {
    const uint32_t r = v >> 10 & 31, g = v >> 5 & 31, b = v & 31;
    return 0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
}
// Swaps the two outer five-bit fields and leaves green and the top bit alone: 0x7C00 becomes
// 0x001F. Applied twice it gives the pixel back.
uint32_t exchange15(uint32_t v) {
    return (v & 0x83E0) | (v >> 10 & 31) | (v & 31) << 10;
}
// Here 0 means transparent. Alpha below 0x40 gives 0, and a more solid colour that would come out
// as 0 is moved to 1 so that it stays visible.
uint32_t to16keep(uint32_t argb) {
    if ((argb >> 24) < 0x40)
        return 0;
    const uint32_t v = argbto16(argb);
    return v == 0 ? 1 : v;
}
// The top bit marks a solid pixel, so black becomes 0x8000 and needs no move to 1.
uint32_t to15keep(uint32_t argb) {
    if ((argb >> 24) < 0x40)
        return 0;
    return argbto15(argb) | 0x8000;
}
// Keeps the top four bits of each channel: 0xFF804020 becomes 0xF842.
uint32_t to4444(uint32_t argb) {
    return (argb >> 28) << 12 | (argb >> 20 & 15) << 8 | (argb >> 12 & 15) << 4 | (argb >> 4 & 15);
}

// Gives the row functions one signature, so the table can hold them. sx and dx count pixels, not
// bytes, which lets a 4-bit row start in the middle of a byte. A body may hold no comma outside
// parentheses, or the preprocessor would take the rest for another argument.
#define ROW(name, body)                                                                                      \
    void name(const uint8_t* s, int32_t sx, uint8_t* d, int32_t dx, int32_t n) {                             \
        for (int32_t i = 0; i < n; ++i) {                                                                    \
            body;                                                                                            \
        }                                                                                                    \
    }

// Conversions from 15 and 16 bits to 32 bits or 4-4-4-4 take the whole word 0 as transparent, so
// 0x8000 in 15 bits comes out as solid black. Towards 32 bits they only shift, and 31 becomes 248;
// 4-4-4-4 pixels are multiplied by 17, and 15 becomes 255. pack8to4 keeps the low four bits of the
// index. c16to8 uses the inverse table if one is set and otherwise searches for the nearest colour
// pixel by pixel.
ROW(copy4, put4(d, dx + i, get4(s, sx + i)))
ROW(copy8, d[dx + i] = s[sx + i])
ROW(copy16, put16(d, dx + i, get16(s, sx + i)))
ROW(copy24, put24(d, dx + i, get24(s, sx + i)))
ROW(copy32, put32(d, dx + i, get32(s, sx + i)))
ROW(pack8to4, put4(d, dx + i, s[sx + i]))
ROW(unpack4to8, d[dx + i] = static_cast<uint8_t>(get4(s, sx + i)))
ROW(lut4to16, put16(d, dx + i, tables.lookup[get4(s, sx + i)]))
ROW(lut8to16, put16(d, dx + i, tables.lookup[s[sx + i]]))
ROW(clut8to24, put24(d, dx + i, tables.clut[s[sx + i]]))
ROW(clut8to32, put32(d, dx + i, tables.clut[s[sx + i]]))
ROW(c15to16, const uint32_t v = get16(s, sx + i);
    put16(d, dx + i, (v >> 10 & 31) << 11 | (v >> 5 & 31) << 6 | (v & 31)))
ROW(c16to15, const uint32_t v = get16(s, sx + i);
    put16(d, dx + i, (v >> 11) << 10 | ((v >> 5 & 62) << 4) | (v & 31)))
ROW(c16to8, const uint32_t v = get16(s, sx + i);
    d[dx + i] = tables.inverse != nullptr ? tables.inverse[(v >> 11) << 10 | (v >> 6 & 31) << 5 | (v & 31)]
                                          : static_cast<uint8_t>(findnearestcolour(rgb565toargb(v))))
ROW(c15to32, const uint32_t v = get16(s, sx + i);
    put32(d, dx + i, v == 0 ? 0 : 0xFF000000u | (v >> 10 & 31) << 19 | (v >> 5 & 31) << 11 | (v & 31) << 3))
ROW(c16to32, const uint32_t v = get16(s, sx + i);
    put32(d, dx + i, v == 0 ? 0 : 0xFF000000u | (v >> 11) << 19 | (v >> 5 & 63) << 10 | (v & 31) << 3))
ROW(c16to24, const uint32_t v = get16(s, sx + i);
    put24(d, dx + i, (v & 31) << 3 | (v >> 5 & 63) << 10 | (v >> 11) << 19))
ROW(c16to4444, const uint32_t v = get16(s, sx + i);
    put16(d, dx + i, v == 0 ? 0 : 0xF000 | (v >> 12) << 8 | (v >> 7 & 15) << 4 | (v >> 1 & 15)))
ROW(c32to24, put24(d, dx + i, get32(s, sx + i) & 0xFFFFFF))
ROW(c32to16keep, put16(d, dx + i, to16keep(get32(s, sx + i))))
ROW(c32to16, put16(d, dx + i, argbto16(get32(s, sx + i))))
ROW(c32to15keep, put16(d, dx + i, to15keep(get32(s, sx + i))))
ROW(c32to15, put16(d, dx + i, argbto15(get32(s, sx + i))))
ROW(c32to4444, put16(d, dx + i, to4444(get32(s, sx + i))))
ROW(c4444to32, const uint32_t v = get16(s, sx + i);
    put32(d, dx + i,
          (v >> 12) * 17 << 24 | (v >> 8 & 15) * 17 << 16 | (v >> 4 & 15) * 17 << 8 | (v & 15) * 17))
ROW(c24to32, put32(d, dx + i, 0xFF000000u | get24(s, sx + i)))
ROW(exchange, put16(d, dx + i, exchange15(get16(s, sx + i))))

#undef ROW

struct Entry {
    // Used when transparency must survive in a format without an alpha channel.
    RowConverter keep;
    RowConverter plain;
    // The type this step really produces, which need not be that of the column: 16-bit to 4-bit
    // yields 0x7B, 8-bit pixels, and a second step packs them.
    uint8_t yield;
};
// For cells where keep needs no separate function. With indexed pixels going to 15 or 16 bits,
// keep takes effect in build_lookup instead.
constexpr Entry same(RowConverter f, uint8_t yield) {
    return {f, f, yield};
}

// By source class (rows) and destination class (columns): 4, 8, 15, 16, 24, 32, 4-4-4-4, swapped 15.
const Entry table[8][8] = {
    {same(copy4, 0x7A), same(unpack4to8, 0x7B), same(lut4to16, 0x7E), same(lut4to16, 0x78),
     same(unpack4to8, 0x7B), same(unpack4to8, 0x7B), same(unpack4to8, 0x7B), same(lut4to16, 0x7E)},
    {same(pack8to4, 0x7A), same(copy8, 0x7B), same(lut8to16, 0x7E), same(lut8to16, 0x78),
     same(clut8to24, 0x7F), same(clut8to32, 0x7D), same(lut8to16, 0x6D), same(lut8to16, 0x7E)},
    {same(c15to16, 0x78), same(c15to16, 0x78), same(copy16, 0x7E), same(c15to16, 0x78), same(c15to16, 0x78),
     same(c15to32, 0x7D), same(c15to32, 0x7D), same(exchange, 0x42)},
    {same(c16to8, 0x7B), same(c16to8, 0x7B), same(c16to15, 0x7E), same(copy16, 0x78), same(c16to24, 0x7F),
     same(c16to32, 0x7D), same(c16to4444, 0x6D), same(c16to15, 0x7E)},
    {same(c24to32, 0x7D), same(c24to32, 0x7D), same(c24to32, 0x7D), same(c24to32, 0x7D), same(copy24, 0x7F),
     same(c24to32, 0x7D), same(c24to32, 0x7D), same(c24to32, 0x7D)},
    {{c32to16keep, c32to16, 0x78},
     {c32to16keep, c32to16, 0x78},
     {c32to15keep, c32to15, 0x7E},
     {c32to16keep, c32to16, 0x78},
     same(c32to24, 0x7F),
     same(copy32, 0x7D),
     same(c32to4444, 0x6D),
     {c32to15keep, c32to15, 0x7E}},
    {same(c4444to32, 0x7D), same(c4444to32, 0x7D), same(c4444to32, 0x7D), same(c4444to32, 0x7D),
     same(c4444to32, 0x7D), same(c4444to32, 0x7D), same(copy16, 0x6D), same(c4444to32, 0x7D)},
    {same(exchange, 0x7E), same(exchange, 0x7E), same(exchange, 0x7E), same(exchange, 0x7E),
     same(exchange, 0x7E), same(exchange, 0x7E), same(exchange, 0x7E), same(copy16, 0x42)},
};

// The 16-bit lookup of indexed pixels, from ARGB words, for the converter's yield.
void build_lookup(const uint32_t* argb, int32_t entries, uint8_t yield, bool keep) {
    for (int32_t i = 0; i < entries; ++i) {
        const uint32_t c = argb[i];
        // A yield other than 4-4-4-4 or 15-bit gets 16-bit words. 4-4-4-4 ignores keep, having
        // alpha bits of its own.
        tables.lookup[i] = static_cast<uint16_t>(yield == SHAPE_4444    ? to4444(c)
                                                 : yield == SHAPE_15BIT ? (keep ? to15keep(c) : argbto15(c))
                                                 : keep                 ? to16keep(c)
                                                                        : argbto16(c));
    }
}

// Entries of a colour table that its block holds, at most 256.
int32_t clut_entries(const uint8_t* clut, int32_t entry_size) {
    const ShapeHeader h = readshapeheader(clut);
    // The header's width is the number of entries. It is cut to 256, the size of the callers'
    // arrays, and to what the block holds: 100 bytes after the header make 33 entries of three
    // bytes.
    int32_t n = std::min<int32_t>(h.width, 256);
    if (const uint8_t* end = shapelimit(clut))
        n = std::min<int32_t>(n, static_cast<int32_t>((end - clut - 16) / entry_size));
    return std::max(n, 0);
}

// 0 marks an unsupported type. Callers test for it before clut_entries, which divides by the size.
int32_t clut_entry_size(uint8_t type) {
    switch (type) {
    case CLUT_RGB6:
    case CLUT_RGB8:
        return 3;
    case CLUT_15SWAPPED:
    case CLUT_16:
    case CLUT_15:
        return 2;
    case CLUT_ARGB:
    case CLUT_16A:
    case CLUT_15A:
        return 4;
    default:
        return 0;
    }
}

uint32_t clut_argb(uint8_t type, const uint8_t* e) {
    uint32_t word = 0;
    switch (type) {
    case CLUT_RGB8:
        return rgbtoargb(e);
    // Scales 0..63 to 0..255, with 32 added to round: 63 gives 255 and 32 gives 8192 / 63 = 130.
    case CLUT_RGB6: {
        const uint8_t rgb[3] = {static_cast<uint8_t>((e[0] * 255 + 32) / 63),
                                static_cast<uint8_t>((e[1] * 255 + 32) / 63),
                                static_cast<uint8_t>((e[2] * 255 + 32) / 63)};
        return rgbtoargb(rgb);
    }
    case CLUT_16:
        return rgb565toargb(get16(e, 0));
    case CLUT_15:
        return rgb555toargb(get16(e, 0));
    // The outer fields are put in the usual order first, then expanded as 15-bit.
    case CLUT_15SWAPPED:
        return rgb555toargb(exchange15(get16(e, 0)));
    case CLUT_ARGB:
        std::memcpy(&word, e, 4);
        return word;
    case CLUT_16A:
        std::memcpy(&word, e, 4);
        return word16toargb(word, false);
    case CLUT_15A:
        std::memcpy(&word, e, 4);
        return word16toargb(word, true);
    default:
        return 0;
    }
}

} // namespace

// Several type codes can share a class. The top bit must be masked off beforehand, or the type is
// unknown and gives -1.
int32_t converterclass(uint8_t type) {
    switch (type) {
    case 0x40:
    case 0x7A:
        return 0;
    case 0x41:
    case 0x7B:
        return 1;
    case 0x7E:
        return 2;
    case 0x78:
        return 3;
    case 0x43:
    case 0x7F:
        return 4;
    case 0x7D:
        return 5;
    case 0x6D:
        return 6;
    case 0x42:
        return 7;
    default:
        return -1;
    }
}

// Fills no tables. A function for an indexed source works with whatever colours the last
// chooserowconverter or convertshapedepth left there.
RowConverter rowconverter(int32_t from, int32_t to, bool keep) {
    if (from < 0 || from > 7 || to < 0 || to > 7)
        return nullptr;
    return keep ? table[from][to].keep : table[from][to].plain;
}

uint8_t converteryield(int32_t from, int32_t to) {
    if (from < 0 || from > 7 || to < 0 || to > 7)
        return 0;
    return table[from][to].yield;
}

uint32_t rgbtoargb(const uint8_t* rgb) {
    return 0xFF000000u | uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
}

// The top byte is the alpha and the low half the colour; bits 16..23 are dropped. In 16-bit form
// 0x8000F800 becomes 0x80FF0000.
uint32_t word16toargb(uint32_t word, bool fifteen) {
    const uint32_t colour = fifteen ? rgb555toargb(word & 0xFFFF) : rgb565toargb(word & 0xFFFF);
    return (word & 0xFF000000u) | (colour & 0xFFFFFF);
}

uint32_t argbto16a(uint32_t argb) {
    return (argb & 0xFF000000u) | argbto16(argb);
}

// out must have room for 256 entries and is also the result. Without a shape or a colour table it
// receives the library palette.
const uint32_t* getclutptr(const uint8_t* shape, uint32_t* out) {
    const uint8_t* clut = shape != nullptr ? getshapeclut(shape) : nullptr;
    if (clut == nullptr) {
        for (uint32_t i = 0; i < 256; ++i)
            out[i] = libpalettecolour(i);
        return out;
    }
    const uint8_t type = clut[0];
    const int32_t size = clut_entry_size(type);
    if (size == 0) {
        LIBABORT(SOURCE, "getclutptr - UNSUPPORTED CLUT TYPE 0x%x\n", type);
        std::fill_n(out, 256, 0u);
        return out;
    }
    // A colour table may hold fewer than 256 entries; the rest stay 0, fully transparent.
    std::fill_n(out, 256, 0u);
    out[255] = 0;
    const int32_t n = clut_entries(clut, size);
    for (int32_t i = 0; i < n; ++i)
        out[i] = clut_argb(type, clut + 16 + i * size);
    return out;
}

const uint16_t* getclut16ptr(const uint8_t* shape, uint16_t* out) {
    const uint8_t* clut = shape != nullptr ? getshapeclut(shape) : nullptr;
    std::fill_n(out, 256, uint16_t{0});
    // Tested here, before getclutptr would meet the same type, so the message names this function
    // and the result is all zeros.
    if (clut != nullptr && clut_entry_size(clut[0]) == 0) {
        LIBABORT(SOURCE, "getclut16ptr - UNSUPPORTED CLUT TYPE 0x%x\n", clut[0]);
        return out;
    }
    // Words already in the 16-bit format are copied as they are, without a detour through ARGB.
    if (clut != nullptr && clut[0] == CLUT_16) {
        const int32_t n = clut_entries(clut, 2);
        for (int32_t i = 0; i < n; ++i)
            out[i] = static_cast<uint16_t>(get16(clut + 16, i));
        return out;
    }
    uint32_t argb[256];
    getclutptr(shape, argb);
    // Library colours go through to16keep, so a solid black becomes 1; colours from the shape's
    // own table may come out as 0.
    for (int32_t i = 0; i < 256; ++i)
        out[i] = static_cast<uint16_t>(clut == nullptr ? to16keep(argb[i]) : argbto16(argb[i]));
    return out;
}

const uint32_t* getclut16aptr(const uint8_t* shape, uint32_t* out) {
    const uint8_t* clut = shape != nullptr ? getshapeclut(shape) : nullptr;
    if (clut != nullptr && clut_entry_size(clut[0]) == 0) {
        std::fill_n(out, 256, 0u);
        LIBABORT(SOURCE, "getclut16aptr - UNSUPPORTED CLUT TYPE 0x%x\n", clut[0]);
        return out;
    }
    uint32_t argb[256];
    getclutptr(shape, argb);
    for (int32_t i = 0; i < 256; ++i)
        out[i] = argbto16a(argb[i]);
    return out;
}

// Returns null unless one step yields exactly desttype: 16-bit to 4-bit takes two and is refused.
// For an indexed shape it also loads the shared tables, so the function should be used before
// another shape is chosen or converted.
RowConverter chooserowconverter(const uint8_t* shape, uint8_t desttype, bool keep) {
    const int32_t from = converterclass(shape[0] & 0x7F), to = converterclass(desttype);
    if (from < 0 || to < 0 || table[from][to].yield != desttype)
        return nullptr;
    const int32_t bits = shapebpp(shape[0] & 0x7F);
    if (bits <= 8) {
        getclutptr(shape, tables.clut);
        // 1 << bits is the number of indices, 16 or 256. Destinations of 8 bits or fewer pass
        // indices on and need no lookup.
        if (shapebpp(desttype) >= 9)
            build_lookup(tables.clut, 1 << bits, desttype, keep);
    }
    return keep ? table[from][to].keep : table[from][to].plain;
}

// The pointer is kept, not the contents. Null turns remapping off, even for callers that ask for
// it.
void setremaptable(const uint8_t* remap) {
    tables.remap = remap;
}

void setinversetable(const uint8_t* inverse) {
    tables.inverse = inverse;
}

bool checkconvertsentinel(const uint8_t* converted, int32_t frombits) {
    const ShapeHeader h = readshapeheader(converted);
    const int32_t bits = shapebpp(h.type);
    // Must match the row size in convertshapedepth, or the check looks in the wrong place. Rows
    // round up to whole bytes: five 4-bit pixels take (20 + 7) / 8 = 3.
    const int32_t rowbytes = (h.width * (bits == 15 ? 16 : bits) + 7) / 8;
    uint32_t check;
    std::memcpy(&check, converted + 16 + static_cast<ptrdiff_t>(rowbytes) * h.height, 4);
    if (check == SENTINEL)
        return true;
    LIBABORT(SOURCE, "convshp - SENTINAL CORRUPTED. %dx%dx%d->%dx%dx%d\n", h.width, h.height, frombits,
             h.width, h.height, bits);
    return false;
}

// Returns a new block, which the caller frees, or null on failure. The shape passed in is not
// freed here, and one that already has the target type is still copied.
uint8_t* convertshapedepth(const uint8_t* shape, uint8_t desttype, bool remap, bool keep) {
    const int32_t to = converterclass(desttype);
    if (to < 0) {
        LIBABORT(SOURCE, "convertshapedepth - INVALID DESTINATION SHAPE TYPE SPECIFIED ($%02x)\n", desttype);
        return nullptr;
    }
    const uint8_t* current = unshp(shape);
    if (current == nullptr)
        return nullptr;
    // The block this function has to free, if there is one: the unpacked copy at first, then the
    // result of the last step. It stays null while current is the caller's own shape, and each way
    // out must take care of it.
    uint8_t* previous = current != shape ? const_cast<uint8_t*>(current) : nullptr;
    // Indices keep meaning the first shape's colours through every step.
    uint32_t colours[256];
    getclutptr(current, colours);
    for (int32_t step = 0; step < MAX_STEPS; ++step) {
        const uint8_t type = current[0];
        const int32_t from = converterclass(type);
        if (from < 0) {
            LIBABORT(SOURCE, "convertshapedepth - INVALID SOURCE SHAPE TYPE ($%02x)\n", type);
            if (previous != nullptr)
                cmn::memfree(previous);
            return nullptr;
        }
        const Entry& e = table[from][to];
        const RowConverter convert = keep ? e.keep : e.plain;
        const uint8_t yield = e.yield;
        const int32_t frombits = shapebpp(type), yieldbits = shapebpp(yield);
        if (frombits <= 8) {
            // With a remap table, index i takes the library colour of remap[i] in place of the
            // shape's own colour.
            if (step == 0 && remap && tables.remap != nullptr) {
                for (int32_t i = 0; i < 256; ++i)
                    tables.clut[i] = libpalettecolour(tables.remap[i]);
            } else {
                std::copy_n(colours, 256, tables.clut);
            }
            if (yieldbits >= 9)
                build_lookup(tables.clut, 1 << frombits, yield, keep);
        }
        const ShapeHeader h = readshapeheader(current);
        // Rows of the source must lie in its block.
        const int32_t sourcerow = shaperowbytes(current);
        // Multiplied in 64 bits, so a large header cannot wrap round and pass the check.
        if (const uint8_t* end = shapelimit(current);
            end != nullptr && static_cast<int64_t>(sourcerow) * h.height > end - current - 16) {
            LIBABORT(SOURCE, "convertshapedepth - SHAPE DATA OUTSIDE ITS BLOCK.\n");
            if (previous != nullptr)
                cmn::memfree(previous);
            return nullptr;
        }
        // 15-bit pixels take 16 bits.
        const int32_t rowbytes = (h.width * (yieldbits == 15 ? 16 : yieldbits) + 7) / 8;
        // The cap of 64 MiB also keeps the 32-bit size sums below from overflowing.
        if (int64_t{rowbytes} * h.height > (1 << 26)) {
            if (previous != nullptr)
                cmn::memfree(previous);
            return nullptr;
        }
        char name[16];
        std::snprintf(name, sizeof name, "%dto%d", frombits, yieldbits);
        auto* made = static_cast<uint8_t*>(cmn::reservememadr(
            name, 16 + rowbytes * h.height + 4, static_cast<uint32_t>(displaystate().memclass)));
        if (made == nullptr) {
            if (previous != nullptr)
                cmn::memfree(previous);
            return nullptr;
        }
        ShapeHeader out = h;
        out.type = yield;
        // The new block holds only header, pixels and sentinel, so the attachment fields cannot be
        // carried over. Later steps take their colours from the array read at the start.
        out.attach[0] = out.attach[1] = out.attach[2] = 0;
        // Only the low 12 bits of the positions are kept.
        out.xpos &= 0x0FFF;
        out.ypos &= 0x0FFF;
        std::memcpy(made, &out, 16);
        uint8_t* sentinel = made + 16 + rowbytes * h.height;
        std::memcpy(sentinel, &SENTINEL, 4);
        // put4 merges into the byte already there, and an odd width leaves the last half byte
        // unwritten; clearing gives both a defined value.
        std::memset(made + 16, 0, static_cast<size_t>(rowbytes) * h.height);
        // The two strides are separate: the source's comes from the shape itself, the new one is
        // the width rounded up to bytes.
        for (int32_t y = 0; y < h.height; ++y)
            convert(current + 16 + static_cast<ptrdiff_t>(y) * sourcerow, 0,
                    made + 16 + static_cast<ptrdiff_t>(y) * rowbytes, 0, h.width);
        // The result is not used: damage is reported, and the conversion goes on.
        checkconvertsentinel(made, frombits);
        // The earlier block can go only now, since the rows were read from it.
        if (previous != nullptr)
            cmn::memfree(previous);
        previous = made;
        current = made;
        // Compares the exact type, not its class, as several codes may share a class.
        if (yield == desttype)
            return made;
    }
    if (previous != nullptr)
        cmn::memfree(previous);
    LIBABORT(SOURCE,
             "convertshapetype - UNABLE TO CONVERT TO TARGET SHAPE TYPE.\nInitial shape type ($%02x). Target "
             "shape "
             "type ($%02x)\n",
             shape[0], desttype);
    return nullptr;
}

uint8_t* convertshapetype(const uint8_t* shape, uint8_t desttype) {
    return convertshapedepth(shape, desttype, false, true);
}

uint8_t* convertshapebpp(const uint8_t* shape, int32_t bpp) {
    return convertshapedepth(shape, static_cast<uint8_t>(cmn::depthtoshapetype(bpp)), false, true);
}

// Handles 3 * n bytes, each from its own position, so in and out may be the same array.
void clut6to8(const uint8_t* in, uint8_t* out, int32_t n) {
    for (int32_t i = 0; i < 3 * n; ++i)
        out[i] = static_cast<uint8_t>((in[i] * 255 + 32) / 63);
}

void clut6tobgra(const uint8_t* in, uint32_t* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t rgb[3] = {static_cast<uint8_t>((in[3 * i] * 255 + 32) / 63),
                                static_cast<uint8_t>((in[3 * i + 1] * 255 + 32) / 63),
                                static_cast<uint8_t>((in[3 * i + 2] * 255 + 32) / 63)};
        // Entry 255 gets alpha 0 and is transparent; the other entries are solid. With n below 256
        // there is no transparent entry.
        out[i] = rgbtoargb(rgb) & (i == 255 ? 0x00FFFFFFu : 0xFFFFFFFFu);
    }
}

// The rounding undoes clut6to8: 32 becomes 130 there, and here 130 gives 8318 / 255 = 32.
void clut8to6(const uint8_t* in, uint8_t* out, int32_t n) {
    for (int32_t i = 0; i < 3 * n; ++i)
        out[i] = static_cast<uint8_t>((in[i] * 63 + 128) / 255);
}

void clut8tobgra(const uint8_t* in, uint32_t* out, int32_t n) {
    // As in clut6tobgra, entry 255 becomes transparent.
    for (int32_t i = 0; i < n; ++i)
        out[i] = rgbtoargb(in + 3 * i) & (i == 255 ? 0x00FFFFFFu : 0xFFFFFFFFu);
}

void clutbgrato6(const uint32_t* in, uint8_t* out, int32_t n) {
    // The shift runs 16, 8, 0, so red is written first and the alpha is lost. Converting back
    // makes entries other than 255 solid, whatever their alpha was.
    for (int32_t i = 0; i < n; ++i)
        for (int32_t c = 0; c < 3; ++c)
            out[3 * i + c] = static_cast<uint8_t>(((in[i] >> (16 - 8 * c) & 0xFF) * 63 + 128) / 255);
}

void clutbgrato8(const uint32_t* in, uint8_t* out, int32_t n) {
    // The same order as clutbgrato6 at full eight bits; the cast cuts off the channels above.
    for (int32_t i = 0; i < n; ++i)
        for (int32_t c = 0; c < 3; ++c)
            out[3 * i + c] = static_cast<uint8_t>(in[i] >> (16 - 8 * c));
}

} // namespace orb::win
