// Hardware-display services the start-up, the match and the sprite drawers call, until the hardware
// scene, fonts and effects are built. The start-up switches to the hardware display only with "/3d".
#pragma once

#include <cstdint>

#include "hwdisplay/card_textures.h"
#include "hwdisplay/gl_layer.h"
#include "hwdisplay/hw_camera.h"
#include "hwdisplay/hw_display.h"
#include "hwdisplay/hw_fonts.h"
#include "hwdisplay/render_layer.h"
#include "hwdisplay/texture_anims.h"
#include "hwdisplay/texture_table.h"
#include "hwdisplay/view_transitions.h"

namespace orb::hwdisplay {

void load_hw_models();
void free_hw_models();
void free_match_scene();

// The match set-up's calls on the hardware display.
// Builds the stadium, pitch and sky texture folders from the ground, time of day and weather.
void choose_stadium_textures();
void load_sky_and_pitch();
void load_stadium();
void set_default_render_states();
// The texture of the ground in use (-1 when none).
extern TextureHandle current_ground_texture;
void create_player_model_instance(uint32_t instance, int variant, int model, const char* folder,
                                  const char* const* texture_names, int count);
void prime_match_frame();
void reset_phase_object();
// Releases the last texture pass (entering the toss).
void drop_last_texture_pass();

// Casts a posed instance's shadow by its shadow-quality code (nothing until the shadows are built).
struct ModelInstance;
void cast_object_shadow(ModelInstance& instance, int32_t code, int32_t pass);

} // namespace orb::hwdisplay
