/*
 * Mixes the active voices into one block of stereo sums and converts that block to the output
 * format. For each voice a block first runs the volume ramp frame by frame, then works out how
 * many stored frames the rest needs, decodes them, resamples them and adds them to the
 * accumulator. Two sets of routines exist, one on floats and one on 16-bit integers; iSNDmixinit
 * picks one, and iSNDmixstart binds its stages to a voice as function pointers. The work buffers
 * are shared by all voices, so mixing must run one voice at a time; iSNDmixfill holds the library
 * lock for each block.
 */
#include "mix/smixer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cmn/abort.h"
#include "cmn/cpu.h"
#include "mix/codec_adpcm.h"
#include "mix/codec_pcm.h"
#include "mix/codec_speech.h"
#include "mix/server.h"

namespace orb::mix {

namespace {

constexpr const char* SOURCE = "smixer.c";
// Room for the longest lead, two stereo frames of floats: 2 × 2 × 4 bytes.
constexpr int32_t DECODE_LEAD_BYTES = 16;

MixerState mixer;
// Negative means no set is forced and the processor decides.
int32_t forced_set = -1;
float byte_table[256];

// Work buffers: the accumulator (two floats, or two half-scale 16-bit values, a frame), the decode
// buffer whose data starts 16 bytes in (room for the lead frames ahead of it) and the resample buffer.
alignas(16) float accf[MIX_BLOCK * 2];
alignas(16) int16_t acc16[MIX_BLOCK * 2];
alignas(16) uint8_t decodebuffer[DECODE_LEAD_BYTES + MAX_INPUT_FRAMES * 2 * sizeof(float)];
alignas(16) float resamplef[MIX_BLOCK * 2];
alignas(16) int16_t resample16[MIX_BLOCK * 2];
// The four extra samples hold a lead of two stereo frames ahead of the fresh ones.
alignas(16) int16_t widened[4 + MAX_INPUT_FRAMES * 2];

void* decode_area() {
    return decodebuffer + DECODE_LEAD_BYTES;
}

int16_t saturate16(int32_t v) {
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

// Rounds to the nearest integer (ties to even) the way the float converters do: adding 1.5 × 2^23 leaves
// the integer in the low mantissa bits. That holds below 2^22 in size: larger sums (a loud pile of
// voices) are held there, which every caller saturates anyway, rather than wrapping round to the other
// sign; a NaN is silence.
int32_t round_magic(float v) {
    constexpr float limit = 4194303.0f;
    v = v > limit ? limit : v < -limit ? -limit : v == v ? v : 0.0f;
    const float shifted = v + 12582912.0f;
    int32_t bits = 0;
    std::memcpy(&bits, &shifted, sizeof bits);
    // Floats between 2^23 and 2^24 lie exactly 1 apart, so the bit pattern counts whole numbers:
    // -3 gives 12582909, whose bits are three below 0x4B400000, the pattern of 12582912. A value
    // of 2.5 is rounded to 2 by the addition itself.
    return bits - 0x4B400000;
}

// Resampling. Positions run over x, the lead frames kept from the last block followed by the fresh ones.
int32_t step_class(int32_t step) {
    // Steps are 16.16 fixed point: 0x10000 is one stored frame per output frame, less is slower,
    // more is faster.
    return step < 0x10000 ? 0 : step == 0x10000 ? 1 : 2;
}

// Frames of x a block of n output frames reads, and those it moves past.
int64_t frames_read(const ResamplerState& r, int32_t n, bool linear) {
    // Interpolation also needs the frame after the last position. At step 0x8000, phase 0 and n =
    // 4, the last position is in frame 1 and the block moves past 2, so linear reads 3 frames and
    // the plain kind 2. The 64-bit type keeps step times n from overflowing.
    const int64_t s = r.step, p = r.phase;
    const int64_t last = (p + s * (n - 1)) >> 16;
    const int64_t advance = (p + s * n) >> 16;
    return linear ? std::max(last + 2, advance + 1) : std::max(last + 1, advance);
}

template <bool Linear> int32_t input_count(const ResamplerState& r, int32_t n) {
    // At this step phase and lead are both 0, because set_step cleared them on the way in, so
    // output and input frames match one to one.
    if (r.step == 0x10000)
        return n;
    // Frames kept from the last block need no decoding again. When they already cover the block
    // the answer is 0, and decode_input then leaves the decoder alone.
    return static_cast<int32_t>(std::max<int64_t>(0, frames_read(r, n, Linear) - r.lead));
}

void set_step(ResamplerState& r, int32_t step) {
    step = std::clamp(step, 0, MAX_STEP);
    // Going between slower, unity and faster drops the fraction and the kept frames. The unity
    // path depends on it: it hands on the decoded data without looking at either. A change within
    // the same class keeps both, so the sound runs on without a jump.
    if (step_class(step) != step_class(r.step)) {
        r.phase = 0;
        r.lead = 0;
    }
    r.step = step;
}

// Keeps x[advance .. total) as the next block's lead and moves the phase on.
template <typename T> void keep_lead(ResamplerState& r, const T* x, int32_t total, int32_t n, T* lead) {
    const int64_t moved = int64_t{r.phase} + int64_t{r.step} * n;
    const int64_t advance = moved >> 16;
    // Following the example in frames_read, 3 frames are present and 2 are passed, so one is kept
    // and the next such block asks for 2 fresh ones.
    r.lead = static_cast<int32_t>(std::clamp<int64_t>(total - advance, 0, 2));
    for (int32_t i = 0; i < r.lead * r.channels; ++i)
        lead[i] = x[(total - r.lead) * r.channels + i];
    // The whole frames are already accounted for by the lead, so just the fraction carries over.
    r.phase = static_cast<uint32_t>(moved & 0xFFFF);
}

template <bool Linear, int Ch>
const void* resample_float(ResamplerState& r, int32_t n, void* decoded, int32_t fresh) {
    if (r.step == 0x10000)
        return decoded;
    // Steps back into the room in front of the decode area and puts the kept frames there, so old
    // and fresh frames form one unbroken run without moving the fresh ones.
    float* x = static_cast<float*>(decoded) - r.lead * Ch;
    std::memcpy(x, r.leadf, sizeof(float) * r.lead * Ch);
    const int64_t s = r.step, p = r.phase;
    for (int32_t j = 0; j < n; ++j) {
        const int64_t position = p + s * j;
        const int64_t i = position >> 16;
        for (int c = 0; c < Ch; ++c) {
            if constexpr (Linear) {
                const float f = static_cast<float>(position & 0xFFFF) * (1.0f / 65536.0f);
                // Position 0x18000 lies halfway between frames 1 and 2 and gives their mean.
                resamplef[j * Ch + c] = x[i * Ch + c] * (1.0f - f) + x[(i + 1) * Ch + c] * f;
            } else {
                resamplef[j * Ch + c] = x[i * Ch + c];
            }
        }
    }
    // The tail is saved now because the next decode, often for another voice, overwrites the
    // shared buffer.
    keep_lead(r, x, r.lead + fresh, n, r.leadf);
    return resamplef;
}

// The 16-bit set: stored samples widened to 16 bits, then interpolated on integers.
template <int Ch, int Bytes>
const void* resample_16(ResamplerState& r, int32_t n, void* decoded, int32_t fresh) {
    // 16-bit samples at unity need neither widening nor interpolation and are used where they were
    // decoded.
    if (r.step == 0x10000 && Bytes == 2)
        return decoded;
    int16_t* x = widened;
    // The kept frames were saved after widening, so they are 16-bit here even when the voice
    // stores 8-bit samples.
    std::memcpy(x, r.leadi, sizeof(int16_t) * r.lead * Ch);
    int16_t* freshout = x + r.lead * Ch;
    if constexpr (Bytes == 1) {
        const int8_t* in = static_cast<const int8_t*>(decoded);
        for (int32_t i = 0; i < fresh * Ch; ++i)
            freshout[i] = static_cast<int16_t>(in[i] * 256);
    } else {
        std::memcpy(freshout, decoded, sizeof(int16_t) * fresh * Ch);
    }
    if (r.step == 0x10000)
        return freshout;
    const int64_t s = r.step, p = r.phase;
    for (int32_t j = 0; j < n; ++j) {
        const int64_t position = p + s * j;
        const int64_t i = position >> 16;
        const int32_t f = static_cast<int32_t>(position & 0xFFFF);
        for (int c = 0; c < Ch; ++c) {
            const int32_t a = x[i * Ch + c], b = x[(i + 1) * Ch + c];
            resample16[j * Ch + c] = static_cast<int16_t>(a + (((b - a) * f) >> 16));
        }
    }
    keep_lead(r, x, r.lead + fresh, n, r.leadi);
    return resample16;
}

// Mix routines. Mode: 0 silent, 1 right only, 2 left only, 3 both unscaled, 4 left unscaled and right
// scaled, 5 left scaled and right unscaled, 6 both scaled.
template <int Mode, int Ch>
void mix_float(const MixerVoice& v, int32_t n, const void* source, int32_t frame) {
    const float* x = static_cast<const float*>(source);
    // Starts behind the frames the ramp has already mixed in this block.
    float* a = accf + frame * 2;
    const float gl = v.gainleft, gr = v.gainright;
    for (int32_t i = 0; i < n; ++i) {
        // With one channel both indexes are the same sample, so a mono voice feeds left and right
        // alike.
        const float l = x[i * Ch], r = x[i * Ch + Ch - 1];
        if constexpr (Mode == 2 || Mode == 5 || Mode == 6)
            a[2 * i] += l * gl;
        if constexpr (Mode == 3 || Mode == 4)
            a[2 * i] += l;
        if constexpr (Mode == 1 || Mode == 4 || Mode == 6)
            a[2 * i + 1] += r * gr;
        if constexpr (Mode == 3 || Mode == 5)
            a[2 * i + 1] += r;
    }
}

// Picks the cheapest loop for a pair of levels: 0 leaves a side out, 127 is full volume and needs
// no multiplication. Levels 127 and 64 give mode 4.
int32_t level_mode(int32_t left, int32_t right) {
    if (left == 0 && right == 0)
        return 0;
    if (left == 0)
        return 1;
    if (right == 0)
        return 2;
    if (left == 127 && right == 127)
        return 3;
    if (left == 127)
        return 4;
    if (right == 127)
        return 5;
    return 6;
}

template <int Ch> void set_level_float(MixerVoice& v, int32_t left, int32_t right) {
    v.gainleft = static_cast<float>(left) * (1.0f / 127.0f);
    v.gainright = static_cast<float>(right) * (1.0f / 127.0f);
    // The loop is chosen once when the level changes, so the mixing loop itself tests nothing per
    // sample. The order must match the numbers level_mode returns.
    static constexpr MixRoutine loops[7] = {mix_float<0, Ch>, mix_float<1, Ch>, mix_float<2, Ch>,
                                            mix_float<3, Ch>, mix_float<4, Ch>, mix_float<5, Ch>,
                                            mix_float<6, Ch>};
    v.mix = loops[level_mode(left, right)];
}

// 16-bit set: gains of level × 256, the high half of the product, saturating adds.
template <bool Left, bool Right, int Ch>
void mix_16(const MixerVoice& v, int32_t n, const void* source, int32_t frame) {
    const int16_t* x = static_cast<const int16_t*>(source);
    int16_t* a = acc16 + frame * 2;
    for (int32_t i = 0; i < n; ++i) {
        // At level 127 a sample of 10000 adds 10000 × 32512 >> 16 = 4960, about half. The output
        // converters make up for that factor of two.
        if constexpr (Left)
            a[2 * i] = saturate16(a[2 * i] + ((x[i * Ch] * v.gainleft16) >> 16));
        if constexpr (Right)
            a[2 * i + 1] = saturate16(a[2 * i + 1] + ((x[i * Ch + Ch - 1] * v.gainright16) >> 16));
    }
}

// Stands in for a silent voice, so v.mix can be called without a test while decoding goes on and
// the voice keeps its place.
void mix_nothing(const MixerVoice&, int32_t, const void*, int32_t) {}

template <int Ch> void set_level_16(MixerVoice& v, int32_t left, int32_t right) {
    // The highest level, 127, gives 32512 and still fits in 16 bits.
    v.gainleft16 = static_cast<int16_t>(left * 256);
    v.gainright16 = static_cast<int16_t>(right * 256);
    if (left == 0 && right == 0)
        v.mix = mix_nothing;
    else if (left == 0)
        v.mix = mix_16<false, true, Ch>;
    else if (right == 0)
        v.mix = mix_16<true, false, Ch>;
    else
        v.mix = mix_16<true, true, Ch>;
}

// Resampler factories: they install the input-count and resample routines with the step.
template <bool Linear, int Ch> void factory_float(ResamplerState& r, int32_t step) {
    // Goes through set_step, so a pitch change on a playing voice follows the same rule for
    // dropping the kept frames. The channel count is what keep_lead multiplies frames by.
    set_step(r, step);
    r.channels = Ch;
}
template <int Ch, int Bytes> void factory_16(ResamplerState& r, int32_t step) {
    set_step(r, step);
    r.channels = Ch;
    r.bytes = Bytes;
}

// Output converters.
void out_float_16stereo(int32_t n, void* out) {
    int16_t* o = static_cast<int16_t*>(out);
    for (int32_t i = 0; i < 2 * n; ++i)
        o[i] = saturate16(round_magic(accf[i]));
}
void out_float_8stereo(int32_t n, void* out) {
    uint8_t* o = static_cast<uint8_t*>(out);
    // Eight-bit output is unsigned with 128 as silence: -32768 becomes 0 and 32767 becomes 255.
    for (int32_t i = 0; i < 2 * n; ++i)
        o[i] = static_cast<uint8_t>((saturate16(round_magic(accf[i])) >> 8) + 128);
}
void out_float_16mono(int32_t n, void* out) {
    int16_t* o = static_cast<int16_t*>(out);
    for (int32_t i = 0; i < n; ++i)
        o[i] = saturate16(round_magic((accf[2 * i] + accf[2 * i + 1]) * 0.5f));
}
void out_float_8mono(int32_t n, void* out) {
    uint8_t* o = static_cast<uint8_t*>(out);
    // One factor does two jobs: 1/2 averages the sides and 1/256 brings 16-bit size down to 8
    // bits.
    for (int32_t i = 0; i < n; ++i)
        o[i] = static_cast<uint8_t>(
            std::clamp(round_magic((accf[2 * i] + accf[2 * i + 1]) * (1.0f / 512.0f)), -128, 127) + 128);
}
void out_16_16stereo(int32_t n, void* out) {
    int16_t* o = static_cast<int16_t*>(out);
    // Doubling undoes the half scale of the accumulator, and clipping happens after it.
    for (int32_t i = 0; i < 2 * n; ++i)
        o[i] = saturate16(2 * acc16[i]);
}
void out_16_8stereo(int32_t n, void* out) {
    uint8_t* o = static_cast<uint8_t*>(out);
    // Flipping the top bit turns the signed high byte into an unsigned one, so silence comes out
    // as 0x80.
    for (int32_t i = 0; i < 2 * n; ++i)
        o[i] = static_cast<uint8_t>((static_cast<uint16_t>(saturate16(2 * acc16[i])) >> 8) ^ 0x80);
}
void out_16_16mono(int32_t n, void* out) {
    int16_t* o = static_cast<int16_t*>(out);
    // Two half-scale sides added together are already their average at full scale, so nothing is
    // doubled here.
    for (int32_t i = 0; i < n; ++i)
        o[i] = saturate16(acc16[2 * i] + acc16[2 * i + 1]);
}
void out_16_8mono(int32_t n, void* out) {
    uint8_t* o = static_cast<uint8_t*>(out);
    for (int32_t i = 0; i < n; ++i)
        o[i] = static_cast<uint8_t>(
            (static_cast<uint16_t>(saturate16(acc16[2 * i] + acc16[2 * i + 1])) >> 8) ^ 0x80);
}

void clear_float(int32_t n) {
    std::fill_n(accf, 2 * n, 0.0f);
}
void clear_16(int32_t n) {
    std::fill_n(acc16, 2 * n, int16_t{0});
}
void reset_nothing() {}

// Turns a one-bit format into the index shared by the routine tables: 8-bit mono, 8-bit stereo,
// 16-bit mono, 16-bit stereo. Anything else, including two bits at once, gives -1.
int32_t format_index(int32_t format) {
    switch (format) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    default:
        return -1;
    }
}

void set_fx_send(MixerVoice& v) {
    // The send is the mean level times the effect level over 128: levels 100 and 60 with an effect
    // level of 64 give 80 × 64 >> 7 = 40.
    v.fxsend = v.fxlevel != 0 ? ((v.left + v.right) >> 1) * v.fxlevel >> 7 : 0;
}

// Decodes `need` frames into the decode area; asking for none needs no decoder.
int32_t decode_input(MixerVoice& v, int32_t need) {
    // Answering 1 for an empty request tells callers the voice is alive; 0 or less would make them
    // skip or stop it although the kept frames are enough.
    return need > 0 ? v.decode(v.codecstate, need, decode_area()) : 1;
}

} // namespace

MixerState& mixerstate() {
    return mixer;
}

const float* iSNDbytetable() {
    return byte_table;
}

int32_t iSNDmixchooseset() {
    // A forced set wins over the processor. The choice is read in iSNDmixinit, so forcing one
    // later changes nothing until the next init.
    if (forced_set >= 0)
        return forced_set;
    return cmn::cpuinfo.mmx != 0 ? 1 : 0;
}

void iSNDmixforceset(int32_t mmx) {
    forced_set = mmx;
}

void iSNDmixselectroutines(int32_t mmx) {
    mixer.mmx = mmx;
    mixer.accshift = mmx != 0 ? 0 : 1;
    if (mmx == 0) {
        // The float loops read decoded data as floats whatever width the samples were stored in,
        // so 8-bit and 16-bit formats share an entry and just mono and stereo differ.
        mixer.mixfactory[0] = mixer.mixfactory[2] = set_level_float<1>;
        mixer.mixfactory[1] = mixer.mixfactory[3] = set_level_float<2>;
        mixer.resampler[0][0] = mixer.resampler[0][2] = factory_float<false, 1>;
        mixer.resampler[0][1] = mixer.resampler[0][3] = factory_float<false, 2>;
        mixer.resampler[1][0] = mixer.resampler[1][2] = factory_float<true, 1>;
        mixer.resampler[1][1] = mixer.resampler[1][3] = factory_float<true, 2>;
        mixer.outputs[0] = out_float_8mono;
        mixer.outputs[1] = out_float_8stereo;
        mixer.outputs[2] = out_float_16mono;
        mixer.outputs[3] = out_float_16stereo;
        mixer.clear = clear_float;
    } else {
        mixer.mixfactory[0] = mixer.mixfactory[2] = set_level_16<1>;
        mixer.mixfactory[1] = mixer.mixfactory[3] = set_level_16<2>;
        // Both quality rows get the same routines, because the integer set interpolates at either
        // quality.
        for (int q = 0; q < 2; ++q) {
            mixer.resampler[q][0] = factory_16<1, 1>;
            mixer.resampler[q][1] = factory_16<2, 1>;
            mixer.resampler[q][2] = factory_16<1, 2>;
            mixer.resampler[q][3] = factory_16<2, 2>;
        }
        mixer.outputs[0] = out_16_8mono;
        mixer.outputs[1] = out_16_8stereo;
        mixer.outputs[2] = out_16_16mono;
        mixer.outputs[3] = out_16_16stereo;
        mixer.clear = clear_16;
    }
    mixer.statereset = reset_nothing;
}

void iSNDmixinit(int32_t flags, VoiceEnd voiceend) {
    const int32_t mmx = iSNDmixchooseset();
    // Reads the byte as signed and scales it to 16-bit size: 0x7F gives 32512 and 0x80 gives
    // -32768.
    for (int32_t b = 0; b < 256; ++b)
        byte_table[b] = static_cast<float>(static_cast<int8_t>(b) * 256);
    // Emptied before the three fillers run, so a codec none of them supplies stays null and
    // iSNDmixstart can refuse it.
    std::fill(std::begin(mixer.codecs), std::end(mixer.codecs), nullptr);
    iSNDfillcodectable(mixer.codecs);
    iSNDfilladpcmcodecs(mixer.codecs);
    iSNDfillspeechcodecs(mixer.codecs);
    // Must come before iSNDmixreinit, which copies its converter out of the output table filled
    // here.
    iSNDmixselectroutines(mmx);
    mixer.voiceend = voiceend;
    iSNDmixreinit(flags);
    for (MixerVoice& v : mixer.voices)
        v.active = 0;
    clear_float(MIX_BLOCK);
    clear_16(MIX_BLOCK);
    if (mixer.startuphook != nullptr)
        mixer.startuphook();
}

int32_t iSNDmixreinit(int32_t flags) {
    // Several bits may be set in flags, and the first match in this order wins: 16-bit stereo,
    // 8-bit stereo, 16-bit mono, 8-bit mono. Flags of 6 therefore choose format 2. The byte counts
    // beside it are 256 frames of each format, such as 256 × 4 = 1024.
    static constexpr int32_t order[4] = {8, 2, 4, 1};
    static constexpr int32_t bytes[4] = {1024, 512, 512, 256};
    for (int i = 0; i < 4; ++i) {
        if (flags & order[i]) {
            mixer.outputformat = order[i];
            mixer.blockbytes = bytes[i];
            mixer.convert = mixer.outputs[format_index(order[i])];
            return 0;
        }
    }
    LIBABORT(SOURCE, "iSNDmixreinit - INVALID OUTPUT FORMAT.\n");
    return 0;
}

void iSNDmixfill(void* buffer, int32_t frames) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (frames > 0) {
        {
            // Voices are started, stopped and fed from other threads; each block is mixed whole.
            SndLock lock;
            iSNDmixblock(out, std::min(frames, MIX_BLOCK));
        }
        // Moves on by a whole block even after a short last one; the loop ends then, so the
        // pointer is not used again.
        out += mixer.blockbytes;
        frames -= MIX_BLOCK;
    }
}

