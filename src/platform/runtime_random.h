// The program's 15-bit pseudo-random numbers for what lies outside the match simulation (the tribunal,
// the attract camera): a generator of our own with a fixed seed, so a run is the same every time.
#pragma once

#include <cstdint>

namespace orb::platform {

inline constexpr int32_t RUNTIME_RAND_MAX = 32767;
// The next value, 0..32767.
int32_t runtime_rand();
// Back to the fixed seed (tests).
void reset_runtime_rand();

} // namespace orb::platform
