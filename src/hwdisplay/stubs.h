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

} // namespace orb::hwdisplay
