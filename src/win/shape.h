// Shapes: the library's image blocks (a 16-byte header, rows of pixels, attached blocks such as a colour
// table reached through a chain of offsets), "SHPx" files of named shapes, and the drawer that moves a
// shape into the active window (or the window back into a shape) row by row through an op set.
//
// Shapes are read from memory the library trusts no further than the block holding them: when a shape
// lies in a library memory block, every offset, row and chain link is checked against that block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orb::win {

struct ShapeHeader {
    uint8_t type;
    uint8_t attach[3]; // signed 24-bit offset from this header to the next attached block
    uint16_t width;
    uint16_t height;
    int16_t centrex;
    int16_t centrey;
    uint16_t xpos; // signed 12 bits and 4 flag bits
    uint16_t ypos;
};
static_assert(sizeof(ShapeHeader) == 16);
// Headers in files need not be aligned.
inline ShapeHeader readshapeheader(const uint8_t* shape) {
    ShapeHeader h;
    std::memcpy(&h, shape, sizeof h);
    return h;
}

inline constexpr int32_t SHAPE_FILE_HEADER = 16;
inline constexpr int32_t SHAPE_DIRECTORY_ENTRY = 8;
inline constexpr int32_t SHAPE_CHAIN_LIMIT = 64;

int32_t attachoffset(const uint8_t* shape);
void setattachoffset(uint8_t* shape, int32_t offset);
// Signed 12-bit positions of the header.
int32_t shapexpos(const uint8_t* shape);
int32_t shapeypos(const uint8_t* shape);

// Bits per pixel of a type (0 for none; colour tables have their entry sizes).
int32_t shapebpp(uint8_t type);
int32_t shaperowbytes(const uint8_t* shape);
// Bytes of the pixel rows.
int64_t shapedatasize(const uint8_t* shape);

// The end of the library block holding `p`, or null when it is in none.
const uint8_t* shapelimit(const void* p);

// "SHPx" files (the size from the block that holds the file, or given).
int32_t shapecount(const uint8_t* file);
const uint8_t* shapepointer(const uint8_t* file, int32_t index);
int32_t shapename(const uint8_t* file, int32_t index, char* name);
const uint8_t* locateshape(const uint8_t* file, const char* name);
const uint8_t* locateshapequiet(const uint8_t* file, const char* name);

// The first colour table attached to a shape, or null.
const uint8_t* getshapeclut(const uint8_t* shape);
// An unpacked shape as it is, or a packed one unpacked into a new "unshp" block (freed by the caller;
// compare with the argument); null when the packed data is damaged.
const uint8_t* unshp(const uint8_t* shape);

// A row move between a shape row and a window row, at pixel positions of each; `value` is the op set's.
using RowMove = void (*)(uint8_t* shaperow, int32_t shapex, uint8_t* windowrow, int32_t windowx,
                         int32_t count, uint32_t value);
struct OpSet {
    RowMove routines[6]; // window depths 4, 8, 15, 16, 24, 32
    RowMove override;
    int32_t mode;       // 0 convert through a row, 1 the same remapped, 2 convert into the window
    int32_t targettype; // 0: the active window's
    uint32_t value;     // the fill value of the row-fill set
    bool grab;          // rows go from the window into the shape
    bool fill;          // the shape's rows are not read
};
const OpSet& drawopset();
const OpSet& grabopset();
const OpSet& fillopset();
// Pixels moved between relocks of a locked display surface.
inline constexpr int32_t RELOCK_PIXELS = 40000;

// Draws (or grabs) a shape at (x, y) of the active window, clipped to its clip rectangle.
void movdfl(const uint8_t* shape, int32_t x, int32_t y, const OpSet* ops);
void blitshape(const uint8_t* shape, int32_t x, int32_t y);
void blitshapepos(const uint8_t* shape);
void blitshapecentre(const uint8_t* shape, int32_t x, int32_t y);
// Grabs the window area under the shape into it, recording (x, y) as its position.
void grabshape(uint8_t* shape, int32_t x, int32_t y);
void grabshapepos(uint8_t* shape);
void grabshapecentre(uint8_t* shape, int32_t x, int32_t y);

// Tests: the relocks the last draw made.
int32_t drawrelocks();

} // namespace orb::win
