#include "assetgen/sound_encoders.h"

#include <algorithm>
#include <cmath>

#include "mix/codec_adpcm.h"

namespace assetgen {

using orb::mix::ADPCM_BLOCK_FRAMES;

namespace {

constexpr float K0[4] = {0.0f, 0.9375f, 1.796875f, 1.53125f};
constexpr float K1[4] = {0.0f, 0.0f, -0.8125f, -0.859375f};

struct Choice {
    int32_t filter = 0, shift = 0;
    double error = 0;
    int32_t nibbles[ADPCM_BLOCK_FRAMES] = {};
};

// Codes one channel's 28 samples with one filter and shift, closed loop, in the decoder's arithmetic.
Choice try_code(const float* target, int32_t stride, const float* start, int32_t filter, int32_t shift) {
    Choice c;
    c.filter = filter;
    c.shift = shift;
    const float step = std::ldexp(1.0f, 12 - shift);
    float h0 = start[0], h1 = start[1];
    for (int32_t i = 0; i < ADPCM_BLOCK_FRAMES; ++i) {
        const float x = target[i * stride];
        const float prediction = K0[filter] * h0 + K1[filter] * h1;
        const auto k = static_cast<int32_t>(std::clamp(std::lround((x - prediction) / step), -8L, 7L));
        const float y = static_cast<float>(k) * step + K0[filter] * h0 + K1[filter] * h1;
        h1 = h0;
        h0 = y;
        c.error += static_cast<double>(y - x) * static_cast<double>(y - x);
        c.nibbles[i] = k & 15;
    }
    return c;
}

Choice best_code(const float* target, int32_t stride, const float* history) {
    Choice best;
    best.error = -1;
    for (int32_t filter = 0; filter < 4; ++filter)
        for (int32_t shift = 0; shift <= 12; ++shift) {
            const Choice c = try_code(target, stride, history, filter, shift);
            if (best.error < 0 || c.error < best.error)
                best = c;
        }
    return best;
}

int16_t word(float v) {
    return static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
}

} // namespace

std::vector<uint8_t> encode_pcm(const std::vector<int16_t>& samples, int32_t bits) {
    std::vector<uint8_t> out;
    for (const int16_t s : samples) {
        const auto v = static_cast<uint16_t>(s);
        if (bits == 8) {
            out.push_back(static_cast<uint8_t>(v >> 8));
        } else {
            out.push_back(static_cast<uint8_t>(v));
            out.push_back(static_cast<uint8_t>(v >> 8));
        }
    }
    return out;
}

std::vector<uint8_t> AdpcmEncoder::blocks(const std::vector<int16_t>& samples, std::vector<float>* decoded) {
    const int32_t frames = static_cast<int32_t>(samples.size()) / channels;
    std::vector<uint8_t> out;
    for (int32_t first = 0; first < frames; first += ADPCM_BLOCK_FRAMES) {
        float target[ADPCM_BLOCK_FRAMES * 2] = {};
        for (int32_t i = 0; i < std::min(ADPCM_BLOCK_FRAMES, frames - first) * channels; ++i)
            target[i] = samples[static_cast<size_t>(first) * channels + i];
        uint8_t block[30] = {};
        if (channels == 1) {
            const Choice c = best_code(target, 1, history[0]);
            block[0] = static_cast<uint8_t>(c.filter << 4 | c.shift);
            for (int32_t i = 0; i < ADPCM_BLOCK_FRAMES; i += 2)
                block[1 + i / 2] = static_cast<uint8_t>(c.nibbles[i] << 4 | c.nibbles[i + 1]);
        } else {
            const Choice l = best_code(target, 2, history[0]), r = best_code(target + 1, 2, history[1]);
            block[0] = static_cast<uint8_t>(l.filter << 4 | r.filter);
            block[1] = static_cast<uint8_t>(l.shift << 4 | r.shift);
            for (int32_t i = 0; i < ADPCM_BLOCK_FRAMES; ++i)
                block[2 + i] = static_cast<uint8_t>(l.nibbles[i] << 4 | r.nibbles[i]);
        }
        // The library's own decoding carries the history on, whatever the search computed.
        float frame_values[ADPCM_BLOCK_FRAMES * 2];
        if (channels == 1)
            orb::mix::adpcm_decode_block<1>(block, ADPCM_BLOCK_FRAMES, history, frame_values);
        else
            orb::mix::adpcm_decode_block<2>(block, ADPCM_BLOCK_FRAMES, history, frame_values);
        if (decoded != nullptr)
            decoded->insert(decoded->end(), frame_values, frame_values + ADPCM_BLOCK_FRAMES * channels);
        out.insert(out.end(), block, block + orb::mix::adpcm_block_bytes(channels));
    }
    return out;
}

std::vector<uint8_t> AdpcmEncoder::packet(const std::vector<int16_t>& samples, std::vector<float>* decoded) {
    std::vector<uint8_t> out;
    for (int32_t ch = 0; ch < channels; ++ch)
        for (float& h : history[ch]) {
            const int16_t w = word(h);
            h = w;
            out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(w)));
            out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(w) >> 8));
        }
    const std::vector<uint8_t> coded = blocks(samples, decoded);
    out.insert(out.end(), coded.begin(), coded.end());
    return out;
}

} // namespace assetgen
