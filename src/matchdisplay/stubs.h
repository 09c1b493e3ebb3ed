// Match-display services the match teardown and the shutdown call, until the match display is built.
#pragma once

#include <cstdint>

namespace orb::matchdisplay {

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
// Builds the ground polygon from the factors the pitch mesh's extents give; keeps them until the ground
// is drawn.
void scale_ground_polygon(double z_factor, double x_factor);
extern double ground_polygon_factors[2]; // z, x

// The scene's drawing into the locked 640-wide page. The ground fills the page with colour 1.
void draw_pitch_ground(uint8_t* screen, int32_t pitch);
void draw_pitch_markings(uint8_t* screen);
void draw_pitch_logos(uint8_t* screen);
void draw_pitch_ring(uint8_t* screen, double x0, double y0, double r, double s, double start, double angle,
                     uint8_t colour, int32_t flags);

} // namespace orb::matchdisplay
