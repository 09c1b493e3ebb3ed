/*
 * Mixes voices by walking each one with a fixed-point position and adding its scaled samples to
 * two shared 32-bit accumulators, one per side. Mixer::mix() does this block by block, then clamps
 * the sums and writes them out as bytes. Mixer::advance() moves the same positions by arithmetic
 * alone, so both must use the same step and the same end rule. Gains are not computed while
 * mixing: update_voice_gain() has to run after a volume or pan change for it to be heard.
 */
#include "host/mixer.h"

#include <algorithm>
#include <cmath>

namespace host {
namespace {

// Bounds the accumulators whatever the request: 1200 frames go through as 512, 512 and 176.
constexpr uint32_t BLOCK_FRAMES = 512;

// Attenuation in hundredths of a decibel as a gain with 32768 as unity.
int32_t attenuation_gain(int32_t hundredths) {
    if (hundredths >= 0)
        return 32768;
    if (hundredths <= -10000)
        return 0;
    // 2000 hundredths are a factor of ten in amplitude, so -2000 gives 3277.
    return static_cast<int32_t>(std::lround(32768.0 * std::pow(10.0, hundredths / 2000.0)));
}

template <int Bits> int32_t read_sample(const uint8_t* bytes, size_t index) {
    if constexpr (Bits == 8) {
        // Unsigned bytes centre on 128; 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
        return (int32_t{bytes[index]} - 128) * 256;
    } else {
        const uint16_t raw = static_cast<uint16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
        return static_cast<int16_t>(raw);
    }
}

// Source frames per output frame in 32.32 fixed point: 11025 into 22050 gives 0x80000000, half a
// frame. The output rate must not be 0.
uint64_t voice_step(const Voice& voice, uint32_t output_rate) {
    return (uint64_t{voice.frequency} << 32) / output_rate;
}

template <int Bits, int Channels>
void mix_voice(Voice& voice, uint64_t step, int32_t* left, int32_t* right, uint32_t frames) {
    const uint8_t* bytes = voice.data->data();
    const uint64_t end = uint64_t{voice.frames} << 32;
    const int32_t gain_left = voice.gain_left;
    const int32_t gain_right = voice.gain_right;
    uint64_t position = voice.position;
    for (uint32_t i = 0; i < frames; ++i) {
        const uint32_t index = static_cast<uint32_t>(position >> 32);
        // With 15 bits the largest product below, 65535 * 32767, still fits a signed 32-bit
        // integer; a 16th bit would overflow it.
        const int32_t weight = static_cast<int32_t>(static_cast<uint32_t>(position) >> 17); // 15 bits
        uint32_t next = index + 1;
        // The last frame blends into the first when looping; otherwise it is held, so nothing past
        // the data is read.
        if (next >= voice.frames)
            next = voice.looping ? 0 : index;
        const int32_t l0 = read_sample<Bits>(bytes, size_t{index} * Channels);
        const int32_t l1 = read_sample<Bits>(bytes, size_t{next} * Channels);
        const int32_t l = l0 + (((l1 - l0) * weight) >> 15);
        int32_t r = l;
        if constexpr (Channels == 2) {
            const int32_t r0 = read_sample<Bits>(bytes, size_t{index} * 2 + 1);
            const int32_t r1 = read_sample<Bits>(bytes, size_t{next} * 2 + 1);
            r = r0 + (((r1 - r0) * weight) >> 15);
        }
        left[i] += (l * gain_left) >> 15;
        right[i] += (r * gain_right) >> 15;
        position += step;
        if (position >= end) {
            if (!voice.looping) {
                voice.playing = false;
                position = 0;
                break;
            }
            // A modulo, since one step can be longer than a very short loop.
            position %= end;
        }
    }
    voice.position = position;
}

void mix_any(Voice& voice, uint64_t step, int32_t* left, int32_t* right, uint32_t frames) {
    const bool stereo = voice.format.channels == 2;
    if (voice.format.bits == 8)
        stereo ? mix_voice<8, 2>(voice, step, left, right, frames)
               : mix_voice<8, 1>(voice, step, left, right, frames);
    else
        stereo ? mix_voice<16, 2>(voice, step, left, right, frames)
               : mix_voice<16, 1>(voice, step, left, right, frames);
}

// A voice with no whole frame has nothing to play and stops at once.
bool can_play(Voice& voice) {
    // This also keeps the modulo by voice length from dividing by zero.
    if (voice.playing && (voice.frames == 0 || !voice.data))
        voice.playing = false;
    return voice.playing;
}

} // namespace

void update_voice_gain(Voice& voice) {
    const int32_t amplitude = attenuation_gain(voice.volume);
    // A pan toward one side attenuates the other.
    const int32_t left = attenuation_gain(voice.pan > 0 ? -voice.pan : 0);
    const int32_t right = attenuation_gain(voice.pan < 0 ? voice.pan : 0);
    // Volume -2000 with pan 2000 gives 327 on the left and 3277 on the right.
    voice.gain_left = static_cast<int32_t>((int64_t{amplitude} * left) >> 15);
    voice.gain_right = static_cast<int32_t>((int64_t{amplitude} * right) >> 15);
}

// The pointer is not owned: the voice must be removed before it is destroyed.
void Mixer::add(Voice* voice) {
    voices.push_back(voice);
}

void Mixer::remove(Voice* voice) {
    voices.erase(std::remove(voices.begin(), voices.end(), voice), voices.end());
}

void Mixer::mix(uint8_t* out, uint32_t frames) {
    left.resize(BLOCK_FRAMES);
    right.resize(BLOCK_FRAMES);
    const uint32_t channels = output.channels;
    while (frames > 0) {
        const uint32_t block = std::min(frames, BLOCK_FRAMES);
        std::fill_n(left.begin(), block, 0);
        std::fill_n(right.begin(), block, 0);
        for (Voice* voice : voices) {
            if (can_play(*voice))
                mix_any(*voice, voice_step(*voice, output.rate), left.data(), right.data(), block);
        }
        for (uint32_t i = 0; i < block; ++i) {
            int32_t values[2] = {left[i], right[i]};
            if (channels == 1)
                values[0] = (left[i] + right[i]) / 2;
            for (uint32_t c = 0; c < channels; ++c) {
                // Clamping waits until all voices are summed, so loud voices of opposite sign can
                // still cancel.
                const int32_t value = std::clamp(values[c], -32768, 32767);
                if (output.bits == 8) {
                    *out++ = static_cast<uint8_t>((value >> 8) + 128);
                } else {
                    const uint16_t raw = static_cast<uint16_t>(value);
                    *out++ = static_cast<uint8_t>(raw & 0xFF);
                    *out++ = static_cast<uint8_t>(raw >> 8);
                }
            }
        }
        frames -= block;
    }
}

void Mixer::advance(uint32_t frames) {
    for (Voice* voice : voices) {
        if (!can_play(*voice))
            continue;
        // 128 bits, because a step of 2 << 32 over 2^31 frames already reaches 2^64.
        const unsigned __int128 end = static_cast<unsigned __int128>(voice->frames) << 32;
        const unsigned __int128 moved =
            static_cast<unsigned __int128>(voice_step(*voice, output.rate)) * frames + voice->position;
        if (moved < end) {
            voice->position = static_cast<uint64_t>(moved);
        } else if (voice->looping) {
            voice->position = static_cast<uint64_t>(moved % end);
        } else {
            voice->playing = false;
            voice->position = 0;
        }
    }
}

} // namespace host
