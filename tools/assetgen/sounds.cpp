/*
 * Synthesises effects from noise, sines and filters, has commentary, calls and chants spoken by a
 * speech engine, and writes both as game sound files. Effects are built as double-precision
 * signals near the range -1 to 1 and become 16-bit samples only when packed. Speech is gathered
 * into text lists, cut into jobs and spoken in one go, and the recordings are then found again
 * purely by position, so lists, jobs and readers must keep the same order. Seeded generators
 * supply the randomness, which keeps the synthesis repeatable.
 */
#include "assetgen/sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "assetgen/assetgen.h"
#include "assetgen/speech.h"
#include "base/data_set.h"
#include "base/phrase_groups.h"
#include "platform/sound.h"
#include "platform/wavfile.h"
#include "teams/team_database.h"

namespace assetgen {

namespace {

// Samples per second for all synthesis. The packing functions below state 22050 again as a literal
// and nothing here resamples speech, so changing this alone would shift pitch and speed.
constexpr double RATE = 22050.0;
constexpr double PI = 3.14159265358979323846;
using Signal = std::vector<double>;

// A small deterministic generator: the data must be the same bytes every run.
struct Noise {
    // Must not be zero: the xor and shift steps turn zero into zero for ever. The added 1 in the
    // constructor gives seed 0 the state 1.
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed * 2654435761u + 1u) {}
    // A 32-bit xorshift step. Each call moves the state on, so adding or removing a draw changes
    // all the values that follow from the same generator.
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Uses the top 24 bits. Dividing by 2 to the 23rd gives 0 up to just under 2, so the result
    // runs from -1 to just below 1.
    double white() { return (next() >> 8) / 8388608.0 - 1.0; }
    // The same 24 bits over 2 to the 24th, giving 0 up to just below 1.
    double unit() { return (next() >> 8) / 16777216.0; }
};

// A second-order filter (low, high and band pass).
struct Biquad {
    // The b and a values are the coefficients; x1, x2, y1 and y2 hold the last two inputs and
    // outputs. One object therefore serves one continuous stream, and interleaving two signals
    // through it would blend their histories.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    // Works out the coefficients for 'l' (low pass) or 'h' (high pass); any other kind gives a
    // band pass whose gain at the centre is 1. A larger q narrows the band, and q must not be
    // zero.
    static Biquad make(char kind, double hz, double q) {
        // The frequency is held between 10 Hz and 9922.5 Hz, which stays clear of half the sample
        // rate, where the formulas degenerate.
        const double w = 2 * PI * std::clamp(hz, 10.0, RATE * 0.45) / RATE;
        const double alpha = std::sin(w) / (2 * q);
        const double c = std::cos(w);
        Biquad f;
        double a0 = 1 + alpha;
        if (kind == 'l') {
            f.b0 = (1 - c) / 2, f.b1 = 1 - c, f.b2 = (1 - c) / 2;
        } else if (kind == 'h') {
            f.b0 = (1 + c) / 2, f.b1 = -(1 + c), f.b2 = (1 + c) / 2;
        } else {
            f.b0 = alpha, f.b1 = 0, f.b2 = -alpha;
        }
        f.a1 = -2 * c;
        f.a2 = 1 - alpha;
        // Dividing by a0 here makes the leading feedback coefficient 1, so the per-sample step
        // needs no division.
        f.b0 /= a0, f.b1 /= a0, f.b2 /= a0, f.a1 /= a0, f.a2 /= a0;
        return f;
    }
    double operator()(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older values must move first: setting x1 before x2 would lose the sample from two
        // steps back.
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// The length is rounded down to whole samples: 0.25 s is 5512.5 samples and gives 5512.
Signal silence(double seconds) {
    return Signal(static_cast<size_t>(seconds * RATE), 0.0);
}

// Filters in place from a cleared history, so two calls in a row act as two separate stages and
// give a steeper slope. The default q gives a flat passband with no bump at the corner.
void filter(Signal& s, char kind, double hz, double q = 0.707) {
    Biquad f = Biquad::make(kind, hz, q);
    for (double& v : s)
        v = f(v);
}

// Adds a scaled copy at an offset, lengthening the target when the copy would run past its end.
// The offset must not be negative, and the two arguments must be different signals, since the
// resize would otherwise change the length being looped over.
void mix(Signal& into, const Signal& what, double at_seconds, double gain) {
    const size_t at = static_cast<size_t>(at_seconds * RATE);
    if (into.size() < at + what.size())
        into.resize(at + what.size(), 0.0);
    for (size_t i = 0; i < what.size(); ++i)
        into[at + i] += gain * what[i];
}

// Attack and exponential decay.
double envelope(double t, double attack, double decay) {
    // Rises in a straight line to 1 at the attack time, then falls to about 37% after each further
    // decay time. With attack 0.002 and decay 0.07 the level is 1 at 2 ms and 0.37 at 72 ms.
    return t < attack ? t / attack : std::exp(-(t - attack) / decay);
}

// Scales the signal so that its largest absolute sample equals the peak. The tiny starting value
// for the maximum keeps an all-zero signal from dividing by zero; an empty one passes through
// untouched.
void normalise(Signal& s, double peak) {
    double top = 1e-9;
    for (const double v : s)
        top = std::max(top, std::abs(v));
    for (double& v : s)
        v *= peak / top;
}

// Straight ramps that take the first and last samples to zero. Each ramp is limited to the
// signal's length, and on a short signal the two may overlap and multiply.
void fade(Signal& s, double in_seconds, double out_seconds) {
    const size_t in = std::min(s.size(), static_cast<size_t>(in_seconds * RATE));
    const size_t out = std::min(s.size(), static_cast<size_t>(out_seconds * RATE));
    for (size_t i = 0; i < in; ++i)
        s[i] *= static_cast<double>(i) / static_cast<double>(in);
    for (size_t i = 0; i < out; ++i)
        s[s.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(out);
}

std::vector<int16_t> to_pcm(const Signal& s) {
    std::vector<int16_t> out(s.size());
    // Clamping before the conversion keeps the value in 16-bit range, so overshoot flattens
    // instead of wrapping. Full scale is 32000, so 0.5 becomes 16000.
    for (size_t i = 0; i < s.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(std::clamp(s[i], -1.0, 1.0) * 32000.0));
    return out;
}

Signal from_pcm(const std::vector<int16_t>& pcm) {
    Signal s(pcm.size());
    // Divides by 32768 where to_pcm multiplies by 32000, so a trip through both lowers the level
    // by about 2.3%. Most users normalise again afterwards.
    for (size_t i = 0; i < pcm.size(); ++i)
        s[i] = pcm[i] / 32768.0;
    return s;
}

// ---- Effects ---------------------------------------------------------------------------------------

// A boot on leather: a falling low thump with a short bright click on top.
Signal kick(uint32_t seed, double weight) {
    Noise n(seed);
    Signal s = silence(0.32);
    double phase = 0;
    Biquad click = Biquad::make('b', 2600, 1.2);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / RATE;
        // The pitch drops from 145 Hz towards 55 Hz. Phase is accumulated sample by sample because
        // the frequency changes; multiplying time by the current frequency would bend the pitch
        // wrongly.
        phase += 2 * PI * (55 + 90 * std::exp(-t / 0.03)) / RATE;
        s[i] = weight * std::sin(phase) * envelope(t, 0.002, 0.07) +
               0.55 * click(n.white()) * envelope(t, 0.0005, 0.008);
    }
    filter(s, 'h', 40);
    // The final peak is fixed, so weight sets only the balance of thump against click, not the
    // loudness: 0.25 gives a clickier sound than 1.0 at the same peak.
    normalise(s, 0.85);
    return s;
}

// Bodies meeting: a dull thud, cloth and a breath of air.
Signal thud(uint32_t seed, double low_hz, double length) {
    Noise n(seed);
    Signal s = silence(length);
    Biquad body = Biquad::make('l', 400, 0.9);
    Biquad cloth = Biquad::make('b', 1500, 0.7);
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / RATE;
        // Starts at 1.6 times low_hz and settles to it within a few hundredths of a second, so 140
        // Hz begins at 224 Hz.
        phase += 2 * PI * low_hz * (1 + 0.6 * std::exp(-t / 0.02)) / RATE;
        s[i] = 0.8 * std::sin(phase) * envelope(t, 0.003, 0.05) +
               0.9 * body(n.white()) * envelope(t, 0.001, 0.04) +
               0.25 * cloth(n.white()) * envelope(t, 0.01, 0.08);
    }
    normalise(s, 0.8);
    return s;
}

// A voiced exertion: a glottal buzz through two formants with a falling pitch.
Signal grunt(uint32_t seed, double pitch, double f1, double f2, double length) {
    Noise n(seed);
    Signal s = silence(length);
    Biquad a = Biquad::make('b', f1, 5), b = Biquad::make('b', f2, 7), breath = Biquad::make('b', 1800, 1);
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / RATE;
        // Phase is counted in cycles here, not radians. The pitch glides from 1.15 to 0.80 times
        // the given value over the length, so 110 Hz runs from 126.5 to 88 Hz, with 2% random
        // jitter for roughness.
        phase += (pitch * (1.15 - 0.35 * t / length) * (1 + 0.02 * n.white())) / RATE;
        // Keeping only the positive half of the sine and raising it to the 8th power leaves one
        // narrow spike a cycle, which is rich in harmonics for the two band passes to pick out.
        const double pulse = std::pow(std::max(0.0, std::sin(2 * PI * phase)), 8.0) - 0.2;
        const double e = envelope(t, 0.02, length * 0.35);
        s[i] = e * (a(pulse) + 0.6 * b(pulse)) + 0.08 * e * breath(n.white());
    }
    filter(s, 'h', 70);
    normalise(s, 0.75);
    return s;
}

// A pea whistle: a high tone with the pea's warble.
Signal whistle(uint32_t seed, const std::vector<std::pair<double, double>>& blasts) {
    Noise n(seed);
    // The buffer is sized from the last blast plus 0.1 s, so the list must not be empty and its
    // last entry must be the one that ends latest. Blasts of 0 to 0.22 s and 0.32 to 0.82 s need
    // 0.92 s.
    Signal s = silence(blasts.back().first + blasts.back().second + 0.1);
    Biquad hiss = Biquad::make('b', 3000, 2);
    for (const auto& [start, length] : blasts) {
        double phase = 0;
        for (size_t i = 0; i < static_cast<size_t>(length * RATE); ++i) {
            const double t = static_cast<double>(i) / RATE;
            const double f = 2900 + 140 * std::sin(2 * PI * 34 * t);
            phase += 2 * PI * f / RATE;
            // The smallest of the three wins: a 15 ms rise, a level of 1, then a 30 ms fall that
            // reaches zero at the blast's end, so neither edge clicks.
            const double e = std::min({1.0, t / 0.015, (length - t) / 0.03});
            s[static_cast<size_t>(start * RATE) + i] +=
                e * (0.7 * std::sin(phase) + 0.12 * std::sin(2 * phase) + 0.15 * hiss(n.white()));
        }
    }
    normalise(s, 0.7);
    return s;
}

// The ground's siren: a rising horn chord, held, then winding down.
Signal siren() {
    Signal s = silence(3.4);
    double p1 = 0, p2 = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / RATE;
        const double rise = std::min(1.0, t / 0.5);
        const double fall = t > 2.4 ? std::exp(-(t - 2.4) / 0.4) : 1.0;
        // Climbs from 300 to 460 Hz in the first half second, holds, and after 2.4 s sinks towards
        // 340 Hz. The same fall factor lowers the loudness, so pitch and volume wind down
        // together.
        const double f = 300 + 160 * rise - 120 * (1 - fall);
        p1 += 2 * PI * f / RATE;
        p2 += 2 * PI * f * 1.26 / RATE;
        double v = 0;
        // Six harmonics of each note at 1/h strength make the horn-like edge. Multiplying the
        // accumulated phase by h keeps them in step with their fundamental while the pitch slides.
        for (int h = 1; h <= 6; ++h)
            v += (std::sin(h * p1) + 0.7 * std::sin(h * p2)) / h;
        s[i] = v * std::min(1.0, t / 0.15) * fall;
    }
    filter(s, 'l', 2500);
    normalise(s, 0.8);
    return s;
}

