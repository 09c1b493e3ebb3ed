/*
 * Serialises a FontSpec into one zero-filled buffer: header first, then fixed-size glyph records,
 * then the sheet's 16-byte header and packed pixels. Offsets are worked out up front, and bytes
 * not written stay zero.
 */
#include "win/font_writer.h"

#include <cstring>

#include "win/le_bytes.h"
#include "win/text.h"

namespace orb::win {

std::vector<uint8_t> writefontfile(const FontSpec& font) {
    const size_t table = FONT_HEADER_SIZE;
    // Rounds the sheet's offset up to a multiple of four, so a table ending at byte 75 puts the
    // sheet at 76.
    const size_t sheet = (table + font.glyphs.size() * GLYPH_RECORD_SIZE + 3) & ~size_t{3};
    const int32_t bits = font.sheettype == 0x7A ? 4 : 1;
    const size_t rowbytes = (static_cast<size_t>(font.sheetwidth) * bits + 7) / 8;
    std::vector<uint8_t> out(sheet + 16 + rowbytes * font.sheetheight, 0);
    std::memcpy(out.data(), "FNT", 3);
    out[3] = static_cast<uint8_t>(font.fourth);
    // A nonzero size_field replaces the real length, so a caller can write a header that disagrees
    // with the buffer.
    put32(out, 4, font.size_field != 0 ? font.size_field : static_cast<uint32_t>(out.size()));
    put16(out, 8, FONT_VERSION);
    put16(out, 10, static_cast<uint32_t>(font.glyphs.size()));
    put32(out, 12, font.flags);
    out[16] = static_cast<uint8_t>(font.penx);
    out[17] = static_cast<uint8_t>(font.peny);
    out[18] = static_cast<uint8_t>(font.ascent);
    out[19] = static_cast<uint8_t>(font.descent);
    put32(out, 20, static_cast<uint32_t>(table));
    put32(out, 28, static_cast<uint32_t>(sheet));
    for (size_t i = 0; i < font.glyphs.size(); ++i) {
        const GlyphSpec& g = font.glyphs[i];
        const size_t at = table + i * GLYPH_RECORD_SIZE;
        put16(out, at, g.code);
        out[at + 2] = g.width;
        out[at + 3] = g.height;
        put16(out, at + 4, g.x);
        put16(out, at + 6, g.y);
        out[at + 8] = static_cast<uint8_t>(g.advance);
        out[at + 9] = static_cast<uint8_t>(g.xoffset);
        out[at + 10] = static_cast<uint8_t>(g.yoffset);
    }
    out[sheet] = font.sheettype;
    put16(out, sheet + 4, font.sheetwidth);
    put16(out, sheet + 6, font.sheetheight);
    for (int32_t y = 0; y < font.sheetheight && font.pixel; ++y)
        for (int32_t x = 0; x < font.sheetwidth; ++x) {
            const uint32_t v = font.pixel(x, y);
            // ORing works because the buffer starts zeroed. Pixel x = 10 of a 1-bit row lands in
            // byte 1 at bit 5; x = 3 of a 4-bit row lands in byte 1, low nibble.
            uint8_t& b = out[sheet + 16 + y * rowbytes + (bits == 1 ? x / 8 : x / 2)];
            if (bits == 1)
                b |= static_cast<uint8_t>((v & 1) << (7 - x % 8));
            else
                b |= static_cast<uint8_t>((v & 15) << (x % 2 != 0 ? 0 : 4));
        }
    return out;
}

} // namespace orb::win
