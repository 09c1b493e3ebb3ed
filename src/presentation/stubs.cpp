#include "presentation/stubs.h"

#include "platform/stubs.h"

namespace orb::presentation {
namespace {
uint32_t replay_size = 0;
}

uint32_t commentary_enabled = 1;

void load_gen_sprites() {}
void free_replay_buffer() {
    replay_size = 0;
}
void resize_replay_buffer(uint32_t size) {
    replay_size = size;
}
uint32_t replay_buffer_size() {
    return replay_size;
}
void free_player_draw_buffers() {}
void free_power_bars() {}
void free_crowd_sounds() {}
void free_commentary() {}
void free_sfx() {}
void free_panels() {}
void free_match_fonts() {}
void stop_cd_music() {
    platform::clear_cd_playing();
}

} // namespace orb::presentation
