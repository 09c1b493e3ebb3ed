// Screenshots for people to look at: a PNG of 0x00RRGGBB pixels, 8-bit RGB, compressed with zlib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// False when the pixels cannot be compressed or the file cannot be written.
bool write_png(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint32_t>& rgb);

} // namespace host
