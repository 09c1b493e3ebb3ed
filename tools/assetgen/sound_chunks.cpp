/*
 * Turns 16-bit samples into a chunked sound: a patch describing it, packets of coded frames, the
 * packet count and an end mark. sound_chunks cuts the track into slices, hands each to the PCM,
 * ADPCM or speech coder and wraps the bytes with their frame count. The ADPCM and speech encoders
 * carry state from one packet to the next, so one encoder object must code the slices in playing
 * order.
 */
#include "assetgen/sound_chunks.h"

#include <algorithm>
#include <cstddef>

#include "assetgen/sound_encoders.h"

namespace assetgen {

std::vector<uint8_t> patch_value(int32_t value) {
    for (int32_t bytes = 1; bytes <= 3; ++bytes) {
        const int32_t shift = 32 - 8 * bytes;
        // Keeping only the low bytes and shifting back with the sign shows whether they suffice:
        // 200 fails with one byte, as 0xC8 reads back as -56, and becomes 00 C8, while -1 fits in
        // FF.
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
        // A length byte of 0xFF announces the four-byte form, so 254 is the longest value the
        // short form can hold.
        if (field.long_length || length >= 0xFF)
            out.insert(out.end(),
                       {0xFF, static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                        static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
        else
            out.push_back(static_cast<uint8_t>(length));
        out.insert(out.end(), field.value.begin(), field.value.end());
    }
    // This 0xFF stands where a tag would and ends the list; the zero padding comes after it.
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

namespace {

std::vector<uint8_t> le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

} // namespace

Chunk header_chunk(const PatchSpec& patch) {
    return {"SCHl", write_patch(patch)};
}

Chunk data_chunk(int32_t frames, const std::vector<uint8_t>& data) {
    // The frame count is little-endian, unlike the big-endian values inside a patch.
    Chunk chunk{"SCDl", le32(static_cast<uint32_t>(frames))};
    chunk.data.insert(chunk.data.end(), data.begin(), data.end());
    return chunk;
}

Chunk count_chunk(uint32_t count) {
    return {"SCCl", le32(count)};
}

Chunk end_chunk() {
    return {"SCEl", {}};
}

std::vector<Chunk> sound_chunks(const SoundTrack& track, std::vector<float>* decoded) {
    const int32_t channels = track.compression == 9 ? 1 : track.channels;
    // Speech counts every sample as a frame whatever track.channels says. Otherwise channels must
    // not be zero, and an incomplete last frame is dropped: 5 stereo samples give 2 frames.
    const int32_t frames = static_cast<int32_t>(track.samples.size()) / channels;
    std::vector<Chunk> chunks = {
        header_chunk(sound_patch(track.rate, channels, track.bits, track.compression, frames))};
    AdpcmEncoder adpcm{channels};
    SpeechEncoder speech;
    // The setup must be chosen before the first packet, which writes it into the stream.
    if (track.compression == 9)
        speech.choose_setup(track.samples);
    // At least 1, so that the loop advances. The default 2205 then becomes 2160 for speech (5
    // frames of 432) and 2184 for ADPCM (78 blocks of 28).
    int32_t step = std::max(track.packet_frames, 1);
    // Packets of whole blocks and frames, so none plays a padded tail mid-sound.
    if (track.compression == 9)
        step = std::max(step / SPEECH_FRAME * SPEECH_FRAME, SPEECH_FRAME);
    else if (track.compression == 7)
        step = std::max(step / 28 * 28, 28);
    int32_t packets = 0;
    for (int32_t at = 0; at < frames; at += step, ++packets) {
        // The last packet takes what is left: 5000 ADPCM frames go out as 2184, 2184 and 632. An
        // empty track yields no packets and a count of 0.
        const int32_t count = std::min(step, frames - at);
        const std::vector<int16_t> part(track.samples.begin() + static_cast<ptrdiff_t>(at) * channels,
                                        track.samples.begin() +
                                            static_cast<ptrdiff_t>(at + count) * channels);
        std::vector<uint8_t> data;
        std::vector<float> heard;
        if (track.compression == 7) {
            data = adpcm.packet(part, &heard);
        } else if (track.compression == 9) {
            // Only the packet at frame 0 carries the setup; later ones rely on the codec state it
            // left in the encoder.
            data = speech.packet(part, at == 0, &heard);
        } else {
            data = encode_pcm(part, track.bits);
            // What the decoder makes of the bytes: an 8-bit sample is its step times 256.
            for (size_t i = 0; i < part.size(); ++i)
                heard.push_back(track.bits == 8 ? static_cast<float>(static_cast<int8_t>(data[i]) * 256)
                                                : static_cast<float>(part[i]));
        }
        // A packet plays its frames only; the coded tail of a last block or frame is silent.
        if (decoded != nullptr)
            decoded->insert(decoded->end(), heard.begin(),
                            heard.begin() + static_cast<ptrdiff_t>(count) * channels);
        chunks.push_back(data_chunk(count, data));
    }
    chunks.push_back(count_chunk(static_cast<uint32_t>(packets)));
    chunks.push_back(end_chunk());
    return chunks;
}

std::vector<uint8_t> write_sound_chunks(const SoundTrack& track, std::vector<float>* decoded) {
    return write_chunks(sound_chunks(track, decoded));
}

} // namespace assetgen