// A wooden upright struck: a few decaying modes.
Signal post_hit() {
    Noise n(9);
    Signal s = silence(0.7);
    // Each row is a frequency in Hz, a decay time in seconds and a level. The lower modes ring
    // longer, so the sound dulls as it dies away.
    const double modes[4][3] = {{310, 0.18, 1.0}, {745, 0.09, 0.6}, {1180, 0.05, 0.4}, {2050, 0.02, 0.3}};
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / RATE;
        double v = 0.4 * n.white() * envelope(t, 0.0005, 0.004);
        for (const auto& m : modes)
            v += m[2] * std::sin(2 * PI * m[0] * t) * envelope(t, 0.001, m[1]);
        s[i] = v;
    }
    normalise(s, 0.85);
    return s;
}

// A crowd of voices: each a buzz through a vowel's formants, wandering in pitch and loudness.
Signal voices(uint32_t seed, int count, double length, double low_pitch, double high_pitch, double f1_low,
              double f1_high, double swell_at, double swell_length) {
    Noise n(seed);
    Signal s = silence(length);
    for (int v = 0; v < count; ++v) {
        const double pitch = low_pitch + (high_pitch - low_pitch) * n.unit();
        const double f1 = f1_low + (f1_high - f1_low) * n.unit();
        const double f2 = f1 * (1.6 + 0.8 * n.unit());
        const double start = swell_at + 0.25 * n.unit() * swell_length;
        const double hold = swell_length * (0.5 + 0.5 * n.unit());
        const double vibrato = 4 + 3 * n.unit();
        Biquad a = Biquad::make('b', f1, 5), b = Biquad::make('b', f2, 7),
               c = Biquad::make('b', 2600 + 500 * n.unit(), 9);
        // Each voice has its own breath generator, so how many samples a voice runs for does not
        // alter the pitch, formants or timing drawn for the voices after it.
        Noise breath(seed * 31 + static_cast<uint32_t>(v));
        double phase = 0;
        for (size_t i = static_cast<size_t>(start * RATE); i < s.size(); ++i) {
            const double t = static_cast<double>(i) / RATE - start;
            // The release after the hold has a 0.2 s decay time, so stopping 0.6 s later cuts at
            // about 5% of full level and saves running the filters over near silence.
            if (t > hold + 0.6)
                break;
            const double e = std::min(1.0, t / 0.12) * (t > hold ? std::exp(-(t - hold) / 0.2) : 1.0);
            phase += pitch * (1 + 0.03 * std::sin(2 * PI * vibrato * t) + 0.12 * std::min(t, 0.4)) / RATE;
            const double pulse = std::pow(std::max(0.0, std::sin(2 * PI * phase)), 6.0) - 0.25;
            const double voiced = pulse + 0.15 * breath.white();
            s[i] += e * (a(voiced) + 0.6 * b(voiced) + 0.25 * c(voiced));
        }
    }
    return s;
}

