// The thin layer the hardware scene, fonts and sprite drawers draw through: arrays handed to the GL-style
// layer, indexed triangles (scaled for the overlay camera), a nested scene bracket, and four cached on/off
// toggles that reach the 3D device only when their applied state changes.
#pragma once

#include <cstdint>

#include "platform/hardware_display.h"

namespace orb::hwdisplay {

// The foundation's 2D drawing hands its sprites' corners over in this form too.
using platform::VECTOR_3D;

void set_hw_vertex_array(int32_t count, int32_t ignored, const VECTOR_3D* vertices);
void set_hw_texcoord_array(int32_t count, int32_t ignored, const float* pairs);
// Colours as words 0xAARRGGBB.
void set_hw_colour_array(int32_t count, int32_t ignored, const uint32_t* colours);
int draw_hw_triangles(int32_t count, const uint32_t* indices);
// 1 unless every point lies outside one common clip plane.
int hw_points_visible(int32_t count, const double (*points)[3]);
void hw_begin_scene();
void hw_end_scene();
int32_t get_hw_render_nesting();

int get_alpha_blend();
void set_alpha_blend(int on);
void allow_alpha_blend(int allowed);
int get_alpha_blend_allowed();
int get_z_buffer();
void set_z_buffer(int on);
int get_bilinear_filter();
void set_bilinear_filter(int on);
void allow_bilinear_filter(int allowed);
int get_hw_spare_toggle();
void set_hw_spare_toggle(int on);
void allow_hw_spare_toggle(int allowed);
int get_hw_spare_toggle_allowed();
void set_hw_reserved_toggle(int value);
int get_hw_reserved_toggle();

// Indices 0..10 give ZERO .. SRCALPHASAT; above 10 nothing is sent for that factor.
void set_blend_factors(uint32_t source, uint32_t destination);
void get_blend_factors(uint32_t* source, uint32_t* destination);
// 0 white, 1 one colour 0xAARRGGBB, 2 per-vertex colours; other modes do nothing.
void set_hw_colour_mode(uint32_t mode, uint32_t colour);
uint32_t get_hw_colour_mode(uint32_t* colour);
void set_hw_depth_test(int on);
void reset_hw_render_states();
void draw_hw_debug_line(const float a[3], const float b[3], uint32_t colour);
void draw_hw_debug_band(const float a[3], const float b[3], uint32_t colour, float width);

// The player changes the 3D driver in the device dialog, with the pointer shown meanwhile.
void change_hw_driver();

// Tests: the cache as at start.
void reset_hw_render_layer();

} // namespace orb::hwdisplay