void iSNDmixblock(void* out, int32_t n) {
    for (int32_t index = 0; index < MIX_VOICES; ++index) {
        MixerVoice& v = mixer.voices[index];
        if (v.active == 0)
            continue;
        // The ramp fills the first frames of the block, and what follows is mixed in one go at the
        // level it has reached. A ramp that takes the entire block leaves nothing to do.
        const int32_t ramped = iSNDmixramp(index, n);
        const int32_t rest = n - ramped;
        if (rest == 0 || v.active == 0)
            continue;
        const int32_t need = v.inputcount(v.resampler, rest);
        const int32_t got = decode_input(v, need);
        // A negative answer ends the voice, with its callback; 0 just leaves it out for the rest
        // of this block and it is asked again in the next.
        if (got < 0) {
            iSNDmixstop(index);
            continue;
        }
        if (got == 0)
            continue;
        const void* source = v.resample(v.resampler, rest, decode_area(), need);
        v.mix(v, rest, source, ramped);
        if (mixer.voicehook != nullptr)
            mixer.voicehook(index);
    }
    // Runs while the accumulator still holds the finished sums, before conversion and clearing.
    if (mixer.blockhook != nullptr)
        mixer.blockhook();
    if (mixer.convert != nullptr && out != nullptr)
        mixer.convert(n, out);
    // Cleared even when there was no output, or the next block would add on top of this one.
    mixer.clear(n);
}