// Roar of the stands: filtered noise rising and falling, under many voices.
Signal cheer(uint32_t seed, double length, double brightness) {
    Noise n(seed);
    Signal roar = silence(length);
    Biquad lo = Biquad::make('l', 900 * brightness, 0.7), band = Biquad::make('b', 2200 * brightness, 0.8);
    for (size_t i = 0; i < roar.size(); ++i) {
        const double t = static_cast<double>(i) / RATE;
        // Full level is reached at 0.35 s and kept until 40% of the length, then decays. For a 3 s
        // cheer the decay starts at 1.2 s with a 0.75 s time constant, leaving about 9% at the end
        // for the fade to finish.
        const double e =
            std::min(1.0, t / 0.35) * std::exp(-std::max(0.0, t - length * 0.4) / (length * 0.25));
        roar[i] = e * (lo(n.white()) + 0.4 * band(n.white()));
    }
    // Roar and voices are each brought to a known peak before they are added, so the 0.3 to 0.7
    // balance does not depend on the raw level of either.
    normalise(roar, 0.3);
    Signal crowd =
        voices(seed + 1, 80, length, 160, 330, 550 * brightness, 900 * brightness, 0.05, length * 0.45);
    normalise(crowd, 0.7);
    mix(roar, crowd, 0, 1.0);
    filter(roar, 'h', 90);
    fade(roar, 0.02, 0.3);
    normalise(roar, 0.8);
    return roar;
}

