// Stand-ins for the decoders, under their real names, until they are built.
#pragma once

#include "mix/smixer.h"

namespace orb::mix {

// Fills the codec initialisers by codec index (here: none).
void iSNDfillcodectable(CodecInit* table);
// Builds the decoders' lookup tables (here: nothing to build).
void iSNDbuilddecodertables(int32_t mmx);

} // namespace orb::mix
