// Viewport transitions of the hardware display: over a given time the drawn rectangle shrinks from the
// full view to a strip or a small square (seven kinds), or grows back from it in reverse. One runs at a
// time; the match presentation steps it once a frame.
#pragma once

#include <cstdint>

namespace orb::hwdisplay {

inline constexpr int32_t VIEW_TRANSITION_KINDS = 7;

void start_view_transition(int32_t kind, uint32_t duration, uint32_t reverse);
void step_view_transition();
void finish_view_transition();
int view_transition_active();
void restore_transition_viewport();

// Tests: no transition current or ever started.
void reset_view_transitions();

} // namespace orb::hwdisplay
