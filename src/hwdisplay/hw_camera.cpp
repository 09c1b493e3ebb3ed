/*
 * Holds the one camera block in a file-wide state and turns changes to it into the projection,
 * look-at and viewport of the GL-style layer. Camera and projection setters write fields and then
 * call apply; rectangle setters go through fit, which works out the aspect first. apply also reads
 * the matrices back, and project_world_to_screen uses them for points outside the view.
 * push_hw_camera swaps in a pixel-scaled view until pop_hw_camera restores the old one.
 */
#include "hwdisplay/hw_camera.h"

#include <cmath>

#include "hwdisplay/gl_layer.h"
#include "hwdisplay/hw_display.h"

namespace orb::hwdisplay {
namespace {

constexpr float RADIANS = 0.017453292f;

struct CameraState {
    HwCamera block;
    // Projection times modelview from the latest apply, read as column-major: element 4 * column +
    // row.
    float combined[16] = {};
    float modelview[16] = {};
    uint32_t overlay = 0;
    int32_t nesting = 0;
    bool applying_push = false;
    float saved_eye[3] = {};
    float saved_target[3] = {};
    float saved_roll = 0;
    float saved_fov = 0;
    uint32_t reset_flag = 0;
};
CameraState camera;

// The screen before the display is set up is the 640 x 480 design space.
float screen_width() {
    const uint32_t width = get_hw_screen_width();
    return width != 0 ? static_cast<float>(width) : 640.0f;
}
float screen_height() {
    const uint32_t height = get_hw_screen_height();
    return height != 0 ? static_cast<float>(height) : 480.0f;
}

// Must run again when fov or the screen height changes, since both results are stored. At 45
// degrees the half angle's tangent is 0.41421, so the lens is 43.46 and, with 480 rows, the focal
// length is -480 / 0.82843 = -579.41.
void derive(HwCamera& block) {
    block.lens = 18.0f / std::tan(block.fov * RADIANS / 2.0f);
    block.focal_length = -screen_height() / (2.0f * std::tan(block.fov * RADIANS * 0.5f));
}

// Applies a block to the GL-style layer on every device (the software device too) and keeps the matrices.
void apply(const HwCamera& block) {
    set_perspective(block.fov, block.aspect, block.near, block.far);
    set_look_at(block.eye, block.target);
    float projection[16];
    gl_get_matrix(GL_MODELVIEW, camera.modelview);
    gl_get_matrix(GL_PROJECTION, projection);
    mat4_mul(camera.combined, projection, camera.modelview);
    // An apply that is not part of a push ends the overlay, so a later pop finds the flag at 0 and
    // leaves the newly set camera alone.
    if (!camera.applying_push)
        camera.overlay = 0;
}

void fit_rect(const HwCamera& block, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    const float forced = block.forced_aspect;
    // A negative aspect means none, and a viewport without height has no ratio; the rectangle then
    // stays as passed.
    if (forced < 0.0f || block.viewport[3] == 0)
        return;
    const float ratio = static_cast<float>(block.viewport[2]) / static_cast<float>(block.viewport[3]);
    // Up to 1 the width is changed, above 1 the height. In a 640 x 480 viewport, 1.0 gives a width
    // of 0.75 * 640 = 480 at x 80, and 16/9 gives a height of 480 / 1.3333 = 360 at y 60.
    if (forced <= 1.0f) {
        *width = static_cast<int32_t>(std::lround(forced / ratio * static_cast<float>(*width)));
        *x = (block.viewport[2] - *width) / 2;
    } else {
        *height = static_cast<int32_t>(std::lround(static_cast<float>(*height) / (forced / ratio)));
        *y = (block.viewport[3] - *height) / 2;
    }
}

void fit(int32_t x, int32_t y, int32_t width, int32_t height) {
    HwCamera& block = camera.block;
    fit_rect(block, &x, &y, &width, &height);
    if (height != 0)
        block.aspect = static_cast<float>(width) / static_cast<float>(height);
    block.aspect_correction = block.aspect / (screen_width() / screen_height());
    // The whole rectangle: inset by a pixel, a full-screen picture lost its edge rows and columns to
    // black and was squeezed two pixels narrower and shorter than the page, one unit no longer one pixel.
    gl_viewport(x, y, width, height);
    // Comes last because set_perspective takes the aspect just worked out.
    apply(block);
}

} // namespace

void set_hw_camera(const float eye[3], const float target[3], float roll) {
    for (int i = 0; i < 3; ++i) {
        camera.block.eye[i] = eye[i];
        camera.block.target[i] = target[i];
    }
    camera.block.roll = roll;
    apply(camera.block);
}

void set_hw_projection(float fov, float near, float far) {
    camera.block.fov = fov;
    camera.block.near = near;
    camera.block.far = far;
    derive(camera.block);
    apply(camera.block);
}

void set_hw_fov(float fov) {
    set_hw_projection(fov, camera.block.near, camera.block.far);
}

// Inverse of the lens sum in derive: a lens of 18 gives 2 * atan(1), which is 90 degrees. Zero or
// less leaves the camera as it was.
void set_hw_lens(float lens) {
    if (lens <= 0.0f)
        return;
    set_hw_fov(2.0f * std::atan(18.0f / lens) * 180.0f / 3.14159265358979f);
}

// Needed once the screen height has changed: at 45 degrees, 768 rows give a focal length of
// -927.06. apply reads neither derived value, so no matrix has to be set.
void refresh_hw_camera() {
    derive(camera.block);
}

void set_hw_viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    // Stored before fit is called, because fit_rect takes its ratio and centring from the stored
    // viewport.
    int32_t* v = camera.block.viewport;
    v[0] = x, v[1] = y, v[2] = width, v[3] = height;
    fit(x, y, width, height);
}

