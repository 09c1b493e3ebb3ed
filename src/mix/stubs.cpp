#include "mix/stubs.h"

namespace orb::mix {

void iSNDfillcodectable(CodecInit*) {}

void iSNDbuilddecodertables(int32_t) {}

} // namespace orb::mix
