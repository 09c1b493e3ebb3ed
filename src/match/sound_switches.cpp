/*
 * Gives the sound switches their starting values: all on, volumes at 127.
 */
#include "match/sound_switches.h"

namespace orb::match {

uint32_t commentary_enabled = 1;
uint32_t sfx_enabled = 1;
uint32_t crowd_enabled = 1;
uint8_t commentary_volume = 127;
uint8_t sfx_volume = 127;
uint8_t crowd_volume = 127;

} // namespace orb::match
