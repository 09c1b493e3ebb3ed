// The writer of the text-format meshes the reader takes: LF line ends, no template blocks, one space
// before each brace, the textured materials first (an untextured one would otherwise take the next
// material's texture). The tests, the fuzz seeds and the asset builder make their meshes with it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orb::matchdisplay {

struct XMeshMaterialSource {
    float red = 1;
    float green = 1;
    float blue = 1;
    std::string texture; // empty: untextured
};

struct XMeshSource {
    // Vertices as the reader stores them (x, y, z); the file holds them as (z, y, x).
    std::vector<std::array<double, 3>> vertices;
    std::vector<std::array<int32_t, 3>> triangles;
    std::vector<int32_t> face_materials; // one a triangle, or fewer: the last one goes on
    std::vector<XMeshMaterialSource> materials;
    std::vector<std::array<double, 2>> texture_coords;
};

// The file's text; empty when a material list puts an untextured material before a textured one or an
// index is out of range.
std::string encode_x_mesh(const XMeshSource& mesh);
// encode_x_mesh into the file `name`; 1 when written, else 0.
int write_x_mesh(const char* name, const XMeshSource& mesh);

} // namespace orb::matchdisplay
