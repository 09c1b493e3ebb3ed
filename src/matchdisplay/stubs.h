// Match-display services the match teardown and the shutdown call, until the match display is built.
#pragma once

#include <cstdint>

namespace orb::matchdisplay {

void free_display_meshes();
void free_sw_display();
void free_pitch_logos();

// Tracked buffers of the grass and shadow textures, freed by the match teardown.
extern void* grass_texture_buffers[2];
extern void* shadow_texture;
extern void* shadow_alpha_table;

// The mesh viewport of the display set-up (0 when none) and the view-ready flag.
extern uint32_t d3d_viewport;
extern uint32_t view_ready;
void release_d3d_viewport();

} // namespace orb::matchdisplay
