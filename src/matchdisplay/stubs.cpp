#include "matchdisplay/stubs.h"

#include <cstddef>
#include <cstring>

namespace orb::matchdisplay {

void* grass_texture_buffers[2] = {nullptr, nullptr};
void* shadow_texture = nullptr;
void* shadow_alpha_table = nullptr;
uint8_t pitch_render_quality = 0;
uint8_t do_pitch_logos = 0;

void free_sw_display() {}
void free_pitch_logos() {}

uint32_t shadow_texture_size = 0;
void load_grass_textures() {}
void load_pitch_logos() {}
void load_team_sprites() {}
void init_sw_display(const char*, uint32_t, uint8_t*) {}
void load_shadow_texture(const char*, void**, uint32_t*) {}
double ground_polygon_factors[2] = {0, 0};
void scale_ground_polygon(double z_factor, double x_factor) {
    ground_polygon_factors[0] = z_factor;
    ground_polygon_factors[1] = x_factor;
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

void draw_pitch_ground(uint8_t* screen, int32_t pitch) {
    note_stand_in("draw_pitch_ground");
    for (int32_t row = 0; row < 480; ++row)
        std::memset(screen + static_cast<ptrdiff_t>(row) * pitch, 1, 640);
}
void draw_pitch_markings(uint8_t*) {
    note_stand_in("draw_pitch_markings");
}
void draw_pitch_logos(uint8_t*) {
    note_stand_in("draw_pitch_logos");
}
void draw_shadow_shape(uint8_t*, int32_t, int32_t, int32_t) {
    note_stand_in("draw_shadow_shape");
}
void draw_pitch_ring(uint8_t*, double, double, double, double, double, double, uint8_t, int32_t) {
    note_stand_in("draw_pitch_ring");
}

} // namespace orb::matchdisplay
