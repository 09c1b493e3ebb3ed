#include "matchdisplay/stubs.h"

namespace orb::matchdisplay {

void* shadow_texture = nullptr;
void* shadow_alpha_table = nullptr;
uint8_t pitch_render_quality = 0;

void free_display_meshes() {}
void free_sw_display() {}

uint32_t shadow_texture_size = 0;
void select_sky_texture() {}
void load_team_sprites() {}
void init_sw_display(const char*, uint32_t, uint8_t*) {}
void load_shadow_texture(const char*, void**, uint32_t*) {}
int load_display_meshes(uint32_t*, uint32_t*, uint32_t*) {
    return 0;
}

StandInCalls stand_in_calls{};

void note_stand_in(const char* name) {
    if (stand_in_calls.count < STAND_IN_LOG_SIZE)
        stand_in_calls.names[stand_in_calls.count] = name;
    ++stand_in_calls.count;
}

void reset_stand_in_calls() {
    stand_in_calls = StandInCalls{};
}

void draw_sky(uint8_t*) {
    note_stand_in("draw_sky");
}
void draw_shadow_shape(uint8_t*, int32_t, int32_t, int32_t) {
    note_stand_in("draw_shadow_shape");
}
int draw_meshes_hw() {
    note_stand_in("draw_meshes_hw");
    return 0;
}

} // namespace orb::matchdisplay
