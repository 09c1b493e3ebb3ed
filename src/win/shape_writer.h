// Writes "SHPx" files: named shapes of any type, packed or not, each with an optional colour table
// attached behind its pixels. For the tests, the fuzz seeds and the library's own pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orb::win {

struct ShapeSpec {
    std::string name; // up to 4 characters
    uint8_t type = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    int16_t centrex = 0;
    int16_t centrey = 0;
    int16_t xpos = 0;
    int16_t ypos = 0;
    // The pixel rows, or with `packed` the packed block whose unpacked form they are.
    std::vector<uint8_t> data;
    bool packed = false;
    // A colour table: its type, entry count and entries as stored.
    uint8_t cluttype = 0;
    uint16_t clutentries = 0;
    std::vector<uint8_t> clut;
};

std::vector<uint8_t> writeshapefile(const std::vector<ShapeSpec>& shapes);
// One shape block (header, data, attached table) as the file holds it.
std::vector<uint8_t> writeshape(const ShapeSpec& shape);

} // namespace orb::win
