// Match-display services the match teardown and the shutdown call, until the match display is built.
#pragma once

#include <cstdint>

namespace orb::matchdisplay {

void free_display_meshes();
void free_pitch_logos();

// Tracked buffers of the grass and shadow textures, freed by the match teardown.
extern void* grass_texture_buffers[2];
extern void* shadow_texture;
extern void* shadow_alpha_table;

// Pitch options the settings set.
extern uint8_t pitch_render_quality;
extern uint8_t do_pitch_logos;

// The match set-up's loads.
void load_grass_textures();
void load_pitch_logos();
// Picks the sky picture by the weather.
void select_sky_texture();
// Non-zero when the ground's meshes loaded.
int load_display_meshes(uint32_t* stadium, uint32_t* posts, uint32_t* sky);

// The scene's drawing into the locked 640-wide page. The ground fills the page with colour 1.
void draw_pitch_ground(uint8_t* screen, int32_t pitch);
void draw_pitch_markings(uint8_t* screen);
void draw_pitch_logos(uint8_t* screen);
void draw_sky(uint8_t* screen);
void draw_pitch_ring(uint8_t* screen, double x0, double y0, double r, double s, double start, double angle,
                     uint8_t colour, int32_t flags);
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
