// Mixer cost per second of audio: each iteration mixes one second of the game's 22050 Hz 16-bit mono
// output from N playing voices, so the time per iteration is the cost of a second of sound.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "host/mixer.h"

namespace {

constexpr uint32_t OUTPUT_RATE = 22050;

struct Source {
    uint32_t rate;
    uint16_t channels;
    uint16_t bits;
};

void mix_one_second(benchmark::State& state, Source source) {
    const int voice_count = static_cast<int>(state.range(0));
    host::Mixer mixer;
    mixer.set_output({OUTPUT_RATE, 1, 16});
    const host::PcmFormat format{source.rate, source.channels, source.bits};
    auto data = std::make_shared<std::vector<uint8_t>>(size_t{source.rate} * format.block_align());
    for (size_t i = 0; i < data->size(); ++i)
        (*data)[i] = static_cast<uint8_t>(i * 37);
    std::vector<host::Voice> voices(voice_count);
    for (int v = 0; v < voice_count; ++v) {
        host::Voice& voice = voices[v];
        voice.data = data;
        voice.format = format;
        voice.frames = source.rate;
        voice.frequency = source.rate + 97 * v; // voices a little apart, as the crowd's are
        voice.volume = -600;
        voice.pan = (v % 3 - 1) * 1000;
        voice.playing = true;
        voice.looping = true;
        host::update_voice_gain(voice);
        mixer.add(&voice);
    }
    std::vector<uint8_t> out(OUTPUT_RATE * 2);
    for (auto _ : state) {
        mixer.mix(out.data(), OUTPUT_RATE);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["voices"] = voice_count;
    state.SetItemsProcessed(state.iterations() * int64_t{OUTPUT_RATE} * voice_count);
    state.SetLabel("time per second of audio");
}

void BM_MixSameRate16BitMono(benchmark::State& state) {
    mix_one_second(state, {22050, 1, 16});
}
void BM_MixResampled8BitMono(benchmark::State& state) {
    mix_one_second(state, {11025, 1, 8});
}
void BM_MixResampled16BitStereo(benchmark::State& state) {
    mix_one_second(state, {44100, 2, 16});
}

BENCHMARK(BM_MixSameRate16BitMono)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixResampled8BitMono)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixResampled16BitStereo)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
