// The hardware display's fixed-function layer: two matrix stacks, a viewport, lights and a material, and
// a vertex pipeline that transforms, lights, clips and projects client arrays in the program and hands
// the finished screen triangles to the 3D device. Only the listed enumeration values are accepted; any
// other value is ignored, and nothing is ever reported.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "host/mesh.h"

namespace orb::hwdisplay {

struct RenderContext;

inline constexpr uint32_t GL_MODELVIEW = 0x1700;
inline constexpr uint32_t GL_PROJECTION = 0x1701;
inline constexpr uint32_t GL_LIGHTING = 0x0B50;
inline constexpr uint32_t GL_COLOR_MATERIAL = 0x0B57;
inline constexpr uint32_t GL_DEPTH_TEST = 0x0B71;
inline constexpr uint32_t GL_LIGHT0 = 0x4000;
inline constexpr uint32_t GL_AMBIENT = 0x1200;
inline constexpr uint32_t GL_DIFFUSE = 0x1201;
inline constexpr uint32_t GL_SPECULAR = 0x1202;
inline constexpr uint32_t GL_POSITION = 0x1203;
inline constexpr uint32_t GL_SPOT_DIRECTION = 0x1204;
inline constexpr uint32_t GL_SPOT_EXPONENT = 0x1205;
inline constexpr uint32_t GL_SPOT_CUTOFF = 0x1206;
inline constexpr uint32_t GL_CONSTANT_ATTENUATION = 0x1207;
inline constexpr uint32_t GL_LINEAR_ATTENUATION = 0x1208;
inline constexpr uint32_t GL_QUADRATIC_ATTENUATION = 0x1209;
inline constexpr uint32_t GL_LIGHT_MODEL_LOCAL_VIEWER = 0x0B51;
inline constexpr uint32_t GL_LIGHT_MODEL_TWO_SIDE = 0x0B52;
inline constexpr uint32_t GL_LIGHT_MODEL_AMBIENT = 0x0B53;
inline constexpr uint32_t GL_LIGHT_MODEL_COLOR_CONTROL = 0x81F8;
inline constexpr uint32_t GL_SINGLE_COLOR = 0x81F9;
inline constexpr uint32_t GL_SEPARATE_SPECULAR_COLOR = 0x81FA;
inline constexpr uint32_t GL_FRONT = 0x0404;
inline constexpr uint32_t GL_BACK = 0x0405;
inline constexpr uint32_t GL_FRONT_AND_BACK = 0x0408;
inline constexpr uint32_t GL_EMISSION = 0x1600;
inline constexpr uint32_t GL_SHININESS = 0x1601;
inline constexpr uint32_t GL_AMBIENT_AND_DIFFUSE = 0x1602;
inline constexpr uint32_t GL_COLOR_INDEXES = 0x1603;
inline constexpr uint32_t GL_SMOOTH = 0x1D01;

// The most vertices one draw takes; a larger position array is refused.
inline constexpr int32_t GL_MAX_VERTICES = 12000;
inline constexpr int32_t GL_STACK_DEPTH = 32;
inline constexpr int32_t GL_LIGHT_COUNT = 8;
inline constexpr int32_t GL_SPOT_TABLE = 512;
inline constexpr int32_t GL_SHININESS_TABLE = 200;
// Largest viewport: display mode 6.
inline constexpr int32_t GL_MAX_VIEWPORT_WIDTH = 1600;
inline constexpr int32_t GL_MAX_VIEWPORT_HEIGHT = 1280;

// Clip codes of a vertex against -w..w.
inline constexpr uint16_t CLIP_RIGHT = 1, CLIP_LEFT = 2, CLIP_TOP = 4, CLIP_BOTTOM = 8, CLIP_NEAR = 16,
                          CLIP_FAR = 32;

using Matrix4 = std::array<float, 16>;

struct GlLight {
    float ambient[4] = {0, 0, 0, 1};
    float diffuse[4] = {0, 0, 0, 1};
    float specular[4] = {0, 0, 0, 1};
    float position[4] = {0, 0, 1, 0};        // eye space
    float spot_direction[4] = {0, 0, -1, 0}; // eye space
    float spot_exponent = 0;
    float spot_cutoff = 180;
    float spot_cosine = -1;
    float constant = 1;
    float linear = 0;
    float quadratic = 0;
    bool enabled = false;
    int32_t next = -1;
    // Made at the start of a scene: light x material products (front face), the unit direction, half
    // vector and spot direction, and the luminances.
    float ambient_product[3] = {};
    float diffuse_product[3] = {};
    float specular_product[3] = {};
    float direction[3] = {};
    float half_vector[3] = {};
    float spot_unit[3] = {};
    float diffuse_luminance = 0;
    float specular_luminance = 0;
    float spot_table[GL_SPOT_TABLE] = {};
    float spot_difference[GL_SPOT_TABLE - 1] = {};
};

struct GlMaterial {
    float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float specular[4] = {0, 0, 0, 1};
    float emission[4] = {0, 0, 0, 1};
    float shininess = 0;
    float indexes[3] = {0, 1, 1};
    float shininess_table[GL_SHININESS_TABLE] = {}; // -1: not computed yet
    float table_exponent = 0;
};

// Where finished triangles go: the current context's 3D device, or a test's recorder.
struct GlDriver {
    void* user = nullptr;
    void (*begin_scene)(void* user) = nullptr;
    void (*end_scene)(void* user) = nullptr;
    void (*clear)(void* user) = nullptr;
    // A D3DPT_TRIANGLELIST or D3DPT_TRIANGLEFAN of screen vertices.
    void (*draw)(void* user, uint32_t primitive, const host::TLVertex* vertices, uint32_t count) = nullptr;
    // Near and far of a projection matrix just loaded.
    void (*depth_range)(void* user, float near, float far) = nullptr;
    // Whether a draw now would leave no trace anywhere (nobody sees the device's drawing): then the
    // vertices are neither transformed nor lit.
    bool (*unseen)(void* user) = nullptr;
};

struct GlContext {
    uint32_t modelview_changed = 0;
    Matrix4 modelview{};
    Matrix4 inverse_modelview{};
    int32_t modelview_depth = 0;
    Matrix4 modelview_stack[GL_STACK_DEPTH]{};
    uint32_t matrix_mode = 0;
    uint32_t projection_changed = 0;
    Matrix4 projection{};
    int32_t projection_depth = 0;
    Matrix4 projection_stack[GL_STACK_DEPTH]{};

