// Hardware-display services the start-up, the match and the sprite drawers call, until the hardware
// scene, fonts and effects are built. The start-up switches to the hardware display only with "/3d".
#pragma once

#include <cstdint>

#include "hwdisplay/card_textures.h"
#include "hwdisplay/gl_layer.h"
#include "hwdisplay/hw_camera.h"
#include "hwdisplay/hw_display.h"
#include "hwdisplay/match_scene.h"
#include "hwdisplay/render_layer.h"
#include "hwdisplay/texture_table.h"
#include "hwdisplay/view_transitions.h"

namespace orb::hwdisplay {

void destroy_all_texture_anims();
void free_texture_anim_textures();

void restart_texture_anim(int anim, int a, int b, int c);
void draw_texture_anims();
// Non-zero once the texture animation has reached its end.
int get_texture_anim_flag();
void destroy_texture_anim(int anim, int a);

// The hardware flush of the sprite draw lists: the text flag (1 from start-up) and the strings queued
// for the hardware fonts.
uint32_t get_hw_text_flag();
void draw_hw_text_list();

// Hardware fonts: a font slot (at most 15) from a font file, its colour 0xAARRGGBB, strings drawn with
// the inline text codes (the end position written back), glyph advances and the line height.
int32_t add_hw_font(const char* file, int32_t flags);
void set_hw_font_colour(int32_t handle, uint32_t colour);
void free_hw_font(int32_t handle);
void draw_hw_string_at(const char* text, float* position, uint32_t clip, int32_t handle);
int32_t get_hw_glyph_width(int32_t character, int32_t handle);
int32_t get_hw_font_height(int32_t handle);

} // namespace orb::hwdisplay