int32_t iSNDmixramp(int32_t index, int32_t max) {
    MixerVoice& v = mixer.voices[index];
    int32_t count = 0;
    // Moves each side by one level per frame to avoid a click, mixing a single frame at each step.
    // From 10 to 12 on the left and 50 to 45 on the right takes 5 frames, the left resting after
    // 2. What does not fit in max frames continues in the next block.
    while ((v.left != v.targetleft || v.right != v.targetright) && count < max) {
        if (v.left != v.targetleft)
            v.left = static_cast<int8_t>(v.left + v.dirleft);
        if (v.right != v.targetright)
            v.right = static_cast<int8_t>(v.right + v.dirright);
        // Gains and mix loop both depend on the level, so they are set again for each frame of the
        // ramp.
        v.setlevel(v, v.left, v.right);
        const int32_t need = v.inputcount(v.resampler, 1);
        if (decode_input(v, need) < 1)
            break;
        const void* source = v.resample(v.resampler, 1, decode_area(), need);
        v.mix(v, 1, source, count);
        if (mixer.voicehook != nullptr)
            mixer.voicehook(index);
        ++count;
    }
    return count;
}

int32_t iSNDmixstart(int32_t index, int32_t format, int32_t compression, int32_t playtype, intptr_t a,
                     int32_t b, int32_t c, int32_t d, int32_t left, int32_t right, int32_t step,
                     int32_t quality, int32_t fxlevel) {
    MixerVoice& v = mixer.voices[index];
    // The voice stays inactive while it is rebuilt, so a start that fails below leaves one the
    // mixer passes over.
    v.active = 0;
    const int32_t f = format_index(format);
    SetLevelRoutine mixfactory = nullptr;
    SetStepRoutine resampler = nullptr;
    int32_t base = -1;
    if (f >= 0) {
        static constexpr int32_t bases[4] = {0, 4, 8, 12};
        mixfactory = mixer.mixfactory[f];
        resampler = mixer.resampler[quality > QUALITY_LINEAR ? 1 : 0][f];
        base = bases[f];
    } else {
        LIBABORT(SOURCE, "iSNDmixstart - UNSUPPORTED SAMPLE FORMAT.\n");
    }
    if (compression == 7) {
        if (format == 4)
            base = 16;
        else if (format == 8)
            base = 20;
        else
            LIBABORT(SOURCE, "iSNDmixstart - MALFORMED SAMPLE.\n");
    } else if (compression == 9) {
        if (format == 4)
            base = 24;
        else
            LIBABORT(SOURCE, "iSNDmixstart - MALFORMED SAMPLE.\n");
    } else if (compression != 0) {
        LIBABORT(SOURCE, "iSNDmixstart - UNSUPPORTED COMPRESSION TYPE.\n");
    }
    int32_t offset = -1;
    switch (playtype) {
    case 1:
        // The codec number is a base for format and compression plus this play type offset. Plain
        // 16-bit mono with play type 2 gives 8 + 2 = 10; stereo ADPCM with play type 1 and d = 0
        // gives 20 + 0.
        offset = d > 0 ? 1 : 0;
        break;
    case 2:
        offset = 2;
        break;
    case 0:
        offset = 3;
        break;
    default:
        LIBABORT(SOURCE, "iSNDmixstart - UNSUPPORTED PLAY TYPE.\n");
        break;
    }
    const int32_t codec = base >= 0 && offset >= 0 ? base + offset : -1;
    // A voice missing any stage is not started; the caller frees its channel.
    if (codec < 0 || codec >= CODEC_COUNT || mixer.codecs[codec] == nullptr) {
        LIBABORT(SOURCE, "iSNDmixstart - CODEC NOT INITED.\n");
        return -7;
    }
    if (mixfactory == nullptr) {
        LIBABORT(SOURCE, "iSNDmixstart - MIXING FUNCTION NOT INITED.\n");
        return -7;
    }
    if (resampler == nullptr) {
        LIBABORT(SOURCE, "iSNDmixstart - RESAMPLING FUNCTION NOT INITED.\n");
        return -7;
    }
    // Cleared first, so that a codec which does not install a decoder is noticed by the null test
    // after the call.
    v.decode = nullptr;
    v.position = nullptr;
    std::memset(v.codecstate, 0, sizeof v.codecstate);
    mixer.codecs[codec](index, v.codecstate, a, b, c, d, &v.decode, &v.position);
    if (v.decode == nullptr) {
        LIBABORT(SOURCE, "iSNDmixstart - CODEC NOT INITED.\n");
        return -7;
    }
    v.channels = (format == 2 || format == 8) ? 2 : 1;
    v.setlevel = mixfactory;
    v.resampler = ResamplerState{};
    v.resampler.step = 0x10000;
    resampler(v.resampler, std::min(step, MAX_STEP));
    v.setstep = resampler;
    // The resample and input-count routines must agree on this. Interpolation reads one frame
    // further, and a plain count would leave that frame undecoded.
    const bool linear = mixer.mmx != 0 || quality > QUALITY_LINEAR;
    if (mixer.mmx != 0) {
        // In the order of format_index, with the channel count first and the bytes per sample
        // second.
        static constexpr ResampleRoutine routines16[4] = {resample_16<1, 1>, resample_16<2, 1>,
                                                          resample_16<1, 2>, resample_16<2, 2>};
        v.resample = routines16[f];
    } else if (v.channels == 2) {
        v.resample = linear ? resample_float<true, 2> : resample_float<false, 2>;
    } else {
        v.resample = linear ? resample_float<true, 1> : resample_float<false, 1>;
    }
    v.inputcount = linear ? input_count<true> : input_count<false>;
    // Level and target start out equal, so a new voice begins at its volume without a ramp.
    v.left = v.targetleft = static_cast<int8_t>(std::clamp(left, 0, 127));
    v.right = v.targetright = static_cast<int8_t>(std::clamp(right, 0, 127));
    v.dirleft = v.dirright = 1;
    v.fxlevel = static_cast<uint8_t>(fxlevel);
    set_fx_send(v);
    v.setlevel(v, v.left, v.right);
    // Set last, once each stage the mixer calls is in place.
    v.active = 1;
    return 0;
}