    int32_t viewport[4] = {};
    float scale[3] = {};
    float offset[3] = {};

    // Work stores, made once with the context.
    struct Work {
        float clip[GL_MAX_VERTICES][4];
        float window[GL_MAX_VERTICES][3];
        float normal[GL_MAX_VERTICES][3];
        float eye[GL_MAX_VERTICES][3];
        float uv[GL_MAX_VERTICES][2];
        uint8_t colour_out[GL_MAX_VERTICES][4];
        uint8_t colour_in[GL_MAX_VERTICES][4];
        uint16_t codes[GL_MAX_VERTICES];
        host::TLVertex triangles[GL_MAX_VERTICES];
    };
    std::unique_ptr<Work> work;

    uint8_t colour[4] = {255, 255, 255, 255};
    int32_t vertex_count = 0;
    const float* positions = nullptr;
    int32_t normal_count = 0;
    const float* normals = nullptr;
    int32_t uv_pairs = 0;
    int32_t colour_count = 0;
    int32_t texture_depth = 0;
    uint32_t texture_spare[3] = {};

    GlDriver driver;
    bool depth_test = false;
    // The draw in progress: counted, with the caller's index list (diagnosis and tests).
    uint32_t draw_serial = 0;
    const uint32_t* draw_indices = nullptr;
    int32_t draw_index_count = 0;