void set_hw_screen_viewport(int32_t width, int32_t height) {
    set_hw_viewport(0, 0, width, height);
}

// Serves as the window's reshape callback. It leaves hw_display_size alone, so the viewport can
// come to differ from the screen size.
void hw_reshape(int32_t width, int32_t height) {
    set_hw_screen_viewport(width, height);
    camera.reset_flag = 1;
    refresh_hw_display_description();
}

// Fits this rectangle in place of the viewport, though a forced aspect is still measured against
// the stored viewport.
void set_hw_draw_rect(int32_t x, int32_t y, int32_t width, int32_t height) {
    int32_t* r = camera.block.draw_rect;
    r[0] = x, r[1] = y, r[2] = width, r[3] = height;
    fit(x, y, width, height);
}

void set_hw_forced_aspect(float forced_aspect) {
    camera.block.forced_aspect = forced_aspect;
    const int32_t* v = camera.block.viewport;
    fit(v[0], v[1], v[2], v[3]);
}

// Does not store the block: getters still report the old camera, while project_world_to_screen
// uses this block's matrices until the next apply.
void apply_hw_camera_block(const HwCamera& block) {
    apply(block);
}

void apply_hw_camera() {
    apply(camera.block);
}

void get_hw_camera(float eye[3], float target[3], float* roll) {
    for (int i = 0; i < 3; ++i) {
        eye[i] = camera.block.eye[i];
        target[i] = camera.block.target[i];
    }
    *roll = camera.block.roll;
}

void get_hw_projection(float* fov, float* near, float* far) {
    *fov = camera.block.fov;
    *near = camera.block.near;
    *far = camera.block.far;
}

void get_hw_camera_block(HwCamera* block) {
    *block = camera.block;
}

float get_hw_lens() {
    return camera.block.lens;
}
float get_hw_fov() {
    return camera.block.fov;
}
float get_camera_focal_length() {
    return camera.block.focal_length;
}

void get_hw_viewport(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    const int32_t* v = camera.block.viewport;
    *x = v[0], *y = v[1], *width = v[2], *height = v[3];
}

uint32_t get_viewport_width() {
    return static_cast<uint32_t>(camera.block.viewport[2]);
}
uint32_t get_viewport_height() {
    return static_cast<uint32_t>(camera.block.viewport[3]);
}

void get_hw_draw_rect(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    const int32_t* r = camera.block.draw_rect;
    *x = r[0], *y = r[1], *width = r[2], *height = r[3];
}

float get_hw_aspect_correction() {
    return camera.block.aspect_correction;
}
uint32_t get_hw_overlay_flag() {
    return camera.overlay;
}
uint32_t get_hw_reset_flag() {
    return camera.reset_flag;
}

void fit_rect_to_forced_aspect(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    fit_rect(camera.block, x, y, width, height);
}

