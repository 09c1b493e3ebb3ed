/*
 * Keeps a linear congruential state separate from random.cpp's; from seed 1 the first draw is
 * 16838.
 */
#include "platform/runtime_random.h"

namespace orb::platform {
namespace {

constexpr uint32_t SEED = 1;
uint32_t state = SEED;

} // namespace

int32_t runtime_rand() {
    state = state * 1103515245u + 12345u;
    return static_cast<int32_t>((state >> 16) & RUNTIME_RAND_MAX);
}

void reset_runtime_rand() {
    state = SEED;
}

} // namespace orb::platform
