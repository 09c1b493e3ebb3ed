/*
 * Steps a 32-bit linear congruential state and returns bits 16 to 30, since the low bits repeat
 * soonest.
 */
#include "platform/random.h"

namespace orb::platform {
namespace {
uint32_t random_state = 1;
}

void seed_random(uint32_t seed) {
    random_state = seed;
}

int32_t random_number() {
    random_state = random_state * 1103515245u + 12345u;
    return static_cast<int32_t>((random_state >> 16) & RANDOM_MAX);
}

} // namespace orb::platform
