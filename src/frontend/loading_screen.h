// The picture shown while a match loads.
#pragma once

#include <cstdint>

namespace orb::frontend {

// Decodes the 640 x 480 picture and shows it with its own palette on both pages.
void show_sw_loading_screen(const char* name);
// The hardware display's loading picture, shown as a still effect with the two clubs' names over it and
// presented once; the effect stays live for the match's opening to break up.
void show_hw_loading_screen(const char* home, const char* away);
// Presents `frames` frames of the live effects, so that a loading picture just started is seen.
void present_hw_loading_frames(int32_t frames);

} // namespace orb::frontend
