// The program's one generator for the draws that are not the match's own (the attract mode's camera, the
// tribunal, texture effects): 0 .. 32767 per draw, the same sequence for the same seed.
#pragma once

#include <cstdint>

namespace orb::platform {

inline constexpr int32_t RANDOM_MAX = 32767;

void seed_random(uint32_t seed);
int32_t random_number();

} // namespace orb::platform
