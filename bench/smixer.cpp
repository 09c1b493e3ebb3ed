// The library's software mixer: each iteration mixes one second of 22050 Hz 16-bit stereo output from 16
// voices of 16-bit mono and stereo sounds stored at 11025, 16000, 32000 and 44100 Hz (every voice
// resampled), fed by a codec that copies from memory. Arguments: routine set (0 float, 1 packed 16-bit)
// and quality (0 point, 50 linear resampling; the 16-bit set always interpolates).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "assetgen/sound_encoders.h"
#include "mix/channel.h"
#include "mix/smixer.h"
#include "mix/sndinit.h"

namespace {

using namespace orb::mix;

constexpr int32_t OUTPUT_RATE = 22050;
// Sounds are 65,536 frames long, about 5.9 seconds at 11025 Hz and 1.5 at 44100, and copy_decode
// wraps at this length.
constexpr int32_t SOUND_FRAMES = 1 << 16;

// A second of stored sound in both decode forms, read round and round.
struct Stored {
    std::vector<float> floats;
    std::vector<int16_t> words;
    int32_t channels = 1;
};

// The codec's running state, kept in memory the mixer hands to copy_init and copy_decode. It
// borrows the Stored sound, and next is a frame index from 0 to SOUND_FRAMES - 1.
struct CopyState {
    const Stored* sound;
    int32_t next;
};

// Delivers exactly n frames, split wherever the sound ends. With next at 65,500 and n at 256, the
// first run copies 36 frames, the second copies 220 from the start, and next ends at 220.
int32_t copy_decode(void* state, int32_t n, void* out) {
    CopyState& s = *static_cast<CopyState*>(state);
    const int32_t ch = s.sound->channels;
    // The active routine set decides the sample type the mixer expects in out: 16-bit words with
    // mmx set, floats otherwise. Offsets are in samples, hence the factors of ch.
    const bool sixteen = mixerstate().mmx != 0;
    int32_t done = 0;
    while (done < n) {
        const int32_t run = std::min(n - done, SOUND_FRAMES - s.next);
        if (sixteen)
            std::memcpy(static_cast<int16_t*>(out) + done * ch, s.sound->words.data() + s.next * ch,
                        sizeof(int16_t) * run * ch);
        else
            std::memcpy(static_cast<float*>(out) + done * ch, s.sound->floats.data() + s.next * ch,
                        sizeof(float) * run * ch);
        done += run;
        s.next = (s.next + run) % SOUND_FRAMES;
    }
    return 1;
}

// The sound argument a carries the address of a Stored object instead of coded data, so that
// object must outlive the voice.
int32_t copy_init(int32_t, void* state, intptr_t a, int32_t, int32_t, int32_t, CodecDecode* decode,
                  CodecPosition* position) {
    auto* s = static_cast<CopyState*>(state);
    s->sound = reinterpret_cast<const Stored*>(a);
    s->next = 0;
    *decode = copy_decode;
    *position = nullptr;
    // The mixer learns from this how many bytes of state the codec uses.
    return sizeof(CopyState);
}

Stored make_sound(int32_t channels, double frequency) {
    Stored s;
    s.channels = channels;
    for (int32_t i = 0; i < SOUND_FRAMES * channels; ++i) {
        // The integer division i / channels gives both samples of a stereo frame the same value:
        // samples 6 and 7 both take the sine at 3. The floats keep the 16-bit scale, up to 9000,
        // and are not normalised to 1.
        const auto v = static_cast<int16_t>(std::lround(9000 * std::sin(i / channels * frequency)));
        s.words.push_back(v);
        s.floats.push_back(v);
    }
    return s;
}

void BM_MixOneSecond(benchmark::State& state) {
    const auto set = static_cast<int32_t>(state.range(0));
    const auto quality = static_cast<int32_t>(state.range(1));
    resetmixer();
    iSNDmixforceset(set);
    iSNDmixinit(SND_16STEREO, nullptr);
    // Every codec entry becomes the memory copy, so whichever index iSNDmixstart is given,
    // decoding costs next to nothing and the time is that of the mixing.
    for (CodecInit& codec : mixerstate().codecs)
        codec = copy_init;
    const Stored mono = make_sound(1, 0.031);
    const Stored stereo = make_sound(2, 0.017);
    const uint32_t rates[4] = {11025, 16000, 32000, 44100};
    for (int32_t v = 0; v < MIX_VOICES; ++v) {
        // Sounds alternate by v % 2 and rates by v % 4, so the mono voices are stored at 11025 and
        // 32000 Hz and the stereo ones at 16000 and 44100 Hz.
        const Stored& sound = v % 2 == 0 ? mono : stereo;
        const int32_t step = iSNDstep(rates[v % 4], 4096, OUTPUT_RATE);
        iSNDmixstart(v, sound.channels == 2 ? 8 : 4, 0, 1, reinterpret_cast<intptr_t>(&sound), 0, 0, 0,
                     20 + v * 5, 100 - v * 4, step, quality, 0);
    }
    std::vector<int16_t> out(size_t{OUTPUT_RATE} * 2);
    for (auto _ : state) {
        iSNDmixfill(out.data(), OUTPUT_RATE);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(std::string(set != 0 ? "16-bit set" : "float set") +
                   (set == 0 && quality <= QUALITY_LINEAR ? ", point" : ", linear") +
                   ": time per second of output");
    // Reset while mono and stereo still exist, since the voices hold their addresses.
    resetmixer();
}

// 16 voices of ADPCM stereo at the output rate, the asset builder's coding of a chord, looping through
// the real decoder.
void BM_MixAdpcmStereo(benchmark::State& state) {
    const auto set = static_cast<int32_t>(state.range(0));
    resetmixer();
    iSNDmixforceset(set);
    iSNDmixinit(SND_16STEREO, nullptr);
    std::vector<int16_t> samples;
    for (int32_t i = 0; i < OUTPUT_RATE; ++i) {
        // The two sines sum to at most 12,000, inside the 16-bit range, and the right channel is
        // the left one negated, so the channels differ.
        const double v = 7000 * std::sin(i * 0.063) + 5000 * std::sin(i * 0.0794);
        samples.push_back(static_cast<int16_t>(v));
        samples.push_back(static_cast<int16_t>(-v));
    }
    assetgen::AdpcmEncoder encoder{2};
    const std::vector<uint8_t> data = encoder.blocks(samples);
    // All voices read the same coded data, which has to stay alive until resetmixer.
    for (int32_t v = 0; v < MIX_VOICES; ++v)
        iSNDmixstart(v, 8, 7, 1, reinterpret_cast<intptr_t>(data.data()), OUTPUT_RATE, 0, OUTPUT_RATE - 1,
                     20 + v * 5, 100 - v * 4, 0x10000, 50, 0);
    std::vector<int16_t> out(size_t{OUTPUT_RATE} * 2);
    for (auto _ : state) {
        iSNDmixfill(out.data(), OUTPUT_RATE);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(std::string(set != 0 ? "16-bit set" : "float set") +
                   ", 16 ADPCM stereo voices: time per second of output");
    iSNDmixforceset(-1);
    resetmixer();
}

BENCHMARK(BM_MixAdpcmStereo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_MixOneSecond)
    ->Args({0, 0})
    ->Args({0, 50})
    ->Args({1, 0})
    ->Args({1, 50})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
