#include "matchdisplay/stubs.h"

namespace orb::matchdisplay {

void* grass_texture_buffers[2] = {nullptr, nullptr};
void* shadow_texture = nullptr;
void* shadow_alpha_table = nullptr;
uint32_t d3d_viewport = 0;
uint32_t view_ready = 0;

void free_display_meshes() {}
void free_sw_display() {}
void free_pitch_logos() {}
void release_d3d_viewport() {}

} // namespace orb::matchdisplay