void push_hw_camera() {
    if (camera.overlay != 0) {
        ++camera.nesting;
        return;
    }
    HwCamera& block = camera.block;
    camera.nesting = 1;
    for (int i = 0; i < 3; ++i) {
        camera.saved_eye[i] = block.eye[i];
        camera.saved_target[i] = block.target[i];
    }
    camera.saved_roll = block.roll;
    camera.saved_fov = block.fov;
    block.fov = 45.0f;
    // Derived before the eye is placed, since the eye's z is the focal length with its sign
    // turned: 579.41 for 480 rows.
    derive(block);
    camera.applying_push = true;
    apply(block);
    // On the z axis at the distance where one unit of the plane z = 0 is one pixel.
    block.eye[0] = 0.0f, block.eye[1] = 0.1f, block.eye[2] = -block.focal_length;
    block.target[0] = 0.1f, block.target[1] = 0.0f, block.target[2] = 0.1f;
    block.roll = 0.0f;
    apply(block);
    camera.applying_push = false;
    camera.overlay = 1;
}

void pop_hw_camera() {
    if (camera.overlay == 0)
        return;
    // Inner pops only count down; the one matching the first push restores the eye, target, roll
    // and fov, and derives the rest from fov.
    if (--camera.nesting > 0)
        return;
    HwCamera& block = camera.block;
    block.fov = camera.saved_fov;
    derive(block);
    apply(block);
    for (int i = 0; i < 3; ++i) {
        block.eye[i] = camera.saved_eye[i];
        block.target[i] = camera.saved_target[i];
    }
    block.roll = camera.saved_roll;
    apply(block);
    camera.overlay = 0;
    camera.nesting = 0;
}

int hw_camera_depth() {
    return camera.overlay != 0 ? camera.nesting : 0;
}

int project_world_to_screen(const double point[3], double* out_x, double* out_y) {
    const float p[3] = {static_cast<float>(point[0]), static_cast<float>(point[1]),
                        static_cast<float>(point[2])};
    int32_t wx = 0, wy = 0;
    const int inside = gl_project_point(p, &wx, &wy);
    double sx = wx, sy = wy;
    const int32_t* v = camera.block.viewport;
    if (inside == 0) {
        const double hw = v[2] / 2, hh = v[3] / 2;
        const float* t = camera.combined;
        const auto row = [&](const float* m, int r) {
            return m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
        };
        const double w = row(t, 3);
        double x = 0.0, y = hh;
        // A w of 0 has no quotient, so x 0 and y hh stand; in a 640 x 480 viewport that ends at
        // (320, 473).
        if (w != 0.0) {
            x = row(t, 0) / w * hw;
            y = row(t, 1) / w * hh;
        }
        // Behind the eye, where view z is positive, dividing by a negative w mirrors the point
        // through the centre; turning both signs gives its true direction back.
        if (row(camera.modelview, 2) > 0.0f) {
            x = -x;
            y = -y;
        }
        // Pushed out to the edge in the point's direction; straight up or down when x is 0.
        double scale = 0.0;
        if (x != 0.0)
            scale = hw * 0.97 / std::fabs(x);
        else if (y != 0.0)
            scale = hh * 0.97 / std::fabs(y);
        x *= scale;
        y *= scale;
        // The first scale reaches the side edge and may overshoot in height. With half sizes 320
        // and 240, (100, 400) becomes (310.4, 1241.6) and is then brought back to (58.2, 232.8),
        // still on the same line from the centre.
        if (std::fabs(y) > hh) {
            const double again = hh * 0.97 / std::fabs(y);
            x *= again;
            y *= again;
        }
        sx = std::round(x + hw);
        sy = std::round(y + hh);
    }
    // Converts viewport pixels to the screen size: x 378 in a 1280-wide viewport on a 640-wide
    // screen gives 189. An empty viewport is left unscaled.
    if (v[2] != 0 && v[3] != 0) {
        sx = std::trunc(screen_width() / static_cast<float>(v[2]) * sx);
        sy = std::trunc(screen_height() / static_cast<float>(v[3]) * sy);
    }
    *out_x = sx;
    *out_y = sy;
    return inside;
}

void reset_hw_camera() {
    camera = CameraState{};
}

} // namespace orb::hwdisplay
