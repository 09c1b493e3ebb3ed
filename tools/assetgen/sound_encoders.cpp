/*
 * Codes 16-bit samples as PCM bytes, ADPCM blocks or speech-codec frames. The ADPCM and speech
 * coders try many codes against a replica of the decoder's arithmetic and keep the one with the
 * least squared error. They then run the library's decoder over the bits they wrote, so the state
 * they carry forward is the one a player will have. For speech, choose_setup comes first, then a
 * packet with the setup, then the remaining packets in playing order.
 */
#include "assetgen/sound_encoders.h"

#include <algorithm>
#include <cmath>

#include "mix/codec_adpcm.h"

namespace assetgen {

using orb::mix::ADPCM_BLOCK_FRAMES;

namespace {

// Weights of the last output and the one before it, by filter number. Filter 0 predicts nothing
// and filter 1 looks back one sample only. They have to agree with the decoder's, or the search
// would rate codes by a sound nobody hears.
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
    // Shift 0 gives steps of 4096 and shift 12 steps of 1, so the eight negative and seven
    // positive steps of a nibble reach from -32768 to 28672 at the coarsest and from -8 to 7 at
    // the finest.
    const float step = std::ldexp(1.0f, 12 - shift);
    float h0 = start[0], h1 = start[1];
    for (int32_t i = 0; i < ADPCM_BLOCK_FRAMES; ++i) {
        const float x = target[i * stride];
        const float prediction = K0[filter] * h0 + K1[filter] * h1;
        // A difference too large for the nibble is clamped; what is missed shows up in the error
        // and in the next prediction.
        const auto k = static_cast<int32_t>(std::clamp(std::lround((x - prediction) / step), -8L, 7L));
        const float y = static_cast<float>(k) * step + K0[filter] * h0 + K1[filter] * h1;
        // The history takes the decoded value y, not the source x, so each prediction starts from
        // what the decoder will hold and rounding errors are corrected as they arise.
        h1 = h0;
        h0 = y;
        c.error += static_cast<double>(y - x) * static_cast<double>(y - x);
        // Four-bit two's complement: -3 is stored as 13.
        c.nibbles[i] = k & 15;
    }
    return c;
}

Choice best_code(const float* target, int32_t stride, const float* history) {
    Choice best;
    // A negative error means that nothing has been tried yet, so the first of the 52 codes is
    // accepted. On a tie the earlier one stays: silence after silence takes filter 0 and shift 0.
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
            // Nearest step of 256 (the decoder's scale), not the high byte: cutting off the low byte
            // biases every sample down by half a step.
            const long nearest = std::clamp(std::lround(s / 256.0), -128L, 127L);
            // 200 is 0.78 of a step and becomes 1; 32767 would round to 128, beyond a signed byte,
            // and is held at 127.
            out.push_back(static_cast<uint8_t>(static_cast<int8_t>(nearest)));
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
        // Zeroed so that a short last block is coded with silence after its real samples.
        float target[ADPCM_BLOCK_FRAMES * 2] = {};
        for (int32_t i = 0; i < std::min(ADPCM_BLOCK_FRAMES, frames - first) * channels; ++i)
            target[i] = samples[static_cast<size_t>(first) * channels + i];
        uint8_t block[30] = {};
        if (channels == 1) {
            const Choice c = best_code(target, 1, history[0]);
            // Mono takes 15 bytes: filter and shift in one, then two samples to a byte, the
            // earlier in the high nibble.
            block[0] = static_cast<uint8_t>(c.filter << 4 | c.shift);
            for (int32_t i = 0; i < ADPCM_BLOCK_FRAMES; i += 2)
                block[1 + i / 2] = static_cast<uint8_t>(c.nibbles[i] << 4 | c.nibbles[i + 1]);
        } else {
            // The samples are interleaved, so a stride of 2 from target or target + 1 picks out
            // one channel. Each channel gets its own filter and shift, and each later byte pairs
            // the two channels' nibbles for the same frame.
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
        // Whole blocks are appended, padding included; the caller trims them to the frames it
        // asked for.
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
            // Each packet opens with the decoder history as 16-bit words, low byte first, so
            // decoding can start there. The encoder's own history is rounded to the same words;
            // keeping the fractions would make its predictions drift from those of a decoder that
            // reads the packet.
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

namespace assetgen {

namespace {

using orb::mix::SPEECH_HISTORY;
using orb::mix::SPEECH_ORDER;
using orb::mix::SPEECH_SUBFRAME;
using orb::mix::SPEECH_T6;

// Bits least significant first, as the decoder reads them.
struct BitWriter {
    std::vector<uint8_t> bytes;
    int64_t count = 0;
    void bit(uint32_t b) {
        // A fresh byte starts at every eighth bit, so the unused high bits of the last byte stay
        // zero.
        if (count % 8 == 0)
            bytes.push_back(0);
        bytes.back() |= static_cast<uint8_t>((b & 1) << (count % 8));
        ++count;
    }
    void put(uint32_t value, int32_t n) {
        // Lowest bit first: put(6, 3) writes 0, 1, 1. Bits of value above the first n are dropped.
        for (int32_t i = 0; i < n; ++i)
            bit(value >> i);
    }
    // A code given first bit first.
    void code(const char* bits) {
        for (; *bits != 0; ++bits)
            bit(*bits == '1' ? 1 : 0);
    }
};

// Writes (or, with no writer, counts) the pulse code of `values`.
int32_t code_pulses(const int32_t* values, int32_t count, bool variable, BitWriter* w) {
    int32_t bits = 0;
    // Counting and writing share one path, so the size the search compares is the size the pulses
    // take in the stream.
    const auto put = [&](uint32_t value, int32_t n) {
        if (w != nullptr)
            w->put(value, n);
        bits += n;
    };
    const auto ones = [&](int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            put(1, 1);
    };
    // The fixed form spends one bit on a zero and two on a pulse. It records only the sign, so the
    // caller must have limited the pulses to a single magnitude.
    if (!variable) {
        for (int32_t i = 0; i < count; ++i) {
            if (values[i] == 0) {
                put(0, 1);
            } else {
                put(1, 1);
                put(values[i] > 0 ? 1 : 0, 1);
            }
        }
        return bits;
    }
    // State is 1 just after a pulse of magnitude 2 or more and 0 otherwise; it selects which
    // prefixes the next value uses.
    int32_t state = 0;
    for (int32_t i = 0; i < count;) {
        const int32_t v = values[i];
        if (v == 0) {
            int32_t run = 0;
            // The run length less 7 has to fit six bits, hence the limit of 70: 100 zeros are
            // coded as runs of 70 and 30.
            while (i + run < count && values[i + run] == 0 && run < 70)
                ++run;
            if (run >= 7) {
                // One more leading 1 than the longest large-pulse prefix (7 in state 0, 6 in state
                // 1), so the two cannot be confused. In state 0 a run costs 14 bits, the same as
                // seven single zeros, and saves bits beyond that.
                ones(state == 0 ? 8 : 7);
                put(static_cast<uint32_t>(run - 7), 6);
                state = 0;
                i += run;
                continue;
            }
            put(0, 1);
            put(0, 1);
            state = 0;
        } else if (v == 1 || v == -1) {
            if (state == 0) {
                put(v > 0 ? 1 : 0, 1);
                put(v > 0 ? 0 : 1, 1);
            } else {
                put(0, 1);
                put(1, 1);
                put(v > 0 ? 1 : 0, 1);
            }
            state = 0;
        } else {
            const int32_t m = std::abs(v);
            // Magnitude is coded by counting ones. From state 0, 2 is 1 1 0 and a sign bit, four
            // bits in all, while 7 takes ten and 12 takes fifteen.
            ones(state == 0 ? 2 : 1);
            if (m <= 6) {
                ones(m - 2);
                put(0, 1);
            } else {
                ones(5);
                put(0, 1);
                ones(m - 7);
                put(0, 1);
            }
            put(v > 0 ? 1 : 0, 1);
            state = 1;
        }
        ++i;
    }
    return bits;
}

// Reflection coefficients of a windowed frame, in the decoder's sign convention.
void analyse(const float* frame, int32_t count, float* k) {
    double r[SPEECH_ORDER + 1] = {};
    std::vector<double> w(static_cast<size_t>(count));
    // A Hamming window tapers the frame's ends, so that the cut edges do not distort the
    // correlations.
    for (int32_t i = 0; i < count; ++i)
        w[i] = frame[i] * (0.54 - 0.46 * std::cos(2 * M_PI * (i + 0.5) / count));
    for (int32_t lag = 0; lag <= SPEECH_ORDER; ++lag)
        for (int32_t i = lag; i < count; ++i)
            r[lag] += w[i] * w[i - lag];
    std::fill(k, k + SPEECH_ORDER, 0.0f);
    // A nearly silent frame keeps all coefficients at zero, which also avoids dividing by a
    // vanishing error below.
    if (r[0] < 1e-3 * count)
        return;
    // A little white noise and a lag window keep the poles off the unit circle.
    r[0] *= 1.0001;
    for (int32_t lag = 1; lag <= SPEECH_ORDER; ++lag)
        r[lag] *= std::exp(-0.5 * std::pow(2 * M_PI * 60.0 * lag / 22050.0, 2));
    // Levinson-Durbin recursion: each pass extends the predictor by one coefficient, from the
    // correlation the shorter one leaves unexplained. The signs are such that a sample plus the
    // weighted earlier samples gives the residual.
    double a[SPEECH_ORDER] = {}, error = r[0];
    for (int32_t m = 0; m < SPEECH_ORDER; ++m) {
        double acc = r[m + 1];
        for (int32_t i = 0; i < m; ++i)
            acc += a[i] * r[m - i];
        // The limit keeps the factor 1 - km * km above zero, so the remaining error stays positive
        // and the filter stable.
        const double km = std::clamp(-acc / error, -0.995, 0.995);
        // The update reads the old coefficients from both ends, so it needs a copy and cannot work
        // in place.
        double previous[SPEECH_ORDER];
        std::copy(a, a + m, previous);
        for (int32_t i = 0; i < m; ++i)
            a[i] = previous[i] + km * previous[m - 1 - i];
        a[m] = km;
        error *= 1 - km * km;
        k[m] = static_cast<float>(km);
    }
}

// Returns a position in the whole table, not one relative to first; on a tie the lower position
// wins.
int32_t nearest(float value, int32_t first, int32_t count) {
    int32_t best = first;
    for (int32_t i = first; i < first + count; ++i)
        if (std::fabs(SPEECH_T6[i] - value) < std::fabs(SPEECH_T6[best] - value))
            best = i;
    return best;
}

// One subframe's choice and what the decoder will make of it.
struct SubframeChoice {
    // A negative error marks a choice not yet filled in. The past outputs are kept newest first.
    int32_t lag = 0, pitch = 0, gain = 0, offset = 0, zeros = 1;
    int32_t pulses[SPEECH_SUBFRAME] = {};
    int32_t count = 0; // pulses coded
    float excitation[SPEECH_SUBFRAME] = {};
    float output[SPEECH_SUBFRAME] = {};
    float past[SPEECH_ORDER] = {};
    double error = -1;
    int32_t bits = 0;
};

// Weights for neighbours 1, 3 and 5 samples away on either side. Both sides together sum to about
// 1.0017, so a run of equal pulses is filled in at nearly its own level.
constexpr float HALFBAND[3] = {0.59738597f, -0.11459156f, 0.01803268f};

// The decoder's excitation of a pulse layout (in its arithmetic).
void pulse_excitation(int32_t mode, int32_t offset, bool zeros, const int32_t* values, float* out,
                      float& gain) {
    if (mode == 0) {
        for (int32_t n = 0; n < SPEECH_SUBFRAME; ++n)
            out[n] = static_cast<float>(values[n]);
        return;
    }
    // Five zeros on either side let the widest taps read past the subframe's ends.
    float buffer[SPEECH_SUBFRAME + 10] = {};
    float* x = buffer + 5;
    for (int32_t j = 0; j < SPEECH_SUBFRAME / 2; ++j)
        x[offset + 2 * j] = static_cast<float>(values[j]);
    if (!zeros) {
        for (int32_t i = 1 - offset; i < SPEECH_SUBFRAME; i += 2)
            x[i] = HALFBAND[0] * (x[i - 1] + x[i + 1]) + HALFBAND[1] * (x[i - 3] + x[i + 3]) +
                   HALFBAND[2] * (x[i - 5] + x[i + 5]);
        // The gain is the caller's variable, passed by reference: interpolated layouts play at
        // half the coded gain.
        gain *= 0.5f;
    }
    std::copy(x, x + SPEECH_SUBFRAME, out);
}

} // namespace

void SpeechEncoder::choose_setup(const std::vector<int16_t>& samples) {
    // The gains span the sound's quieter and louder subframes (their level after a short-term analysis).
    std::vector<double> levels;
    std::vector<float> frame(SPEECH_FRAME);
    // Only whole frames are measured, so a sound shorter than one frame finds no levels and
    // returns early below.
    for (size_t at = 0; at + SPEECH_FRAME <= samples.size(); at += SPEECH_FRAME) {
        for (int32_t i = 0; i < SPEECH_FRAME; ++i)
            frame[i] = samples[at + i];
        float k[SPEECH_ORDER], a[SPEECH_ORDER] = {};
        analyse(frame.data(), SPEECH_FRAME, k);
        orb::mix::speech_predictor(k, a);
        for (int32_t s = 0; s < 4; ++s) {
            double energy = 0;
            for (int32_t n = s * SPEECH_SUBFRAME; n < (s + 1) * SPEECH_SUBFRAME; ++n) {
                double e = frame[n];
                // Samples before the frame are left out, so its first few residuals are predicted
                // from fewer samples.
                for (int32_t i = 0; i < SPEECH_ORDER && n - 1 - i >= 0; ++i)
                    e += a[i] * frame[n - 1 - i];
                energy += e * e;
            }
            const double rms = std::sqrt(energy / SPEECH_SUBFRAME);
            // Near-silent subframes are skipped; they would drag the low level down and waste gain
            // steps.
            if (rms > 4)
                levels.push_back(rms);
        }
    }

    k1 = 0;
    if (levels.empty())
        return;
    std::sort(levels.begin(), levels.end());
    // Roughly the 5th and 99th percentiles, so a few extremes do not set the range: of 400 sorted
    // levels these are entries 20 and 395.
    const double low = levels[levels.size() / 20], high = levels[levels.size() - 1 - levels.size() / 100];
    // Puts the lowest gain near half the low level: 100 gives 6 - 1 = 5, hence a gain of 48.
    k2 = std::clamp(static_cast<int32_t>(low * 0.5 / 8) - 1, 0, 15);
    const double g0 = (k2 + 1) * 8.0;
    // The growth per step that spans from the lowest gain to 1.5 times the high level in 63 steps.
    // From 48 to 3000 it is about 1.0678, which rounds up to 28 thousandths over 1.04, so the top
    // is not missed.
    const double ratio = std::pow(std::max(high * 1.5 / g0, 1.0), 1.0 / 63);
    k3 = std::clamp(static_cast<int32_t>(std::ceil((ratio - 1.04) * 1000)), 0, 63);
}

namespace {

// Codes one frame of `s` into `w`, choosing against a replica of the decoder run from `codec`; the caller
// decodes the bits with the library afterwards.
void code_frame(const orb::mix::SpeechCodec& codec, int32_t mode, const float* s, BitWriter& w,
                int32_t& saved) {
    float k[SPEECH_ORDER];
    analyse(s, SPEECH_FRAME, k);
    int32_t index[SPEECH_ORDER];
    float target[SPEECH_ORDER];
    for (int32_t j = 0; j < SPEECH_ORDER; ++j) {
        // The first four coefficients may use 64 table entries. The others use entries 16 to 47,
        // stored less 16 so that they fit five bits.
        index[j] = j < 4 ? nearest(k[j], 0, 64) : nearest(k[j], 16, 32) - 16;
        target[j] = SPEECH_T6[j < 4 ? index[j] : 16 + index[j]];
        w.put(static_cast<uint32_t>(index[j]), j < 4 ? 6 : 5);
    }
    // The first coefficient's index settles the pulse code for the whole frame, so nothing else in
    // the stream has to signal it.
    const bool variable = index[0] < codec.threshold;
    // The filter of every sample, as the decoder steps it.
    float steps[4][SPEECH_ORDER];
    float reflection[SPEECH_ORDER], increment[SPEECH_ORDER];
    for (int32_t j = 0; j < SPEECH_ORDER; ++j) {
        reflection[j] = codec.reflection[j];
        increment[j] = (target[j] - codec.reflection[j]) * 0.25f;
    }
    for (int32_t step = 0; step < 4; ++step) {
        // Moves from the previous frame's coefficients to the new ones in quarters. The last step
        // takes the target itself, so no rounding from the additions remains.
        for (int32_t j = 0; j < SPEECH_ORDER; ++j)
            reflection[j] = step == 3 ? target[j] : reflection[j] + increment[j];
        orb::mix::speech_predictor(reflection, steps[step]);
    }
    // The first three filters serve SPEECH_ORDER samples each; the fourth holds for the rest of
    // the frame.
    const auto filter_at = [&](int32_t n) { return steps[std::min(n / SPEECH_ORDER, 3)]; };

    // Past excitation followed by this frame's. Each finished subframe is copied in, so that later
    // ones can repeat it.
    float x[SPEECH_HISTORY + SPEECH_FRAME];
    std::copy(codec.history, codec.history + SPEECH_HISTORY, x);
    float past[SPEECH_ORDER];
    std::copy(codec.past, codec.past + SPEECH_ORDER, past);
    // Bits a subframe may spend: 51/256 bytes a sample, less the frame's coefficients, and what quieter
    // subframes saved (up to four frames' worth).
    constexpr int32_t BUDGET = (SPEECH_FRAME * 51 * 8 / 256 - 64) / 4;
    for (int32_t sub = 0; sub < 4; ++sub) {
        const int32_t n0 = sub * SPEECH_SUBFRAME;
        // The excitation that would give the sound from the decoder's last outputs.
        float ideal[SPEECH_SUBFRAME];
        for (int32_t n = 0; n < SPEECH_SUBFRAME; ++n) {
            const float* a = filter_at(n0 + n);
            double e = s[n0 + n];
            for (int32_t i = 0; i < SPEECH_ORDER; ++i) {
                const int32_t m = n - 1 - i;
                // Earlier samples inside the subframe come from the source; those before it come
                // from the decoder's outputs, newest first.
                e += a[i] * (m >= 0 ? s[n0 + m] : past[-m - 1]);
            }
            ideal[n] = static_cast<float>(e);
        }
        float* e = x + SPEECH_HISTORY + n0;
        int32_t lag = 0;
        double best = 0, bestcorr = 0, bestenergy = 1;
        for (int32_t l = 0; l < 256; ++l) {
            double corr = 0, energy = 0;
            for (int32_t n = 0; n < SPEECH_SUBFRAME; ++n) {
                // The repeated stretch starts a whole subframe plus l samples back, so even at l =
                // 0 it reads only excitation that is already settled.
                const double v = e[n - SPEECH_SUBFRAME - l];
                corr += ideal[n] * v;
                energy += v * v;
            }
            // corr * corr / energy is the squared error a repeat removes at its best gain.
            // Negative matches are passed over because the coded gain cannot be negative.
            if (corr > 0 && energy > 0 && corr * corr / energy > best) {
                best = corr * corr / energy;
                lag = l;
                bestcorr = corr;
                bestenergy = energy;
            }
        }
        const int32_t pitchq =
            std::clamp(static_cast<int32_t>(std::lround(15 * bestcorr / bestenergy)), 0, 15);
        const float pitch = static_cast<float>(pitchq) / 15.0f;
        float rest[SPEECH_SUBFRAME];
        double restenergy = 0;
        for (int32_t n = 0; n < SPEECH_SUBFRAME; ++n) {
            rest[n] = ideal[n] - pitch * e[n - SPEECH_SUBFRAME - lag - 0];
            restenergy += double(rest[n]) * rest[n];
        }
        const double rms = std::sqrt(restenergy / SPEECH_SUBFRAME);
        int32_t centre = 0;
        // The logarithms need a positive first gain and a larger second one. Taking the gains as a
        // geometric series, this finds the step nearest the residual's level: with 48 and 51.264
        // first, a level of 480 gives 35.
        if (codec.gains[0] > 0 && codec.gains[1] > codec.gains[0])
            centre =
                std::clamp(static_cast<int32_t>(std::lround(std::log(std::max(rms, 1e-3) / codec.gains[0]) /
                                                            std::log(codec.gains[1] / codec.gains[0]))),
                           0, 63);

        // The least error within the budget, and beside it the fewest bits seen, in case nothing
        // fits.
        SubframeChoice chosen;
        SubframeChoice fallback;
        // Layouts of mode 1 (offset, zeros between), and dead zones that trade small pulses for zero runs.
        const int32_t layouts = mode == 0 ? 4 : 4 * 4;
        for (int32_t layout = 0; layout < layouts; ++layout)
            // Larger gains cost fewer bits: past the usual range only while nothing fits the budget.
            for (int32_t gi = std::max(centre - 8, 0); gi < 64 && (gi <= centre + 3 || chosen.error < 0);
                 ++gi) {
                SubframeChoice c;
                c.lag = lag;
                c.pitch = pitchq;
                c.gain = gi;
                static constexpr float DEADZONES[4] = {0.5f, 1.0f, 1.8f, 3.0f};
                // The layout number packs three choices. Layout 13 means dead zone 1.0 (13 % 4 =
                // 1), offset 1 and zeros between the pulses.
                const float deadzone = DEADZONES[layout % 4];
                c.offset = layout / 4 & 1;
                c.zeros = layout / 8;
                c.count = mode == 0 ? SPEECH_SUBFRAME : SPEECH_SUBFRAME / 2;
                const float unit = codec.gains[gi] * (mode == 1 && c.zeros == 0 ? 0.5f : 1.0f);
                const auto quantise = [&](float v) {
                    // The fixed code carries no magnitude, so each pulse here is -2, 0 or 2.
                    if (!variable)
                        return v > deadzone + 0.5f ? 2 : v < -deadzone - 0.5f ? -2 : 0;
                    if (std::fabs(v) < deadzone)
                        return 0;
                    const auto m = std::clamp(std::lround(std::fabs(v)), 1L, 12L);
                    return static_cast<int32_t>(v < 0 ? -m : m);
                };
                // Interpolated layouts depend on later pulses: those are chosen from the ideal excitation.
                // The others are chosen sample by sample against the decoder's own outputs so far.
                const bool sequential = mode == 0 || c.zeros != 0;
                if (!sequential)
                    for (int32_t j = 0; j < c.count; ++j)
                        c.pulses[j] = quantise(rest[c.offset + 2 * j] / unit);
                float gain = codec.gains[gi];
                float shape[SPEECH_SUBFRAME] = {};
                if (!sequential)
                    pulse_excitation(mode, c.offset, false, c.pulses, shape, gain);
                std::copy(past, past + SPEECH_ORDER, c.past);
                c.error = 0;
                for (int32_t n = 0; n < SPEECH_SUBFRAME; ++n) {
                    const float* a = filter_at(n0 + n);
                    const float repeat = pitch * e[n - SPEECH_SUBFRAME - lag];
                    float prediction = 0;
                    for (int32_t i = 0; i < SPEECH_ORDER; ++i)
                        prediction -= a[i] * c.past[i];
                    if (sequential && (mode == 0 || (n - c.offset) % 2 == 0)) {
                        // Solves for the pulse that brings the output to the source sample, after
                        // the filter's prediction and the repeated excitation have given their
                        // share.
                        const int32_t value = quantise((s[n0 + n] - prediction - repeat) / gain);
                        c.pulses[mode == 0 ? n : (n - c.offset) / 2] = value;
                        shape[n] = static_cast<float>(value);
                    }
                    c.excitation[n] = repeat + gain * shape[n];
                    float y = c.excitation[n];
                    for (int32_t i = 0; i < SPEECH_ORDER; ++i)
                        y -= a[i] * c.past[i];
                    // The ranges overlap and move toward the end, so the copy has to run backward;
                    // slot 0 is then free for the newest output.
                    std::copy_backward(c.past, c.past + SPEECH_ORDER - 1, c.past + SPEECH_ORDER);
                    c.past[0] = y;
                    c.error += (y - s[n0 + n]) * double(y - s[n0 + n]);
                }
                c.bits = 20 + (mode == 1 ? 2 : 0) + code_pulses(c.pulses, c.count, variable, nullptr);
                // BUDGET comes to 156 bits. A positive saved adds to it, and an earlier overspend
                // takes away from it.
                if (c.bits <= BUDGET + saved && (chosen.error < 0 || c.error < chosen.error))
                    chosen = c;
                if (fallback.error < 0 || c.bits < fallback.bits)
                    fallback = c;
            }
        if (chosen.error < 0)
            chosen = fallback;
        // A subframe of 140 bits adds 16 to the savings. The limits stop a long quiet stretch from
        // paying for an unbounded burst, and a debt from growing without end.
        saved = std::clamp(saved + BUDGET - chosen.bits, -4 * BUDGET, 16 * BUDGET);
        w.put(static_cast<uint32_t>(chosen.lag), 8);
        w.put(static_cast<uint32_t>(chosen.pitch), 4);
        w.put(static_cast<uint32_t>(chosen.gain), 6);
        if (mode == 1) {
            w.put(static_cast<uint32_t>(chosen.offset), 1);
            w.put(static_cast<uint32_t>(chosen.zeros), 1);
        }
        code_pulses(chosen.pulses, chosen.count, variable, &w);
        // The next subframe predicts from this excitation and these outputs, so both must be in
        // place before it starts.
        std::copy(chosen.excitation, chosen.excitation + SPEECH_SUBFRAME, e);
        std::copy(chosen.past, chosen.past + SPEECH_ORDER, past);
    }
}

void code_frames(orb::mix::SpeechCodec& codec, int32_t& saved, const std::vector<int16_t>& samples,
                 BitWriter& w, std::vector<float>* decoded);

void append_bits(BitWriter& to, const BitWriter& from) {
    // Goes bit by bit because the target may end inside a byte: the setup is 15 bits long, so the
    // first frame begins at the last bit of the second byte.
    for (int64_t i = 0; i < from.count; ++i)
        to.bit(from.bytes[static_cast<size_t>(i / 8)] >> (i % 8));
}

} // namespace

std::vector<uint8_t> SpeechEncoder::sound(const std::vector<int16_t>& samples, std::vector<float>* decoded) {
    BitWriter w;
    BitWriter setup;
    setup.put(static_cast<uint32_t>(mode), 1);
    setup.put(static_cast<uint32_t>(k1), 4);
    setup.put(static_cast<uint32_t>(k2), 4);
    setup.put(static_cast<uint32_t>(k3), 6);
    // The library reads the setup back from its own bits, so the codec starts with the values a
    // player derives. This must precede code_frames, which relies on them.
    orb::mix::SpeechBits reader;
    reader.start(setup.bytes.data(), setup.bytes.data() + setup.bytes.size());
    orb::mix::speech_setup(codec, reader);
    append_bits(w, setup);
    code_frames(codec, saved, samples, w, decoded);
    return w.bytes;
}

namespace {

void code_frames(orb::mix::SpeechCodec& codec, int32_t& saved, const std::vector<int16_t>& samples,
                 BitWriter& w, std::vector<float>* decoded) {
    float s[SPEECH_FRAME];
    for (size_t at = 0; at < samples.size(); at += SPEECH_FRAME) {
        // A short last frame is filled up with silence, and its decoded output is a whole frame
        // too; the caller trims it.
        for (int32_t i = 0; i < SPEECH_FRAME; ++i)
            s[i] = at + i < samples.size() ? samples[at + i] : 0.0f;
        // Each frame gets its own writer, so its bits start on a byte boundary and the reader can
        // decode it alone before it joins the packet.
        BitWriter frame;
        code_frame(codec, codec.mode, s, frame, saved);
        orb::mix::SpeechBits reader;
        reader.start(frame.bytes.data(), frame.bytes.data() + frame.bytes.size());
        float out[SPEECH_FRAME];
        // Decoding moves the codec on to the next frame's starting state, so it has to follow
        // code_frame, which searches from the state before this frame.
        orb::mix::speech_frame(codec, reader, out);
        if (decoded != nullptr)
            decoded->insert(decoded->end(), out, out + SPEECH_FRAME);
        append_bits(w, frame);
    }
}

} // namespace

std::vector<uint8_t> SpeechEncoder::packet(const std::vector<int16_t>& samples, bool setup,
                                           std::vector<float>* decoded) {
    // The leading byte tells whether setup bits follow. The first packet needs them, since later
    // ones continue with the codec and savings already held.
    std::vector<uint8_t> out = {static_cast<uint8_t>(setup ? 1 : 0)};
    std::vector<uint8_t> body;
    if (setup) {
        body = sound(samples, decoded);
    } else {
        BitWriter w;
        code_frames(codec, saved, samples, w, decoded);
        body = w.bytes;
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace assetgen
