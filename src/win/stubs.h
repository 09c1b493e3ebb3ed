// Stand-ins for library routines not built yet, under their real names.
#pragma once

#include <cstdint>
#include <string>

namespace orb::win {

// The intro-movie player, until the library's movie playback is built.
void play_movie(const std::string& path, const char* second_path, uint32_t software, int a, int b);

// A row op moves `count` pixels into a row starting at pixel `x` (here: fills them with `value`).
using RowOp = void (*)(uint8_t* row, int32_t x, int32_t count, uint32_t value);
struct RowOpSet {
    uint8_t type;   // target shape type, 0 = the active window's
    RowOp ops[8];   // by depth: 1, 4, 8, 15, 16, 24, 32 bits
    uint32_t value; // the fill value
};
int32_t rowopindex(int32_t bpp);
// The row-fill op set.
const RowOpSet& fillopset();

// Draws a shape into the active window at (x, y), clipped to its clip rectangle. Only what filling
// needs: the shape's size is used, its pixels are not read.
void movdfl(const uint8_t* shape, int32_t x, int32_t y, const RowOpSet* ops);

} // namespace orb::win
