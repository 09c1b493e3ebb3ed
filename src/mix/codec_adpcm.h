// Decoders of the 4-bit ADPCM (compression 7), for sounds in memory and packets: 28-frame blocks of a filter,
// a shift and one nibble per sample and channel, each sample predicted from the channel's last two.
//
// Both routine sets decode in floats; the float set hands them over as they are, the 16-bit set rounds
// and saturates them to the 16-bit samples its resamplers take.
#pragma once

#include <algorithm>
#include <cstdint>

#include "mix/pktplay.h"
#include "mix/smixer.h"

namespace orb::mix {

inline constexpr int32_t ADPCM_BLOCK_FRAMES = 28;

// A decoded float as the 16-bit set's sample: saturated, rounded half away from zero (in double the half
// is added exactly). Damaged blocks can drive the filter past infinity; a NaN is silence.
inline int16_t sample16(float v) {
    const double d = v != v ? 0.0 : std::clamp(v, -32768.0f, 32767.0f);
    return static_cast<int16_t>(static_cast<int32_t>(d + (d >= 0 ? 0.5 : -0.5)));
}
// Bytes of one block: 15 mono, 30 stereo.
constexpr int32_t adpcm_block_bytes(int32_t channels) {
    return channels == 2 ? 30 : 15;
}

// Frames that `bytes` of blocks hold: whole blocks, then what a cut last block still has.
constexpr int32_t adpcm_frames_in(int32_t bytes, int32_t channels) {
    if (bytes <= 0)
        return 0;
    const int32_t block = adpcm_block_bytes(channels), whole = bytes / block, rest = bytes % block;
    const int32_t head = channels == 2 ? 2 : 1;
    const int32_t partial = rest <= head ? 0 : channels == 2 ? rest - head : 2 * (rest - head);
    return whole * ADPCM_BLOCK_FRAMES + partial;
}

struct AdpcmState {
    const uint8_t* data;
    int32_t end; // one-shot: frames in the data
    int32_t loopstart, loopend;
    int32_t position;    // next frame handed out
    int32_t carryblock;  // block held in carry, -1 none
    float history[2][2]; // per channel: last output, the one before
    float loophistory[2][2];
    CodecDecode* slot; // the voice's decode routine, switched to the loop routine
    PacketFeed feed;   // packet members
    float carry[ADPCM_BLOCK_FRAMES * 2];
};
static_assert(sizeof(AdpcmState) <= CODEC_STATE_SIZE);

// Decodes the first `frames` (1..28) frames of the block at `block` into out (interleaved floats),
// carrying the channels' history; reads only the bytes those frames need.
template <int Ch>
void adpcm_decode_block(const uint8_t* block, int32_t frames, float history[2][2], float* out);

// Fills the ADPCM members of the codec table (16..19 mono, 20..23 stereo).
void iSNDfilladpcmcodecs(CodecInit* table);

} // namespace orb::mix
