#include "matchdisplay/stubs.h"

namespace orb::matchdisplay {

void* shadow_texture = nullptr;
void* shadow_alpha_table = nullptr;
uint8_t pitch_render_quality = 0;

void free_display_meshes() {}

void select_sky_texture() {}
int load_display_meshes(uint32_t*, uint32_t*, uint32_t*) {
    return 0;
}

void draw_sky(uint8_t*) {}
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
