#include "match/stubs.h"

namespace orb::match {
namespace {
platform::FrameTimer frame_timer{};
}

uint32_t match_paused = 0;
void* sprite_scaling_buffer = nullptr;
void* arrow_alpha_table = nullptr;
uint8_t match_order_table[16] = {};
uint8_t team_option_bytes[2][4] = {};

void clear_match_state_block() {
    frame_timer = platform::FrameTimer{};
    match_paused = 0;
}
void seed_random() {}
void match_update(int32_t) {}
void build_field_tables() {}
platform::FrameTimer& match_frame_timer() {
    return frame_timer;
}
void free_marker_textures() {}
void free_hardware_textures() {}
void reset_interchange() {}

} // namespace orb::match
