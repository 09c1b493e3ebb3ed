// sound_probe play FILE: the same start, then streams a sound-chunk file through a sound stream
// (SNDSTRM_create, SNDSTRM_requestfile), printing the request's status each second until it has played.
//
// sound_probe demo: writes a sound-chunk file of each format into a scratch directory (a chord as 16-bit
// PCM stereo, a sweep as 8-bit PCM mono, the chord progression as ADPCM stereo, a voice-like buzz in the
// speech codec) and plays them one after another as `play` does.
//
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
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "assetgen/sound_chunks.h"
#include "assetgen/sound_encoders.h"
#include "cmn/cpu.h"
#include "cmn/file.h"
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
#include "mix/sndstrm.h"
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

// Streams one sound-chunk file to its end; 0 when its request played through.
int stream_file(const std::string& path, bool virtual_clock) {
    SNDPLAYOPTS play{};
    SNDdefaultplayopts(&play);
    const int32_t size = SNDSTRM_memrequiredown(2, 30) + 131072;
    std::vector<uint64_t> memory(static_cast<size_t>(size) / 8 + 1);
    const int32_t stream = SNDSTRM_create(&play, 2, 30, memory.data(), size);
    const int32_t id = stream >= 0 ? SNDSTRM_requestfile(stream, 200, path.c_str(), 0) : -1;
    std::printf("%s: stream %d, request %d\n", path.c_str(), stream, id);
    if (id < 0)
        return 6;
    SNDSTREAMSTATUS status{};
    int32_t waited = 0;
    for (; waited < 120000; waited += 10) {
        iSNDstreamsystemtask(0, 0);
        wait_ms(10, virtual_clock);
        SNDSTRM_requeststatus(id, &status);
        if (waited % 1000 == 0 || status.state == 3)
            std::printf("%6d ms: state %d, played %d ms, remaining %d ms, queued %d ms\n", waited,
                        status.state, status.played, status.remaining, status.queued);
        if (status.state == 3)
            break;
    }
    SNDSTRM_destroy(stream);
    return status.state == 3 ? 0 : 6;
}

int stream_probe(const std::vector<std::string>& files, bool virtual_clock) {
    orb::win::inittimer(100);
    if (orb::win::openmainwindow(320, 200, 0) == 0 || SNDinit(-1, -1) < 0) {
        std::fprintf(stderr, "audio did not start\n");
        return 5;
    }
    orb::cmn::FILE_init(16, 0, 64);
    int result = 0;
    for (const std::string& file : files) {
        result = stream_file(std::filesystem::absolute(file).string(), virtual_clock);
        if (result != 0)
            break;
        wait_ms(200, virtual_clock);
    }
    const int32_t restored = SNDrestore();
    orb::cmn::FILE_shutdown();
    orb::win::closemainwindow();
    orb::win::stoptimer();
    std::printf("restore %d\n", restored);
    return result == 0 && restored == 0 ? 0 : result != 0 ? result : 6;
}

// A voice-like buzz: glottal pulses at a gliding pitch through three formants that move between vowels,
// in syllables.
std::vector<int16_t> voice_buzz(int32_t rate, double seconds) {
    static const double vowels[3][3] = {{730, 1090, 2440}, {270, 2290, 3010}, {570, 840, 2410}};
    const auto samples = static_cast<int32_t>(rate * seconds);
    std::vector<double> wave;
    double phase = 0, y[3][2] = {};
    for (int32_t i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        const double pitch = 110 + 25 * std::sin(2 * M_PI * 0.7 * t) + 10 * std::sin(2 * M_PI * 5.3 * t);
        phase += pitch / rate;
        double v = 0;
        if (phase >= 1) {
            phase -= 1;
            v = 1;
        }
        const double where = std::fmod(t * 2.5, 3.0), mix = where - std::floor(where);
        const int32_t a = static_cast<int32_t>(where), b = (a + 1) % 3;
        for (int32_t f = 0; f < 3; ++f) {
            const double hz = vowels[a][f] + (vowels[b][f] - vowels[a][f]) * std::min(1.0, mix * 3);
            const double r = std::exp(-M_PI * (80.0 + 40 * f) / rate),
                         c = 2 * r * std::cos(2 * M_PI * hz / rate);
            const double next = (1 - r) * v + c * y[f][0] - r * r * y[f][1];
            y[f][1] = y[f][0];
            y[f][0] = next;
            v = next;
        }
        const double syllable = std::pow(std::max(0.0, std::sin(M_PI * std::fmod(t * 2.5, 1.0))), 0.5);
        wave.push_back(v * syllable);
    }
    double peak = 1e-9;
    for (const double v : wave)
        peak = std::max(peak, std::abs(v));
    std::vector<int16_t> out;
    for (const double v : wave)
        out.push_back(static_cast<int16_t>(std::lround(v * 16000 / peak)));
    return out;
}

