// Writes chunk files: back-to-back chunks of a 4-byte tag, a little-endian 32-bit size that counts the
// 8-byte header, then the data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

struct Chunk {
    std::string tag; // four characters
    std::vector<uint8_t> data;
};

void append_chunk(std::vector<uint8_t>& out, const Chunk& chunk);
std::vector<uint8_t> write_chunks(const std::vector<Chunk>& chunks);
// The tag's four bytes as the little-endian value that stream filters compare.
uint32_t chunk_tag(const std::string& tag);

} // namespace assetgen
