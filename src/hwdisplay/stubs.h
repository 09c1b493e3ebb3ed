// Hardware-display services the start-up and shutdown call, until the hardware display is built. The
// start-up never switches to the hardware display, so most of these only run behind its flag.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hwdisplay/hw_display.h"

namespace orb::hwdisplay {

// The screen size, texture pages, render toggles and triangle drawing that the sprite sets and the
// colour gradients call. Until the hardware display is built they keep what callers read back and
// record the calls for tests.
using TextureHandle = uint32_t;
struct VECTOR_3D {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
// The hardware camera's projection of a world point (x, height, y) to the screen; 0 when it is not on
// it. Nothing is on it until the hardware display is built.
int project_hw_point(const double point[3], double* screen_x, double* screen_y);
// The hardware visibility test of a man's eight bounding points: non-zero when any may show. Nothing
// shows until the hardware display is built.
int hw_points_clipped(int32_t count, const double (*points)[3]);

// A name already loaded gains a reference. Release mode 0 drops one; mode 1 frees the slot.
TextureHandle load_texture(const char* name);
void release_texture(TextureHandle handle, int32_t mode);
void get_texture_load_options(int32_t* first, int32_t* second);
void set_texture_load_options(int32_t first, int32_t second);
void select_texture(TextureHandle handle);
void set_hw_vertex_array(int32_t count, int32_t flag, const VECTOR_3D* vertices);
void set_hw_texcoord_array(int32_t count, int32_t flag, const float* pairs);
void set_hw_colour_array(int32_t count, int32_t flag, const uint32_t* colours);
void draw_hw_triangles(int32_t count, const uint32_t* indices);
int get_bilinear_filter();
void set_bilinear_filter(int on);
int get_z_buffer();
void set_z_buffer(int on);
int get_alpha_blend();
void set_alpha_blend(int on);
int get_hw_spare_toggle();
void set_hw_spare_toggle(int on);

// What the calls above were given: texture calls as text, and every triangle draw with the arrays and
// toggles in force.
struct HwTriangleDraw {
    TextureHandle texture = 0;
    int filter = 0;
    int z_buffer = 0;
    int alpha_blend = 0;
    int spare = 0;
    std::vector<VECTOR_3D> vertices;
    std::vector<float> texcoords;
    std::vector<uint32_t> colours;
    std::vector<uint32_t> indices;
};
struct HwRecording {
    std::vector<std::string> calls;
    std::vector<HwTriangleDraw> draws;
};
const HwRecording& hw_recording();
int32_t live_texture_count();
// Tests: forgets the recording, the textures, the options, the toggles and the screen size.
void reset_hw_recording();

void set_compressed_textures(int on);
int compressed_textures();
void load_hw_models();
void free_hw_models();
void free_match_scene();
void destroy_all_texture_anims();
void free_texture_anim_textures();
void allow_bilinear_filter(int on);
// Sets the hardware camera's projection for an aspect ratio.
void setup_hw_camera_view(float aspect);
// 1 while a viewport transition runs.
int view_transition_active();

// The match set-up's calls on the hardware display.
// Builds the stadium, pitch and sky texture folders from the ground, time of day and weather.
void choose_stadium_textures();
void load_sky_and_pitch();
void load_stadium();
void set_default_render_states();
void add_texture_reference(uint32_t texture);
// The texture of the ground in use (0 when none).
extern TextureHandle current_ground_texture;
void create_player_model_instance(uint32_t instance, int variant, int model, const char* folder,
                                  const char* const* texture_names, int count);
void restart_texture_anim(int anim, int a, int b, int c);
void draw_texture_anims();
// Non-zero once the texture animation has reached its end.
int get_texture_anim_flag();
void destroy_texture_anim(int anim, int a);
void hw_begin_scene();
void hw_end_scene();
void prime_match_frame();
void reset_phase_object();
// Releases the last texture pass (entering the toss).
void drop_last_texture_pass();
// The hardware path's textures restored after a stop.
void restore_hw_textures();
// Sizes of the hardware camera's viewport (0 before its set-up).
uint32_t get_viewport_width();
uint32_t get_viewport_height();

// The hardware flush of the sprite draw lists: the screen-space camera (pushes nest), the text flag
// (1 from start-up) and the strings queued for the hardware fonts.
void push_hw_camera();
void pop_hw_camera();
uint32_t get_hw_text_flag();
void draw_hw_text_list();
// Nesting of push_hw_camera, for tests.
int hw_camera_depth();

// Hardware fonts: a font slot (at most 15) from a font file, its colour 0xAARRGGBB, strings drawn with
// the inline text codes (the end position written back), glyph advances and the line height.
int32_t add_hw_font(const char* file, int32_t flags);
void set_hw_font_colour(int32_t handle, uint32_t colour);
void free_hw_font(int32_t handle);
void draw_hw_string_at(const char* text, float* position, uint32_t clip, int32_t handle);
int32_t get_hw_glyph_width(int32_t character, int32_t handle);
int32_t get_hw_font_height(int32_t handle);

// The GL-style layer under the rendering context: its context on the 3D device, the viewport, the
// clear (through the device's viewport), the scene bracket; the camera's reshape and refresh and the
// render layer's default states; the card textures dropped and restored around a rebuild.
struct RenderContext;
void gl_create_context(RenderContext* context);
void gl_make_current(RenderContext* context);
void gl_viewport(int32_t x, int32_t y, int32_t width, int32_t height);
void gl_clear(uint32_t mask);
void gl_begin_scene();
void gl_end_scene();
void hw_reshape(int32_t width, int32_t height);
void refresh_hw_camera();
void reset_hw_render_states();
void restore_all_card_textures();
void invalidate_all_card_textures();

// Casts a posed instance's shadow by its shadow-quality code (nothing until the shadows are built).
struct ModelInstance;
void cast_object_shadow(ModelInstance& instance, int32_t code, int32_t pass);

} // namespace orb::hwdisplay
