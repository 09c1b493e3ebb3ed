// The sound switches and volumes of the settings, which the match's set-up reads to choose what to load.
#pragma once

#include <cstdint>

namespace orb::match {

extern uint32_t commentary_enabled;
extern uint32_t sfx_enabled;
extern uint32_t crowd_enabled;
extern uint8_t commentary_volume;
extern uint8_t sfx_volume;
extern uint8_t crowd_volume;

} // namespace orb::match
