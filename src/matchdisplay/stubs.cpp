#include "matchdisplay/stubs.h"

#include <cstddef>
#include <cstring>

namespace orb::matchdisplay {

void* grass_texture_buffers[2] = {nullptr, nullptr};
void* shadow_texture = nullptr;
void* shadow_alpha_table = nullptr;
uint8_t pitch_render_quality = 0;
uint8_t do_pitch_logos = 0;

void free_display_meshes() {}
void free_pitch_logos() {}

void load_grass_textures() {}
void load_pitch_logos() {}
void select_sky_texture() {}
int load_display_meshes(uint32_t*, uint32_t*, uint32_t*) {
    return 0;
}

void draw_pitch_ground(uint8_t* screen, int32_t pitch) {
    for (int32_t row = 0; row < 480; ++row)
        std::memset(screen + static_cast<ptrdiff_t>(row) * pitch, 1, 640);
}
void draw_pitch_markings(uint8_t*) {}
void draw_pitch_logos(uint8_t*) {}
void draw_sky(uint8_t*) {}
void draw_pitch_ring(uint8_t*, double, double, double, double, double, double, uint8_t, int32_t) {}
int draw_meshes_hw() {
    return 0;
}

int draw_x_model_answer = 1;
void set_x_model_position(x_model_data* model, int32_t x, int32_t y, int32_t z) {
    model->position[0] = x;
    model->position[1] = y;
    model->position[2] = z;
}
int draw_x_model(x_model_data*, void*) {
    return draw_x_model_answer;
}

} // namespace orb::matchdisplay
