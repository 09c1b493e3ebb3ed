// The software mixer: one voice per channel, each a chain of decoder, resampler and mix routine chosen
// when the voice starts, summed into an accumulator that an output converter writes in the output
// format. Two routine sets: one on floats, one on packed 16-bit integers (half-scale accumulator,
// saturating arithmetic). The processor flag picks the set; ISMMX=0 forces the float set.
//
// Decoders write frames in the set's decode form: floats on the 16-bit scale in the float set; in the
// 16-bit set the stored samples unchanged (signed bytes or 16-bit words), which its resamplers convert.
#pragma once

#include <cstdint>

namespace orb::mix {

inline constexpr int32_t MIX_VOICES = 16;
inline constexpr int32_t MIX_BLOCK = 256;
inline constexpr int32_t MAX_STEP = 0x80000;
inline constexpr int32_t CODEC_STATE_SIZE = 4096; // the speech codec keeps 363 samples of history
inline constexpr int32_t CODEC_COUNT = 28;
inline constexpr int32_t QUALITY_LINEAR = 25; // above this the interpolating resamplers
// Input frames a block can need: eight times the block, the phase and two lead frames.
inline constexpr int32_t MAX_INPUT_FRAMES = MIX_BLOCK * 8 + 4;

// decode (state, n, out) -> 1 or more when out holds n frames, 0 when there is nothing yet, -1 at the end.
using CodecDecode = int32_t (*)(void* state, int32_t n, void* out);
using CodecPosition = int32_t (*)(void* state);
using CodecInit = int32_t (*)(int32_t voice, void* state, intptr_t a, int32_t b, int32_t c, int32_t d,
                              CodecDecode* decode, CodecPosition* position);
using VoiceEnd = void (*)(int32_t voice);

struct ResamplerState {
    int32_t step = 0x10000;
    uint32_t phase = 0; // 16-bit fraction
    int32_t lead = 0;   // input frames kept ahead of the next block's fresh input
    int32_t channels = 1;
    int32_t bytes = 2; // bytes per stored sample (16-bit set)
    float leadf[4] = {};
    int16_t leadi[4] = {};
};

struct MixerVoice;
using SetLevelRoutine = void (*)(MixerVoice& voice, int32_t left, int32_t right);
using MixRoutine = void (*)(const MixerVoice& voice, int32_t n, const void* source, int32_t frame);
using SetStepRoutine = void (*)(ResamplerState& state, int32_t step);
using InputCountRoutine = int32_t (*)(const ResamplerState& state, int32_t n);
using ResampleRoutine = const void* (*)(ResamplerState& state, int32_t n, void* decoded, int32_t fresh);

struct MixerVoice {
    uint8_t active = 0;
    int8_t left = 0, right = 0;
    uint8_t fxlevel = 0;
    int8_t targetleft = 0, targetright = 0;
    int8_t dirleft = 1, dirright = 1;
    int32_t fxsend = 0;
    alignas(16) uint8_t codecstate[CODEC_STATE_SIZE] = {};
    ResamplerState resampler;
    float gainleft = 0, gainright = 0;       // float set
    int16_t gainleft16 = 0, gainright16 = 0; // 16-bit set
    int32_t channels = 1;
    CodecDecode decode = nullptr;
    CodecPosition position = nullptr;
    SetStepRoutine setstep = nullptr;
    InputCountRoutine inputcount = nullptr;
    ResampleRoutine resample = nullptr;
    SetLevelRoutine setlevel = nullptr;
    MixRoutine mix = nullptr;
};

struct MixerState {
    int32_t mmx = 0;
    int32_t accshift = 1;
    int32_t blockbytes = 1024;
    int32_t outputformat = 8;
    void (*convert)(int32_t n, void* out) = nullptr;
    VoiceEnd voiceend = nullptr;
    CodecInit codecs[CODEC_COUNT] = {};
    // Mix, effect and resampler factories by sample format (8 mono, 8 stereo, 16 mono, 16 stereo).
    SetLevelRoutine mixfactory[4] = {};
    SetStepRoutine resampler[2][4] = {};
    void (*outputs[4])(int32_t n, void* out) = {};
    void (*clear)(int32_t n) = nullptr;
    void (*statereset)() = nullptr;
    // Hooks; none is installed here.
    void (*startuphook)() = nullptr;
    void (*voicehook)(int32_t voice) = nullptr;
    void (*blockhook)() = nullptr;
    MixerVoice voices[MIX_VOICES];
};
MixerState& mixerstate();

void iSNDmixinit(int32_t flags, VoiceEnd voiceend);
int32_t iSNDmixreinit(int32_t flags);
void iSNDmixselectroutines(int32_t mmx);
void iSNDmixfill(void* buffer, int32_t frames);
void iSNDmixblock(void* out, int32_t n);
int32_t iSNDmixramp(int32_t voice, int32_t max);
// play type 0 packets, 1 in memory (looping when d > 0), 2 fed by a callback.
int32_t iSNDmixstart(int32_t voice, int32_t format, int32_t compression, int32_t playtype, intptr_t a,
                     int32_t b, int32_t c, int32_t d, int32_t left, int32_t right, int32_t step,
                     int32_t quality, int32_t fxlevel);
void iSNDmixsetvolume(int32_t voice, int32_t left, int32_t right);
void iSNDmixsetstep(int32_t voice, int32_t step);
void iSNDmixstop(int32_t voice);
// The set the processor flag chooses: 1 the 16-bit set.
int32_t iSNDmixchooseset();
// The 256-entry float table of signed 8-bit samples (value × 256), built at start.
const float* iSNDbytetable();

// Tests: the set to use from the next iSNDmixinit (-1 the processor's choice).
void iSNDmixforceset(int32_t mmx);
void resetmixer();

} // namespace orb::mix
