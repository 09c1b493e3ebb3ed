/*
 * Turns a picture of the ground into a coarse grid of light levels, looks up the level under a
 * point, and computes per-vertex normals for models. The grid lives in the shared light_map:
 * loading fills it, remapping rewrites its cells in place and sampling reads it, so a remap has to
 * follow the load it adjusts. An empty cells vector means there is no map, and sampling then
 * answers white. The normals are separate from the map and belong to the caller, who hands them
 * back to free_lighting_normals.
 */
#include "hwdisplay/scene_lighting.h"

#include <algorithm>
#include <cmath>

#include "base/heap.h"
#include "hwdisplay/texture_table.h"

namespace orb::hwdisplay {

LightMap light_map;
uint32_t floodlight_flag = 1;

// The old map goes first, so a null or too small picture leaves no map rather than a stale one. An
// odd last row or column is dropped by the halving, while reads still step by the full picture
// width.
void build_light_map(const uint32_t* pixels, int32_t width, int32_t height) {
    free_light_map();
    const int32_t w = width / 2, h = height / 2;
    if (pixels == nullptr || w < 1 || h < 1)
        return;
    light_map.width = w;
    light_map.height = h;
    light_map.centre_row = h / 2;
    light_map.centre_column = w / 2;
    // Cells per world unit: the map spans 25632 units along point[0] and 16896 along point[2].
    // With 128 rows, a point at 12816 lies 64 rows from the centre.
    light_map.row_scale = static_cast<float>(h) / 25632.0f;
    light_map.column_scale = static_cast<float>(w) / 16896.0f;
    light_map.cells.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    // Only bits 16 to 23, the red byte, count as the light level.
    auto level = [&](int32_t row, int32_t column) {
        return (pixels[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)] >>
                16) &
               0xFFu;
    };
    // Each cell is the mean of a 2 x 2 block, rounded down: levels 10, 20, 30 and 41 sum to 101
    // and give 25.
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c)
            light_map.cells[static_cast<size_t>(r) * static_cast<size_t>(w) + static_cast<size_t>(c)] =
                static_cast<uint8_t>((level(2 * r, 2 * c) + level(2 * r, 2 * c + 1) +
                                      level(2 * r + 1, 2 * c) + level(2 * r + 1, 2 * c + 1)) >>
                                     2);
}

void load_light_map(const char* path) {
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> pixels = read_texture_image(path, &width, &height);
    // Fewer pixels than width x height would make the builder read past the end. The product is
    // taken in 64 bits so that it cannot overflow. Success leaves floodlight_flag as it was; only
    // failure clears it.
    if (pixels.empty() || static_cast<int64_t>(pixels.size()) < int64_t{width} * height) {
        floodlight_flag = 0;
        free_light_map();
        return;
    }
    build_light_map(pixels.data(), width, height);
}

void free_light_map() {
    light_map = LightMap{};
}

void remap_light_map(int32_t level, int32_t mode) {
    if (light_map.cells.empty() || level >= 256)
        return;
    // The extremes are copied to plain integers before the loop, because the loop overwrites the
    // cells the iterators point at.
    const auto [low, high] = std::minmax_element(light_map.cells.begin(), light_map.cells.end());
    const int32_t lo = *low, hi = *high;
    const float range = static_cast<float>(hi - lo);
    for (uint8_t& cell : light_map.cells) {
        const int32_t v = cell;
        switch (mode) {
        case 0:
            if (v > level)
                cell = static_cast<uint8_t>(level);
            break;
        case 1:
            if (v < level)
                cell = static_cast<uint8_t>(level);
            break;
        // Modes 2 and 3 stretch the map's own range to 0..level and to level..255. With cells from
        // 50 to 150 and level 200, a cell of 100 becomes 100 in mode 2 and 27 + 200 = 227 in mode
        // 3.
        case 2:
            // A uniform map has no range to stretch: it stays as it is.
            if (hi > lo)
                cell = static_cast<uint8_t>(
                    static_cast<int32_t>(static_cast<float>(v - lo) / range * static_cast<float>(level)));
            break;
        case 3:
            if (hi > lo)
                cell = static_cast<uint8_t>(static_cast<int32_t>(static_cast<float>(v - lo) / range *
                                                                 static_cast<float>(255 - level)) +
                                            level);
            break;
        default:
            return;
        }
    }
}

