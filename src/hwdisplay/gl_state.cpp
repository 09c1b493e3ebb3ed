/*
 * Keeps fixed-function OpenGL state in software and computes the matrices and lighting terms
 * derived from it. The public calls act on one current context, and with none set they return
 * without effect. Matrix calls resolve the mode to the modelview or projection matrix, change it
 * in place and mostly go through one shared multiply. Light, material and viewport calls store
 * their inputs, and some refresh a table or factor that depends on them. Lighting setup then turns
 * the stored lights and materials into a linked list of enabled lights with ready-made products
 * and unit vectors, so it has to run after the state it reads has been set.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "hwdisplay/gl_layer.h"
#include "hwdisplay/render_window.h"

namespace orb::hwdisplay {
namespace {

constexpr double PI = 3.14159265358979323846;

// Non-owning, and one pointer shared by all threads rather than one per thread. The context it
// names must stay alive for as long as it is current.
GlContext* current = nullptr;

// Matrices are column-major: element (row, column) sits at index column * 4 + row, so the
// translation is in 12 to 14.
Matrix4 identity() {
    Matrix4 m{};
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    return m;
}

// The matrix of the current mode, or null in neither mode.
Matrix4* current_matrix() {
    if (current == nullptr)
        return nullptr;
    if (current->matrix_mode == GL_MODELVIEW)
        return &current->modelview;
    if (current->matrix_mode == GL_PROJECTION)
        return &current->projection;
    return nullptr;
}

// Needs a non-null current context, so callers first check that current_matrix() gave them a
// target.
void mark_changed() {
    if (current->matrix_mode == GL_MODELVIEW)
        current->modelview_changed = 1;
    else
        current->projection_changed = 1;
}

// Multiplies on the right (M = M * m), so the transform given last is the first one applied to a
// vertex.
void multiply_current(const float* m) {
    Matrix4* target = current_matrix();
    if (target == nullptr)
        return;
    mat4_mul(target->data(), target->data(), m);
    mark_changed();
}

// Entry i holds (i / 511) raised to the spot exponent. The loop runs downwards because the power
// shrinks with i: once a value falls below the threshold, all lower entries are zero too and pow
// is skipped. With exponent 128 that happens at i = 267. With exponent 0 each entry is 1,
// including entry 0, since pow(0, 0) is 1.
void rebuild_spot_table(GlLight& light) {
    bool zero = false;
    for (int32_t i = GL_SPOT_TABLE - 1; i >= 0; --i) {
        float value = zero ? 0.0f : static_cast<float>(std::pow(i / 511.0, light.spot_exponent));
        if (value < 1.1754943508222875e-36f) {
            value = 0.0f;
            zero = true;
        }
        light.spot_table[i] = value;
    }
    // Each difference is the step to the next entry, which allows linear interpolation between
    // neighbours. The last entry has no neighbour above it, so the loop stops one short.
    for (int32_t i = 0; i < GL_SPOT_TABLE - 1; ++i)
        light.spot_difference[i] = light.spot_table[i + 1] - light.spot_table[i];
}

// The result is built in a local array, so in and out may be the same vector.
void transform4(const Matrix4& m, const float in[4], float out[4]) {
    float r[4];
    for (int row = 0; row < 4; ++row)
        r[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + m[12 + row] * in[3];
    std::memcpy(out, r, sizeof r);
}

// A vector shorter than minimum keeps its length instead of being blown up from rounding noise.
// The separate zero test prevents a division by zero when minimum is 0.
void normalise3(float* v, float minimum) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length >= minimum && length != 0.0f)
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
}

// The table and table_exponent change together, so table_exponent tells which shininess the
// entries belong to. The fill value -1 lies outside the range of a power of a non-negative base.
void reset_shininess_table(GlMaterial& material) {
    std::fill(std::begin(material.shininess_table), std::end(material.shininess_table), -1.0f);
    material.table_exponent = material.shininess;
}

// Builds a camera basis with z pointing from the centre back to the eye, x = up × z and y = z × x.
// For eye (0,0,5), centre (0,0,0) and up (0,1,0) this gives the plain axes, and the translation by
// (0,0,-5) then brings the eye to the origin.
void look_at_rotation(double ex, double ey, double ez, double cx, double cy, double cz, double ux, double uy,
                      double uz) {
    double z[3] = {ex - cx, ey - cy, ez - cz};
    // A zero vector stays zero. That happens when eye equals centre or up is parallel to the view
    // direction, and the resulting matrix then has zero rows and no inverse.
    const auto unit = [](double* v) {
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (length != 0.0)
            for (int i = 0; i < 3; ++i)
                v[i] /= length;
    };
    unit(z);
    double x[3] = {uy * z[2] - uz * z[1], uz * z[0] - ux * z[2], ux * z[1] - uy * z[0]};
    unit(x);
    double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    unit(y);
    Matrix4 m = identity();
    // The basis vectors become the rows of the rotation, which is the inverse of the camera's own
    // orientation.
    for (int c = 0; c < 3; ++c) {
        m[c * 4 + 0] = static_cast<float>(x[c]);
        m[c * 4 + 1] = static_cast<float>(y[c]);
        m[c * 4 + 2] = static_cast<float>(z[c]);
    }
    // Rotation goes in before translation because of the right multiplication: vertices are first
    // moved by -eye and then rotated. Swapping the two calls would rotate about the world origin.
    multiply_current(m.data());
    gl_translate(static_cast<float>(-ex), static_cast<float>(-ey), static_cast<float>(-ez));
}

} // namespace

// Returns null if either allocation fails, and does not make the new context current.
std::unique_ptr<GlContext> gl_new_context() {
    auto context = std::unique_ptr<GlContext>(new (std::nothrow) GlContext);
    if (context == nullptr)
        return nullptr;
    context->work.reset(new (std::nothrow) GlContext::Work);
    if (context->work == nullptr)
        return nullptr;
    context->modelview = context->inverse_modelview = context->projection = identity();
    // The spot tables are derived from spot_exponent, so they have to be filled once here;
    // gl_light rebuilds them only when the exponent changes.
    for (int i = 0; i < GL_LIGHT_COUNT; ++i)
        rebuild_spot_table(context->lights[i]);
    // Only light 0 starts with white diffuse and specular, as OpenGL defines.
    for (float* colour : {context->lights[0].diffuse, context->lights[0].specular})
        std::fill(colour, colour + 4, 1.0f);
    for (GlMaterial& material : context->material)
        reset_shininess_table(material);
    return context;
}

// Assigning gl drops any earlier GlContext, and the current pointer is not updated, so
// gl_make_current has to follow. If creation fails, gl is null and no driver is attached.
void gl_create_context(RenderContext* context) {
    if (context == nullptr)
        return;
    context->gl = gl_new_context();
    if (context->gl != nullptr)
        context->gl->driver = gl_device_driver(context);
}

// A null context, or one whose gl could not be created, clears the current pointer, and later
// state calls then do nothing.
void gl_make_current(RenderContext* context) {
    current = context != nullptr ? context->gl.get() : nullptr;
}

void gl_make_context_current(GlContext* context) {
    current = context;
}

GlContext* gl_current_context() {
    return current;
}

// Computes out = a * b, where each result column is a applied to the same column of b. The local
// array allows out to be a or b, which multiply_current relies on.
void mat4_mul(float* out, const float* a, const float* b) {
    float r[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r[c * 4 + row] = a[row] * b[c * 4] + a[4 + row] * b[c * 4 + 1] + a[8 + row] * b[c * 4 + 2] +
                             a[12 + row] * b[c * 4 + 3];
    std::memcpy(out, r, sizeof r);
}

// Returns 1 on success. Returns 0 for a singular matrix and leaves out untouched, so the caller
// has to supply a fallback. The work is done in a double copy, so m and out may be the same array.
int mat4_invert(const float* m, float* out) {
    // Gauss-Jordan on the rows of [m | I], partial pivoting.
    double a[4][8];
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c) {
            // Turns column-major storage into [row][column] form; the final loop reverses this.
            a[row][c] = m[c * 4 + row];
            a[row][c + 4] = row == c ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        // Taking the largest remaining value as pivot limits rounding error, and also finds a
        // usable row when the diagonal element is zero.
        for (int row = c + 1; row < 4; ++row)
            if (std::fabs(a[row][c]) > std::fabs(a[pivot][c]))
                pivot = row;
        if (a[pivot][c] == 0.0)
            return 0;
        // Swaps whole eight-element rows, so the right half goes through the same operations as
        // the left.
        std::swap(a[pivot], a[c]);
        const double scale = 1.0 / a[c][c];
        for (double& v : a[c])
            v *= scale;
        for (int row = 0; row < 4; ++row) {
            if (row == c || a[row][c] == 0.0)
                continue;
            const double factor = a[row][c];
            for (int k = 0; k < 8; ++k)
                a[row][k] -= factor * a[c][k];
        }
    }
    // The left half is now the identity, so columns 4 to 7 hold the inverse.
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c)
            out[c * 4 + row] = static_cast<float>(a[row][c + 4]);
    return 1;
}

// An unsupported mode is ignored and the previous one stays selected.
void gl_matrix_mode(uint32_t mode) {
    if (current != nullptr && (mode == GL_MODELVIEW || mode == GL_PROJECTION))
        current->matrix_mode = mode;
}

void gl_load_identity() {
    Matrix4* target = current_matrix();
    if (target == nullptr)
        return;
    *target = identity();
    // The inverse of the identity is known, so it is stored directly and the changed flag is
    // cleared instead of set.
    if (current->matrix_mode == GL_MODELVIEW) {
        current->inverse_modelview = identity();
        current->modelview_changed = 0;
    } else {
        current->projection_changed = 0;
    }
}

void gl_load_matrix(const float* m) {
    Matrix4* target = current_matrix();
    if (target == nullptr)
        return;
    std::copy(m, m + 16, target->begin());
    mark_changed();
    // Recovers the clip distances from a perspective matrix, where m[10] = -(f+n)/(f-n) and m[14]
    // = -2fn/(f-n). For near 1 and far 3, m[10] is -2 and m[14] is -3, which gives -3/-3 = 1 and
    // -3/-1 = 3. The comparisons with 1 and -1 avoid dividing by zero.
    if (current->matrix_mode == GL_PROJECTION && current->driver.depth_range != nullptr) {
        const float near = m[10] == 1.0f ? 0.0f : m[14] / (m[10] - 1.0f);
        const float far = m[10] == -1.0f ? 1.0f : m[14] / (m[10] + 1.0f);
        current->driver.depth_range(current->driver.user, near, far);
    }
}

void gl_mult_matrix(const float* m) {
    multiply_current(m);
}

// Builds the axis-angle rotation around the normalised axis. A turn of 90 degrees about z has c =
// 0 and s = 1 and takes the x axis to the y axis. A zero axis leaves r as the identity, so the
// matrix keeps its values.
void gl_rotate(float degrees, float x, float y, float z) {
    if (current_matrix() == nullptr)
        return;
    Matrix4 r = identity();
    const double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    if (length != 0.0) {
        const double ux = x / length, uy = y / length, uz = z / length;
        const double angle = degrees * PI / 180.0;
        const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
        const double m[3][3] = {{t * ux * ux + c, t * ux * uy - s * uz, t * ux * uz + s * uy},
                                {t * ux * uy + s * uz, t * uy * uy + c, t * uy * uz - s * ux},
                                {t * ux * uz - s * uy, t * uy * uz + s * ux, t * uz * uz + c}};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                r[col * 4 + row] = static_cast<float>(m[row][col]);
    }
    multiply_current(r.data());
}

// Same result as multiplying by a scale matrix on the right: only the first three columns change,
// and the translation column stays.
void gl_scale(float x, float y, float z) {
    Matrix4* m = current_matrix();
    if (m == nullptr)
        return;
    const float factors[3] = {x, y, z};
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 4; ++row)
            (*m)[c * 4 + row] *= factors[c];
    mark_changed();
}

void gl_translate(float x, float y, float z) {
    Matrix4* m = current_matrix();
    if (m == nullptr)
        return;
    // Only the last column differs after multiplying by a translation on the right. Row 3 is
    // included so that the result also holds for projection matrices.
    for (int row = 0; row < 4; ++row)
        (*m)[12 + row] += x * (*m)[row] + y * (*m)[4 + row] + z * (*m)[8 + row];
    mark_changed();
}

// Bad planes leave the current matrix unchanged. With near 1 and far 3, a point at z = -1 gets
// depth (2 - 3) / 1 = -1 and one at z = -3 gets (6 - 3) / 3 = 1.
void gl_frustum(double left, double right, double bottom, double top, double near, double far) {
    if (near <= 0.0 || far <= 0.0 || right == left || top == bottom || far == near)
        return;
    Matrix4 m{};
    m[0] = static_cast<float>(2 * near / (right - left));
    m[5] = static_cast<float>(2 * near / (top - bottom));
    m[8] = static_cast<float>((right + left) / (right - left));
    m[9] = static_cast<float>((top + bottom) / (top - bottom));
    m[10] = static_cast<float>(-(far + near) / (far - near));
    // Puts -z into w, which makes the later divide by w shrink distant points.
    m[11] = -1.0f;
    m[14] = static_cast<float>(-2 * far * near / (far - near));
    multiply_current(m.data());
}

// Unlike gl_frustum, this accepts zero or negative near and far, as there is no perspective
// divide; only empty ranges are refused.
void gl_ortho(double left, double right, double bottom, double top, double near, double far) {
    if (right == left || top == bottom || far == near)
        return;
    Matrix4 m = identity();
    m[0] = static_cast<float>(2 / (right - left));
    m[5] = static_cast<float>(2 / (top - bottom));
    m[10] = static_cast<float>(-2 / (far - near));
    m[12] = static_cast<float>(-(right + left) / (right - left));
    m[13] = static_cast<float>(-(top + bottom) / (top - bottom));
    m[14] = static_cast<float>(-(far + near) / (far - near));
    multiply_current(m.data());
}

void gl_ortho_2d(double left, double right, double bottom, double top) {
    gl_ortho(left, right, bottom, top, -1.0, 1.0);
}

// fovy is the full vertical angle in degrees, so dividing by 360 both halves it and converts it to
// radians. With fovy 90, near 1 and aspect 2, the near plane reaches 1 upwards and 2 sideways.
void gl_perspective(double fovy, double aspect, double near, double far) {
    const double ymax = near * std::tan(fovy * PI / 360.0);
    gl_frustum(-ymax * aspect, ymax * aspect, -ymax, ymax, near, far);
}

// Enlarges a small window region to fill clip space. It must be applied before the projection is
// multiplied on. In a viewport 100 wide at 0, picking x = 75 with width 10 gives scale 10 and
// offset -5, so the normalised position 0.5 lands on 0.
void gl_pick_matrix(double x, double y, double width, double height, const int32_t viewport[4]) {
    if (width <= 0 || height <= 0)
        return;
    Matrix4 m = identity();
    m[0] = static_cast<float>(viewport[2] / width);
    m[5] = static_cast<float>(viewport[3] / height);
    m[12] = static_cast<float>(((viewport[0] - x) * 2 + viewport[2]) / width);
    m[13] = static_cast<float>(((viewport[1] - y) * 2 + viewport[3]) / height);
    multiply_current(m.data());
}

// Multiplies onto the matrix of the current mode and does not touch inverse_modelview, which is
// why the set_look_at functions call finish_look_at afterwards.
void gl_look_at(double eye_x, double eye_y, double eye_z, double centre_x, double centre_y, double centre_z,
                double up_x, double up_y, double up_z) {
    if (current_matrix() == nullptr)
        return;
    look_at_rotation(eye_x, eye_y, eye_z, centre_x, centre_y, centre_z, up_x, up_y, up_z);
}

// Each mode has its own stack and depth. A push onto a full stack is dropped silently, so callers
// have to keep their nesting within GL_STACK_DEPTH for pushes and pops to pair up.
void gl_push_matrix() {
    Matrix4* m = current_matrix();
    if (m == nullptr)
        return;
    const bool modelview = current->matrix_mode == GL_MODELVIEW;
    int32_t& depth = modelview ? current->modelview_depth : current->projection_depth;
    if (depth >= GL_STACK_DEPTH)
        return;
    (modelview ? current->modelview_stack : current->projection_stack)[depth++] = *m;
}

void gl_pop_matrix() {
    Matrix4* m = current_matrix();
    if (m == nullptr)
        return;
    const bool modelview = current->matrix_mode == GL_MODELVIEW;
    int32_t& depth = modelview ? current->modelview_depth : current->projection_depth;
    if (depth <= 0)
        return;
    *m = (modelview ? current->modelview_stack : current->projection_stack)[--depth];
}

void gl_get_matrix(uint32_t mode, float* out) {
    if (current == nullptr)
        return;
    if (mode == GL_MODELVIEW)
        std::copy(current->modelview.begin(), current->modelview.end(), out);
    else if (mode == GL_PROJECTION)
        std::copy(current->projection.begin(), current->projection.end(), out);
}

// Sizes below 1 or above the maximum are clamped, not rejected. Window position is normalised *
// scale + offset: x = 0 and width 640 give 320 for both, so -1 maps to 0 and 1 maps to 640.
void gl_viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (current == nullptr)
        return;
    width = std::clamp(width, 1, GL_MAX_VIEWPORT_WIDTH);
    height = std::clamp(height, 1, GL_MAX_VIEWPORT_HEIGHT);
    current->viewport[0] = x;
    current->viewport[1] = y;
    current->viewport[2] = width;
    current->viewport[3] = height;
    current->scale[0] = width / 2.0f;
    current->scale[1] = height / 2.0f;
    // Together with the equal offset this maps depth -1..1 to 0..65535, the 16-bit range.
    current->scale[2] = 32767.5f;
    current->offset[0] = x + width / 2.0f;
    current->offset[1] = y + height / 2.0f;
    current->offset[2] = 32767.5f;
}

// Replaces the projection, as the identity is loaded before multiplying. The mode stays
// GL_PROJECTION on return, so callers must switch back before modelview work.
void set_perspective(float fovy, float aspect, float near, float far) {
    gl_matrix_mode(GL_PROJECTION);
    gl_load_identity();
    gl_perspective(fovy, aspect, near, far);
}

namespace {
void finish_look_at() {
    if (current == nullptr)
        return;
    // A failed inversion writes nothing, so without the identity fallback the inverse of an
    // earlier view would remain.
    if (mat4_invert(current->modelview.data(), current->inverse_modelview.data()) == 0)
        current->inverse_modelview = identity();
}
} // namespace

void set_look_at(const float eye[3], const float centre[3]) {
    // The mode has to be chosen first, since the next two calls act on whichever matrix is
    // selected. It remains GL_MODELVIEW afterwards.
    gl_matrix_mode(GL_MODELVIEW);
    gl_load_identity();
    gl_look_at(eye[0], eye[1], eye[2], centre[0], centre[1], centre[2], 0, 1, 0);
    finish_look_at();
}

void set_look_at_inverted(const float eye[3], const float centre[3]) {
    gl_load_identity();
    // The downward up vector negates both x and y of the camera basis, which rolls the view by 180
    // degrees compared with set_look_at.
    gl_look_at(eye[0], eye[1], eye[2], centre[0], centre[1], centre[2], 0, -1, 0);
    gl_matrix_mode(GL_MODELVIEW);
    finish_look_at();
}

// Light capabilities are consecutive, so GL_LIGHT0 + 2 addresses lights[2]. Unknown capabilities
// are ignored.
void gl_enable(uint32_t cap) {
    if (current == nullptr)
        return;
    if (cap == GL_LIGHTING)
        current->lighting = 1;
    else if (cap == GL_COLOR_MATERIAL)
        current->colour_material = 1;
    else if (cap == GL_DEPTH_TEST)
        current->depth_test = true;
    else if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + GL_LIGHT_COUNT)
        current->lights[cap - GL_LIGHT0].enabled = true;
}

void gl_disable(uint32_t cap) {
    if (current == nullptr)
        return;
    if (cap == GL_LIGHTING)
        current->lighting = 0;
    else if (cap == GL_COLOR_MATERIAL)
        current->colour_material = 0;
    else if (cap == GL_DEPTH_TEST)
        current->depth_test = false;
    else if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + GL_LIGHT_COUNT)
        current->lights[cap - GL_LIGHT0].enabled = false;
}

void gl_color_white() {
    gl_color(1.0f, 1.0f, 1.0f, 1.0f);
}

void gl_color(float r, float g, float b, float a) {
    if (current == nullptr)
        return;
    const float channels[4] = {r, g, b, a};
    for (int i = 0; i < 4; ++i) {
        // NaN is taken as 0.
        const float v = channels[i] >= 0.0f ? std::min(channels[i], 1.0f) : 0.0f;
        // The conversion truncates: 0.5 becomes 127.5 and is stored as 127.
        current->colour[i] = static_cast<uint8_t>(v * 255.0f);
    }
    // Setting a colour also switches lighting and colour material off, so either has to be enabled
    // after this call, not before.
    current->lighting = 0;
    current->colour_material = 0;
}

// The number of floats read depends on pname: four for colours and position, three for the spot
// direction, and one for the rest. Out-of-range scalars are ignored and the old value is kept.
void gl_light(uint32_t light_id, uint32_t pname, const float* params) {
    if (current == nullptr || params == nullptr || light_id < GL_LIGHT0 ||
        light_id >= GL_LIGHT0 + GL_LIGHT_COUNT)
        return;
    GlLight& light = current->lights[light_id - GL_LIGHT0];
    switch (pname) {
    case GL_AMBIENT:
        std::copy(params, params + 4, light.ambient);
        break;
    case GL_DIFFUSE:
        std::copy(params, params + 4, light.diffuse);
        break;
    case GL_SPECULAR:
        std::copy(params, params + 4, light.specular);
        break;
    case GL_POSITION:
        // The position is transformed by the modelview matrix at the time of the call, so later
        // matrix changes do not move the light.
        transform4(current->modelview, params, light.position);
        break;
    case GL_SPOT_DIRECTION: {
        const float direction[4] = {params[0], params[1], params[2], 0.0f};
        transform4(current->inverse_modelview, direction, light.spot_direction);
        break;
    }
    case GL_SPOT_EXPONENT:
        // Rebuilding costs up to one pow per table entry, so it is skipped when the exponent is
        // unchanged. The comparisons also reject NaN.
        if (params[0] >= 0.0f && params[0] <= 128.0f && params[0] != light.spot_exponent) {
            light.spot_exponent = params[0];
            rebuild_spot_table(light);
        }
        break;
    case GL_SPOT_CUTOFF:
        // Besides 0 to 90 only 180 is valid; its cosine is -1, which makes the cone cover all
        // directions. A cutoff of 60 stores 0.5.
        if ((params[0] >= 0.0f && params[0] <= 90.0f) || params[0] == 180.0f) {
            light.spot_cutoff = params[0];
            light.spot_cosine = static_cast<float>(std::cos(params[0] * PI / 180.0));
        }
        break;
    case GL_CONSTANT_ATTENUATION:
        if (params[0] >= 0.0f)
            light.constant = params[0];
        break;
    case GL_LINEAR_ATTENUATION:
        if (params[0] >= 0.0f)
            light.linear = params[0];
        break;
    case GL_QUADRATIC_ATTENUATION:
        if (params[0] >= 0.0f)
            light.quadratic = params[0];
        break;
    default:
        break;
    }
}

void gl_light_model(uint32_t pname, const float* params) {
    if (current == nullptr || params == nullptr)
        return;
    switch (pname) {
    case GL_LIGHT_MODEL_AMBIENT:
        std::copy(params, params + 4, current->model_ambient);
        break;
    case GL_LIGHT_MODEL_LOCAL_VIEWER:
        current->local_viewer = params[0] != 0.0f;
        break;
    case GL_LIGHT_MODEL_TWO_SIDE:
        current->two_side = params[0] != 0.0f;
        break;
    case GL_LIGHT_MODEL_COLOR_CONTROL:
        // The enum value arrives as a float. Integers this small are represented exactly, so
        // comparing with == is reliable.
        if (params[0] == 33273.0f)
            current->colour_control = GL_SINGLE_COLOR;
        else if (params[0] == 33274.0f)
            current->colour_control = GL_SEPARATE_SPECULAR_COLOR;
        break;
    default:
        break;
    }
}

void gl_material(uint32_t face, uint32_t pname, const float* params) {
    if (current == nullptr || params == nullptr)
        return;
    // Each property has a pair of bits, the lower for the front and the upper for the back.
    // GL_DIFFUSE is 0x00C: for GL_FRONT, 0x555 reduces it to 0x004, and for GL_BACK, 0xAAA reduces
    // it to 0x008. Any other face value keeps both bits.
    uint32_t mask = 0;
    switch (pname) {
    case GL_AMBIENT:
        mask = 0x003;
        break;
    case GL_DIFFUSE:
        mask = 0x00C;
        break;
    case GL_SPECULAR:
        mask = 0x030;
        break;
    case GL_EMISSION:
        mask = 0x0C0;
        break;
    case GL_SHININESS:
        mask = 0x300;
        break;
    case GL_AMBIENT_AND_DIFFUSE:
        mask = 0x00F;
        break;
    case GL_COLOR_INDEXES:
        mask = 0xC00;
        break;
    default:
        return;
    }
    if (face == GL_FRONT)
        mask &= 0x555;
    else if (face == GL_BACK)
        mask &= 0xAAA;
    for (int side = 0; side < 2; ++side) {
        GlMaterial& material = current->material[side];
        // Shifting the front bit by side selects the matching back bit: 0x004 becomes 0x008 for
        // side 1.
        const auto has = [&](uint32_t bit) { return (mask & (bit << side)) != 0; };
        if (has(0x001))
            std::copy(params, params + 4, material.ambient);
        if (has(0x004))
            std::copy(params, params + 4, material.diffuse);
        if (has(0x010))
            std::copy(params, params + 4, material.specular);
        if (has(0x040))
            std::copy(params, params + 4, material.emission);
        if (has(0x100)) {
            const float shininess = std::clamp(params[0], 0.0f, 128.0f);
            // The cached table depends on shininess, so it is reset only on a real change and
            // repeated calls with the same value keep it.
            if (shininess != material.shininess) {
                material.shininess = shininess;
                reset_shininess_table(material);
            }
        }
        if (has(0x400))
            std::copy(params, params + 3, material.indexes);
    }
}

// Has to run again after light, material or ambient changes, because the derived fields are not
// updated by those setters. With lighting off it returns early and leaves the earlier results in
// place.
void gl_setup_lighting() {
    if (current == nullptr || current->lighting == 0)
        return;
    GlContext& c = *current;
    c.first_light = -1;
    // Points at the slot that receives the next enabled index. With lights 0 and 2 enabled,
    // first_light becomes 0, lights[0].next becomes 2 and lights[2].next stays -1, which ends the
    // list.
    int32_t* link = &c.first_light;
    for (int i = 0; i < GL_LIGHT_COUNT; ++i) {
        c.lights[i].next = -1;
        if (c.lights[i].enabled) {
            *link = i;
            link = &c.lights[i].next;
        }
    }
    for (int side = 0; side < 2; ++side) {
        const GlMaterial& m = c.material[side];
        // The part of the colour that no single light contributes to: emission plus global ambient
        // times material ambient. Alpha comes from the diffuse colour instead.
        for (int k = 0; k < 3; ++k)
            c.scene_colour[side][k] = m.emission[k] + c.model_ambient[k] * m.ambient[k];
        c.scene_colour[side][3] = std::min(m.diffuse[3], 1.0f);
    }
    const GlMaterial& front = c.material[0];
    for (int i = c.first_light; i >= 0; i = c.lights[i].next) {
        GlLight& light = c.lights[i];
        for (int k = 0; k < 3; ++k) {
            light.ambient_product[k] = light.ambient[k] * front.ambient[k];
            light.diffuse_product[k] = light.diffuse[k] * front.diffuse[k];
            light.specular_product[k] = light.specular[k] * front.specular[k];
        }
        std::copy(light.position, light.position + 3, light.direction);
        normalise3(light.direction, 0.0001f);
        // Adds the viewer direction (0,0,1) to the light direction; normalised, this is the half
        // vector for a distant viewer. A light exactly along -z gives a zero sum, which normalise3
        // leaves as it is.
        light.half_vector[0] = light.direction[0];
        light.half_vector[1] = light.direction[1];
        light.half_vector[2] = light.direction[2] + 1.0f;
        normalise3(light.half_vector, 0.0001f);
        std::copy(light.spot_direction, light.spot_direction + 3, light.spot_unit);
        normalise3(light.spot_unit, 0.0001f);
        // The weights add up to 1, so a white light of intensity 1 has luminance 1.
        light.diffuse_luminance =
            0.3f * light.diffuse[0] + 0.59f * light.diffuse[1] + 0.11f * light.diffuse[2];
        light.specular_luminance =
            0.3f * light.specular[0] + 0.59f * light.specular[1] + 0.11f * light.specular[2];
    }
}

} // namespace orb::hwdisplay
