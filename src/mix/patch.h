// The patch: the tagged description of a sound that opens every sound request. Turned into a compact
// sample header (rate, channels, representation), the patch options and the request's sample count.
#pragma once

#include <cstdint>

namespace orb::mix {

// Compared and copied as whole records.
struct PatchHeader {
    uint16_t rate;
    uint16_t format; // bits 0-1 channels, 2 and up the sample representation
};
static_assert(sizeof(PatchHeader) == 4);

struct PatchOptions {
    int32_t mask;
    int16_t basepitch;
    uint8_t priority;
    uint8_t volume;
    uint8_t pan;
    uint8_t fxlevel;
    uint8_t bendrange;
    uint8_t quality;
};
static_assert(sizeof(PatchOptions) == 12);

// Sample representations.
inline constexpr int32_t REP_PCM16 = 0;
inline constexpr int32_t REP_PCM8 = 2;
inline constexpr int32_t REP_ADPCM = 3;
inline constexpr int32_t REP_SPEECH = 4;
inline constexpr int32_t REP_COMPRESSION5 = 6;

// Field tags.
inline constexpr uint8_t PATCH_FILLER = 0xFC;
inline constexpr uint8_t PATCH_MARKER1 = 0xFD;
inline constexpr uint8_t PATCH_MARKER2 = 0xFE;
inline constexpr uint8_t PATCH_END = 0xFF;
inline constexpr uint8_t PATCH_BITS = 0x81;
inline constexpr uint8_t PATCH_CHANNELS = 0x82;
inline constexpr uint8_t PATCH_COMPRESSION = 0x83;
inline constexpr uint8_t PATCH_RATE = 0x84;
inline constexpr uint8_t PATCH_COUNT = 0x85;
inline constexpr uint8_t PATCH_QUALITY = 0x91;
inline constexpr uint8_t PATCH_FXLEVEL = 0x13;
inline constexpr uint8_t PATCH_BENDRANGE = 0x0A;
inline constexpr uint8_t PATCH_MASK = 0x05;
inline constexpr uint8_t PATCH_PRIORITY = 0x06;

// 1..3 bytes sign-extended, 4 bytes as they are, 0 bytes give 0.
int32_t iSNDreadbigendian(const uint8_t* bytes, int32_t count);
// Reads the field at *cursor, which must lie before `end`: 1 while there is a field, 0 at the end marker
// or where a field would run past `end`. A marker leaves the value outputs untouched; a field longer than
// 4 bytes reports no value address.
int32_t iSNDreadtag(const uint8_t** cursor, const uint8_t* end, int32_t* tag, int32_t* value,
                    const uint8_t** address);
// `size` bytes of patch; fields past them are not read.
int32_t iSNDpatchtohdr(const uint8_t* patch, int32_t size, PatchHeader* header, PatchOptions* options,
                       int32_t* count);
int32_t iSNDplatformcalcdatarate(const PatchHeader* header);
int32_t iSNDdefaultpatchopts(PatchOptions* options);

} // namespace orb::mix
