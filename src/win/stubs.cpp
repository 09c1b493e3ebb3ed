#include "win/stubs.h"

#include <algorithm>

#include "win/window.h"

namespace orb::win {
namespace {

void fill1(uint8_t* row, int32_t x, int32_t count, uint32_t value) {
    for (int32_t i = x; i < x + count; ++i) {
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (i & 7));
        row[i >> 3] = (value & 1) != 0 ? row[i >> 3] | bit : row[i >> 3] & ~bit;
    }
}
void fill4(uint8_t* row, int32_t x, int32_t count, uint32_t value) {
    for (int32_t i = x; i < x + count; ++i)
        row[i >> 1] = (i & 1) != 0 ? static_cast<uint8_t>((row[i >> 1] & 0x0F) | (value & 15) << 4)
                                   : static_cast<uint8_t>((row[i >> 1] & 0xF0) | (value & 15));
}
void fill8(uint8_t* row, int32_t x, int32_t count, uint32_t value) {
    std::fill_n(row + x, count, static_cast<uint8_t>(value));
}
void fill16(uint8_t* row, int32_t x, int32_t count, uint32_t value) {
    for (uint8_t* p = row + 2 * x; p < row + 2 * (x + count); p += 2) {
        p[0] = static_cast<uint8_t>(value);
        p[1] = static_cast<uint8_t>(value >> 8);
    }
}
void fill24(uint8_t* row, int32_t x, int32_t count, uint32_t value) {
    for (uint8_t* p = row + 3 * x; p < row + 3 * (x + count); p += 3) {
        p[0] = static_cast<uint8_t>(value);
        p[1] = static_cast<uint8_t>(value >> 8);
        p[2] = static_cast<uint8_t>(value >> 16);
    }
}
void fill32(uint8_t* row, int32_t x, int32_t count, uint32_t value) {
    for (uint8_t* p = row + 4 * x; p < row + 4 * (x + count); p += 4)
        for (int b = 0; b < 4; ++b)
            p[b] = static_cast<uint8_t>(value >> (8 * b));
}

const RowOpSet fill_ops{0, {fill1, fill4, fill8, fill16, fill16, fill24, fill32, nullptr}, 0};

} // namespace

void play_movie(const std::string&, const char*, uint32_t, int, int) {}

int32_t rowopindex(int32_t bpp) {
    switch (bpp) {
    case 1:
        return 0;
    case 4:
        return 1;
    case 8:
        return 2;
    case 15:
        return 3;
    case 16:
        return 4;
    case 24:
        return 5;
    case 32:
        return 6;
    default:
        return 7;
    }
}

const RowOpSet& fillopset() {
    return fill_ops;
}

void movdfl(const uint8_t* shape, int32_t x, int32_t y, const RowOpSet* ops) {
    const WindowDesc& w = activewindow();
    const RowOp op = ops->ops[rowopindex(w.bpp)];
    if (op == nullptr || w.base == nullptr || w.rowtable == nullptr)
        return;
    const int32_t width = shape[4] | shape[5] << 8;
    const int32_t height = shape[6] | shape[7] << 8;
    const int32_t x0 = std::max(x, w.minx), x1 = std::min(x + width, w.maxx);
    const int32_t y0 = std::max(y, w.miny), y1 = std::min(y + height, w.maxy);
    for (int32_t row = y0; row < y1 && x0 < x1; ++row)
        op(w.base + w.rowtable[row], x0, x1 - x0, ops->value);
}

} // namespace orb::win
