/*
 * Holds the loop's state, which starts zeroed with no replay playing.
 */
#include "match/loop_state.h"

namespace orb::match {

MatchLoopState match_loop{};
uint32_t replay_playing = 0;
double start_signal_cue = 0.0;

} // namespace orb::match
