#include "assetgen/sound_chunks.h"

namespace assetgen {

std::vector<uint8_t> patch_value(int32_t value) {
    for (int32_t bytes = 1; bytes <= 3; ++bytes) {
        const int32_t shift = 32 - 8 * bytes;
        if ((static_cast<int32_t>(static_cast<uint32_t>(value) << shift) >> shift) == value) {
            std::vector<uint8_t> out;
            for (int32_t i = bytes - 1; i >= 0; --i)
                out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
            return out;
        }
    }
    const auto v = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}

std::vector<uint8_t> write_patch(const PatchSpec& spec) {
    std::vector<uint8_t> out = {'P', 'T', 0, static_cast<uint8_t>(spec.wide_start ? 2 : 0)};
    if (spec.wide_start)
        out.insert(out.end(), {0, 0, 0, 0});
    bool first = true;
    for (const PatchField& field : spec.fields) {
        if (spec.fillers)
            out.push_back(0xFC);
        if (spec.fillers && first)
            out.insert(out.end(), {0xFD, 0xFE});
        first = false;
        out.push_back(field.tag);
        const auto length = static_cast<uint32_t>(field.value.size());
        if (field.long_length || length >= 0xFF)
            out.insert(out.end(),
                       {0xFF, static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                        static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
        else
            out.push_back(static_cast<uint8_t>(length));
        out.insert(out.end(), field.value.begin(), field.value.end());
    }
    out.push_back(0xFF);
    // Patches are padded to whole words in their chunk.
    while (out.size() % 4 != 0)
        out.push_back(0);
    return out;
}

PatchSpec sound_patch(int32_t rate, int32_t channels, int32_t bits, int32_t compression, int32_t frames) {
    PatchSpec spec;
    spec.fields = {{0x82, patch_value(channels)}, {0x83, patch_value(compression)}, {0x84, patch_value(rate)},
                   {0x85, patch_value(frames)},   {0x91, patch_value(50)},          {0x06, patch_value(40)},
                   {0x05, patch_value(-1)}};
    if (compression == 0)
        spec.fields.insert(spec.fields.begin(), {0x81, patch_value(bits)});
    return spec;
}

} // namespace assetgen
