/*
 * Turns a model's vertices into camera space, clips its triangles and quads to the page, and hands
 * the results to the device as triangle fans. draw_x_model runs the steps in a fixed order: the
 * transform fills vertex_work, clipping reads it and writes the clipped lists and tl_vertices, and
 * make_fan reads those. The clipped lists have fixed capacities and restart with each clip_x_model
 * call; what does not fit is counted in dropped_polygons. Quads also add vertices at set depths
 * that belong to no polygon. Stored vertices widen top_row and bottom_row, the range of page rows
 * the model reaches.
 */
#include "matchdisplay/mesh_draw.h"

#include <algorithm>
#include <cmath>

#include "gfx2d/trig.h"
#include "matchdisplay/spans.h"
#include "matchdisplay/sprite_list.h"
#include "platform/mesh_device.h"

namespace orb::matchdisplay {

using platform::mesh_display;

namespace {

// Screen position (unless projected) and outcode; a vertex behind the camera is only marked so. Inline:
// every vertex of every model meets it several times a frame, mostly already projected.
inline void update_outcode(MeshVertex* vertex) {
    // Without this exit a point behind the camera would get a meaningless page position. Clearing
    // projected also tells track_rows to pass it over.
    if (vertex->z < 0) {
        vertex->outcode = OUT_BEHIND;
        vertex->projected = 0;
        return;
    }
    if (vertex->projected == 0) {
        project_point(vertex->x, vertex->y, vertex->z, &vertex->screen_x, &vertex->screen_y);
        vertex->depth = vertex->z;
    }
    // The outcode is rebuilt on each call, while the projection above is done only once for a
    // vertex. Column 0 is inside and column SCREEN_WIDTH is already outside.
    uint8_t code = 0;
    if (vertex->screen_y < 0)
        code |= OUT_ABOVE;
    if (vertex->screen_y >= screen_height())
        code |= OUT_BELOW;
    if (vertex->screen_x >= SCREEN_WIDTH)
        code |= OUT_RIGHT;
    if (vertex->screen_x < 0)
        code |= OUT_LEFT;
    vertex->outcode = code;
    vertex->projected = 1;
}

// Signed distance of a camera-space point from a plane, positive on the visible side.
double plane_side(const MeshVertex& p, int32_t plane) {
    // How much wider the view is at this depth than at z = 0: at z = FOCAL_LENGTH the factor is 2,
    // so the left and right planes stand twice as far from the axis.
    const double f = static_cast<double>(p.z) / FOCAL_LENGTH + 1.0;
    switch (plane) {
    case PLANE_NEAR:
        return p.z;
    case PLANE_LEFT:
        return p.x + CENTRE_COLUMN * f;
    case PLANE_RIGHT:
        return CENTRE_COLUMN * f - p.x;
    case PLANE_TOP:
        return horizon_row() * f - p.y;
    default:
        return p.y + (screen_height() - horizon_row()) * f;
    }
}

// The difference is taken in double, so it cannot overflow 32 bits. The result is cut towards
// zero: from 0 to 10 at t = 0.25 gives 2.
int32_t lerp(int32_t a, int32_t b, double t) {
    return static_cast<int32_t>(a + (static_cast<double>(b) - a) * t);
}

// Position and texture coordinates are mixed; the page position is left for update_outcode, which
// projects because projected is 0. The result is built in a local, so out may be one of the
// inputs.
void interpolate(const MeshVertex& a, const MeshVertex& b, double t, MeshVertex* out) {
    MeshVertex made;
    made.x = lerp(a.x, b.x, t);
    made.y = lerp(a.y, b.y, t);
    made.z = lerp(a.z, b.z, t);
    made.u = lerp(a.u, b.u, t);
    made.v = lerp(a.v, b.v, t);
    made.projected = 0;
    *out = made;
}

// Appends corners to the clipped vertices; false (nothing appended) when they would not fit.
bool append_vertices(x_model_data* model, const MeshVertex* corners, int32_t n, int32_t* first) {
    if (model->clipped_vertex_count + n > model->clipped_vertex_capacity)
        return false;
    *first = model->clipped_vertex_count;
    // Corners land one after another, so a polygon's indices run from first to first + n - 1.
    for (int32_t i = 0; i < n; ++i) {
        MeshVertex vertex = corners[i];
        update_outcode(&vertex);
        model->clipped_vertex_data[model->clipped_vertex_count++] = vertex;
        track_rows(model, vertex);
    }
    return true;
}

// Cuts the polygon by one plane after another, each pass reading the previous pass's corners and
// writing into the other of two buffers. The near plane goes first, because the page edges are
// tested on projected positions, which a point behind the camera does not have. A polygon wholly
// outside some plane vanishes without counting as dropped.
void clip_polygon(x_model_data* model, int32_t material, MeshVertex* corners, int32_t n) {
    MeshVertex buffers[2][MESH_POLYGON_CORNERS];
    MeshVertex* in = corners;
    int32_t count = n;
    int which = 0;
    // Corners all on the page (in front, projected, inside every edge): each plane keeps them as they are.
    const bool on_page = std::all_of(corners, corners + n, [](const MeshVertex& corner) {
        return corner.projected != 0 && corner.outcode == 0;
    });
    for (const int32_t plane : {PLANE_NEAR, PLANE_LEFT, PLANE_TOP, PLANE_RIGHT, PLANE_BOTTOM}) {
        if (on_page)
            break;
        MeshVertex* out = buffers[which];
        int32_t kept = 0;
        for (int32_t i = 0; i < count; ++i) {
            MeshVertex& a = in[i];
            // The modulo closes the outline: the last corner pairs with the first.
            MeshVertex& b = in[(i + 1) % count];
            const bool a_in = vertex_inside(&a, plane) != 0;
            const bool b_in = vertex_inside(&b, plane) != 0;
            if (a_in)
                out[kept++] = a;
            // An edge that crosses the plane adds the crossing point, after its start corner if
            // that was kept, which preserves the winding order.
            if (a_in != b_in && kept < MESH_POLYGON_CORNERS)
                clip_edge(a, b, plane, &out[kept++]);
        }
        count = kept;
        in = out;
        which ^= 1;
        if (count < 3)
            return;
    }
    // Room for the polygon is checked before its vertices are appended, so a full polygon list
    // leaves no unused vertices behind.
    if (model->clipped_triangle_count >= model->clipped_triangle_capacity) {
        ++model->dropped_polygons;
        return;
    }
    int32_t first = 0;
    if (!append_vertices(model, in, count, &first)) {
        ++model->dropped_polygons;
        return;
    }
    MeshTriangle& polygon = model->clipped_triangle_data[model->clipped_triangle_count++];
    polygon.material = material;
    polygon.count = count;
    for (int32_t i = 0; i < count; ++i)
        polygon.corners[i] = first + i;
}

// Clamps to 0..1 and then cuts off the fraction: 0.5 becomes 127 and 1.5 becomes 255.
uint32_t colour_byte(float channel) {
    return static_cast<uint32_t>((channel > 0 ? (channel < 1 ? channel : 1.0f) : 0.0f) * 255);
}

} // namespace

// Moves each vertex by the model's position and then into camera space. A source vertex whose x is
// DUPLICATE_MARK holds in its y the index of another vertex to copy. That original has to come
// earlier in the list, or the copy would take a position not yet updated by this call.
int transform_x_model_vertices(x_model_data* model) {
    const int32_t* v = model->ints();
    for (int32_t i = 0; i < model->vertex_count; ++i) {
        MeshVertex& work = model->vertex_work[i];
        if (v[i * 3] == DUPLICATE_MARK) {
            // The original's place on the page too: it is projected once for all its copies.
            const MeshVertex& original = model->vertex_work[v[i * 3 + 1]];
            // A copy shares the original's position but keeps its own texture coordinates, so they
            // are saved across the assignment.
            const int32_t u = work.u;
            const int32_t texture_v = work.v;
            work = original;
            work.u = u;
            work.v = texture_v;
            continue;
        }
        int32_t out[3];
        to_camera_space(model->position[0] + v[i * 3], model->position[1] + v[i * 3 + 1],
                        model->position[2] + v[i * 3 + 2], out);
        work.x = out[0];
        work.y = out[1];
        work.z = out[2];
        // Cleared so that update_outcode projects the new position instead of keeping the one from
        // the last call.
        work.projected = 0;
        update_outcode(&work);
    }
    return 1;
}

// The near plane needs only z; the page edges are judged by the projected pixel. update_outcode
// stores the projection in the vertex, so tests against later planes reuse it.
int vertex_inside(MeshVertex* vertex, int32_t plane) {
    if (plane == PLANE_NEAR)
        return vertex->z >= 0 ? 1 : 0;
    update_outcode(vertex);
    switch (plane) {
    case PLANE_LEFT:
        return (vertex->outcode & OUT_LEFT) == 0;
    case PLANE_TOP:
        return (vertex->outcode & OUT_ABOVE) == 0;
    case PLANE_RIGHT:
        return (vertex->outcode & OUT_RIGHT) == 0;
    default:
        return (vertex->outcode & OUT_BELOW) == 0;
    }
}

void clip_edge(const MeshVertex& a, const MeshVertex& b, int32_t plane, MeshVertex* out) {
    const double da = plane_side(a, plane);
    const double db = plane_side(b, plane);
    // The crossing lies at the distances' share of the edge: 30 inside and 10 outside gives 30 /
    // (30 + 10) = 0.75. Equal distances would divide by zero, so they yield a itself.
    const double t = da == db ? 0.0 : da / (da - db);
    interpolate(a, b, t, out);
}

void clip_edge_at_depth(const MeshVertex& a, const MeshVertex& b, int32_t depth, MeshVertex* out) {
    const double t = a.z == b.z ? 0.0 : (static_cast<double>(depth) - a.z) / (static_cast<double>(b.z) - a.z);
    interpolate(a, b, t, out);
    // Set outright, because the interpolated z may be a unit off after rounding. For a from z 100
    // to 300 and a depth of 150, t is 0.25.
    out->z = depth;
    update_outcode(out);
}

void track_rows(x_model_data* model, const MeshVertex& vertex) {
    // A vertex that was not projected has no valid screen_y.
    if (vertex.projected == 0)
        return;
    if (vertex.screen_y < model->top_row)
        model->top_row = vertex.screen_y;
    else if (vertex.screen_y > model->bottom_row)
        model->bottom_row = vertex.screen_y;
}

// Adds the quad's farthest corner and then, at regular depths towards the nearest one, the points
// where the two sides of the outline cross each depth. These vertices join no polygon, but they do
// widen the row range. The kind flags can leave out the stored far corner or the slices. Here
// dropped_polygons counts vertices that found no room.
void slice_polygon_by_depth(x_model_data* model, const MeshVertex* corners, int32_t n) {
    int32_t nearest = 0;
    int32_t farthest = 0;
    for (int32_t i = 1; i < n; ++i) {
        if (corners[i].z < corners[nearest].z)
            nearest = i;
        if (corners[i].z > corners[farthest].z)
            farthest = i;
    }
    MeshVertex far = corners[farthest];
    if (far.z < 0)
        return;
    update_outcode(&far);
    int32_t unused = 0;
    if ((model->kind & MESH_KIND_NO_FAR_CORNER) == 0) {
        if (!append_vertices(model, &far, 1, &unused))
            ++model->dropped_polygons;
    } else {
        track_rows(model, far);
    }
    if ((model->kind & MESH_KIND_NO_SLICES) != 0)
        return;
    // Slices stop at the camera plane when the quad reaches behind it.
    const int32_t near_depth = std::max(corners[nearest].z, 0);
    // Both ends are excluded: were the step 100, a quad from depth 500 to 1000 would be sliced at
    // 900, 800, 700 and 600.
    for (int64_t level = int64_t{far.z} - SLICE_DEPTH_STEP; level > near_depth; level -= SLICE_DEPTH_STEP) {
        const auto depth = static_cast<int32_t>(level);
        // One edge crossing the level on each side of the far corner.
        for (const int32_t step : {1, n - 1}) {
            // Steps 1 and n - 1 walk the outline in opposite directions: with four corners, 3
            // leads from corner 0 to 3, 2 and 1. Each walk ends at its first crossing, so a level
            // gives at most one point a side.
            int32_t at = farthest;
            for (int32_t walked = 0; walked < n; ++walked) {
                const int32_t next = (at + step) % n;
                const MeshVertex& a = corners[at];
                const MeshVertex& b = corners[next];
                if (a.z == depth) {
                    if (!append_vertices(model, &a, 1, &unused))
                        ++model->dropped_polygons;
                    break;
                }
                if ((a.z > depth) != (b.z > depth)) {
                    MeshVertex made;
                    clip_edge_at_depth(a, b, depth, &made);
                    if (!append_vertices(model, &made, 1, &unused))
                        ++model->dropped_polygons;
                    break;
                }
                at = next;
            }
        }
    }
}

int clip_x_model(x_model_data* model, int32_t /*mode*/) {
    model->clipped_triangle_count = 0;
    model->clipped_vertex_count = 0;
    model->dropped_polygons = 0;
    // Starting past the last row and before the first marks an empty range, which stays so if
    // nothing is tracked.
    model->top_row = screen_height();
    model->bottom_row = -1;
    MeshVertex corners[4];
    for (int32_t t = 0; t < model->triangle_count; ++t) {
        const MeshTriangle& triangle = model->triangle_data[t];
        for (int k = 0; k < 3; ++k) {
            // Clipping works on copies, so vertex_work keeps the transformed vertices for other
            // polygons that share them.
            corners[k] = model->vertex_work[triangle.vertex[k]];
            update_outcode(&corners[k]);
        }
        // Dropped when each two corners are off the same side, even if no side holds all three.
        if ((corners[0].outcode & corners[1].outcode) != 0 &&
            (corners[1].outcode & corners[2].outcode) != 0 && (corners[0].outcode & corners[2].outcode) != 0)
            continue;
        clip_polygon(model, triangle.material, corners, 3);
    }
    for (int32_t q = 0; q < model->quad_count; ++q) {
        const MeshQuad& quad = model->quad_data[q];
        // Narrowed by each corner, so a bit survives only if all four corners are off that same
        // side. This is stricter than the pairwise test for triangles.
        uint8_t shared = 0xFF;
        for (int k = 0; k < 4; ++k) {
            corners[k] = model->vertex_work[quad.vertex[k]];
            update_outcode(&corners[k]);
            shared &= corners[k].outcode;
        }
        if (shared != 0)
            continue;
        // Slicing sees the whole quad before clipping, and its vertices take space in
        // clipped_vertex_data ahead of the quad's own.
        slice_polygon_by_depth(model, corners, 4);
        clip_polygon(model, quad.material, corners, 4);
    }
    const bool device = mesh_display.mesh_ready == 1 && model->tl_vertices != nullptr;
    for (int32_t i = 0; i < model->clipped_vertex_count; ++i) {
        MeshVertex& vertex = model->clipped_vertex_data[i];
        if (vertex.projected == 0)
            update_outcode(&vertex);
        if (!device)
            continue;
        // tl_vertices runs parallel to clipped_vertex_data, so a polygon's corner indices serve
        // both arrays. Texture coordinates are 16.16 fixed point: 98304 becomes 1.5. Colour and
        // specular are not written here.
        host::TLVertex& tl = model->tl_vertices[i];
        tl.sx = static_cast<float>(vertex.screen_x);
        tl.sy = static_cast<float>(vertex.screen_y);
        tl.sz = static_cast<float>(vertex.depth);
        tl.tu = static_cast<float>(vertex.u / 65536.0);
        tl.tv = static_cast<float>(vertex.v / 65536.0);
    }
    model->bottom_row = std::min(model->bottom_row, screen_height());
    return 1;
}

void make_fan(const x_model_data* model, const MeshTriangle& polygon, host::TLVertex* fan) {
    const float right = static_cast<float>(SCREEN_WIDTH - 1);
    const float bottom = static_cast<float>(screen_height() - 1);
    const MeshMaterial* material = polygon.material >= 0 && polygon.material < model->material_count
                                       ? &model->texture_data[polygon.material]
                                       : nullptr;
    // A material without a texture name is drawn in its own colour, packed as red, green, blue
    // from the high byte down: 1.0, 0.5, 0 gives 0xFF7F00. A material index out of range leaves
    // the vertex colours alone.
    const bool flat = material != nullptr && material->texture_name[0] == '\0';
    const uint32_t colour = flat ? colour_byte(material->red) << 16 | colour_byte(material->green) << 8 |
                                       colour_byte(material->blue)
                                 : 0;
    for (int32_t i = 0; i < polygon.count; ++i) {
        // Copied, so that clamping and colouring do not change the shared tl_vertices entry.
        host::TLVertex vertex = model->tl_vertices[polygon.corners[i]];
        // The device is told not to clip, so a corner that rounding left just past the edge, such
        // as column SCREEN_WIDTH, is pulled back to the last one.
        vertex.sx = std::clamp(vertex.sx, 0.0f, right);
        vertex.sy = std::clamp(vertex.sy, 0.0f, bottom);
        if (flat) {
            vertex.colour = colour;
            vertex.specular = 0;
        }
        fan[i] = vertex;
    }
}

// Returns 0 without a device or vertex array, and also at the first polygon the device refuses;
// those before it have already been submitted. mesh_display.mesh_ready must be 1, or clip_x_model
// leaves tl_vertices unfilled.
int draw_x_model(x_model_data* model, host::MeshDevice* device) {
    if (device == nullptr || model->tl_vertices == nullptr)
        return 0;
    transform_x_model_vertices(model);
    clip_x_model(model, 1);
    host::TLVertex fan[MESH_POLYGON_CORNERS];
    for (int32_t p = 0; p < model->clipped_triangle_count; ++p) {
        const MeshTriangle& polygon = model->clipped_triangle_data[p];
        const int32_t material = polygon.material;
        // With an index out of range no state is set, and the polygon is drawn with the material
        // and texture set before it.
        if (material >= 0 && material < model->material_count) {
            device->set_light_state(host::D3DLIGHTSTATE_MATERIAL,
                                    model->texture_data[material].material_handle);
            device->set_render_state(host::D3DRENDERSTATE_TEXTUREHANDLE,
                                     model->texture_data[material].texture_handle);
        }
        make_fan(model, polygon, fan);
        if (device->draw_primitive(host::D3DPT_TRIANGLEFAN, host::D3DVT_TLVERTEX, fan,
                                   static_cast<uint32_t>(polygon.count),
                                   host::D3DDP_DONOTCLIP) != host::DD_OK)
            return 0;
    }
    return 1;
}

} // namespace orb::matchdisplay