// A rising then falling sweep with a soft edge.
std::vector<int16_t> sweep(int32_t rate, double seconds) {
    std::vector<int16_t> out;
    double phase = 0;
    const auto samples = static_cast<int32_t>(rate * seconds);
    for (int32_t i = 0; i < samples; ++i) {
        const double t = double(i) / rate, u = t / seconds;
        const double hz = 200 * std::pow(8.0, 1 - std::abs(2 * u - 1));
        phase += hz / rate;
        const double envelope = std::min({1.0, t * 30, (seconds - t) * 30});
        out.push_back(static_cast<int16_t>(std::lround(
            12000 * envelope * (0.8 * std::sin(2 * M_PI * phase) + 0.2 * std::sin(6 * M_PI * phase)))));
    }
    return out;
}

int demo_probe(bool virtual_clock) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("orb99-sound-demo-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    struct Demo {
        const char* name;
        assetgen::SoundTrack track;
    };
    std::vector<Demo> demos(4);
    const std::vector<int16_t> chord = chord_progression(22050);
    demos[0] = {"chord_pcm16.dat",
                {22050, 2, 16, 0, 2205, {chord.begin(), chord.begin() + 2 * 22050 * 3 / 2}}};
    demos[1] = {"sweep_pcm8.dat", {11025, 1, 8, 0, 1103, sweep(11025, 2.0)}};
    demos[2] = {"chords_adpcm.dat", {22050, 2, 16, 7, 2240, chord}};
    demos[3] = {"voice_speech.dat", {22050, 1, 16, 9, 2160, voice_buzz(22050, 2.4)}};
    std::vector<std::string> files;
    for (const Demo& d : demos) {
        const std::vector<uint8_t> bytes = assetgen::write_sound_chunks(d.track);
        const std::filesystem::path path = dir / d.name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::printf("wrote %s: %zu bytes for %zu frames\n", path.c_str(), bytes.size(),
                    d.track.samples.size() / (d.track.compression == 9 ? 1 : d.track.channels));
        files.push_back(path.string());
    }
    const int result = stream_probe(files, virtual_clock);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return result;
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
    const std::string mode = argc >= 2 ? argv[1] : "";
    if (mode != "tones" && mode != "packets" && mode != "demo" && !(mode == "play" && argc >= 3)) {
        std::fprintf(stderr, "usage: sound_probe tones|packets|demo|play FILE...\n");
        return 2;
    }
    if (headless) {
        host::use_virtual_clock(0);
        if (const char* capture = std::getenv("ORB99_AUDIO_CAPTURE");
            capture != nullptr && capture[0] != '\0')
            host::capture_sound_output_to(capture);
    }
    int result = 0;
    if (mode == "packets")
        result = packets_probe(headless);
    else if (mode == "tones")
        result = tones_probe(headless);
    else if (mode == "demo")
        result = demo_probe(headless);
    else
        result = stream_probe(std::vector<std::string>(argv + 2, argv + argc), headless);
    if (headless && !host::write_captured_sound())
        return 7;
    return result;
}
