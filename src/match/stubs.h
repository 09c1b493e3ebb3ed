// Match-core services the start-up and the match teardown rely on, until the match core is built.
#pragma once

#include <cstdint>

#include "platform/timer.h"

namespace orb::match {

// Zeroes the whole match state block; the start-up runs it before any subsystem starts.
void clear_match_state_block();
// Stores one value as the state of both match random streams.
void seed_random();
// The match tick: the frame timer's callback.
void match_update(int32_t tick_number);
void build_field_tables();

// The match's frame timer, part of the match state block.
platform::FrameTimer& match_frame_timer();

extern uint32_t match_paused;
// Tracked buffers of the match set-up, freed by the teardown.
extern void* sprite_scaling_buffer;
extern void* arrow_alpha_table;

void free_marker_textures();
void free_hardware_textures();
void reset_interchange();

// The 16-entry order table (entries numbered 1 to 16) and each team's four option bytes.
extern uint8_t match_order_table[16];
extern uint8_t team_option_bytes[2][4];

} // namespace orb::match
