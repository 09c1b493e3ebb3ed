// Writes patches (the tagged description that opens every sound request) and sound-chunk files: a patch
// chunk, packets of coded frames, a count and an end, as a sound stream reads them.
#pragma once

#include <cstdint>
#include <vector>

#include "assetgen/chunk_writer.h"

namespace assetgen {

struct PatchField {
    uint8_t tag = 0;
    std::vector<uint8_t> value; // big-endian
    bool long_length = false;   // the length as 0xFF and four bytes
};

struct PatchSpec {
    bool wide_start = false; // flags bit 1: fields start at 8
    std::vector<PatchField> fields;
    bool fillers = false; // a filler before every field and a marker pair in the list
};

// The fewest big-endian bytes that read back as `value` once sign-extended (4 for anything wider).
std::vector<uint8_t> patch_value(int32_t value);
std::vector<uint8_t> write_patch(const PatchSpec& spec);
// A sound's patch: rate, channels, bits, compression and frame count, with the options' tags.
PatchSpec sound_patch(int32_t rate, int32_t channels, int32_t bits, int32_t compression, int32_t frames);

// The chunks of a sound request.
Chunk header_chunk(const PatchSpec& patch);
Chunk data_chunk(int32_t frames, const std::vector<uint8_t>& data);
Chunk count_chunk(uint32_t count);
Chunk end_chunk();

// A whole sound as one request: PCM (compression 0, 8 or 16 bits), ADPCM (7) or the speech codec (9,
// mono), coded in packets of about `packet_frames` frames (speech: whole 432-sample frames).
struct SoundTrack {
    int32_t rate = 22050;
    int32_t channels = 1;
    int32_t bits = 16;
    int32_t compression = 0;
    int32_t packet_frames = 2205;
    std::vector<int16_t> samples; // interleaved
};
// Appends what the library decodes from the packets to `decoded` (floats on the 16-bit scale) when given.
std::vector<Chunk> sound_chunks(const SoundTrack& track, std::vector<float>* decoded = nullptr);
std::vector<uint8_t> write_sound_chunks(const SoundTrack& track, std::vector<float>* decoded = nullptr);

} // namespace assetgen