// Uses lower pitches and formants than the cheer and a longer swell, with a layer of low noise
// rising over 0.3 s beneath the voices.
Signal boo(uint32_t seed, double length) {
    Signal crowd = voices(seed, 55, length, 95, 170, 280, 420, 0.05, length * 0.6);
    normalise(crowd, 0.6);
    Noise n(seed + 7);
    Biquad lo = Biquad::make('l', 500, 0.7);
    for (size_t i = 0; i < crowd.size(); ++i) {
        const double t = static_cast<double>(i) / RATE;
        crowd[i] += 0.15 * lo(n.white()) * std::min(1.0, t / 0.3);
    }
    filter(crowd, 'h', 70);
    fade(crowd, 0.05, 0.4);
    normalise(crowd, 0.75);
    return crowd;
}

// Hands clapping in time.
Signal clapping(uint32_t seed, double length, double beat, const std::vector<int>& pattern) {
    Noise n(seed);
    Signal s = silence(length);
    Biquad tone = Biquad::make('b', 1400, 0.9);
    for (int step = 0; step * beat < length; ++step) {
        // The pattern repeats over the beats, 0 being a rest; it must hold at least one entry, as
        // its size is the divisor.
        if (pattern[static_cast<size_t>(step) % pattern.size()] == 0)
            continue;
        for (int hand = 0; hand < 30; ++hand) {
            // Thirty hands scattered up to 35 ms either side of the beat sound like a group. Hands
            // on the first beat can fall before time zero, and those are dropped because a
            // negative time has no sample index.
            const double at = step * beat + 0.035 * n.white();
            if (at < 0)
                continue;
            for (size_t i = 0; i < static_cast<size_t>(0.04 * RATE); ++i) {
                const size_t k = static_cast<size_t>(at * RATE) + i;
                if (k < s.size())
                    s[k] += n.white() * envelope(static_cast<double>(i) / RATE, 0.001, 0.008);
            }
        }
    }
    // One band pass over the finished sum colours all claps together, which is possible because
    // the filter is linear.
    for (double& v : s)
        v = tone(v);
    normalise(s, 0.5);
    return s;
}

// The latest blow starts before 1.25 s and lasts 0.3 s, so everything fits within the 1.6 s buffer
// and mixing never lengthens it.
Signal fight(uint32_t seed, int blows) {
    Noise n(seed);
    Signal s = silence(1.6);
    for (int b = 0; b < blows; ++b)
        mix(s, thud(seed * 10 + static_cast<uint32_t>(b), 70 + 40 * n.unit(), 0.3), 0.05 + 1.2 * n.unit(),
            0.7);
    mix(s, grunt(seed + 3, 120 + 40 * n.unit(), 600, 1100, 0.3), 0.2 + 0.6 * n.unit(), 0.5);
    Signal jeer = voices(seed + 5, 25, 1.6, 150, 280, 500, 800, 0.1, 1.0);
    normalise(jeer, 0.3);
    mix(s, jeer, 0, 1.0);
    fade(s, 0.01, 0.2);
    normalise(s, 0.8);
    return s;
}

// ---- Speech ----------------------------------------------------------------------------------------

// A broadcast voice: band limited, levelled, with short fades so phrases splice without clicks.
std::vector<int16_t> broadcast(const std::vector<int16_t>& spoken) {
    // Each filter is run twice for a steeper cut at the band edges. The level is set after them
    // because filtering changes the peak, and the fade comes last so the ends are exactly zero.
    Signal s = from_pcm(spoken);
    filter(s, 'h', 160);
    filter(s, 'h', 160);
    filter(s, 'l', 4800);
    filter(s, 'l', 4800);
    normalise(s, 0.7);
    fade(s, 0.005, 0.02);
    return to_pcm(s);
}