void iSNDmixsetvolume(int32_t index, int32_t left, int32_t right) {
    MixerVoice& v = mixer.voices[index];
    // Changes the target alone; the audible level follows in iSNDmixramp over the next frames.
    v.targetleft = static_cast<int8_t>(std::clamp(left, 0, 127));
    v.targetright = static_cast<int8_t>(std::clamp(right, 0, 127));
    // A side already at its target gets -1, which does no harm because the ramp leaves such a side
    // alone.
    v.dirleft = v.left < v.targetleft ? 1 : -1;
    v.dirright = v.right < v.targetright ? 1 : -1;
    set_fx_send(v);
}

void iSNDmixsetstep(int32_t index, int32_t step) {
    MixerVoice& v = mixer.voices[index];
    // The routine is null until the voice has been started once. Negative steps are raised to 0
    // later, in set_step.
    if (v.setstep != nullptr)
        v.setstep(v.resampler, std::min(step, MAX_STEP));
}

void iSNDmixstop(int32_t index) {
    MixerVoice& v = mixer.voices[index];
    if (v.active == 0)
        return;
    // Fades out from the present level before the voice is switched off. The fade goes into the
    // start of the accumulator and is heard with the next block converted. At one level a frame it
    // needs at most 127 frames.
    iSNDmixsetvolume(index, 0, 0);
    iSNDmixramp(index, MIX_BLOCK);
    if (mixer.statereset != nullptr)
        mixer.statereset();
    // Inactive before the callback, so a voice started again from inside it is not switched off
    // afterwards. A second stop returns at the top and reports nothing.
    v.active = 0;
    if (mixer.voiceend != nullptr)
        mixer.voiceend(index);
}

void resetmixer() {
    // Also drops the bound routines, so a voice has to go through iSNDmixstart before it can sound
    // again. The end callback is cleared without being called.
    for (MixerVoice& v : mixer.voices)
        v = MixerVoice{};
    std::fill(std::begin(mixer.codecs), std::end(mixer.codecs), nullptr);
    mixer.voiceend = nullptr;
    mixer.convert = nullptr;
    forced_set = -1;
    clear_float(MIX_BLOCK);
    clear_16(MIX_BLOCK);
}

} // namespace orb::mix
