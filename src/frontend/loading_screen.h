// The picture shown while a match loads.
#pragma once

namespace orb::frontend {

// Decodes the 640 x 480 picture and shows it with its own palette on both pages.
void show_sw_loading_screen(const char* name);

} // namespace orb::frontend
