// Hardware-display services the start-up and shutdown call, until the hardware display is built. The
// start-up never switches to the hardware display, so most of these only run behind its flag.
#pragma once

#include <cstdint>

namespace orb::hwdisplay {

using IdleCallback = void (*)();
using DisplayCallback = int (*)(uint32_t window, uint32_t message, uintptr_t wparam, intptr_t lparam);

void set_compressed_textures(int on);
int compressed_textures();
void load_hw_models();
void free_hw_models();
void free_match_scene();
void destroy_all_texture_anims();
void free_texture_anim_textures();
void set_hw_idle_callback(IdleCallback callback);
[[noreturn]] void destroy_main_window_and_exit();
void setup_hw_display(int mode, int a, int b, int windowed);
void allow_bilinear_filter(int on);
uint32_t get_hw_window();
void set_hw_display_callback(DisplayCallback callback);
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
void set_sprite_option(int option);
// The option the sprite draw lists' hardware flush reads: 1 from start-up.
int get_sprite_option();
void release_sprite_set_textures(int sprite_set);
void release_texture(uint32_t texture);
void add_texture_reference(uint32_t texture);
// The texture of the ground in use (0 when none).
extern uint32_t current_ground_texture;
void get_sprite_set_frames(int sprite_set, int* count, const uint32_t** textures);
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
void flip_hw_frame();
void reset_phase_object();
// The hardware path's page presentation, and its surfaces and textures restored after a stop.
void clear_hw_screen();
void restore_hw_surfaces();
void restore_hw_textures();
// Sizes of the hardware camera's viewport and of the hardware display (0 before its set-up).
uint32_t get_viewport_width();
uint32_t get_viewport_height();
uint32_t get_hw_screen_width();
uint32_t get_hw_screen_height();

// The hardware flush of the sprite draw lists: the screen-space camera (pushes nest), the text flag
// (1 from start-up) and the strings queued for the hardware fonts.
void push_hw_camera();
void pop_hw_camera();
uint32_t get_hw_text_flag();
void draw_hw_text_list();
// Nesting of push_hw_camera, for tests.
int hw_camera_depth();

} // namespace orb::hwdisplay
