// Presentation services the start-up, shutdown and match teardown call, until presentation is built.
#pragma once

#include <cstdint>

namespace orb::presentation {

void load_gen_sprites();
void free_replay_buffer();
void resize_replay_buffer(uint32_t size);
void free_player_draw_buffers();
void free_power_bars();
void free_crowd_sounds();
void free_commentary();
void free_sfx();
void free_panels();
void free_match_fonts();
void stop_cd_music();

// Commentary on/off.
extern uint32_t commentary_enabled;
uint32_t replay_buffer_size();

} // namespace orb::presentation
