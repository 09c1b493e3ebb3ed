#include "matchdisplay/stubs.h"

namespace orb::matchdisplay {

void* grass_texture_buffers[2] = {nullptr, nullptr};
void* shadow_texture = nullptr;
void* shadow_alpha_table = nullptr;
uint8_t pitch_render_quality = 0;
uint8_t do_pitch_logos = 0;

void free_display_meshes() {}
void free_sw_display() {}
void free_pitch_logos() {}

uint32_t shadow_texture_size = 0;
void load_grass_textures() {}
void load_pitch_logos() {}
void select_sky_texture() {}
void load_team_sprites() {}
void init_sw_display(const char*, uint32_t, uint8_t*) {}
void load_shadow_texture(const char*, void**, uint32_t*) {}
int load_display_meshes(uint32_t*, uint32_t*, uint32_t*) {
    return 0;
}

} // namespace orb::matchdisplay
