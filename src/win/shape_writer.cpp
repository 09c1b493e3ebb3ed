/*
 * Lays out shape blocks and the file that holds them as byte vectors. writeshapefile sets aside
 * the header and directory, then appends each block that writeshape returns and records where it
 * landed.
 */
#include "win/shape_writer.h"

#include <cstring>

#include "win/convert.h"
#include "win/le_bytes.h"
#include "win/shape.h"

namespace orb::win {

std::vector<uint8_t> writeshape(const ShapeSpec& s) {
    // Pixel data is padded to a multiple of 4: 5 bytes take 8, so an attached table starts at 16 +
    // 8 = 24.
    const size_t padded = (s.data.size() + 3) & ~size_t{3};
    std::vector<uint8_t> out(16 + padded + (s.cluttype != 0 ? 16 + s.clut.size() : 0), 0);
    out[0] = static_cast<uint8_t>(s.type | (s.packed ? SHAPE_PACKED : 0));
    put16(out, 4, s.width);
    put16(out, 6, s.height);
    put16(out, 8, static_cast<uint16_t>(s.centrex));
    put16(out, 10, static_cast<uint16_t>(s.centrey));
    // The mask keeps the low 12 bits, so -1 is stored as 0xFFF and the four flag bits stay 0.
    put16(out, 12, static_cast<uint16_t>(s.xpos) & 0xFFF);
    put16(out, 14, static_cast<uint16_t>(s.ypos) & 0xFFF);
    std::memcpy(out.data() + 16, s.data.data(), s.data.size());
    if (s.cluttype != 0) {
        setattachoffset(out.data(), static_cast<int32_t>(16 + padded));
        uint8_t* clut = out.data() + 16 + padded;
        clut[0] = s.cluttype;
        clut[4] = static_cast<uint8_t>(s.clutentries);
        clut[5] = static_cast<uint8_t>(s.clutentries >> 8);
        clut[6] = 1;
        std::memcpy(clut + 16, s.clut.data(), s.clut.size());
    }
    return out;
}

std::vector<uint8_t> writeshapefile(const std::vector<ShapeSpec>& shapes) {
    const size_t n = shapes.size();
    std::vector<uint8_t> out(SHAPE_FILE_HEADER + SHAPE_DIRECTORY_ENTRY * n, 0);
    std::memcpy(out.data(), "SHPx", 4);
    put32(out, 8, static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; ++i) {
        const size_t entry = SHAPE_FILE_HEADER + SHAPE_DIRECTORY_ENTRY * i;
        for (size_t c = 0; c < 4; ++c)
            out[entry + c] = c < shapes[i].name.size() ? static_cast<uint8_t>(shapes[i].name[c]) : ' ';
        // The size before the append is the block's offset: with two shapes the first lies at 16 +
        // 2 * 8 = 32.
        put32(out, entry + 4, static_cast<uint32_t>(out.size()));
        const std::vector<uint8_t> block = writeshape(shapes[i]);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

} // namespace orb::win
