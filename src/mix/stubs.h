// Stand-ins for the decoders not built yet, under their real names.
#pragma once

#include <cstdint>

namespace orb::mix {

// Builds the ADPCM decoders' lookup tables (here: nothing to build).
void iSNDbuilddecodertables(int32_t mmx);

} // namespace orb::mix
