// PCM decoders for sounds in memory (one-shot, looping) and fed by a buffer callback, for 8- and 16-bit
// mono and stereo; and the codec table the mixer starts with.
#pragma once

#include <cstdint>

#include "mix/pktplay.h"
#include "mix/smixer.h"

namespace orb::mix {

struct PcmState {
    const uint8_t* data;
    int32_t end;       // one-shot: frames in the data
    int32_t loopstart; // looping: first and last frame of the loop
    int32_t loopend;
    int32_t position;
    PacketFeed feed; // packet members
};
static_assert(sizeof(PcmState) <= CODEC_STATE_SIZE);

// Fills the codec initialisers by codec index; families not built yet are left empty.
void iSNDfillcodectable(CodecInit* table);

} // namespace orb::mix
