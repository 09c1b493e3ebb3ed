// The hardware display's one camera: eye, target, field of view, clip distances and viewport, applied to
// the GL-style layer by every setter; a pushed screen-space camera for 2D overlays (one unit a pixel); an
// optional forced aspect ratio that letterboxes or pillarboxes the picture in the viewport.
#pragma once

#include <cstdint>

namespace orb::hwdisplay {

struct HwCamera {
    float eye[3] = {0.0f, 0.1f, -100.0f};
    float target[3] = {0.1f, 0.0f, 0.1f};
    float roll = 0.0f;
    float fov = 45.0f;
    float near = 0.1f;
    float far = 2000.0f;
    float aspect = 4.0f / 3.0f;
    int32_t viewport[4] = {0, 0, 640, 480};
    float lens = 0.0f;
    float focal_length = -579.41125f;
    float aspect_correction = 1.0f;
    float forced_aspect = -1.0f;
    int32_t draw_rect[4] = {0, 0, 0, 0};
};

void set_hw_camera(const float eye[3], const float target[3], float roll);
void set_hw_projection(float fov, float near, float far);
void set_hw_fov(float fov);
void set_hw_lens(float lens);
void refresh_hw_camera();
void set_hw_viewport(int32_t x, int32_t y, int32_t width, int32_t height);
void set_hw_screen_viewport(int32_t width, int32_t height);
void hw_reshape(int32_t width, int32_t height);
void set_hw_draw_rect(int32_t x, int32_t y, int32_t width, int32_t height);
// -1 for none; the match's picture-format keys pass 4/3, 16/9 or 5.
void set_hw_forced_aspect(float forced_aspect);
void apply_hw_camera_block(const HwCamera& block);
void apply_hw_camera();

void get_hw_camera(float eye[3], float target[3], float* roll);
void get_hw_projection(float* fov, float* near, float* far);
void get_hw_camera_block(HwCamera* block);
float get_hw_lens();
float get_hw_fov();
float get_camera_focal_length();
void get_hw_viewport(int32_t* x, int32_t* y, int32_t* width, int32_t* height);
uint32_t get_viewport_width();
uint32_t get_viewport_height();
void get_hw_draw_rect(int32_t* x, int32_t* y, int32_t* width, int32_t* height);
float get_hw_aspect_correction();
uint32_t get_hw_overlay_flag();
uint32_t get_hw_reset_flag();
void fit_rect_to_forced_aspect(int32_t* x, int32_t* y, int32_t* width, int32_t* height);

void push_hw_camera();
void pop_hw_camera();
// Nesting of the overlay camera's pushes (0 when none is current).
int hw_camera_depth();

// 1 when the world point (x, height, y of the scene) projects inside the view; otherwise 0 and the
// outputs are placed on the view's edge in the point's direction. Screen pixels.
int project_world_to_screen(const double point[3], double* x, double* y);

// Tests: the block as at start.
void reset_hw_camera();

} // namespace orb::hwdisplay
