// Match-display services the match teardown and the shutdown call, until the match display is built.
#pragma once

#include <cstdint>

namespace orb::matchdisplay {

void free_display_meshes();

// Tracked buffers of the shadow texture, freed by the match teardown.
extern void* shadow_texture;
extern void* shadow_alpha_table;

// The pitch detail the settings set.
extern uint8_t pitch_render_quality;

// The match set-up's loads.
// Picks the sky picture by the weather.
void select_sky_texture();
// Non-zero when the ground's meshes loaded.
int load_display_meshes(uint32_t* stadium, uint32_t* posts, uint32_t* sky);

// The scene's drawing into the locked 640-wide page.
void draw_sky(uint8_t* screen);
int draw_meshes_hw();

// The mesh record, until the mesh reader comes: the offset the sprite list places a post at.
struct x_model_data {
    int32_t position[3];
};
void set_x_model_position(x_model_data* model, int32_t x, int32_t y, int32_t z);
// Draws a mesh on the mesh device: 1 when every polygon was drawn. Answers draw_x_model_answer.
int draw_x_model(x_model_data* model, void* device);
extern int draw_x_model_answer;

} // namespace orb::matchdisplay
