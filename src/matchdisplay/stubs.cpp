/*
 * Defines the display's shared globals, which start null or zero.
 */
#include "matchdisplay/stubs.h"

namespace orb::matchdisplay {

void* shadow_texture = nullptr;
void* shadow_alpha_table = nullptr;
uint8_t pitch_render_quality = 0;


} // namespace orb::matchdisplay
