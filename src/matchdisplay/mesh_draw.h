// A loaded mesh each frame: its vertices moved into camera space, every triangle and quad clipped
// against the near plane and the four screen edges, the clipped polygons projected and handed to the mesh
// device as triangle fans. All output goes into the buffers the load sized; nothing is allocated here.
#pragma once

#include <cstdint>

#include "host/mesh.h"
#include "matchdisplay/x_model.h"

namespace orb::matchdisplay {

// Clip planes, in the order they are applied.
inline constexpr int32_t PLANE_NEAR = 1;
inline constexpr int32_t PLANE_LEFT = 2;
inline constexpr int32_t PLANE_TOP = 4;
inline constexpr int32_t PLANE_RIGHT = 8;
inline constexpr int32_t PLANE_BOTTOM = 16;
// Depth steps of the far-corner slices of a quad.
inline constexpr int32_t SLICE_DEPTH_STEP = 40000;

// Camera space of every vertex (a duplicate copies its original), offset by the mesh's position.
int transform_x_model_vertices(x_model_data* model);
int vertex_inside(MeshVertex* vertex, int32_t plane);
void clip_edge(const MeshVertex& a, const MeshVertex& b, int32_t plane, MeshVertex* out);
void clip_edge_at_depth(const MeshVertex& a, const MeshVertex& b, int32_t depth, MeshVertex* out);
void track_rows(x_model_data* model, const MeshVertex& vertex);
void slice_polygon_by_depth(x_model_data* model, const MeshVertex* corners, int32_t n);
// The frame's clip into the clipped buffers, then the projection of what they hold. Returns 1.
int clip_x_model(x_model_data* model, int32_t mode);
// The triangle fan of a clipped polygon: corners held on the page, an untextured material's colour as
// 0x00RRGGBB (each channel held to 0..1 first).
void make_fan(const x_model_data* model, const MeshTriangle& polygon, host::TLVertex* fan);
// Transforms, clips and draws. 1 when every polygon was drawn, 0 when the device refused one.
int draw_x_model(x_model_data* model, host::MeshDevice* device);

} // namespace orb::matchdisplay
