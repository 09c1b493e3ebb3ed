#include "mix/stubs.h"

namespace orb::mix {

void iSNDbuilddecodertables(int32_t) {}

} // namespace orb::mix
