// sound_probe tones: brings the library's window thread, timer and audio up (SNDinit (-1, -1)), plays
// sixteen voices of bell and pad tones stored at 11025 to 44100 Hz (each resampled to the output rate)
// at different pans and levels, sweeps their pans and levels, stops them with their fade-out tails and
// shuts the audio down. Under SDL it is heard; headless it runs on a virtual clock, and with
// ORB99_AUDIO_CAPTURE=FILE the output is written to FILE as a WAV.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cmn/cpu.h"
#include "host/backend.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "host/sdl/sdl_backend.h"
#include "host/sound_device.h"
#include "mix/channel.h"
#include "mix/server.h"
#include "mix/smixer.h"
#include "mix/sndinit.h"
#include "win/threads.h"
#include "win/timer.h"

namespace {

using namespace orb::mix;

struct Tone {
    uint16_t rate;
    double frequency;
    double decay;  // seconds to fall to 1/e; 0 holds
    double attack; // seconds
    double level;  // peak, on the 16-bit scale
};

struct ToneState {
    const Tone* tone;
    int64_t frame;
};

double tone_value(const Tone& t, int64_t frame) {
    const double s = static_cast<double>(frame) / t.rate;
    const double envelope = std::min(1.0, s / t.attack) * (t.decay > 0 ? std::exp(-s / t.decay) : 1.0);
    const double w = 2.0 * M_PI * t.frequency * s;
    return t.level * envelope * (0.75 * std::sin(w) + 0.2 * std::sin(2 * w) + 0.05 * std::sin(3 * w));
}

int32_t tone_decode(void* state, int32_t n, void* out) {
    ToneState& s = *static_cast<ToneState*>(state);
    const bool sixteen = mixerstate().mmx != 0;
    for (int32_t i = 0; i < n; ++i) {
        const double v = tone_value(*s.tone, s.frame + i);
        if (sixteen)
            static_cast<int16_t*>(out)[i] = static_cast<int16_t>(std::lround(v));
        else
            static_cast<float*>(out)[i] = static_cast<float>(v);
    }
    s.frame += n;
    return 1;
}

int32_t tone_init(int32_t, void* state, intptr_t a, int32_t, int32_t, int32_t, CodecDecode* decode,
                  CodecPosition* position) {
    auto* s = static_cast<ToneState*>(state);
    s->tone = reinterpret_cast<const Tone*>(a);
    s->frame = 0;
    *decode = tone_decode;
    *position = nullptr;
    return sizeof(ToneState);
}

// A chord in two octaves for the bells, and its root and fifth below for the pads.
const double NOTES[8] = {261.63, 329.63, 392.00, 493.88, 523.25, 587.33, 659.25, 783.99};
const uint16_t RATES[4] = {11025, 16000, 32000, 44100};
Tone tones[16];
int32_t handles[16];

void wait_ms(uint32_t ms, bool virtual_clock) {
    for (uint32_t t = 0; t < ms; t += 10) {
        if (virtual_clock)
            host::advance_clock(10);
        else
            host::sleep_ms(10);
        // The tick-hook thread serves too; serving here keeps a virtual clock's output exact.
        iSNDservetask();
    }
}

int32_t start_tone(int32_t index, int32_t pan, int32_t volume) {
    SndLock lock;
    int32_t handle = -1;
    const int32_t channel = iSNDallocchan(0xFFFF, 1, 50, &handle);
    if (channel < 0)
        return channel;
    PlatformChannel& p = channelstate().platform[channel];
    p.rate = tones[index].rate;
    p.method = 0;
    p.pansource = 1;
    SoundChannel& c = channelstate().channels[channel];
    c.pan = static_cast<uint8_t>(pan);
    int32_t left = 0, right = 0;
    iSNDpanstereo(pan, volume, &left, &right);
    const int32_t step = iSNDstep(p.rate, 4096, sndstate().outputrate.load());
    const int32_t result = iSNDmixstart(channel, 4, 0, 1, reinterpret_cast<intptr_t>(&tones[index]), 0, 0, 0,
                                        left, right, step, 50, 0);
    if (result < 0) {
        iSNDfreechan(channel);
        return result;
    }
    return handle;
}

int tones_probe(bool virtual_clock) {
    orb::win::inittimer(100);
    if (orb::win::openmainwindow(320, 200, 0) == 0) {
        std::fprintf(stderr, "no main window\n");
        return 4;
    }
    const int32_t status = SNDinit(-1, -1);
    if (status < 0) {
        std::fprintf(stderr, "SNDinit failed: %d\n", status);
        orb::win::closemainwindow();
        return 5;
    }
    std::printf("audio up: flags 0x%x, %u Hz, %s set\n", sndstate().platformflags.load(),
                sndstate().outputrate.load(), mixerstate().mmx != 0 ? "16-bit" : "float");
    {
        SndLock lock;
        for (CodecInit& codec : mixerstate().codecs)
            codec = tone_init;
    }
    for (int32_t i = 0; i < 16; ++i) {
        const bool bell = i < 8;
        tones[i] = Tone{RATES[i % 4], bell ? NOTES[i] : NOTES[(i % 2) * 2] / (i < 12 ? 2 : 4),
                        bell ? 1.4 : 0.0, bell ? 0.004 : 0.35, bell ? 7000.0 : 2600.0};
    }
    // Bells one after another across the field, then the pads under them.
    for (int32_t i = 0; i < 8; ++i) {
        handles[i] = start_tone(i, 8 + i * 16, 70 + i * 5);
        wait_ms(160, virtual_clock);
    }
    for (int32_t i = 8; i < 16; ++i) {
        handles[i] = start_tone(i, i % 2 == 0 ? 24 : 104, 90);
        wait_ms(60, virtual_clock);
    }
    wait_ms(800, virtual_clock);
    // Sweep the pads across and back and swell them; the mixer ramps each change a level a frame.
    for (int32_t step = 0; step < 40; ++step) {
        {
            SndLock lock;
            for (int32_t i = 8; i < 16; ++i) {
                const int32_t channel = iSNDchanfromhandle(handles[i]);
                if (channel < 0)
                    continue;
                const double phase = step / 40.0 * 2 * M_PI + i;
                channelstate().channels[channel].pan = static_cast<uint8_t>(64 + 56 * std::sin(phase));
                iSNDvol(channel, 70 + static_cast<int32_t>(40 * std::sin(phase / 2)));
            }
        }
        wait_ms(50, virtual_clock);
    }
    int32_t stopped = 0;
    for (int32_t i = 0; i < 16; ++i) {
        if (iSNDstopchan(handles[i]) == 0)
            ++stopped;
        wait_ms(30, virtual_clock);
    }
    wait_ms(300, virtual_clock);
    const uint32_t ticks = serverstate().tickcounter.load();
    const int32_t restored = SNDrestore();
    orb::win::closemainwindow();
    orb::win::stoptimer();
    std::printf("voices started %d, stopped %d, server ticks %u, restore %d\n", 16, stopped, ticks, restored);
    return restored == 0 && stopped == 16 ? 0 : 6;
}

} // namespace

int main(int argc, char** argv) {
    const bool headless = host::headless_requested();
    if (headless)
        host::install_backend(std::make_unique<host::HeadlessBackend>());
    else
        host::install_backend(host::make_sdl_backend());
    orb::win::registermainthread();
    orb::cmn::identifycpu();
    if (argc < 2 || std::strcmp(argv[1], "tones") != 0) {
        std::fprintf(stderr, "usage: sound_probe tones\n");
        return 2;
    }
    if (headless) {
        host::use_virtual_clock(0);
        if (const char* capture = std::getenv("ORB99_AUDIO_CAPTURE");
            capture != nullptr && capture[0] != '\0')
            host::capture_sound_output_to(capture);
    }
    const int result = tones_probe(headless);
    if (headless && !host::write_captured_sound())
        return 7;
    return result;
}
