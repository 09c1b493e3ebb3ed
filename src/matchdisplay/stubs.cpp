#include "matchdisplay/stubs.h"

#include <cstddef>
#include <cstring>

namespace orb::matchdisplay {

void* grass_texture_buffers[2] = {nullptr, nullptr};
void* shadow_texture = nullptr;
void* shadow_alpha_table = nullptr;
uint8_t pitch_render_quality = 0;
uint8_t do_pitch_logos = 0;

void free_pitch_logos() {}

void load_grass_textures() {}
void load_pitch_logos() {}
double ground_polygon_factors[2] = {0, 0};
void scale_ground_polygon(double z_factor, double x_factor) {
    ground_polygon_factors[0] = z_factor;
    ground_polygon_factors[1] = x_factor;
}

void draw_pitch_ground(uint8_t* screen, int32_t pitch) {
    for (int32_t row = 0; row < 480; ++row)
        std::memset(screen + static_cast<ptrdiff_t>(row) * pitch, 1, 640);
}
void draw_pitch_markings(uint8_t*) {}
void draw_pitch_logos(uint8_t*) {}
void draw_pitch_ring(uint8_t*, double, double, double, double, double, double, uint8_t, int32_t) {}

} // namespace orb::matchdisplay
