// sound_probe packets: the same start, then four chords coded as ADPCM stereo packets played through a
// packet player that the probe keeps topped up.
//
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
#include <vector>

#include "assetgen/sound_encoders.h"
#include "cmn/cpu.h"
#include "host/backend.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "host/sdl/sdl_backend.h"
#include "host/sound_device.h"
#include "mix/channel.h"
#include "mix/pktplay.h"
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

// Four chords, each struck and decaying, the notes spread across the field.
std::vector<int16_t> chord_progression(int32_t rate) {
    static const double chords[4][3] = {
        {220.0, 277.18, 329.63}, {293.66, 369.99, 440.0}, {329.63, 415.30, 493.88}, {220.0, 277.18, 329.63}};
    const int32_t per = rate * 3 / 4;
    std::vector<int16_t> out;
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t i = 0; i < per; ++i) {
            const double t = double(i) / rate, envelope = std::min(1.0, t * 80) * std::exp(-t * 2.2);
            double left = 0, right = 0;
            for (int32_t n = 0; n < 3; ++n) {
                const double f = chords[c][n];
                const double v = std::sin(2 * M_PI * f * t) + 0.3 * std::sin(4 * M_PI * f * t);
                left += v * (1.0 - n * 0.35);
                right += v * (0.3 + n * 0.35);
            }
            out.push_back(static_cast<int16_t>(std::lround(5000 * envelope * left)));
            out.push_back(static_cast<int16_t>(std::lround(5000 * envelope * right)));
        }
    return out;
}

void released_packet(const void*) {}

// Plays the chords as ADPCM stereo packets through a packet player, keeping its queue topped up.
int packets_probe(bool virtual_clock) {
    orb::win::inittimer(100);
    if (orb::win::openmainwindow(320, 200, 0) == 0 || SNDinit(-1, -1) < 0) {
        std::fprintf(stderr, "audio did not start\n");
        return 5;
    }
    const int32_t rate = 22050, packet_frames = 28 * 40;
    const std::vector<int16_t> sound = chord_progression(rate);
    assetgen::AdpcmEncoder encoder{2};
    std::vector<std::vector<uint8_t>> packets;
    for (size_t at = 0; at < sound.size(); at += 2 * packet_frames) {
        const size_t end = std::min(sound.size(), at + 2 * packet_frames);
        packets.push_back(encoder.packet({sound.begin() + at, sound.begin() + end}));
    }
    // The packets live beside the player, within reach of its slots.
    const int32_t size = SNDPKTPLAY_memrequired(8);
    std::vector<uint8_t> memory(static_cast<size_t>(size));
    std::vector<size_t> offsets;
    for (const std::vector<uint8_t>& p : packets) {
        offsets.push_back(memory.size());
        memory.insert(memory.end(), p.begin(), p.end());
    }
    const int32_t player = SNDPKTPLAY_create(memory.data(), size, released_packet, nullptr);
    PatchOptions options{};
    iSNDdefaultpatchopts(&options);
    SNDPLAYOPTS play{};
    SNDdefaultplayopts(&play);
    const PatchHeader header{static_cast<uint16_t>(rate), REP_ADPCM << 2 | 2};
    const int32_t voice = SNDPKTPLAY_start(player, &header, &options, &play);
    std::printf("packet player %d, voice %d, %zu packets of %d frames\n", player, voice, packets.size(),
                packet_frames);
    size_t next = 0;
    int32_t waited = 0;
    while (voice >= 0 && (next < packets.size() || SNDPKTPLAY_framesoutstanding(player) > 0) &&
           waited < 20000) {
        while (next < packets.size() && SNDPKTPLAY_submitspace(player) > 0) {
            const int32_t frames = static_cast<int32_t>(
                std::min<size_t>(packet_frames, sound.size() / 2 - next * packet_frames));
            const SNDPACKET packet{frames, memory.data() + offsets[next]};
            SNDPKTPLAY_submit(player, &packet);
            ++next;
        }
        wait_ms(20, virtual_clock);
        waited += 20;
        if (waited % 1000 == 0)
            std::printf("%d ms: %zu packets submitted, %d frames outstanding\n", waited, next,
                        SNDPKTPLAY_framesoutstanding(player));
    }
    const int32_t stopped = voice >= 0 ? SNDPKTPLAY_stop(player) : -1;
    wait_ms(100, virtual_clock);
    const int32_t restored = SNDrestore();
    orb::win::closemainwindow();
    orb::win::stoptimer();
    std::printf("played %zu packets in %d ms, stop %d, restore %d\n", next, waited, stopped, restored);
    return stopped == 0 && restored == 0 && next == packets.size() ? 0 : 6;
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
    const bool packets = argc >= 2 && std::strcmp(argv[1], "packets") == 0;
    if (argc < 2 || (!packets && std::strcmp(argv[1], "tones") != 0)) {
        std::fprintf(stderr, "usage: sound_probe tones|packets\n");
        return 2;
    }
    if (headless) {
        host::use_virtual_clock(0);
        if (const char* capture = std::getenv("ORB99_AUDIO_CAPTURE");
            capture != nullptr && capture[0] != '\0')
            host::capture_sound_output_to(capture);
    }
    const int result = packets ? packets_probe(headless) : tones_probe(headless);
    if (headless && !host::write_captured_sound())
        return 7;
    return result;
}
