/*
 * Runs a vertex pipeline on the processor: the caller sets its arrays, then a draw transforms the
 * positions, colours them, projects those inside the view volume and sends screen triangles
 * through the driver's function slots. Positions and normals are kept by pointer and must stay
 * alive until the draw is over, while texture coordinates and colours are copied. The stages share
 * the current context's work stores, where row i belongs to vertex i. gl_begin_scene prepares the
 * light products, so lighting should be on before it. Projecting a point or testing points
 * overwrites rows of the same stores.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/device3d.h"
#include "hwdisplay/gl_layer.h"
#include "hwdisplay/render_window.h"

namespace orb::hwdisplay {
namespace {

// A clip polygon vertex: x, y, z, w, u, v, spare, r, g, b, a (colours 0..1).
struct ClipVertex {
    // One flat array lets a cut interpolate position, texture coordinates and colour in a single
    // loop.
    float f[11];
};
// A triangle has 3 corners and each of the six planes adds at most one to a convex polygon, so 9
// is the most expected and 20 leaves room.
constexpr int32_t CLIP_POLYGON = 20;

// The tests are strict, so a vertex exactly on a plane counts as inside, as in inside(). The
// position (2, 0, 0, 1) gets CLIP_RIGHT alone. Behind the eye w is negative and opposite bits can
// be set together: x = 0 with w = -1 is both right and left.
uint16_t clip_code(const float c[4]) {
    uint16_t code = 0;
    if (c[0] > c[3])
        code |= CLIP_RIGHT;
    if (c[0] < -c[3])
        code |= CLIP_LEFT;
    if (c[1] > c[3])
        code |= CLIP_TOP;
    if (c[1] < -c[3])
        code |= CLIP_BOTTOM;
    if (c[2] < -c[3])
        code |= CLIP_NEAR;
    if (c[2] > c[3])
        code |= CLIP_FAR;
    return code;
}

// Positions through the model-view (unless `projection_only`) and the frustum-shaped projection into the
// clip store, with their codes.
void transform(GlContext& c, const float* positions, int32_t count, bool projection_only) {
    const Matrix4& m = c.modelview;
    const Matrix4& p = c.projection;
    GlContext::Work& w = *c.work;
    for (int32_t i = 0; i < count; ++i) {
        const float* v = positions + 3 * i;
        float ex, ey, ez, ew;
        if (projection_only) {
            ex = v[0], ey = v[1], ez = v[2], ew = 1.0f;
        } else {
            ex = m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12];
            ey = m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13];
            ez = m[2] * v[0] + m[6] * v[1] + m[10] * v[2] + m[14];
            ew = m[3] * v[0] + m[7] * v[1] + m[11] * v[2] + m[15];
        }
        // Kept for light_vertices, which measures positional lights and the local viewer from the
        // eye position. With `projection_only` the input is taken as eye space already.
        w.eye[i][0] = ex, w.eye[i][1] = ey, w.eye[i][2] = ez;
        float* clip = w.clip[i];
        // Only the entries that a frustum matrix fills take part. Since w is -ez, a point 10 units
        // in front of the eye (ez = -10) has w = 10, and one behind it has a negative w.
        clip[0] = p[0] * ex + p[8] * ez;
        clip[1] = p[5] * ey + p[9] * ez;
        clip[2] = p[10] * ez + p[14] * ew;
        clip[3] = -ez;
        w.codes[i] = clip_code(clip);
    }
}

void project(GlContext& c, int32_t count) {
    GlContext::Work& w = *c.work;
    for (int32_t i = 0; i < count; ++i) {
        // Rows of coded vertices keep stale window positions. A triangle with such a corner must
        // therefore go to draw_clipped, which divides after the cut.
        if (w.codes[i] != 0)
            continue;
        const float* clip = w.clip[i];
        float* out = w.window[i];
        // A vertex with w = 0 and no code has x, y and z at 0 as well; its row is zeroed to avoid
        // dividing by zero.
        if (clip[3] == 0.0f) {
            out[0] = out[1] = out[2] = 0.0f;
            continue;
        }
        out[0] = clip[0] / clip[3] * c.scale[0] + c.offset[0];
        out[1] = clip[1] / clip[3] * c.scale[1] + c.offset[1];
        // Depth runs from 0 to 65535: z/w of -1 gives 0, 0 gives 32767.5 and 1 gives 65535.
        // screen_vertex divides by 65535 again.
        out[2] = clip[2] / clip[3] * 32767.5f + 32767.5f;
    }
}

// Truncates rather than rounds: 0.5 gives 127. A NaN fails the comparison and becomes 0.
uint8_t to_byte(float v) {
    return static_cast<uint8_t>((v >= 0.0f ? std::min(v, 1.0f) : 0.0f) * 255.0f);
}

// Raises x to the shininess through a table filled on demand: x = 0.5 falls on entry 99, which
// holds (99/199) to that power. An entry that is not negative is reused, so a new shininess needs
// the entries set back to -1. x must not be negative, as it becomes an index; the caller passes
// only positive values.
float shininess_factor(GlMaterial& material, float x) {
    if (x > 1.0f)
        return static_cast<float>(std::pow(x, material.shininess));
    const int32_t index = std::min(static_cast<int32_t>(x * 199.0f), GL_SHININESS_TABLE - 1);
    float& entry = material.shininess_table[index];
    if (entry < 0.0f)
        entry = static_cast<float>(std::pow(index / 199.0, material.shininess));
    return entry;
}

// Starts from the scene colour and adds what each light in the chain from `first_light` gives,
// using the front material. Normals are not brought to unit length here, so a model-view that
// scales also changes the brightness.
void light_vertices(GlContext& c, const float* normals, int32_t count, bool transform_normals) {
    GlContext::Work& w = *c.work;
    GlMaterial& material = c.material[0];
    const Matrix4& inv = c.inverse_modelview;
    const uint8_t alpha = to_byte(material.diffuse[3]);
    for (int32_t i = 0; i < count; ++i) {
        // Vertices beyond the normal array, or without one, get (0, 0, 1), a normal pointing at
        // the viewer.
        const float* n = normals != nullptr && i < c.normal_count ? normals + 3 * i : nullptr;
        float nx = 0, ny = 0, nz = 1;
        if (n != nullptr) {
            if (transform_normals) {
                // The transpose of the inverse model-view.
                nx = inv[0] * n[0] + inv[1] * n[1] + inv[2] * n[2];
                ny = inv[4] * n[0] + inv[5] * n[1] + inv[6] * n[2];
                nz = inv[8] * n[0] + inv[9] * n[1] + inv[10] * n[2];
            } else {
                nx = n[0], ny = n[1], nz = n[2];
            }
        }
        w.normal[i][0] = nx, w.normal[i][1] = ny, w.normal[i][2] = nz;
        const float* eye = w.eye[i];
        float colour[3] = {c.scene_colour[0][0], c.scene_colour[0][1], c.scene_colour[0][2]};
        for (int32_t l = c.first_light; l >= 0; l = c.lights[l].next) {
            const GlLight& light = c.lights[l];
            float L[3];
            float attenuation = 1.0f;
            // A position with w = 0 is a directional light: its prepared unit direction serves all
            // vertices and there is no attenuation.
            if (light.position[3] == 0.0f) {
                std::copy(light.direction, light.direction + 3, L);
            } else {
                L[0] = light.position[0] - eye[0];
                L[1] = light.position[1] - eye[1];
                L[2] = light.position[2] - eye[2];
                const float d = std::sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2]);
                // A vertex practically at the light keeps its tiny vector, as dividing by a
                // distance near 0 would blow it up.
                if (d > 0.001f)
                    L[0] /= d, L[1] /= d, L[2] /= d;
                // With constant 1, linear 0.5 and quadratic 0, a distance of 2 gives a denominator
                // of 2 and half the light.
                const float denominator = light.constant + d * (light.linear + d * light.quadratic);
                attenuation = denominator > 0.0f ? 1.0f / denominator : 1.0f;
            }
            float spot = 1.0f;
            // A cutoff of exactly 180 means no cone, so the table is skipped.
            if (light.spot_cutoff != 180.0f) {
                // Negated because L points towards the light while the spot direction points away
                // from it.
                const float cosine =
                    -(L[0] * light.spot_unit[0] + L[1] * light.spot_unit[1] + L[2] * light.spot_unit[2]);
                if (cosine <= 0.0f || cosine < light.spot_cosine) {
                    spot = 0.0f;
                } else {
                    // The table is indexed by cosine and interpolated: 0.9 gives 459.9, so entry
                    // 459 plus 0.9 of its difference. There are only 511 differences, so a cosine
                    // of 1, index 511, takes the last entry as it is.
                    const float at = std::min(cosine, 1.0f) * 511.0f;
                    const int32_t k = static_cast<int32_t>(at);
                    spot = k >= GL_SPOT_TABLE - 1 ? light.spot_table[GL_SPOT_TABLE - 1]
                                                  : light.spot_table[k] + (at - static_cast<float>(k)) *
                                                                              light.spot_difference[k];
                }
            }
            const float f = attenuation * spot;
            const float nl = nx * L[0] + ny * L[1] + nz * L[2];
            // A vertex turned away from the light still receives its ambient share, but no diffuse
            // or specular.
            if (nl <= 0.0f) {
                for (int k = 0; k < 3; ++k)
                    colour[k] += f * light.ambient_product[k];
                continue;
            }
            // With a distant viewer the direction to the eye is (0, 0, 1) throughout, so the half
            // vector is L with 1 added to z.
            float h[3] = {L[0], L[1], L[2] + 1.0f};
            if (c.local_viewer) {
                float v[3] = {eye[0], eye[1], eye[2]};
                const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                if (length > 0.0001f)
                    v[0] /= length, v[1] /= length, v[2] /= length;
                // The eye sits at the origin, so the unit vector towards it is -v.
                h[0] = L[0] - v[0], h[1] = L[1] - v[1], h[2] = L[2] - v[2];
            }
            float s = 0.0f;
            const float nh = nx * h[0] + ny * h[1] + nz * h[2];
            if (nh > 0.0f) {
                const float length = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
                // The half vector was left unnormalised; dividing by its length here gives the
                // cosine, and vertices facing away from it skip the square root.
                s = shininess_factor(material, nh / length);
            }
            for (int k = 0; k < 3; ++k)
                colour[k] += f * (light.ambient_product[k] + nl * light.diffuse_product[k] +
                                  s * light.specular_product[k]);
        }
        for (int k = 0; k < 3; ++k)
            w.colour_out[i][k] = to_byte(colour[k]);
        // Opacity comes from the material's diffuse alpha alone; lights do not change it.
        w.colour_out[i][3] = alpha;
    }
}

// Lighting wins over colour material, which wins over the single current colour. If the colour
// array is shorter than the vertices, the rest take the current colour: with 6 colours for 10
// vertices, the last four do. Lighting reads the eye rows, so transform must have run first.
void colour_vertices(GlContext& c, int32_t count, bool transform_normals) {
    GlContext::Work& w = *c.work;
    if (c.lighting != 0) {
        light_vertices(c, c.normals, count, transform_normals);
    } else if (c.colour_material != 0) {
        const int32_t copied = std::min(count, c.colour_count);
        std::memcpy(w.colour_out, w.colour_in, sizeof(w.colour_out[0]) * static_cast<size_t>(copied));
        for (int32_t i = copied; i < count; ++i)
            std::memcpy(w.colour_out[i], c.colour, 4);
    } else {
        for (int32_t i = 0; i < count; ++i)
            std::memcpy(w.colour_out[i], c.colour, 4);
    }
}

// Reorders r, g, b, a bytes into the device's 0xAARRGGBB: 0x11, 0x22, 0x33, 0xFF becomes
// 0xFF112233.
uint32_t pack(const uint8_t rgba[4]) {
    return uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
}

host::TLVertex screen_vertex(const float window[3], float w, uint32_t colour, float u, float v) {
    host::TLVertex out;
    // Window positions put pixel centres on halves, the device's screen positions on whole numbers:
    // without the half pixel a screen-sized quad maps its texels half a pixel off, and its top row or
    // left column can fall outside it.
    out.sx = window[0] - 0.5f;
    out.sy = window[1] - 0.5f;
    // Vertices cut at the near or far plane may round just outside 0..1.
    out.sz = std::clamp(window[2] / 65535.0f, 0.0f, 1.0f);
    // The device uses 1/w to interpolate textures in perspective; a w of 0 gives 0 instead of a
    // division.
    out.rhw = w != 0.0f ? 1.0f / w : 0.0f;
    out.colour = colour;
    out.specular = 0;
    out.tu = u;
    out.tv = v;
    return out;
}

// Planes 0 to 5 are right, left, top, bottom, near and far. distance() and planes_of() rely on the
// same numbering, so a change must be made in all three.
bool inside(const ClipVertex& v, int plane) {
    const float w = v.f[3];
    switch (plane) {
    case 0:
        return v.f[0] <= w;
    case 1:
        return v.f[0] >= -w;
    case 2:
        return v.f[1] <= w;
    case 3:
        return v.f[1] >= -w;
    case 4:
        return v.f[2] >= -w;
    default:
        return v.f[2] <= w;
    }
}

// Signed distance inside the plane (>= 0 inside).
float distance(const ClipVertex& v, int plane) {
    const float w = v.f[3];
    switch (plane) {
    case 0:
        return w - v.f[0];
    case 1:
        return w + v.f[0];
    case 2:
        return w - v.f[1];
    case 3:
        return w + v.f[1];
    case 4:
        return w + v.f[2];
    default:
        return w - v.f[2];
    }
}

// Clips against the planes in `planes` (bit i for plane i); returns the vertex count left (0 when none).
int32_t clip_polygon(ClipVertex* polygon, int32_t count, uint32_t planes) {
    // Each pass walks the edges from a to b against one plane, keeps the corners inside and adds a
    // point where an edge crosses. The result is copied back as the next pass's input, so
    // `polygon` needs room for CLIP_POLYGON vertices, not just `count`.
    ClipVertex scratch[CLIP_POLYGON];
    for (int plane = 0; plane < 6 && count > 0; ++plane) {
        if ((planes & (1u << plane)) == 0)
            continue;
        int32_t out = 0;
        for (int32_t i = 0; i < count; ++i) {
            const ClipVertex& a = polygon[i];
            const ClipVertex& b = polygon[(i + 1) % count];
            const bool a_in = inside(a, plane), b_in = inside(b, plane);
            if (a_in && out < CLIP_POLYGON)
                scratch[out++] = a;
            if (a_in != b_in && out < CLIP_POLYGON) {
                const float da = distance(a, plane), db = distance(b, plane);
                // One end is inside and the other outside, so the distances differ in sign and the
                // divisor is not 0. Distances of 3 and -1 give t = 0.75.
                const float t = da / (da - db);
                ClipVertex v;
                // The cut is made before the division by w, where linear interpolation of colours
                // and texture coordinates is still right in perspective.
                for (int k = 0; k < 11; ++k)
                    v.f[k] = a.f[k] + t * (b.f[k] - a.f[k]);
                scratch[out++] = v;
            }
        }
        std::copy(scratch, scratch + out, polygon);
        // Fewer than three corners enclose nothing; the 0 also ends the loop over the planes.
        count = out < 3 ? 0 : out;
    }
    return count;
}

// The planes a clip code crosses, as clip_polygon's bits.
uint32_t planes_of(uint16_t code) {
    uint32_t planes = 0;
    const uint16_t bits[6] = {CLIP_RIGHT, CLIP_LEFT, CLIP_TOP, CLIP_BOTTOM, CLIP_NEAR, CLIP_FAR};
    for (int i = 0; i < 6; ++i)
        if (code & bits[i])
            planes |= 1u << i;
    return planes;
}

// Twice the signed area: (0,0), (4,0), (0,3) gives 12, and swapping the last two corners gives
// -12. Callers drop negative results, which culls triangles facing away.
float area(const float* a, const float* b, const float* c) {
    return (c[1] - a[1]) * (b[0] - a[0]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Clips and draws one triangle that touches the volume's boundary.
void draw_clipped(GlContext& c, const uint32_t corner[3], const uint32_t uv_corner[3], bool float_area) {
    GlContext::Work& w = *c.work;
    ClipVertex polygon[CLIP_POLYGON];
    // `all` collects the planes that the three corners are all beyond, `any` those that at least
    // one is beyond. Codes 1, 5 and 0 give `all` = 0 and `any` = 5, so the triangle is cut at
    // planes 0 and 2 only.
    uint16_t all = 0xFFFF;
    uint16_t any = 0;
    for (int k = 0; k < 3; ++k) {
        const uint32_t i = corner[k];
        const uint32_t t = uv_corner[k];
        all &= w.codes[i];
        any |= w.codes[i];
        ClipVertex& v = polygon[k];
        std::copy(w.clip[i], w.clip[i] + 4, v.f);
        v.f[4] = w.uv[t][0];
        v.f[5] = w.uv[t][1];
        v.f[6] = 0.0f;
        for (int j = 0; j < 4; ++j)
            v.f[7 + j] = w.colour_out[i][j] / 255.0f;
    }
    if (all != 0)
        return; // wholly outside one plane
    const int32_t count = clip_polygon(polygon, 3, planes_of(any));
    if (count < 3)
        return;
    host::TLVertex fan[CLIP_POLYGON];
    float window[CLIP_POLYGON][3];
    for (int32_t k = 0; k < count; ++k) {
        const float* f = polygon[k].f;
        const float cw = f[3];
        if (cw == 0.0f) {
            window[k][0] = window[k][1] = window[k][2] = 0.0f;
        } else {
            window[k][0] = f[0] / cw * c.scale[0] + c.offset[0];
            window[k][1] = f[1] / cw * c.scale[1] + c.offset[1];
            window[k][2] = f[2] / cw * 32767.5f + 32767.5f;
        }
        uint8_t rgba[4];
        // Rounded, unlike to_byte: a byte divided by 255 and multiplied again may land just below
        // itself, and truncation would lose one step.
        for (int j = 0; j < 4; ++j)
            rgba[j] = static_cast<uint8_t>(std::lround(std::clamp(f[7 + j], 0.0f, 1.0f) * 255.0f));
        fan[k] = screen_vertex(window[k], cw, pack(rgba), f[4], f[5]);
    }
    // Clipping keeps the corner order, so the first three corners show which way the polygon
    // faces.
    const float a = area(window[0], window[1], window[2]);
    // Without the float area the value is cut to a whole number, so a sliver of -0.6 becomes 0 and
    // is still drawn.
    if ((float_area ? a : std::trunc(a)) < 0.0f)
        return;
    // A polygon of more than three corners is convex, so it goes out as a fan around its first
    // corner.
    if (c.driver.draw != nullptr)
        c.driver.draw(c.driver.user, count == 3 ? host::D3DPT_TRIANGLELIST : host::D3DPT_TRIANGLEFAN, fan,
                      static_cast<uint32_t>(count));
}

// Returns 0 when there is nothing to draw from, leaving the draw record alone, and 1 otherwise,
// even if no triangle survives culling.
int draw(int32_t index_count, const uint32_t* indices, const uint32_t* uv_indices) {
    GlContext* c = gl_current_context();
    if (c == nullptr || indices == nullptr || index_count < 3 || c->positions == nullptr)
        return 0;
    ++c->draw_serial;
    c->draw_indices = indices;
    c->draw_index_count = index_count;
    // What a draw leaves in the work stores is read by no later one.
    if (c->driver.unseen != nullptr && c->driver.unseen(c->driver.user))
        return 1;
    const int32_t count = c->vertex_count;
    // Separate texture indexes change more than the lookup: positions and normals are then taken
    // as eye space already, and facing is judged on the untruncated area.
    const bool separate_uv = uv_indices != nullptr;
    // The order matters: transform writes the eye rows that lighting reads and the codes that
    // project reads.
    transform(*c, c->positions, count, separate_uv);
    colour_vertices(*c, count, !separate_uv);
    project(*c, count);
    GlContext::Work& w = *c->work;
    uint32_t gathered = 0;
    // Positions are checked against the vertices set. Texture indexes may run past that count, so
    // they are held to the size of the store. A triangle with a bad index is dropped alone.
    const auto in_range = [&](uint32_t i, int32_t limit) { return i < static_cast<uint32_t>(limit); };
    // One or two leftover indexes are ignored: 8 indexes make two triangles.
    for (int32_t t = 0; t + 2 < index_count; t += 3) {
        const uint32_t corner[3] = {indices[t], indices[t + 1], indices[t + 2]};
        uint32_t uv_corner[3] = {corner[0], corner[1], corner[2]};
        if (separate_uv)
            std::copy(uv_indices + t, uv_indices + t + 3, uv_corner);
        if (!in_range(corner[0], count) || !in_range(corner[1], count) || !in_range(corner[2], count) ||
            !in_range(uv_corner[0], GL_MAX_VERTICES) || !in_range(uv_corner[1], GL_MAX_VERTICES) ||
            !in_range(uv_corner[2], GL_MAX_VERTICES))
            continue;
        // Clipped triangles go to the driver at once while whole ones wait in the list, so the
        // drawing order can differ from the index order.
        if ((w.codes[corner[0]] | w.codes[corner[1]] | w.codes[corner[2]]) != 0) {
            draw_clipped(*c, corner, uv_corner, separate_uv);
            continue;
        }
        const float a = area(w.window[corner[0]], w.window[corner[1]], w.window[corner[2]]);
        if ((separate_uv ? a : std::trunc(a)) < 0.0f)
            continue;
        // The list holds 12,000 corners, fewer than a draw's triangles may have: a full list is drawn
        // and started again.
        if (gathered + 3 > uint32_t(GL_MAX_VERTICES)) {
            if (c->driver.draw != nullptr)
                c->driver.draw(c->driver.user, host::D3DPT_TRIANGLELIST, w.triangles, gathered);
            gathered = 0;
        }
        for (int k = 0; k < 3; ++k) {
            const uint32_t i = corner[k];
            w.triangles[gathered++] = screen_vertex(w.window[i], w.clip[i][3], pack(w.colour_out[i]),
                                                    w.uv[uv_corner[k]][0], w.uv[uv_corner[k]][1]);
        }
    }
    if (gathered > 0 && c->driver.draw != nullptr)
        c->driver.draw(c->driver.user, host::D3DPT_TRIANGLELIST, w.triangles, gathered);
    return 1;
}

// Device slots.
RenderContext* device_context(void* user) {
    return static_cast<RenderContext*>(user);
}
void device_begin(void* user) {
    if (RenderContext* r = device_context(user); r->device != nullptr)
        r->device->begin_scene();
}
void device_end(void* user) {
    if (RenderContext* r = device_context(user); r->device != nullptr)
        r->device->end_scene();
}
void device_clear(void* user) {
    // Depth is cleared to 1, the far end of the range screen_vertex produces.
    if (RenderContext* r = device_context(user); r->device != nullptr)
        r->device->clear(host::D3DCLEAR_TARGET | host::D3DCLEAR_ZBUFFER, 0, 1.0f);
}
void device_draw(void* user, uint32_t primitive, const host::TLVertex* vertices, uint32_t count) {
    if (RenderContext* r = device_context(user); r->device != nullptr)
        r->device->draw_primitive(primitive, host::D3DFVF_TLVERTEX, vertices, count, 0x0C);
}
// Without a device this is false, so the vertex work still runs and fills the stores.
bool device_unseen(void* user) {
    const RenderContext* r = device_context(user);
    return r->device != nullptr && r->device->draws_unseen();
}

} // namespace

// The driver holds the bare context pointer, so the context must outlive it. `depth_range` stays
// null here.
GlDriver gl_device_driver(RenderContext* context) {
    GlDriver driver;
    driver.user = context;
    driver.begin_scene = device_begin;
    driver.end_scene = device_end;
    driver.clear = device_clear;
    driver.draw = device_draw;
    driver.unseen = device_unseen;
    return driver;
}

void gl_vertex_array(int32_t count, int32_t, const float* positions) {
    GlContext* c = gl_current_context();
    if (c == nullptr)
        return;
    if (count > GL_MAX_VERTICES) {
        // Refused whole: a draw from it would overrun the work stores.
        std::fprintf(stderr, "gl_vertex_array: %d vertices refused (at most %d)\n", count, GL_MAX_VERTICES);
        // The earlier array is forgotten too, so the next draw returns 0 instead of drawing old
        // vertices.
        c->vertex_count = 0;
        c->positions = nullptr;
        return;
    }
    c->vertex_count = std::max(count, 0);
    c->positions = positions;
}

// A null array or too short a count is allowed: light_vertices fills in its default normal.
void gl_normal_array(int32_t count, int32_t, const float* normals) {
    GlContext* c = gl_current_context();
    if (c == nullptr)
        return;
    c->normal_count = std::clamp(count, 0, GL_MAX_VERTICES);
    c->normals = normals;
}

void gl_texcoord_array(int32_t float_count, int32_t, const float* uv) {
    GlContext* c = gl_current_context();
    if (c == nullptr || uv == nullptr)
        return;
    // The count is in floats, not pairs: 7 floats make 4 pairs. An odd count is at most 23,999, so
    // the filled-in last v still fits the store.
    const int32_t floats = std::clamp(float_count, 0, 2 * GL_MAX_VERTICES);
    c->uv_pairs = (floats + 1) / 2;
    float* out = &c->work->uv[0][0];
    std::copy(uv, uv + floats, out);
    if (floats % 2 != 0)
        out[floats] = 0.0f; // an odd count's last v
}

void gl_color_array(int32_t count, int32_t, const uint8_t* rgba) {
    GlContext* c = gl_current_context();
    if (c == nullptr || rgba == nullptr)
        return;
    c->colour_count = std::clamp(count, 0, GL_MAX_VERTICES);
    std::memcpy(c->work->colour_in, rgba, 4 * static_cast<size_t>(c->colour_count));
}

// Returns the colours of the last draw that was not skipped as unseen; `out` needs 4 bytes for
// each vertex asked for.
void gl_get_colors(int32_t count, int32_t, uint8_t* out) {
    GlContext* c = gl_current_context();
    if (c == nullptr || out == nullptr || count < 1)
        return;
    std::memcpy(out, c->work->colour_out, 4 * static_cast<size_t>(std::min(count, GL_MAX_VERTICES)));
}

int gl_draw_elements(int32_t index_count, const uint32_t* indices) {
    return draw(index_count, indices, nullptr);
}

int gl_draw_elements_uv(int32_t index_count, const uint32_t* indices, const uint32_t* uv_indices) {
    // Refused because draw() takes a null list to mean shared indexes, which would also transform
    // the positions by the model-view.
    if (uv_indices == nullptr)
        return 0;
    return draw(index_count, indices, uv_indices);
}

int gl_project_point(const float point[3], int32_t* x, int32_t* y) {
    GlContext* c = gl_current_context();
    if (c == nullptr)
        return 0;
    // Uses the first work row only; the caller's position array stays set.
    transform(*c, point, 1, false);
    // Off screen, x and y are left untouched, so the caller must check the result before using
    // them.
    if (c->work->codes[0] != 0)
        return 0;
    project(*c, 1);
    *x = static_cast<int32_t>(std::lround(c->work->window[0][0]));
    *y = static_cast<int32_t>(std::lround(c->work->window[0][1]));
    return 1;
}

int gl_points_visible(int32_t count, const float* positions) {
    GlContext* c = gl_current_context();
    if (c == nullptr || count <= 0 || positions == nullptr)
        return 0;
    count = std::min(count, GL_MAX_VERTICES);
    transform(*c, positions, count, false);
    return gl_range_visible(0, count);
}

// Reads the codes of the latest transform, so a draw or gl_points_visible must come first. It
// answers 0 only if all points lie beyond one common plane; codes 1 and 2 give 1, as the shape may
// span the view. A 1 therefore does not prove that anything shows.
int gl_range_visible(int32_t first, int32_t count) {
    GlContext* c = gl_current_context();
    if (c == nullptr || count <= 0 || first < 0 || first >= GL_MAX_VERTICES)
        return 0;
    count = std::min(count, GL_MAX_VERTICES - first);
    uint16_t all = 0xFFFF;
    for (int32_t i = first; i < first + count; ++i)
        all &= c->work->codes[i];
    return all == 0 ? 1 : 0;
}

void gl_begin_scene() {
    GlContext* c = gl_current_context();
    if (c == nullptr)
        return;
    if (c->driver.begin_scene != nullptr)
        c->driver.begin_scene(c->driver.user);
    if (c->lighting != 0)
        gl_setup_lighting();
}

void gl_end_scene() {
    GlContext* c = gl_current_context();
    if (c != nullptr && c->driver.end_scene != nullptr)
        c->driver.end_scene(c->driver.user);
}

void gl_clear(uint32_t) {
    // Colour and depth whatever the mask.
    GlContext* c = gl_current_context();
    if (c != nullptr && c->driver.clear != nullptr)
        c->driver.clear(c->driver.user);
}

namespace {
// Where a device with texture environments would take them; ours has none to set.
void texture_environment_hook(uint32_t) {}
} // namespace

// Returns the new depth, or 0 when refused. Only the latest three values are kept, so a pop lowers
// the depth without bringing earlier ones back.
int32_t gl_push_texture(uint32_t a, uint32_t b, uint32_t c_value) {
    GlContext* c = gl_current_context();
    if (c == nullptr || c_value == 0)
        return 0;
    c->texture_spare[0] = a;
    c->texture_spare[1] = b;
    c->texture_spare[2] = c_value;
    texture_environment_hook(c_value);
    return ++c->texture_depth;
}

void gl_pop_texture() {
    GlContext* c = gl_current_context();
    // A pop without a push is ignored, so the depth does not go below 0.
    if (c != nullptr && c->texture_depth > 0) {
        --c->texture_depth;
        texture_environment_hook(0);
    }
}

void gl_texture_hook(uint32_t value) {
    texture_environment_hook(value);
}

} // namespace orb::hwdisplay
