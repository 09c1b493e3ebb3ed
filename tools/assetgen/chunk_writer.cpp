/*
 * Serialises tagged chunks into one byte vector, writing each header low byte first ahead of its
 * data, with no padding between chunks and no outer wrapper.
 */
#include "assetgen/chunk_writer.h"

namespace assetgen {

uint32_t chunk_tag(const std::string& tag) {
    uint32_t value = 0;
    // A short tag is padded with spaces and a long one cut: "AB" gives bytes 41 42 20 20 in hex.
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<uint8_t>(i < tag.size() ? tag[i] : ' ')) << (8 * i);
    return value;
}

void append_chunk(std::vector<uint8_t>& out, const Chunk& chunk) {
    const uint32_t tag = chunk_tag(chunk.tag);
    const uint32_t size = static_cast<uint32_t>(chunk.data.size() + 8);
    for (const uint32_t word : {tag, size})
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(word >> (8 * i)));
    out.insert(out.end(), chunk.data.begin(), chunk.data.end());
}

std::vector<uint8_t> write_chunks(const std::vector<Chunk>& chunks) {
    std::vector<uint8_t> out;
    for (const Chunk& chunk : chunks)
        append_chunk(out, chunk);
    return out;
}

} // namespace assetgen
