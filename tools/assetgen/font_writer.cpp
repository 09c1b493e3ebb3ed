/*
 * Turns one face's packed glyphs and metrics into the three byte streams of a font, then writes
 * them out. encode_font works purely in memory, and write_font puts its result on disk.
 */
#include "assetgen/font_writer.h"

#include <algorithm>

#include "assetgen/assetgen.h"
#include "platform/binary_io.h"

namespace assetgen {

FontFiles encode_font(const std::vector<std::vector<uint8_t>>& glyphs, const FontMetrics& metrics) {
    if (glyphs.size() != FONT_GLYPH_COUNT)
        return {};
    orb::platform::ByteWriter bank;
    orb::platform::ByteWriter offsets;
    std::vector<uint32_t> placed;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        // Only glyphs before this one are searched. placed gets an entry for every glyph, shared
        // or new, so the index of the match also finds its offset.
        const auto earlier =
            std::find(glyphs.begin(), glyphs.begin() + static_cast<std::ptrdiff_t>(i), glyphs[i]);
        uint32_t offset = 0;
        if (earlier != glyphs.begin() + static_cast<std::ptrdiff_t>(i)) {
            offset = placed[static_cast<size_t>(earlier - glyphs.begin())];
        } else {
            offset = static_cast<uint32_t>(bank.size());
            bank.bytes(glyphs[i].data(), glyphs[i].size());
        }
        placed.push_back(offset);
        offsets.u32(offset);
    }
    orb::platform::ByteWriter table;
    table.i8(metrics.height);
    table.i8(metrics.line_advance);
    table.i8(metrics.fixed_advance);
    for (int8_t advance : metrics.advances)
        table.i8(advance);
    return FontFiles{bank.take(), offsets.take(), table.take()};
}

bool write_font(const std::string& root, const std::string& base, const FontFiles& files) {
    std::string relative = base;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    // The first failed write skips the remaining files, and those already written stay on disk.
    return write_file(root, relative + ".SPR", files.glyphs) &&
           write_file(root, relative + ".DWD", files.offsets) &&
           write_file(root, relative + ".WTH", files.metrics);
}

} // namespace assetgen