    GlLight lights[GL_LIGHT_COUNT];
    float model_ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    bool local_viewer = false;
    bool two_side = false;
    uint32_t colour_control = GL_SINGLE_COLOR;
    GlMaterial material[2]; // front, back
    uint32_t lighting = 0;
    uint32_t shade_model = GL_SMOOTH;
    uint32_t colour_material_face = GL_FRONT_AND_BACK;
    uint32_t colour_material_mode = GL_AMBIENT_AND_DIFFUSE;
    uint32_t colour_material = 0;
    int32_t first_light = -1;
    float scene_colour[2][4] = {};
};

// Context. The render context owns the GL context; a context made without one (tests, benchmarks) draws
// through the driver its maker installs.
std::unique_ptr<GlContext> gl_new_context();
void gl_create_context(RenderContext* context);
void gl_make_current(RenderContext* context);
void gl_make_context_current(GlContext* context);
GlContext* gl_current_context();
// The driver slots that draw on a 3D device.
GlDriver gl_device_driver(RenderContext* context);

// Matrices.
void gl_matrix_mode(uint32_t mode);
void gl_load_identity();
void gl_load_matrix(const float* m);
void gl_mult_matrix(const float* m);
void gl_rotate(float degrees, float x, float y, float z);
void gl_scale(float x, float y, float z);
void gl_translate(float x, float y, float z);
void gl_frustum(double left, double right, double bottom, double top, double near, double far);
void gl_ortho(double left, double right, double bottom, double top, double near, double far);
void gl_ortho_2d(double left, double right, double bottom, double top);
void gl_perspective(double fovy, double aspect, double near, double far);
void gl_pick_matrix(double x, double y, double width, double height, const int32_t viewport[4]);
void gl_look_at(double eye_x, double eye_y, double eye_z, double centre_x, double centre_y, double centre_z,
                double up_x, double up_y, double up_z);
void gl_push_matrix();
void gl_pop_matrix();
void gl_get_matrix(uint32_t mode, float* out);
void gl_viewport(int32_t x, int32_t y, int32_t width, int32_t height);
void set_perspective(float fovy, float aspect, float near, float far);
void set_look_at(const float eye[3], const float centre[3]);
void set_look_at_inverted(const float eye[3], const float centre[3]);
// out = a x b (column order); out may be a.
void mat4_mul(float* out, const float* a, const float* b);
// 0 when singular.
int mat4_invert(const float* m, float* out);

void gl_enable(uint32_t cap);
void gl_disable(uint32_t cap);
void gl_color_white();
void gl_color(float r, float g, float b, float a);
void gl_light(uint32_t light, uint32_t pname, const float* params);
void gl_light_model(uint32_t pname, const float* params);
void gl_material(uint32_t face, uint32_t pname, const float* params);
// Links the enabled lights and makes their products with the material; the scene's start runs it.
void gl_setup_lighting();

// Pipeline.
void gl_vertex_array(int32_t count, int32_t kind, const float* positions);
void gl_normal_array(int32_t count, int32_t kind, const float* normals);
void gl_texcoord_array(int32_t float_count, int32_t kind, const float* uv);
void gl_color_array(int32_t count, int32_t kind, const uint8_t* rgba);
void gl_get_colors(int32_t count, int32_t kind, uint8_t* out);
int gl_draw_elements(int32_t index_count, const uint32_t* indices);
int gl_draw_elements_uv(int32_t index_count, const uint32_t* indices, const uint32_t* uv_indices);
int gl_project_point(const float point[3], int32_t* x, int32_t* y);
int gl_points_visible(int32_t count, const float* positions);
int gl_range_visible(int32_t first, int32_t count);
void gl_begin_scene();
void gl_end_scene();
void gl_clear(uint32_t mask);
int32_t gl_push_texture(uint32_t a, uint32_t b, uint32_t c);
void gl_pop_texture();
// Changes nothing: the device has no texture environment to hand `value` to.
void gl_texture_hook(uint32_t value);

} // namespace orb::hwdisplay
