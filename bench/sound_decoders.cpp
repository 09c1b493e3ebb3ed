// The sound decoders: each iteration decodes one second of 22050 Hz sound, a chord coded by the asset
// builder's encoders, through a one-shot member in 256-frame runs as the mixer asks for it. Arguments:
// codec index (0, 4, 8, 12 PCM 8/16-bit mono/stereo; 16, 20 ADPCM mono/stereo; 24 the speech codec) and
// routine set.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "assetgen/sound_encoders.h"
#include "mix/smixer.h"
#include "mix/sndinit.h"

namespace {

using namespace orb::mix;

constexpr int32_t RATE = 22050;

std::vector<uint8_t> coded(int32_t index) {
    const int32_t channels = (index / 4) % 2 == 1 ? 2 : 1;
    std::vector<int16_t> samples;
    for (int32_t i = 0; i < RATE; ++i) {
        const double t = i / double(RATE);
        const double v = 5000 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277.18 * t) +
                                 std::sin(2 * M_PI * 329.63 * t));
        for (int32_t c = 0; c < channels; ++c)
            samples.push_back(static_cast<int16_t>(std::lround(c == 0 ? v : -v)));
    }
    if (index >= 24) {
        assetgen::SpeechEncoder encoder;
        encoder.choose_setup(samples);
        return encoder.sound(samples);
    }
    if (index >= 16) {
        assetgen::AdpcmEncoder encoder{channels};
        return encoder.blocks(samples);
    }
    return assetgen::encode_pcm(samples, index >= 8 ? 16 : 8);
}

void BM_DecodeOneSecond(benchmark::State& state) {
    const auto index = static_cast<int32_t>(state.range(0));
    const auto set = static_cast<int32_t>(state.range(1));
    resetmixer();
    iSNDmixforceset(set);
    iSNDmixinit(SND_16STEREO, nullptr);
    const std::vector<uint8_t> data = coded(index);
    alignas(16) static uint8_t codec[CODEC_STATE_SIZE];
    static float out[MIX_BLOCK * 2];
    for (auto _ : state) {
        CodecDecode decode = nullptr;
        CodecPosition position = nullptr;
        // The speech sound's third argument is its size in bytes.
        mixerstate().codecs[index](0, codec, reinterpret_cast<intptr_t>(data.data()), RATE,
                                   index >= 24 ? static_cast<int32_t>(data.size()) : 0, 0, &decode,
                                   &position);
        for (int32_t done = 0; done < RATE; done += MIX_BLOCK)
            decode(codec, MIX_BLOCK, out);
        benchmark::DoNotOptimize(out);
    }
    static const char* names[7] = {
        "PCM 8-bit mono", "PCM 8-bit stereo", "PCM 16-bit mono", "PCM 16-bit stereo",
        "ADPCM mono",     "ADPCM stereo",     "speech"};
    state.SetLabel(std::string(names[index / 4]) + (set != 0 ? ", 16-bit set" : ", float set") +
                   ": time per second of sound");
    iSNDmixforceset(-1);
    resetmixer();
}

BENCHMARK(BM_DecodeOneSecond)
    ->ArgsProduct({{0, 4, 8, 12, 16, 20, 24}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