// Builds 13 s of crowd and folds the last second over the first to return a 12 s loop. At most
// four calls are used, one for each start time listed below.
Signal crowd_loop(const std::vector<std::vector<int16_t>>& calls) {
    constexpr double LENGTH = 12.0, OVERLAP = 1.0;
    Noise n(77);
    Signal bed = silence(LENGTH + OVERLAP);
    Biquad lo = Biquad::make('l', 700, 0.7), lo2 = Biquad::make('l', 1800, 0.7);
    // The murmur swells a little, on periods that divide the loop's length.
    for (size_t i = 0; i < bed.size(); ++i) {
        const double t = static_cast<double>(i) / RATE;
        const double swell = 1 + 0.2 * std::sin(2 * PI * t / 6) + 0.1 * std::sin(2 * PI * t / 4 + 1);
        bed[i] = lo(n.white()) * swell + 0.2 * lo2(n.white());
    }
    normalise(bed, 0.2);
    // The murmur: many short overlapping voices.
    for (int group = 0; group < 26; ++group) {
        Signal talk =
            voices(1000 + static_cast<uint32_t>(group), 6, 1.8, 100, 240, 350, 800, 0, 1.0 + n.unit());
        normalise(talk, 0.22);
        mix(bed, talk, n.unit() * (LENGTH + OVERLAP - 1.8), 1.0);
    }
    // Distant calls: spoken, muffled and far away.
    const double at[] = {1.3, 4.6, 7.9, 10.2};
    for (size_t c = 0; c < calls.size() && c < 4; ++c) {
        Signal call = from_pcm(calls[c]);
        filter(call, 'l', 1400);
        filter(call, 'h', 250);
        normalise(call, 0.16);
        // The copy is essential: mixing the call into itself would change the source while it is
        // being read.
        Signal echo = call;
        mix(call, echo, 0.09, 0.4);
        mix(bed, call, at[c], 1.0);
    }
    // A call starting at 10.2 s may run past the end and lengthen the bed, so the bed is trimmed
    // back to exactly loop plus overlap before the fold.
    bed.resize(static_cast<size_t>((LENGTH + OVERLAP) * RATE));
    filter(bed, 'h', 60);
    // The tail is folded onto the head, so the loop point is seamless.
    const size_t length = static_cast<size_t>(LENGTH * RATE), overlap = static_cast<size_t>(OVERLAP * RATE);
    // At i = 0 the weight is 0, so the first sample becomes the one that naturally followed the
    // loop's last sample. The weight then moves steadily to the original head, which takes over
    // fully after one second.
    for (size_t i = 0; i < overlap; ++i) {
        const double w = static_cast<double>(i) / static_cast<double>(overlap);
        bed[i] = bed[i] * w + bed[length + i] * (1 - w);
    }
    bed.resize(length);
    normalise(bed, 0.45);
    return bed;
}

// Packs mono samples low byte first. The cast to unsigned before the shift keeps sign bits out: -2
// is 0xFFFE and is stored as FE FF.
std::vector<unsigned char> pcm_wav(const std::vector<int16_t>& pcm) {
    std::vector<uint8_t> data(pcm.size() * 2);
    for (size_t i = 0; i < pcm.size(); ++i) {
        data[2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(pcm[i]) & 0xFF);
        data[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(pcm[i]) >> 8);
    }
    return orb::platform::make_wav_file(host::pcm_format(22050, 1, 16), data);
}

std::vector<unsigned char> adpcm_record(const std::vector<int16_t>& pcm) {
    return orb::platform::make_adpcm_sample_record(22050, pcm);
}

// Takes the signal by value so that rescaling leaves the caller's copy alone; the kick is used
// again at its own level for the sound test.
std::vector<unsigned char> pcm_record(Signal s, double peak) {
    // Long effects sound beside the crowd and under the commentator: they leave the mix headroom.
    normalise(s, peak);
    const std::vector<int16_t> pcm = to_pcm(s);
    std::vector<uint8_t> data(pcm.size() * 2);
    for (size_t i = 0; i < pcm.size(); ++i) {
        data[2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(pcm[i]) & 0xFF);
        data[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(pcm[i]) >> 8);
    }
    return orb::platform::make_sample_record(22050, orb::platform::SAMPLE_16BIT, data);
}

// Splits a list into jobs of at most `per_job` texts, for the speech to run side by side.
void add_jobs(std::vector<SpeechJob>& jobs, const Voice& voice, const std::vector<std::string>& texts,
              size_t per_job) {
    // Jobs are appended in text order, so 1000 texts at 400 a job give jobs of 400, 400 and 200.
    // An empty list adds no job at all, which the job counting in write_sounds must allow for.
    for (size_t first = 0; first < texts.size(); first += per_job)
        jobs.push_back({voice,
                        {texts.begin() + static_cast<long>(first),
                         texts.begin() + static_cast<long>(std::min(texts.size(), first + per_job))},
                        {}});
}

// Joins the recordings of consecutive jobs back into one list. Positions match the original texts
// as long as each job holds one recording per text, in order.
std::vector<std::vector<int16_t>> gather(const std::vector<SpeechJob>& jobs, size_t first, size_t count) {
    std::vector<std::vector<int16_t>> out;
    for (size_t j = first; j < first + count; ++j)
        for (const auto& spoken : jobs[j].spoken)
            out.push_back(spoken);
    return out;
}

std::string sfx(const std::string& name) {
    return std::string(orb::data_set::SOUND_FOLDER) + name;
}

