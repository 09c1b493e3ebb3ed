// Test packers: one encoder per pack code of the library's unpacker. Nothing shipped is packed; these
// make the test and fuzz data, and between them use every command form the decoders know.
#pragma once

#include <cstdint>
#include <vector>

namespace assetgen {

using PackBytes = std::vector<uint8_t>;

// `extra_field` writes the bit-0 form: a 3-byte field (0) between the code and the size.
PackBytes pack_lz(const PackBytes& data, bool extra_field = false);
// 16-bit 5-6-5 pixels, `width` to a row. Blocks whose colours fit one block palette come back exactly.
PackBytes pack_blocks(const std::vector<uint16_t>& pixels, uint32_t width);
// `deltas` 0, 1 or 2: codes 0x30, 0x32 and 0x34.
PackBytes pack_huffman(const PackBytes& data, int deltas = 0, bool extra_field = false);
PackBytes pack_pairs(const PackBytes& data, bool extra_field = false);
// `short_form`: the 2-byte size header (sizes below 64 KB), read only by the runs decoder itself.
PackBytes pack_runs(const PackBytes& data, bool short_form = false);

} // namespace assetgen
