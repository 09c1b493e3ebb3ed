// Writes patches: the tagged description that opens every sound request of a sound-chunk file.
#pragma once

#include <cstdint>
#include <vector>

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

} // namespace assetgen