std::string player_name(int club, int number) {
    using namespace orb::teams;
    const TeamRecord& team = database_store.teams[club];
    const PlayerRecord* record = player_record(team.squad[number]);
    if (record == nullptr)
        return "";
    // The length is bounded by the field size because a name that fills the field may have no
    // terminating zero.
    return std::string(reinterpret_cast<const char*>(record->bytes),
                       strnlen(reinterpret_cast<const char*>(record->bytes), PLAYER_NAME_BYTES));
}

} // namespace

// Places the encoded records end to end with no count or index between them, so the order of the
// recordings is part of the format. Empty recordings are encoded too and keep their place.
std::vector<unsigned char> make_name_bank(const std::vector<std::vector<int16_t>>& recordings) {
    std::vector<unsigned char> bank;
    for (const std::vector<int16_t>& recording : recordings) {
        const std::vector<unsigned char> record = adpcm_record(recording);
        bank.insert(bank.end(), record.begin(), record.end());
    }
    return bank;
}

// Returns false before writing anything if speech is unavailable or a job fails, and false later
// if a file cannot be written; files written before that failure stay on disk.
bool write_sounds(const std::string& root) {
    namespace ds = orb::data_set;
    using orb::teams::CLUB_LIMIT;
    if (!speech_available())
        return false;
    // Must come before the lists are built, since player_name reads the database store.
    orb::teams::reset_database_store();

    // What is spoken, list by list.
    const Voice commentator{"en-gb-x-rp+m3", 168, 42};
    const Voice host_voice{"en-gb+m1", 155, 38};
    const Voice umpire{"en-gb-scotland+m7", 150, 55};
    std::vector<std::string> phrases, intros, names, club_names;
    std::vector<std::pair<int32_t, int32_t>> phrase_of, intro_of;
    for (int32_t g = 0; g < ds::PHRASE_GROUP_COUNT; ++g) {
        const ds::PhraseGroup& group = ds::phrase_group(g);
        for (int32_t v = 0; v < group.variants; ++v) {
            std::string text = group.texts[v];
            // Club phrases are format strings filled with a player's name and the club's nickname.
            // The variant number doubles as the squad number, and a result over 159 characters is
            // cut to fit the buffer.
            if (g >= ds::CLUB_PHRASES_FIRST && g < ds::CLUB_PHRASES_FIRST + ds::CLUB_COUNT) {
                const int32_t club = g - ds::CLUB_PHRASES_FIRST;
                char line[160];
                std::snprintf(line, sizeof line, text.c_str(), player_name(club, v).c_str(),
                              ds::clubs[static_cast<size_t>(club)].nickname);
                text = line;
            }
            // Groups 232 to 267 go to a separate list for the host's voice. The matching pair list
            // remembers each text's group and variant, from which the file name is made later.
            const bool intro = g >= 232 && g < 268;
            (intro ? intros : phrases).push_back(text);
            (intro ? intro_of : phrase_of).push_back({g, v});
        }
    }
    // Added after all the group phrases and without a pair entry, so resident phrase r is later
    // found at phrase_of.size() + r.
    for (const char* text : ds::RESIDENT_PHRASE_TEXTS)
        phrases.push_back(text);
    // Every club gets the same number of player entries, missing players included as empty
    // strings, so player n of club c is at c * NAME_BANK_PLAYERS + n. Club names go in pairs, with
    // general wording for slots beyond the named clubs.
    for (int club = 0; club < CLUB_LIMIT; ++club) {
        for (int number = 0; number < ds::NAME_BANK_PLAYERS; ++number)
            names.push_back(player_name(club, number));
        const bool named = club < ds::CLUB_COUNT;
        club_names.push_back(named ? ds::clubs[static_cast<size_t>(club)].name : "the visitors");
        club_names.push_back(named ? ds::clubs[static_cast<size_t>(club)].nickname : "the guests");
    }
    // Names of players a squad lacks are spoken as nothing: keep a stand-in so the cut stays in step.
    std::vector<std::string> spoken_names;
    for (const std::string& name : names)
        spoken_names.push_back(name.empty() ? "nobody" : name);
    std::vector<std::string> plain = spoken_names, excited, rising;
    for (const std::string& name : spoken_names) {
        excited.push_back(name + "!");
        rising.push_back(name + "?");
    }
    // Club names follow the player names in the plain reading only, so they start at names.size()
    // there and have no excited or rising version.
    plain.insert(plain.end(), club_names.begin(), club_names.end());
    const std::vector<std::string> calls = {"Come on!", "Carry it!", "Ball!", "Kick it!"};
    const std::vector<std::string> umpire_calls = {"All clear!", "Play on!"};
    const std::vector<std::string> chants = {"Here we go, here we go, here we go!",
                                             "Kick a goal! Kick a goal!",
                                             "Ball! Ball! Ball! Ball!",
                                             "Up, up, up the mighty!",
                                             "We want a goal! We want a goal!",
                                             "Go, go, go, go!"};
    const std::string test_line = "Testing the commentary, one, two, three.";

    std::vector<SpeechJob> jobs;
    add_jobs(jobs, commentator, phrases, 260);
    const size_t phrase_jobs = jobs.size();
    add_jobs(jobs, host_voice, intros, 200);
    add_jobs(jobs, commentator, plain, 400);
    // The 1 taken off is the host's intros, which must therefore form exactly one job: between 1
    // and 200 texts. Outside that range every later position would be wrong.
    const size_t plain_jobs = jobs.size() - phrase_jobs - 1;
    add_jobs(jobs, Voice{commentator.name, 185, 62}, excited, 400);
    const size_t excited_jobs = jobs.size() - phrase_jobs - 1 - plain_jobs;
    add_jobs(jobs, Voice{commentator.name, 165, 48}, rising, 400);
    const size_t rising_jobs = jobs.size() - phrase_jobs - 1 - plain_jobs - excited_jobs;
    // These three single jobs must stay in this order, as they are read back below as j, j + 1 and
    // j + 2.
    jobs.push_back({Voice{"en-us+m2", 150, 30}, calls, {}});
    jobs.push_back({umpire, umpire_calls, {}});
    jobs.push_back({commentator, {test_line}, {}});
    const size_t chant_first = jobs.size();
    const Voice chant_voices[3] = {
        {"en-gb+m4", 140, 30}, {"en-us+m6", 140, 55}, {"en-gb-scotland+m2", 140, 40}};
    for (const Voice& voice : chant_voices)
        jobs.push_back({voice, chants, {}});
    if (!speak_all(jobs))
        return false;

    // Walks through the jobs in the order they were added; any change to the sequence above needs
    // the same change here.
    size_t j = 0;
    const auto spoken_phrases = gather(jobs, j, phrase_jobs);
    j += phrase_jobs;
    const auto spoken_intros = gather(jobs, j, 1);
    j += 1;
    const auto spoken_plain = gather(jobs, j, plain_jobs);
    j += plain_jobs;
    const auto spoken_excited = gather(jobs, j, excited_jobs);
    j += excited_jobs;
    const auto spoken_rising = gather(jobs, j, rising_jobs);
    j += rising_jobs;
    // These are references into the job list, not copies, so the list must not grow or shrink from
    // here on.
    const auto& spoken_calls = jobs[j].spoken;
    const auto& spoken_umpire = jobs[j + 1].spoken;
    const auto& spoken_test = jobs[j + 2].spoken;

    bool ok = true;
    auto put = [&](const std::string& name, const std::vector<unsigned char>& bytes) {
        // Once a write fails, ok stays false and the short circuit skips all further writes,
        // though the remaining sounds are still computed.
        ok = ok && write_game_file(root, sfx(name), bytes);
    };
    // Commentary phrases and the resident exclamations.
    for (size_t i = 0; i < phrase_of.size(); ++i)
        put(ds::phrase_variant_name(phrase_of[i].first, phrase_of[i].second) + ".CAA",
            adpcm_record(broadcast(spoken_phrases[i])));
    for (int32_t r = 0; r < ds::RESIDENT_PHRASE_COUNT; ++r)
        put(ds::resident_phrase_name(r) + ".CAA",
            adpcm_record(broadcast(spoken_phrases[phrase_of.size() + static_cast<size_t>(r)])));
    for (size_t i = 0; i < intro_of.size(); ++i)
        put(ds::phrase_variant_name(intro_of[i].first, intro_of[i].second) + ".CAA",
            adpcm_record(broadcast(spoken_intros[i])));
    // Name banks: 42 players by three readings, then the club's name and nickname.
    for (int club = 0; club < CLUB_LIMIT; ++club) {
        std::vector<std::vector<int16_t>> recordings;
        for (int number = 0; number < ds::NAME_BANK_PLAYERS; ++number) {
            const size_t k = static_cast<size_t>(club * ds::NAME_BANK_PLAYERS + number);
            // Tested against the original names, not the spoken list, so the filler word is never
            // stored. A missing player gets three empty recordings, which keeps the following
            // records in position.
            const bool named = !names[k].empty();
            recordings.push_back(named ? broadcast(spoken_plain[k]) : std::vector<int16_t>{});
            recordings.push_back(named ? broadcast(spoken_excited[k]) : std::vector<int16_t>{});
            recordings.push_back(named ? broadcast(spoken_rising[k]) : std::vector<int16_t>{});
        }
        // The plain list holds two entries per club, so r may only be 0 or 1; a larger record
        // count would run into the next club's names.
        for (int r = 0; r < ds::NAME_BANK_CLUB_RECORDS; ++r)
            recordings.push_back(broadcast(spoken_plain[names.size() + static_cast<size_t>(club * 2 + r)]));
        ok = ok && write_game_file(root, ds::name_bank_file(club), make_name_bank(recordings));
    }

    // Effects.
    std::vector<Signal> effects(ds::EFFECT_COUNT);
    effects[0] = thud(1, 140, 0.25);
    {
        Signal slap = kick(2, 0.3);
        mix(effects[0], slap, 0, 0.6);
        normalise(effects[0], 0.8);
    }
    // Pitch and length rise together, from 64 Hz and 0.38 s at t = 1 to 127 Hz and 0.59 s at t =
    // 8. Even numbers also get a grunt, and the peak is then set again because the mix may have
    // raised it.
    for (int t = 1; t <= 8; ++t) {
        effects[static_cast<size_t>(t)] = thud(10 + static_cast<uint32_t>(t), 55 + 9 * t, 0.35 + 0.03 * t);
        if (t % 2 == 0)
            mix(effects[static_cast<size_t>(t)],
                grunt(20 + static_cast<uint32_t>(t), 100 + 8 * t, 550, 1000, 0.25), 0.03, 0.5);
        normalise(effects[static_cast<size_t>(t)], 0.8);
    }
    effects[9] = post_hit();
    effects[10] = kick(3, 1.0);
    effects[11] = kick(4, 0.25);
    effects[12] = whistle(5, {{0.0, 0.55}});
    effects[13] = siren();
    effects[14] = cheer(31, 3.0, 1.0);
    effects[15] = cheer(32, 3.6, 1.15);
    effects[16] = cheer(33, 4.2, 0.9);
    effects[17] = boo(34, 2.8);
    effects[18] = boo(35, 3.4);
    // Each chant combines clapping, three voices and a cheer. The beat slows from 0.32 to 0.42 s
    // across the six, and even ones use a four-step pattern, odd ones six steps.
    for (int c = 0; c < 6; ++c) {
        const double beat = 0.32 + 0.02 * c;
        Signal chant =
            clapping(40 + static_cast<uint32_t>(c), 4.5, beat,
                     c % 2 == 0 ? std::vector<int>{1, 1, 1, 0} : std::vector<int>{1, 0, 1, 1, 1, 0});
        for (int v = 0; v < 3; ++v) {
            Signal voice =
                from_pcm(jobs[chant_first + static_cast<size_t>(v)].spoken[static_cast<size_t>(c)]);
            filter(voice, 'l', 2500);
            normalise(voice, 0.5);
            // The voices enter 40 ms apart so that they sound like a crowd, and the whole line is
            // repeated 2.1 s later a little softer. Long speech may lengthen the chant, so the
            // fade is applied after mixing.
            mix(chant, voice, 0.15 + 0.04 * v, 0.6);
            mix(chant, voice, 0.15 + 0.04 * v + 2.1, 0.5);
        }
        Signal bed = cheer(50 + static_cast<uint32_t>(c), 4.5, 0.8);
        mix(chant, bed, 0, 0.25);
        fade(chant, 0.05, 0.5);
        normalise(chant, 0.8);
        effects[static_cast<size_t>(19 + c)] = chant;
    }
    effects[25] = whistle(6, {{0.0, 0.22}, {0.32, 0.5}});
    {
        Signal bounce = thud(7, 120, 0.22);
        mix(bounce, kick(8, 0.2), 0, 0.4);
        normalise(bounce, 0.8);
        effects[26] = bounce;
    }
    effects[27] = thud(60, 60, 0.4);
    const int blows[6] = {3, 4, 2, 5, 3, 4};
    for (int f = 0; f < 6; ++f)
        effects[static_cast<size_t>(28 + f)] = fight(70 + static_cast<uint32_t>(f), blows[f]);
    // Each row gives pitch, first formant, second formant and length in seconds, in the order
    // grunt takes them.
    const double grunt_shapes[11][4] = {{110, 650, 1100, 0.25}, {130, 550, 950, 0.3},  {95, 700, 1200, 0.22},
                                        {145, 600, 1050, 0.28}, {120, 500, 900, 0.35}, {105, 750, 1250, 0.2},
                                        {135, 680, 1150, 0.26}, {100, 580, 980, 0.32}, {155, 620, 1000, 0.24},
                                        {115, 720, 1300, 0.3},  {125, 540, 880, 0.27}};
    for (int g = 0; g < 11; ++g)
        effects[static_cast<size_t>(34 + g)] =
            grunt(90 + static_cast<uint32_t>(g), grunt_shapes[g][0], grunt_shapes[g][1], grunt_shapes[g][2],
                  grunt_shapes[g][3]);
    for (int u = 0; u < 2; ++u) {
        Signal call = from_pcm(spoken_umpire[static_cast<size_t>(u)]);
        filter(call, 'h', 120);
        fade(call, 0.005, 0.03);
        normalise(call, 0.8);
        effects[static_cast<size_t>(45 + u)] = call;
    }
    for (size_t e = 0; e < effects.size(); ++e) {
        // This sets the final peak of each effect, replacing the levels chosen above: 0.95 for the
        // short impacts and 0.5 for the rest. The index must agree with the order of EFFECT_NAMES.
        const bool impact = e <= 11 || e == 26 || e == 27;
        put(std::string(ds::EFFECT_NAMES[e]) + ".CAA", pcm_record(effects[e], impact ? 0.95 : 0.5));
    }

    // The crowd loop and the sound screen's tests.
    const std::vector<int16_t> crowd = to_pcm(crowd_loop(spoken_calls));
    put("CROWD.WAV", pcm_wav(crowd));
    put("sfxtest.wav", pcm_wav(to_pcm(effects[10])));
    {
        Signal test = from_pcm(broadcast(spoken_test[0]));
        // Adds 13230 zero samples after the line, so the test recording ends in 0.6 s of silence.
        test.resize(test.size() + static_cast<size_t>(0.6 * RATE), 0.0);
        put("commtest.wav", pcm_wav(to_pcm(test)));
    }
    return ok;
}

} // namespace assetgen