void sample_light_map(const float point[3], uint8_t colour[4]) {
    colour[0] = colour[1] = colour[2] = colour[3] = 255;
    if (light_map.cells.empty())
        return;
    // Row numbers fall as point[0] grows. Truncation goes toward zero, so a point less than one
    // cell before the first row or column still reads cell 0. The range test runs on the doubles,
    // before any cast to an index.
    const double row = std::trunc(light_map.centre_row - point[0] * light_map.row_scale);
    const double column = std::trunc(point[2] * light_map.column_scale + light_map.centre_column);
    // The ball flies over the fence and players run past the boundary: off the map is plain light.
    if (!(row >= 0 && row < light_map.height && column >= 0 && column < light_map.width))
        return;
    const uint8_t v = light_map.cells[static_cast<size_t>(row) * static_cast<size_t>(light_map.width) +
                                      static_cast<size_t>(column)];
    colour[0] = colour[1] = colour[2] = v;
}

void normalise_vector(float vector[3]) {
    const float length = std::sqrt(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
    if (length <= 0.0f)
        return;
    for (int i = 0; i < 3; ++i)
        vector[i] /= length;
}

LightingNormals build_lighting_normals(const players::ModelInstance& instance) {
    LightingNormals out;
    if (instance.model == nullptr)
        return out;
    for (const players::ModelMesh& mesh : instance.model->meshes) {
        // The smaller of the stated count and the stored triples bounds every later index.
        const int32_t count = std::min<int32_t>(mesh.vertex_count, int32_t(mesh.vertices.size() / 3));
        out.vertex_counts.push_back(std::max(count, 0));
        if (count <= 0) {
            // A null entry keeps meshes and vertex_counts in step with the model's own mesh order.
            out.meshes.push_back(nullptr);
            continue;
        }
        const size_t floats = size_t(count) * 3;
        auto* normals = static_cast<float*>(
            base::allocate_memory(floats * sizeof(float), "(lighting_fns) space for lighting normals\n"));
        std::fill(normals, normals + floats, 0.0f);
        // Faces take four indices each, of which the first three are used as corners; a negative
        // face count is read as zero.
        const size_t faces =
            std::min<size_t>(size_t(std::max<int16_t>(mesh.face_count, 0)), mesh.faces.size() / 4);
        for (size_t f = 0; f < faces; ++f) {
            const uint16_t* corner = &mesh.faces[f * 4];
            if (corner[0] >= count || corner[1] >= count || corner[2] >= count)
                continue; // a face naming a vertex the mesh lacks lights nothing
            const float* a = &mesh.vertices[size_t(corner[0]) * 3];
            const float* b = &mesh.vertices[size_t(corner[1]) * 3];
            const float* c = &mesh.vertices[size_t(corner[2]) * 3];
            // The cross product of two edges: corners (0,0,0), (1,0,0) and (0,1,0) give (0,0,1),
            // so the corner order decides which way the normal points.
            const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            float face[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            // Unit length before summing gives large and small faces equal weight. A face without
            // area stays zero and adds nothing.
            normalise_vector(face);
            for (int k = 0; k < 3; ++k)
                for (int i = 0; i < 3; ++i)
                    normals[size_t(corner[k]) * 3 + size_t(i)] += face[i];
        }
        for (int32_t i = 0; i < count; ++i)
            normalise_vector(normals + size_t(i) * 3);
        out.meshes.push_back(normals);
    }
    return out;
}

// Copies of the struct share the same arrays, so only one of them may be freed here. The emptied
// struct can be passed again without effect.
void free_lighting_normals(LightingNormals& normals) {
    for (float* mesh : normals.meshes)
        if (mesh != nullptr)
            base::free_memory(mesh);
    normals = LightingNormals{};
}

void reset_scene_lighting() {
    free_light_map();
    floodlight_flag = 1;
}

} // namespace orb::hwdisplay
