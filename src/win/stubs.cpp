/*
 * Does nothing when asked to play a movie and returns immediately.
 */
#include "win/stubs.h"

namespace orb::win {

void play_movie(const std::string&, const char*, uint32_t, int, int) {}

} // namespace orb::win
