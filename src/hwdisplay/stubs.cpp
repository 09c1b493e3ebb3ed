/*
 * Gives the hardware-display services empty bodies, so their callers can run with nothing loaded,
 * drawn or cast, and starts the ground texture handle at -1, meaning none.
 */
#include "hwdisplay/stubs.h"

namespace orb::hwdisplay {

void load_hw_models() {}
void free_hw_models() {}
void free_match_scene() {}

TextureHandle current_ground_texture = -1;
void choose_stadium_textures() {}
void load_sky_and_pitch() {}
void load_stadium() {}
void set_default_render_states() {}

void create_player_model_instance(uint32_t, int, int, const char*, const char* const*, int) {}
void prime_match_frame() {}
void reset_phase_object() {}
void drop_last_texture_pass() {}

void cast_object_shadow(ModelInstance&, int32_t, int32_t) {}

} // namespace orb::hwdisplay
