/*
 * Walks a sound's tagged byte stream and boils it down to a packed header, playing options and a
 * sample count. iSNDpatchtohdr sets defaults, then asks iSNDreadtag for one field after another
 * until it answers 0, so an absent field keeps its default and a repeated one takes its last
 * value. Sample width and compression are turned into one representation after the loop, since the
 * two fields may come in either order. iSNDplatformcalcdatarate unpacks such a header again to get
 * bytes per second. No state is kept between calls.
 */
#include "mix/patch.h"

#include "cmn/abort.h"

namespace orb::mix {

namespace {

constexpr const char* SOURCE = "patch.c";

} // namespace

int32_t iSNDreadbigendian(const uint8_t* bytes, int32_t count) {
    uint32_t value = 0;
    for (int32_t i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    if (count >= 1 && count <= 3) {
        // Moves the first byte's sign bit up to bit 31, then shifts back arithmetically: FF 38
        // becomes 0xFF380000 and then -200. A count of 0 must stay out of here, as a shift by 32
        // is undefined.
        const int32_t shift = 32 - 8 * count;
        return static_cast<int32_t>(value << shift) >> shift;
    }
    return static_cast<int32_t>(value);
}

int32_t iSNDreadtag(const uint8_t** cursor, const uint8_t* end, int32_t* tag, int32_t* value,
                    const uint8_t** address) {
    const uint8_t* p = *cursor;
    while (p < end && *p == PATCH_FILLER)
        ++p;
    if (p >= end || *p == PATCH_END) {
        *cursor = p;
        return 0;
    }
    *tag = *p++;
    // Markers are a lone byte without length or data, so the cursor stops right behind them.
    if (*tag == PATCH_MARKER1 || *tag == PATCH_MARKER2) {
        *cursor = p;
        return 1;
    }
    if (p >= end)
        return 0;
    uint32_t length = *p++;
    // A length byte of 0xFF is an escape: the real length follows in four big-endian bytes.
    if (length == 0xFF) {
        if (end - p < 4)
            return 0;
        length = static_cast<uint32_t>(iSNDreadbigendian(p, 4));
        p += 4;
    }
    // Compared as unsigned, so a length with its top bit set counts as huge and is refused instead
    // of moving the cursor backwards.
    if (length > static_cast<uint32_t>(end - p))
        return 0;
    // A zero length lands here too: its value is 0 and its address is not null, so the field still
    // counts as present.
    if (length <= 4) {
        *value = iSNDreadbigendian(p, static_cast<int32_t>(length));
        *address = p;
    } else {
        *address = nullptr;
    }
    *cursor = p + length;
    return 1;
}

int32_t iSNDdefaultpatchopts(PatchOptions* o) {
    *o = PatchOptions{-1, 0, 0, 127, 64, 0, 0, 0};
    return 0;
}

int32_t iSNDpatchtohdr(const uint8_t* patch, int32_t size, PatchHeader* header, PatchOptions* options,
                       int32_t* count) {
    iSNDdefaultpatchopts(options);
    int32_t rate = 22050, channels = 1, bits = 16, compression = 0;
    *count = 0;
    if (patch != nullptr && size > 4) {
        const uint8_t* end = patch + size;
        // Bit 1 of the fourth byte selects an 8-byte lead-in instead of 4. With a size of 5 to 8
        // the cursor may then start at or past the end, and the loop does not run.
        const uint8_t* cursor = patch + ((patch[3] & 2) != 0 ? 8 : 4);
        int32_t tag = 0, value = 0;
        const uint8_t* address = nullptr;
        while (cursor < end && iSNDreadtag(&cursor, end, &tag, &value, &address) != 0) {
            // Markers carry nothing, and a field longer than a word has no value to store.
            if (tag == PATCH_MARKER1 || tag == PATCH_MARKER2 || address == nullptr)
                continue;
            address = nullptr;
            switch (tag) {
            case PATCH_BITS:
                bits = value;
                break;
            case PATCH_CHANNELS:
                // Two bits, because the count shares header->format with the representation above
                // it.
                channels = value & 3;
                break;
            case PATCH_COMPRESSION:
                compression = value;
                break;
            case PATCH_RATE:
                rate = value & 0xFFFF;
                break;
            case PATCH_COUNT:
                *count = value;
                break;
            case PATCH_QUALITY:
                options->quality = static_cast<uint8_t>(value);
                break;
            case PATCH_FXLEVEL:
                options->fxlevel = static_cast<uint8_t>(value);
                break;
            case PATCH_BENDRANGE:
                options->bendrange = static_cast<uint8_t>(value);
                break;
            case PATCH_MASK:
                options->mask = value;
                break;
            case PATCH_PRIORITY:
                options->priority = static_cast<uint8_t>(value);
                break;
            default:
                break;
            }
        }
    }
    int32_t representation = 0;
    switch (compression) {
    case 0:
        if (bits == 16)
            representation = REP_PCM16;
        else if (bits == 8)
            representation = REP_PCM8;
        else
            LIBABORT(SOURCE, "iSNDpatchtohdr - UNKNOWN BITS PER SAMPLE.\n");
        break;
    case 5:
        representation = REP_COMPRESSION5;
        break;
    case 7:
        representation = REP_ADPCM;
        break;
    case 9:
        representation = REP_SPEECH;
        break;
    default:
        LIBABORT(SOURCE, "iSNDpatchtohdr - UNKNOWN COMPRESSION TYPE.\n");
        break;
    }
    header->rate = static_cast<uint16_t>(rate);
    // Stereo ADPCM packs as 3 << 2 | 2 = 14.
    header->format = static_cast<uint16_t>(representation << 2 | channels);
    return 0;
}

int32_t iSNDplatformcalcdatarate(const PatchHeader* header) {
    const int32_t channels = header->format & 3;
    const int32_t rate = header->rate;
    switch (header->format >> 2) {
    case REP_PCM16:
        return rate * channels * 2;
    case REP_PCM8:
        return rate * channels;
    case REP_ADPCM:
        // 136/256 of a byte per sample: 22050 Hz mono gives 11714 bytes a second.
        return (rate * channels * 136) >> 8;
    case REP_SPEECH:
        // 51/256 of a byte per sample: 22050 Hz mono gives 4392 bytes a second.
        return (rate * channels * 51) >> 8;
    default:
        LIBABORT(SOURCE, "iSNDplatformcalcdatarate - UNRECOGNIZED SAMPLE REPRESENTATION %i.\n",
                 header->format >> 2);
        return 0;
    }
}

} // namespace orb::mix
