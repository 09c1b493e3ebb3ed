// Stand-ins for library routines not built yet, under their real names.
#pragma once

#include <cstdint>
#include <string>

namespace orb::win {

// The intro-movie player, until the library's movie playback is built.
void play_movie(const std::string& path, const char* second_path, uint32_t software, int a, int b);

} // namespace orb::win
