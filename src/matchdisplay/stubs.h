// Match-display services the match teardown and the shutdown call, until the match display is built.
#pragma once

#include <cstdint>

namespace orb::matchdisplay {


// Tracked buffers of the shadow texture, freed by the match teardown.
extern void* shadow_texture;
extern void* shadow_alpha_table;

// The pitch detail the settings set.
extern uint8_t pitch_render_quality;

// The match set-up's loads.

} // namespace orb::matchdisplay
