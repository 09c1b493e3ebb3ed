// Text-format meshes (".x"): the reader of the fixed subset the ground's scenery is written in (vertices,
// triangles, a material list with optional texture names, normals that are skipped, texture
// co-ordinates), the merge of coplanar triangle pairs into quads, duplicate-vertex marks, the 8-bit BMP
// textures made on the mesh device, and the per-frame working buffers of the mesh clipper.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/mesh.h"

namespace orb::matchdisplay {

inline constexpr size_t X_NAME_SIZE = 256;
// A vertex whose first component holds this is a copy of the vertex its second component names.
inline constexpr int32_t DUPLICATE_MARK = 12345678;
// A clipped polygon: a triangle or quad cut by the near plane and the four screen edges gains at most
// one corner a plane.
inline constexpr int32_t MESH_POLYGON_CORNERS = 16;
// Clipped vertices kept for each vertex of the mesh.
inline constexpr int32_t CLIPPED_VERTICES_PER_VERTEX = 32;
// The kind bits the clipper reads (the loads leave the kind 0).
inline constexpr uint32_t MESH_KIND_NO_SLICES = 2;
inline constexpr uint32_t MESH_KIND_NO_FAR_CORNER = 4;

// Why a mesh file is refused; the sub code of the fatal error (code 0, no tag).
enum XModelFault : uint32_t {
    X_NAME_TOO_LONG = 1,
    X_NO_MESH = 2,
    X_NUMBER_UNREADABLE = 3,
    X_BAD_COUNT = 4, // negative, or more entries than the file could hold
    X_FACE_NOT_TRIANGLE = 5,
    X_VERTEX_INDEX = 6,
    X_NO_MATERIAL_LIST = 7,
    X_FACE_MATERIAL_COUNT = 8, // 0 for a mesh with triangles, or more than the triangles
    X_MATERIAL_INDEX = 9,
    X_NO_MATERIAL = 10,
    X_NO_NORMALS = 11,
    X_NO_TEXTURE_COORDS = 12,
    X_TOO_FEW_TEXTURE_COORDS = 13,
    X_NO_MESH_MATERIAL = 14,
    X_VALUE_OUT_OF_RANGE = 15,
    X_MESH_REFUSED = 16, // fewer than two triangles for a drawn mesh
    X_FLOATING_FOR_DRAWING = 17
};

// One vertex in camera space and on the screen.
struct MeshVertex {
    uint8_t projected = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    int32_t screen_x = 0;
    int32_t screen_y = 0;
    int32_t depth = 0;
    int32_t u = 0; // 16.16
    int32_t v = 0;
    uint8_t outcode = 0;
};

// Outcode bits.
inline constexpr uint8_t OUT_ABOVE = 1;
inline constexpr uint8_t OUT_BELOW = 2;
inline constexpr uint8_t OUT_RIGHT = 4;
inline constexpr uint8_t OUT_LEFT = 8;
inline constexpr uint8_t OUT_BEHIND = 32;

// A triangle of the mesh (material, three vertex indices), or a clipped polygon (material, corner
// count, indices into the clipped vertices). Material -1 marks a triangle the quad merge consumed.
struct MeshTriangle {
    int32_t material = 0;
    int32_t vertex[3] = {};
    int32_t count = 0;
    int32_t corners[MESH_POLYGON_CORNERS] = {};
};

struct MeshQuad {
    int32_t material = 0;
    int32_t vertex[4] = {};
};

struct MeshMaterial {
    float red = 0;
    float green = 0;
    float blue = 0;
    char texture_name[X_NAME_SIZE] = {};
    float u_scale = 0;
    float v_scale = 0;
    host::MeshMaterial* d3d_material = nullptr;
    host::MeshHandle material_handle = 0;
    host::MaterialDesc material_desc;
    host::MeshHandle texture_handle = 0;
    uint32_t in_video_memory = 0;
    // Held so the mesh's release gives them back.
    host::Surface* texture_surface = nullptr;
    host::MeshTexture* texture = nullptr;
};

struct TextureCoord {
    int32_t u = 0; // 16.16
    int32_t v = 0;
    uint8_t scaled = 0;
};

struct x_model_data;
using TextureLoader = int (*)(x_model_data* model, MeshMaterial* material);

struct x_model_data {
    uint32_t kind = 0;
    char directory[X_NAME_SIZE] = {};
    int32_t position[3] = {};
    uint32_t unused[3] = {};
    int32_t vertex_count = 0;
    // Three components a vertex: int32_t in integer mode, double in floating mode.
    void* vertex_data = nullptr;
    uint32_t integer_vertices = 0;
    MeshVertex* vertex_work = nullptr;
    int32_t clipped_vertex_capacity = 0;
    int32_t clipped_vertex_count = 0;
    MeshVertex* clipped_vertex_data = nullptr;
    int32_t triangle_count = 0;
    MeshTriangle* triangle_data = nullptr;
    int32_t clipped_triangle_capacity = 0;
    int32_t clipped_triangle_count = 0;
    MeshTriangle* clipped_triangle_data = nullptr;
    // Polygons the clipper had no room for in the last frame.
    int32_t dropped_polygons = 0;
    int32_t quad_count = 0;
    MeshQuad* quad_data = nullptr;
    int32_t material_count = 0;
    TextureLoader texture_loader = nullptr;
    MeshMaterial* texture_data = nullptr;
    int32_t view_rect[5] = {};
    int32_t texture_coord_count = 0;
    TextureCoord* texture_coord_data = nullptr;
    host::MeshMaterial* mesh_material = nullptr;
    uint32_t unused_word = 0;
    host::TLVertex* tl_vertices = nullptr;
    int32_t top_row = 0;
    int32_t bottom_row = 0;
    int32_t max_x = 0;
    int32_t max_y = 0;
    int32_t max_z = 0;

    int32_t* ints() const { return static_cast<int32_t*>(vertex_data); }
    double* doubles() const { return static_cast<double*>(vertex_data); }
};

// Reads the file into the model (scale per stored axis: the file's z, y and x). Returns 1; a file it
// cannot read whole is fatal, code 0 with the fault as sub code.
int read_x_model(x_model_data* model, const char* path, const double scale[3], int integer_vertices);
// Clears the model and reads it with BMP textures, fits the texture co-ordinates, merges quads, marks
// duplicates and makes the clip buffers. 0 (nothing more allocated) for a mesh of fewer than two
// triangles, else 1.
int load_x_model(x_model_data* model, const char* path, const int32_t view_rect[5], const double scale[3],
                 int integer_vertices);
// The material's texture from "<directory>\<texture name>": 8 bits, read mirrored left to right onto a
// square power-of-two surface. Returns 0; a refused picture is fatal 0 with the picture's tag.
int load_bmp_texture(x_model_data* model, MeshMaterial* material);
int merge_triangles_into_quads(x_model_data* model);
// Frees every buffer and gives back the device's materials and textures.
void free_x_model(x_model_data* model);

int32_t float_to_fixed(float value);
double fixed_to_double(int32_t value);
void get_texture_coord(const x_model_data* model, int32_t index, int32_t out[2]);

} // namespace orb::matchdisplay
